// Gathering the statistics window's figures (see CatalogueStatistics.h).
#include "app/stats/CatalogueStatistics.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "app/catalogue/CatalogueFiles.h"
#include "driver/ErrorCodes.h"
#include "driver/Runtime.h"
#include "platform/FileView.h"
#include "values/Dates.h"
#include "values/PackedDecimal.h"

namespace songloft::app {
namespace {

// Reads the tracks and then the recordings, and turns the records into totals and ordered tallies.
// The tracks must come first, since a recording without a length of its own takes the sum of its
// tracks' times. Those sums sit in an array indexed by the 16-bit link, hence 65,536 slots.
// Counting uses maps, which are put into chart order once both reads have succeeded. The text
// functions at the end turn seconds and cents into what the window shows.
constexpr std::size_t kLinkValues = 1 << 16;
constexpr const char* kNoName = "(none)";

// Blank names are gathered under one label, so those recordings still count in the tallies.
std::string Name(std::string_view text) {
  return text.empty() ? std::string(kNoName) : std::string(text);
}

// The price's cents: seven digits, two of them places.
int64_t PriceCents(const RecordingsRecord& record) {
  const values::Decimal price =
      values::ReadPackedDecimal(record.price, sizeof record.price, 2, values::SignKind::Leading);
  // The digits are read as one whole number and then brought to two places: 1234567 with 2 places
  // is 1,234,567 cents, 15 with 1 place becomes 150, and 12345 with 3 places is cut to 1234.
  int64_t units = 0;
  for (const char digit : price.digits) {
    if (digit >= '0' && digit <= '9') units = units * 10 + (digit - '0');
  }
  for (int32_t place = price.places; place < 2; ++place) units *= 10;
  for (int32_t place = price.places; place > 2; --place) units /= 10;
  return price.negative ? -units : units;
}

// The choices first, in their order, then every other name in name order.
template <std::size_t N>
Tally<std::string> InChoiceOrder(const std::map<std::string, int64_t>& tally,
                                 const std::string_view (&choices)[N]) {
  Tally<std::string> ordered;
  for (const std::string_view choice : choices) {
    const auto found = tally.find(std::string(choice));
    // A choice that no record uses gets no entry, not a zero.
    if (found != tally.end()) ordered.emplace_back(found->first, found->second);
  }
  for (const auto& [name, count] : tally) {
    if (std::find(std::begin(choices), std::end(choices), name) == std::end(choices))
      ordered.emplace_back(name, count);
  }
  return ordered;
}

// Every record of a file in record order, handed to `each`; 0 or the error.
template <typename Each>
int32_t ReadAll(driver::FileControlBlock& block, Each each) {
  platform::FileView view(block);
  view.SetOrderAtStart(platform::kRecordOrder);
  // The figures use no memo text, so it isn't fetched.
  view.SetMemosWanted(false);
  view.Open();
  int32_t error = 0;
  while ((error = view.Next()) == 0) each();
  view.Close();
  driver::ClearError();
  // Running out of records is the normal end and counts as success. The code was kept in `error`
  // beforehand, so closing the view and clearing the driver's error don't lose it.
  return error == driver::error::kRecordNotAvailable ? 0 : error;
}

}  // namespace

int64_t CatalogueStatistics::AverageCents() const {
  // Without a priced recording there is nothing to divide by.
  if (priced == 0) return 0;
  const int64_t half = (price_cents >= 0 ? priced : -priced) / 2;
  return (price_cents + (price_cents >= 0 ? half : -half)) / priced;
}

int32_t GatherStatistics(CatalogueStatistics& statistics, std::string& failed_file) {
  statistics = {};
  // The tracks' times by the link each carries: a recording's number cut to
  // 16 bits, as assigning it to the link field cuts it.
  auto track_seconds = std::make_unique<int64_t[]>(kLinkValues);
  TracksFile& tracks = Tracks();
  int32_t error = ReadAll(tracks.block, [&] {
    // The unsigned cast keeps the index within the array: a link of -1 becomes slot 65,535. A
    // negative time adds nothing.
    track_seconds[static_cast<uint16_t>(tracks.record.reference_number)] +=
        std::max<int16_t>(tracks.record.track_time, 0);
  });
  if (error != 0) {
    failed_file = "TRACKS";
    return error;
  }

  std::map<std::string, int64_t> formats, categories, seconds, cents, artists;
  std::map<int32_t, int64_t> years;
  RecordingsFile& recordings = Recordings();
  error = ReadAll(recordings.block, [&] {
    const RecordingsRecord& record = recordings.record;
    ++statistics.recordings;
    const std::string format = Name(FieldText(record.format));
    ++formats[format];
    ++categories[Name(FieldText(record.category))];
    // Both a missing date and a year that doesn't come out positive are counted under
    // kYearNotKnown.
    const int32_t year =
        record.purchase_date > 0 ? values::Year(record.purchase_date) : kYearNotKnown;
    ++years[year > 0 ? year : kYearNotKnown];
    // The recording's number is cut the same way as the link, so number 70,000 finds its tracks'
    // sum in slot 4,464.
    const int64_t length = record.length > 0
                               ? record.length
                               : track_seconds[static_cast<uint16_t>(record.reference_number)];
    statistics.playing_seconds += length;
    seconds[format] += length;
    const int64_t price = PriceCents(record);
    statistics.price_cents += price;
    cents[format] += price;
    if (price != 0) ++statistics.priced;
    const std::string_view artist = FieldText(record.artist);
    // Unlike format and category, a blank artist is left out and doesn't appear as "(none)".
    if (!artist.empty()) ++artists[std::string(artist)];
  });
  // At this point the totals may be partly summed while the tallies are still empty, so the caller
  // must not show the figures after an error.
  if (error != 0) {
    failed_file = "RECORDINGS";
    return error;
  }

  statistics.by_format = InChoiceOrder(formats, kFormatChoices);
  statistics.by_category = InChoiceOrder(categories, kCategoryChoices);
  statistics.seconds_by_format = InChoiceOrder(seconds, kFormatChoices);
  statistics.cents_by_format = InChoiceOrder(cents, kFormatChoices);
  for (const auto& [year, count] : years) {
    // kYearNotKnown is 0 and would sort ahead of the real years, so it is passed over here and
    // appended afterwards.
    if (year != kYearNotKnown) statistics.by_year.emplace_back(year, count);
  }
  if (years.count(kYearNotKnown) != 0)
    statistics.by_year.emplace_back(kYearNotKnown, years[kYearNotKnown]);
  statistics.top_artists.assign(artists.begin(), artists.end());
  // The map delivers the artists in name order and a stable sort keeps that order among equal
  // counts. Cutting the list comes after sorting, or high counts could be lost.
  std::stable_sort(statistics.top_artists.begin(), statistics.top_artists.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  if (statistics.top_artists.size() > kMostArtistsShown)
    statistics.top_artists.resize(kMostArtistsShown);
  return 0;
}

std::string PlayingTimeText(int64_t seconds) {
  const bool negative = seconds < 0;
  if (negative) seconds = -seconds;
  char text[48];
  // 3909 seconds give 1 hour, 65 % 60 = 5 minutes and 9 seconds: "1:05:09".
  std::snprintf(text, sizeof text, "%s%lld:%02lld:%02lld", negative ? "-" : "",
                static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                static_cast<long long>(seconds % 60));
  return text;
}

std::string MoneyText(int64_t cents) {
  const bool negative = cents < 0;
  // Negated as unsigned, because the lowest int64_t has no positive counterpart.
  const uint64_t amount =
      negative ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
  std::string units = std::to_string(amount / 100);
  // Works from the right: "1234567" gets a comma at 4 and then at 1, giving "1,234,567". Three
  // digits or fewer start at 0 or below and get none.
  for (int at = static_cast<int>(units.size()) - 3; at > 0; at -= 3)
    units.insert(static_cast<std::size_t>(at), ",");
  char places[8];
  std::snprintf(places, sizeof places, ".%02llu", static_cast<unsigned long long>(amount % 100));
  return (negative ? "-" : "") + units + places;
}

}  // namespace songloft::app
