// Monotonic clock anchored at program start.
#include "os/Clock.h"

#include <chrono>

namespace songloft::os {

namespace {
// Initialised during static initialisation, i.e. at program start.
const std::chrono::steady_clock::time_point program_start = std::chrono::steady_clock::now();
}  // namespace

int64_t MillisecondsSinceStart() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               program_start)
      .count();
}

}  // namespace songloft::os
