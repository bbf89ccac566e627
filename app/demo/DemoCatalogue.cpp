// Generating and writing the demo catalogue.
#include "app/demo/DemoCatalogue.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

#include "app/catalogue/OpenSharedFile.h"
#include "app/catalogue/RecordOperations.h"
#include "app/catalogue/WordIndex.h"
#include "driver/ErrorCodes.h"
#include "driver/ErrorMessages.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "driver/StateCheck.h"
#include "platform/TransactionFrame.h"
#include "values/Dates.h"
#include "values/PackedDecimal.h"

namespace songloft::app::demo {

namespace {

namespace op = driver::op;

// splitmix64: the standard distributions differ between libraries, this
// does not, so the catalogue is the same on every machine.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    // The state moves on by a fixed step and the mixing below touches only the copy z, so a value
    // depends on the seed and the number of draws before it. Adding or dropping a draw in the
    // generators shifts what comes after it.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to bound - 1, so a bound of 0 is not allowed; callers add their own lowest value, as
  // in 1 + Below(12) for a month.
  uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(Next() % bound); }
  // The array's own size is the bound, so a list can grow without a change here. The returned view
  // points at a string literal and stays valid.
  template <typename T, size_t N>
  std::string_view Pick(const std::array<T, N>& items) {
    return items[Below(N)];
  }

 private:
  uint64_t state_;
};

// A draw is turned into a position in these lists, so reordering or resizing one changes the
// catalogue that a given seed produces.
constexpr std::array<std::string_view, 32> kAdjectives = {
    "Amber",  "Silver",   "Hollow",  "Northern", "Quiet",   "Crimson",  "Distant", "Paper",
    "Velvet", "Restless", "Golden",  "Broken",   "Winter",  "Electric", "Lonely",  "Bright",
    "Wooden", "Midnight", "Painted", "Salt",     "Faded",   "Open",     "Hidden",  "Early",
    "Copper", "Little",   "Endless", "Summer",   "Scarlet", "Stone",    "Wild",    "Blue"};
constexpr std::array<std::string_view, 32> kNouns = {
    "Harbour", "Lanterns", "Orchard", "Rivers",  "Gardens", "Signals", "Windows", "Hills",
    "Letters", "Tides",    "Bridges", "Meadow",  "Engines", "Clocks",  "Shadows", "Roads",
    "Voices",  "Islands",  "Fields",  "Mirrors", "Skies",   "Embers",  "Streets", "Waltz",
    "Station", "Horizon",  "Parade",  "Lights",  "Seasons", "Canyon",  "Dreams",  "Rooms"};
constexpr std::array<std::string_view, 24> kFirstNames = {
    "Ada",  "Bram",  "Clara", "Dmitri",  "Elsa", "Felix", "Greta", "Hugo",
    "Ines", "Jonas", "Kira",  "Leon",    "Mira", "Nils",  "Olga",  "Pavel",
    "Rosa", "Sven",  "Tilda", "Umberto", "Vera", "Wim",   "Yara",  "Zeno"};
constexpr std::array<std::string_view, 24> kLastNames = {
    "Albrecht", "Brandt", "Castell",  "Dufour",    "Eklund", "Fontaine", "Grau",   "Halloran",
    "Ivers",    "Jansen", "Kowal",    "Lindqvist", "Marlow", "Novak",    "Ortega", "Petrov",
    "Quill",    "Rask",   "Sorensen", "Thorne",    "Ulmer",  "Varga",    "Weller", "Zell"};
constexpr std::array<std::string_view, 12> kEnsembles = {
    "Quartet", "Trio",    "Orchestra", "Band", "Ensemble", "Singers",
    "Players", "Consort", "Choir",     "Five", "Sextet",   "Collective"};
constexpr std::array<std::string_view, 12> kLabels = {
    "Northlight", "Kestrel",   "Blue Alder", "Marigold",  "Fennel Rec.", "Oxbow",
    "Tinplate",   "Lark Hill", "Greyhound",  "Saltmarsh", "Ironwood",    "Pebble"};
constexpr std::array<std::string_view, 16> kRoles = {
    "vocals", "piano", "guitar",   "violin", "cello",     "double bass", "drums",   "trumpet",
    "flute",  "organ", "clarinet", "harp",   "saxophone", "conductor",   "soprano", "narrator"};
