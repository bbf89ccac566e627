// The figures of the statistics window, gathered from the whole catalogue
// in one read of the tracks and one of the recordings, each in record
// order: recordings by format, category and year of purchase; playing time
// in all and by format (a recording's length, or where that is 0 the sum of
// its tracks' times, in whole seconds); the price in all and on average
// over the recordings that have one, and by format; the artists with most
// recordings.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace songloft::app {

// The artists chart shows at most this many, most recordings first.
inline constexpr std::size_t kMostArtistsShown = 10;
// The year of a recording without a purchase date.
inline constexpr int32_t kYearNotKnown = 0;

// A count or sum by a name, in the order a chart shows them.
template <typename Key>
using Tally = std::vector<std::pair<Key, int64_t>>;

struct CatalogueStatistics {
  int64_t recordings = 0;
  Tally<std::string> by_format;    // the form's choices in their order, then others by name
  Tally<std::string> by_category;  // the same
  Tally<int32_t> by_year;          // years in order, kYearNotKnown last
  int64_t playing_seconds = 0;
  Tally<std::string> seconds_by_format;
  int64_t price_cents = 0;
  int64_t priced = 0;  // recordings with a price other than 0
  Tally<std::string> cents_by_format;
  Tally<std::string> top_artists;  // most recordings first, then by name

  // The average price in cents, rounded half away from zero; 0 when none.
  int64_t AverageCents() const;
};

// Reads this thread's RECORDINGS and TRACKS. REQUIRES: both in use on this
// thread. 0, or the error of a read that failed (and the file's label).
int32_t GatherStatistics(CatalogueStatistics& statistics, std::string& failed_file);

// "1:05:09": hours (as many as there are), minutes, seconds.
std::string PlayingTimeText(int64_t seconds);
// "1,234.50".
std::string MoneyText(int64_t cents);

}  // namespace songloft::app
