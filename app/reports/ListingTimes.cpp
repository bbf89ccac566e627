// Stored lengths to time values.
#include "app/reports/ListingTimes.h"

namespace songloft::app {

namespace {
constexpr int32_t kHundredthsPerSecond = 100;
}  // namespace

int32_t ListingTimeValue(int16_t stored) {
  // Negative seconds are no time at all: shown as zero, like a blank field.
  if (stored <= 0) return 0;
  return int32_t{stored} * kHundredthsPerSecond + 1;
}

}  // namespace songloft::app