constexpr std::array<std::string_view, 10> kNoteOpenings = {
    "Bought second hand; the sleeve is worn at the corners.",
    "A gift for a birthday.",
    "Recorded live in a small hall, with the audience audible between tracks.",
    "First pressing, found at a market stall.",
    "The booklet has the words of every song.",
    "Remastered from the original tapes.",
    "Lent to a friend once and came back with a scratch on side two.",
    "Signed by the artist on the inner sleeve.",
    "Part of a boxed set; the other volumes are still wanted.",
    "Heard first on the radio late one night."};
constexpr std::array<std::string_view, 6> kNoteClosings = {"Plays well.",
                                                           "Worth hearing on good speakers.",
                                                           "Keep out of the sun.",
                                                           "The third track is the best.",
                                                           "Sound is a little thin at the start.",
                                                           "Listed in the insurance inventory."};

// The first draw chooses the pattern and further ones fill it. With "Salt" and "Tides" drawn, the
// first three patterns give "Salt Tides", "Songs of the Salt Tides" and "The Tides". Recording
// uses it for track titles too.
std::string Title(Random& random) {
  switch (random.Below(4)) {
    case 0:
      return std::string(random.Pick(kAdjectives)) + " " + std::string(random.Pick(kNouns));
    case 1:
      return "Songs of the " + std::string(random.Pick(kAdjectives)) + " " +
             std::string(random.Pick(kNouns));
    case 2:
      return "The " + std::string(random.Pick(kNouns));
    default:
      return std::string(random.Pick(kNouns)) + " and " + std::string(random.Pick(kNouns));
  }
}

std::string Person(Random& random) {
  return std::string(random.Pick(kFirstNames)) + " " + std::string(random.Pick(kLastNames));
}

std::string Artist(Random& random) {
  switch (random.Below(3)) {
    case 0:
      return Person(random);
    case 1:
      return "The " + std::string(random.Pick(kLastNames)) + " " +
             std::string(random.Pick(kEnsembles));
    default:
      return std::string(random.Pick(kAdjectives)) + " " + std::string(random.Pick(kNouns));
  }
}

// Compares with the exact spelling of the format choices. A format that neither this nor IsDisc
// names, such as ALBUM, gets no tape type, Dolby setting or CD recording type.
bool IsTape(std::string_view format) {
  return format == "CASSETTE" || format == "DCC" || format == "REEL";
}

bool IsDisc(std::string_view format) {
  return format == "CD" || format == "CD SINGLE" || format == "CDI" || format == "MINI DISC" ||
         format == "LASER DISC";
}

// Draws a number only for ALBUM and REEL, the two formats with a choice of speeds; about one album
// in five runs at 45 RPM. Formats not named here get an empty speed.
std::string_view Speed(std::string_view format, Random& random) {
  if (format == "ALBUM") return random.Below(5) == 0 ? "45 RPM" : "33 RPM";
  if (format == "REEL") return random.Below(2) == 0 ? "7.5 IPS" : "3.75 IPS";
  if (format == "CASSETTE") return "1.875 IPS";
  return "";
}

