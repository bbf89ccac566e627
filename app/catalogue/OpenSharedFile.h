// The one open routine of the catalogue files: opens a file for shared use,
// creates it silently when it is missing, offers to rebuild a damaged key
// file, and ends the program on every failure it cannot repair.
#pragma once

#include <cstdint>

#include "driver/FileControlBlock.h"

namespace songloft::app {

// Read and write, others allowed to read and write.
inline constexpr int32_t kSharedOpenMode = 0x42;

// Opens block in kSharedOpenMode. True when it is open. A failure shows its
// message and ends the program; false is returned only when a test's
// process exit returned (StandardMessages.h).
bool OpenSharedFile(driver::FileControlBlock& block);

}  // namespace songloft::app
