// The program's monotonic clock: milliseconds since the program started.
#pragma once

#include <cstdint>

namespace songloft::os {

// Milliseconds elapsed since the program started (monotonic, never goes back).
int64_t MillisecondsSinceStart();

}  // namespace songloft::os