// Builds one recording in memory, touching no file. The number must be 1 or more, because it also
// serves as a position in the choice lists. Performers, tracks and notes stay beside the record
// until Write adds them.
DemoRecording Recording(int32_t number, Random& random) {
  DemoRecording demo;
  RecordingsRecord& record = demo.record;
  record.reference_number = number;
  // Each choice comes first in turn, then any.
  const size_t formats = std::size(kFormatChoices);
  const size_t categories = std::size(kCategoryChoices);
  // Number 1 takes the first format, and the number equal to the list's length takes the last;
  // after that the format is drawn. Categories follow the same rule with their own length, so both
  // lists are covered once the count reaches the longer one.
  const std::string_view format = static_cast<size_t>(number) <= formats
                                      ? kFormatChoices[number - 1]
                                      : kFormatChoices[random.Below(formats)];
  const std::string_view category = static_cast<size_t>(number) <= categories
                                        ? kCategoryChoices[number - 1]
                                        : kCategoryChoices[random.Below(categories)];
  const std::string_view label = random.Pick(kLabels);
  AssignText(record.title, Title(random));
  AssignText(record.artist, Artist(random));
  AssignText(record.label, label);
  // The first three letters of the label and four digits: "Kestrel" with a draw of 234 gives "Kes
  // 1234". Below(9000) keeps the number between 1000 and 9999.
  AssignText(record.recording_number,
             std::string(label.substr(0, 3)) + " " + std::to_string(1000 + random.Below(9000)));
  AssignText(record.format, format);
  AssignText(record.category, category);
  AssignText(record.speed, Speed(format, random));
  if (IsTape(format)) {
    AssignText(record.tape_type, kTapeTypeChoices[random.Below(3)]);
    AssignText(record.dolby, kDolbyChoices[random.Below(4)]);
  } else {
    AssignText(record.tape_type, "");
    AssignText(record.dolby, "");
  }
  AssignText(record.stereo, category == "HISTORICAL" ? "" : kStereoMark);
  AssignText(record.cd_recording_type,
             IsDisc(format) ? kCdRecordingTypeChoices[random.Below(3)] : std::string_view());
  // Days stop at 28, so that each drawn date exists in its month without a look at month lengths
  // or leap years. Years run from 1975 to 2024.
  record.purchase_date = values::Date(1 + random.Below(12), 1 + random.Below(28),
                                      1975 + static_cast<int64_t>(random.Below(50)));
  // Counted in whole cents, from 299 to 3998. With two decimal places the digits "299" stand for
  // 2.99, so no floating point rounding enters the price.
  const int64_t cents = 299 + random.Below(3700);
  values::WritePackedDecimal(values::Decimal{false, std::to_string(cents), 2}, record.price,
                             sizeof record.price, 2, values::SignKind::Leading);

  const uint32_t performers = 1 + random.Below(4);
  for (uint32_t i = 0; i < performers; ++i) {
    DemoPerformer performer;
    performer.details = Person(random) + " (" + std::string(random.Pick(kRoles)) + ")";
    if (random.Below(4) == 0) performer.notes = std::string(random.Pick(kNoteClosings));
    demo.performers.push_back(std::move(performer));
  }
  // A CD single gets 2 to 10 tracks, other formats 4 to 12.
  const uint32_t tracks = (format == "CD SINGLE" ? 2 : 4) + random.Below(9);
  int32_t length = 0;
  for (uint32_t i = 0; i < tracks; ++i) {
    DemoTrack track;
    track.title = Title(random);
    track.seconds = static_cast<int16_t>(95 + random.Below(420));
    if (random.Below(6) == 0) track.notes = std::string(random.Pick(kNoteClosings));
    length += track.seconds;
    demo.tracks.push_back(std::move(track));
  }
  // The narrowing loses nothing: 12 tracks of at most 514 seconds make 6168, well below the 32767
  // that int16_t holds. Raising the track count or the longest track time needs this sum checked
  // again.
  record.length = static_cast<int16_t>(length);
  // About one recording in three keeps an empty note, which Write stores as blanks.
  if (random.Below(3) != 0) {
    demo.notes =
        std::string(random.Pick(kNoteOpenings)) + " " + std::string(random.Pick(kNoteClosings));
  }
  return demo;
}

// The memo text as the block holds it: the note, padded with blanks to
// the memo's size.
void SetNotes(std::string& buffer, std::size_t size, const std::string& notes) {
  // The buffer is reused from record to record, so it is blanked in full before the note goes in;
  // otherwise the end of a longer earlier note would remain. The length never changes: with a size
  // of 10, "Plays well." loses its full stop, and a four-letter note is followed by six blanks.
  buffer.assign(size, ' ');
  buffer.replace(0, std::min(notes.size(), size), notes, 0, std::min(notes.size(), size));
}

// Runs one engine operation on a file and turns a posted error into false and a sentence naming
// the file. Callers stop at the first false, so the sentence describes the operation that failed
// first.
template <typename Record>
bool Call(CatalogueFile<Record>& file, int32_t code, driver::Arguments arguments,
          std::string& error) {
  const int32_t posted = driver::Perform(file.block, code, arguments).error;
  if (posted == driver::error::kNone) return true;
  error = "Cannot write the demo catalogue (" + file.block.name + ", error " +
          std::to_string(posted) + ": " + driver::ErrorMessage(posted) + ").";
  return false;
}

