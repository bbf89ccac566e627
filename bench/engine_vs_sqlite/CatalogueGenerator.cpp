// Generated recordings for the benchmark (see CatalogueGenerator.h).
#include "bench/engine_vs_sqlite/CatalogueGenerator.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/catalogue/StoredTime.h"
#include "values/Dates.h"
#include "values/PackedDecimal.h"

namespace songloft::bench {
namespace {

// Builds made-up recordings from fixed word lists and one seeded random stream, then copies them
// into an engine record. CatalogueGenerator::Recording draws each field in turn through Title,
// Artist, Notes and the choice lists, and FillRecord moves the result into the caller's record and
// memo buffers. All draws advance the single state inside random_, so a recording depends on the
// seed and on everything drawn before it, not on its reference number. Adding, dropping or moving
// a draw therefore changes what follows it.
template <typename T, std::size_t N>
const T& Pick(SeededRandom& random, const std::array<T, N>& choices) {
  // N comes from the array's type, so the index is below its length without a separate count to
  // keep in step.
  return choices[random.Below(N)];
}

// The declared length must match the words given: spare elements would be empty views that Pick
// could return. Adding or reordering words changes the titles a given seed yields.
constexpr std::array<std::string_view, 24> kAdjectives = {
    "Blue",   "Midnight", "Golden",  "Silent",  "Electric", "Lonely",   "Wild",   "Crimson",
    "Broken", "Sweet",    "Distant", "Eternal", "Velvet",   "Restless", "Hidden", "Burning",
    "Frozen", "Gentle",   "Last",    "Early",   "Northern", "Southern", "Secret", "Endless"};
constexpr std::array<std::string_view, 24> kNouns = {
    "Train", "Moon",    "River",   "Heart",  "Highway", "Garden",  "Dreams", "Rain",
    "Skies", "Horizon", "Echoes",  "Nights", "Shadows", "Fire",    "Roads",  "Waves",
    "Stars", "Morning", "Station", "Hours",  "Letters", "Streets", "Voices", "Seasons"};
// Each entry keeps its trailing space because Title appends directly to it. The ending "in " also
// serves as a marker there: such a work gets no number.
constexpr std::array<std::string_view, 10> kWorks = {"Symphony No. ",       "Piano Concerto No. ",
                                                     "String Quartet No. ", "Sonata No. ",
                                                     "Suite No. ",          "Mass in ",
                                                     "Requiem in ",         "Serenade No. ",
                                                     "Nocturnes Op. ",      "Preludes Op. "};
constexpr std::array<std::string_view, 12> kKeys = {
    "C Major", "C Minor", "D Major", "D Minor", "E Flat Major", "E Minor",
    "F Major", "G Major", "G Minor", "A Major", "A Minor",      "B Flat Major"};
constexpr std::array<std::string_view, 20> kFirstNames = {
    "John", "Mary",  "Ella", "Miles",   "Nina",  "Louis", "Billie", "Frank", "Aretha", "Ray",
    "Joni", "David", "Kate", "Leonard", "Sarah", "Otis",  "Glenn",  "Maria", "Paul",   "Janis"};
constexpr std::array<std::string_view, 20> kLastNames = {
    "Smith",    "Davis",   "Fitzgerald", "Simone", "Armstrong", "Holiday", "Sinatra",
    "Franklin", "Charles", "Mitchell",   "Bowie",  "Bush",      "Cohen",   "Vaughan",
    "Redding",  "Gould",   "Callas",     "Simon",  "Joplin",    "Baker"};
constexpr std::array<std::string_view, 12> kBandWords = {
    "Orchestra", "Quartet", "Band",  "Trio",     "Ensemble", "Singers",
    "Players",   "Five",    "Kings", "Brothers", "Club",     "Collective"};
// Recording also takes up to the first three characters of the label for the recording number.
constexpr std::array<std::string_view, 12> kLabels = {"EMI",     "DECCA",  "COLUMBIA", "BLUE NOTE",
                                                      "PHILIPS", "VIRGIN", "DG",       "RCA",
                                                      "ISLAND",  "MOTOWN", "CHANDOS",  "HYPERION"};
constexpr std::array<std::string_view, 32> kNoteWords = {
    "recorded", "live",   "at",       "the",   "studio", "remastered", "edition", "with",
    "bonus",    "tracks", "sleeve",   "notes", "signed", "copy",       "bought",  "in",
    "London",   "second", "pressing", "mint",  "slight", "scratch",    "on",      "side",
    "one",      "gift",   "from",     "a",     "friend", "original",   "mono",    "mix"};

}  // namespace

// The state moves by a fixed odd step, and the shifts and multiplications only scramble a copy of
// it. Unsigned overflow wraps by definition, so the same seed gives the same numbers on every
// platform.
uint64_t SeededRandom::Next() {
  state_ += 0x9E3779B97F4A7C15ull;
  uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Scales the upper 32 bits of a draw instead of taking a remainder. Both factors are below 2^32,
// so the product fits in 64 bits and the result stays below bound. With bound 10 and an upper half
// of 2^31, the product shifted down gives 5. A bound of 0 gives 0, but still uses up a draw.
uint32_t SeededRandom::Below(uint32_t bound) {
  return static_cast<uint32_t>((Next() >> 32) * bound >> 32);
}

// Picks one of four title shapes with equal chance. It is public and shares random_ with
// Recording, so a call between two recordings shifts all the later ones.
std::string CatalogueGenerator::Title() {
  std::string title;
  switch (random_.Below(4)) {
    case 0: {
      const std::string_view work = kWorks[random_.Below(kWorks.size())];
      // Gives titles such as "Symphony No. 5 in C Minor" or, without a number, "Mass in D Major".
      title = std::string(work);
      // "Mass in", "Requiem in" take the key alone.
      if (!work.ends_with("in ")) title += std::to_string(1 + random_.Below(9)) + " in ";
      title += std::string(kKeys[random_.Below(kKeys.size())]);
      break;
    }
    case 1:
      title = "The " + std::string(Pick(random_, kAdjectives)) + " " +
              std::string(Pick(random_, kNouns));
      break;
    case 2:
      title = std::string(Pick(random_, kNouns)) + " of the " +
              std::string(Pick(random_, kAdjectives)) + " " + std::string(Pick(random_, kNouns));
      break;
    default:
      title = std::string(Pick(random_, kAdjectives)) + " " + std::string(Pick(random_, kNouns));
      // Collections share titles; some carry a volume number.
      if (random_.Below(3) == 0) title += " Vol. " + std::to_string(1 + random_.Below(12));
      break;
  }
  // A few in lower case, so that case-insensitive keys have work to do.
  if (random_.Below(16) == 0) {
    // Adding 32 turns an ASCII capital into its small letter, 'B' (66) into 'b' (98), independent
    // of the locale; digits, spaces and points stay as they are.
    std::transform(title.begin(), title.end(), title.begin(), [](unsigned char c) {
      return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
  }
  // The longest title these lists can form has 36 characters, as in "Piano Concerto No. 9 in E
  // Flat Major", so the cut matters only once longer words are added.
  return title.substr(0, 50);
}

// One artist in three is a band such as "The Davis Quartet". The rest are people, and one in five
// of those becomes a pair joined by "&".
std::string CatalogueGenerator::Artist() {
  if (random_.Below(3) == 0) {
    return "The " + std::string(Pick(random_, kLastNames)) + " " +
           std::string(Pick(random_, kBandWords));
  }
  std::string artist =
      std::string(Pick(random_, kFirstNames)) + " " + std::string(Pick(random_, kLastNames));
  if (random_.Below(5) == 0) {
    artist += " & " + std::string(Pick(random_, kFirstNames)) + " " +
              std::string(Pick(random_, kLastNames));
  }
  return artist.substr(0, 50);
}

// The first draw fixes the length class: four in ten are empty, three have 20 to 99 characters,
// two have 100 to 399 and one has 400 to 989. The number of further draws depends on the words
// needed, so an empty note moves the sequence on by just one.
std::string CatalogueGenerator::Notes() {
  // Most recordings carry no notes or a line; a few carry nearly the whole memo.
  const uint32_t kind = random_.Below(10);
  std::size_t target = 0;
  if (kind < 4) return {};
  if (kind < 7)
    target = 20 + random_.Below(80);
  else if (kind < 9)
    target = 100 + random_.Below(300);
  else
    target = 400 + random_.Below(590);
  std::string notes;
  while (notes.size() < target) {
    if (!notes.empty()) notes += ' ';
    notes += Pick(random_, kNoteWords);
  }
  // The loop stops at or past target, so this cuts, perhaps inside a word, and never pads. The
  // memo size is the upper limit should a target ever exceed it.
  notes.resize(std::min(target, app::kRecordingNotesSize));
  return notes;
}

GeneratedRecording CatalogueGenerator::Recording(int32_t reference_number) {
  GeneratedRecording r;
  r.reference_number = reference_number;
  r.title = Title();
  r.artist = Artist();
  r.label = std::string(Pick(random_, kLabels));
  char number[32];
  // The label is cut to three characters and the middle number padded to five digits, for example
  // "BLU 7 04213 5". That is at most 13 characters, well within the buffer.
  std::snprintf(number, sizeof number, "%.3s %u %05u %u", r.label.c_str(), 1 + random_.Below(9),
                random_.Below(100000), random_.Below(10));
  r.recording_number = number;
  r.format = std::string(app::kFormatChoices[random_.Below(std::size(app::kFormatChoices))]);
  r.category = std::string(app::kCategoryChoices[random_.Below(std::size(app::kCategoryChoices))]);
  // Playing times between 20 and 80 minutes, stored as the program stores
  // them.
  const int32_t played = 20 * 60 + static_cast<int32_t>(random_.Below(60 * 60));
  // The seconds are split for BuildTime: 4799, the longest, becomes 1 hour, 19 minutes and 59
  // seconds. A time that yields no stored value leaves the length at 0.
  r.length = app::StoredSecondsOfTimeValue(
                 values::BuildTime(played / 3600, played / 60 % 60, played % 60, 0))
                 .value_or(0);
  // Speed, tape type, Dolby and CD type are filled only for the formats they belong to and stay
  // empty otherwise. The tests compare text, so they must follow the spelling in kFormatChoices.
  if (r.format == "ALBUM") {
    r.speed = random_.Below(4) == 0 ? "45" : "33 1/3";
  } else if (r.format == "REEL") {
    r.speed = "7 1/2 IPS";
  }
  if (r.format == "CASSETTE" || r.format == "REEL") {
    r.tape_type =
        std::string(app::kTapeTypeChoices[random_.Below(std::size(app::kTapeTypeChoices))]);
    r.dolby = std::string(app::kDolbyChoices[random_.Below(std::size(app::kDolbyChoices))]);
  }
  if (r.format.starts_with("CD")) {
    r.cd_recording_type = std::string(
        app::kCdRecordingTypeChoices[random_.Below(std::size(app::kCdRecordingTypeChoices))]);
  }
  r.stereo = random_.Below(8) == 0 ? "" : std::string(app::kStereoMark);
  // Bought between 1 January 1970 and the end of 1999.
  r.purchase_date = static_cast<int32_t>(61734 + random_.Below(10957));
  // Prices run from 1.99 to 49.98.
  r.price_in_cents = static_cast<int32_t>(199 + random_.Below(4800));
  r.notes = Notes();
  return r;
}

// Optional texts are assigned even when empty, because callers fill the same record buffer for one
// recording after another.
void FillRecord(const GeneratedRecording& r, app::RecordingsRecord& record, std::span<char> notes) {
  record.reference_number = r.reference_number;
  app::AssignText(record.title, r.title);
  app::AssignText(record.artist, r.artist);
  app::AssignText(record.label, r.label);
  app::AssignText(record.recording_number, r.recording_number);
  app::AssignText(record.format, r.format);
  app::AssignText(record.category, r.category);
  record.length = r.length;
  app::AssignText(record.speed, r.speed);
  app::AssignText(record.tape_type, r.tape_type);
  app::AssignText(record.dolby, r.dolby);
  app::AssignText(record.stereo, r.stereo);
  app::AssignText(record.cd_recording_type, r.cd_recording_type);
  record.purchase_date = r.purchase_date;
  // The decimal is given as sign, digits and scale: 1999 cents becomes the digits "1999" with two
  // decimals, 19.99. Widening to 64 bits before abs keeps even the lowest 32-bit value in range.
  values::WritePackedDecimal(
      values::Decimal{r.price_in_cents < 0, std::to_string(std::abs(int64_t{r.price_in_cents})), 2},
      record.price, sizeof record.price, 2, values::SignKind::Leading);
  app::AssignText(notes, r.notes);
}

}  // namespace songloft::bench
