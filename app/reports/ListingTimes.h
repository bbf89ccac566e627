// How a stored recording length or track time becomes the time value that
// the listings print through their time pictures. The one place that knows
// what the 16-bit fields hold.
#pragma once

#include <cstdint>

namespace songloft::app {

// The stored field as a time value (hundredths of a second since midnight,
// plus 1). The fields hold whole seconds.
int32_t ListingTimeValue(int16_t stored);

}  // namespace songloft::app