// The files whose presence marks a folder as holding a catalogue, and which are removed after a
// failed write. The word index is not among them and is removed by its own name.
constexpr std::array<const FileDeclaration*, 3> kFiles = {
    &kRecordingsDeclaration, &kPerformersDeclaration, &kTracksDeclaration};

// Has to give the names under which the engine creates the files; CatalogueFilesIn and the removal
// after a failure both rely on it.
std::filesystem::path FileName(const std::filesystem::path& folder,
                               const FileDeclaration& declaration) {
  return folder / (std::string(declaration.label) + ".PGF");
}

// Holds the three control blocks with their record and note buffers, shared by CreateAndFill,
// Write and Close. Nothing here closes the files, so whoever declares one calls Close before it
// goes out of scope.
struct DemoFiles {
  RecordingsFile recordings{kRecordingsDeclaration};
  PerformersFile performers{kPerformersDeclaration};
  TracksFile tracks{kTracksDeclaration};
};

// Adds each recording, then its performers and tracks, by filling the file's buffers and calling
// kAdd. Needs open files and a begun transaction: on false the earlier adds remain, and the caller
// has to roll them back.
bool Write(DemoFiles& files, const std::vector<DemoRecording>& catalogue, WordIndexBatch& words,
           std::string& error) {
  for (const DemoRecording& demo : catalogue) {
    files.recordings.record = demo.record;
    SetNotes(files.recordings.Notes(), kRecordingNotesSize, demo.notes);
    if (!Call(files.recordings, op::kAdd, {}, error)) return false;
    // Words are gathered after the add has succeeded, from the same buffers, so the batch
    // describes what was stored.
    words.AddRecording(files.recordings.record, files.recordings.Notes());
    // Performers and tracks carry the recording's number in this 16-bit form, worked out once and
    // shared by all its children.
    const int16_t link = LinkFromReference(demo.record.reference_number);
    for (const DemoPerformer& performer : demo.performers) {
      files.performers.record.reference_number = link;
      AssignText(files.performers.record.performersDetails, performer.details);
      SetNotes(files.performers.Notes(), kPerformerNotesSize, performer.notes);
      if (!Call(files.performers, op::kAdd, {}, error)) return false;
      words.AddPerformer(files.performers.record, files.performers.Notes());
    }
    // Starts again for each recording, and the increment comes before the use, so tracks are
    // numbered from 1 in the order of the list.
    int16_t number = 0;
    for (const DemoTrack& track : demo.tracks) {
      files.tracks.record.reference_number = link;
      files.tracks.record.track_number = ++number;
      files.tracks.record.track_time = track.seconds;
      AssignText(files.tracks.record.title, track.title);
      SetNotes(files.tracks.Notes(), kTrackNotesSize, track.notes);
      if (!Call(files.tracks, op::kAdd, {}, error)) return false;
      words.AddTrack(files.tracks.record, files.tracks.Notes());
    }
  }
  return true;
}

// Creates the three files, opens them shared and fills them in one transaction. The files are
// created before the transaction begins, so a rollback takes back the records and not the files;
// WriteDemoCatalogue removes those. The && chain stops at the first failure and keeps its
// sentence.
bool CreateAndFill(DemoFiles& files, const std::vector<DemoRecording>& catalogue,
                   std::string& error) {
  const bool opened = Call(files.recordings, op::kCreate, {}, error) &&
                      Call(files.performers, op::kCreate, {}, error) &&
                      Call(files.tracks, op::kCreate, {}, error) &&
                      Call(files.recordings, op::kOpen, {kSharedOpenMode}, error) &&
                      Call(files.performers, op::kOpen, {kSharedOpenMode}, error) &&
                      Call(files.tracks, op::kOpen, {kSharedOpenMode}, error);
  if (!opened) return false;
  // The word index starts with the files and joins their transaction.
  StartWordIndexAnew();
  WordIndexUpkeep words;
  std::vector<driver::FileControlBlock*> blocks = {&files.recordings.block, &files.performers.block,
                                                   &files.tracks.block};
  // Without an index block the transaction covers the three catalogue files alone, and the
  // catalogue is written all the same.
  if (driver::FileControlBlock* index = words.Block()) blocks.push_back(index);
  if (!platform::BeginTransactionFrame(blocks, kRecordOperationLockSeconds)) {
    error = "Cannot begin the demo catalogue's transaction (error " +
            std::to_string(driver::LastError()) + ": " + driver::LastErrorText() + ").";
    return false;
  }
  // The rollback has to come before the return, while the files are still open, since the caller
  // closes them next.
  if (!Write(files, catalogue, words.Batch(), error)) {
    platform::RollbackTransactionFrame();
    return false;
  }
  // The collected words go to the index before the commit, so that they belong to the same
  // transaction as the records.
  words.Write();
  if (!platform::CommitTransactionFrame()) {
    error = "Cannot commit the demo catalogue (error " + std::to_string(driver::LastError()) +
            ": " + driver::LastErrorText() + ").";
    return false;
  }
  // Reached only after a successful commit; the failure paths above return without it.
  words.Committed();
  return true;
}

// Also runs after a failure halfway, when some files were never opened: a block without state, or
// whose open bit is not set, is passed over.
void Close(DemoFiles& files) {
  for (driver::FileControlBlock* block :
       {&files.recordings.block, &files.performers.block, &files.tracks.block}) {
    if (block->state && (block->state->state_bits & driver::kStateOpen) != 0) {
      driver::Perform(*block, op::kClose);
    }
  }
  // Drops what closing may have posted. The failure that matters is already written out in the
  // caller's sentence.
  driver::ClearError();
}

}  // namespace

// One generator runs through the whole catalogue, so each recording depends on the draws of those
// before it. With the same seed, a smaller count gives the beginning of a larger catalogue.
std::vector<DemoRecording> GenerateDemoCatalogue(uint64_t seed, int32_t count) {
  Random random(seed);
  std::vector<DemoRecording> catalogue;
  // A negative count is held to 0 before the cast, which would otherwise turn it into a huge size;
  // the loop then adds nothing.
  catalogue.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int32_t number = 1; number <= count; ++number) {
    catalogue.push_back(Recording(number, random));
  }
  return catalogue;
}

// Counts what is in memory, not in the files, so it can be compared with counts taken from a
// written catalogue.
DemoCounts CountsOf(const std::vector<DemoRecording>& catalogue) {
  DemoCounts counts;
  for (const DemoRecording& demo : catalogue) {
    ++counts.recordings;
    counts.performers += static_cast<int64_t>(demo.performers.size());
    counts.tracks += static_cast<int64_t>(demo.tracks.size());
  }
  return counts;
}

// One file of the three is enough, so an incomplete set counts as a catalogue too. A file whose
// presence cannot be determined counts as absent, because this form of exists reports errors in
// the code and returns false.
bool CatalogueFilesIn(const std::filesystem::path& folder) {
  std::error_code code;
  for (const FileDeclaration* declaration : kFiles) {
    if (std::filesystem::exists(FileName(folder, *declaration), code)) return true;
  }
  return false;
}

// Meant for a folder without catalogue files, which PrepareDemoCatalogue checks first: after a
// failure the files are removed by name.
bool WriteDemoCatalogue(const std::vector<DemoRecording>& catalogue, std::string& error) {
  bool written = false;
  {
    // The inner block ends the life of the control blocks, after Close, before anything is
    // removed; Windows, for one, can refuse to delete a file that is still open.
    DemoFiles files;
    written = CreateAndFill(files, catalogue, error);
    Close(files);
  }
  if (!written) {
    // Removal problems are not reported, so that the sentence about the original failure stays. A
    // file that was never created is no error to remove.
    std::error_code ignored;
    for (const FileDeclaration* declaration : kFiles) {
      std::filesystem::remove(FileName(".", *declaration), ignored);
    }
    std::filesystem::remove(kWordIndexFileName, ignored);
  }
  return written;
}

bool PrepareDemoCatalogue(std::string& error) {
  // An existing catalogue counts as success and leaves the error text untouched.
  if (CatalogueFilesIn(".")) return true;
  return WriteDemoCatalogue(GenerateDemoCatalogue(), error);
}

}  // namespace songloft::app::demo
