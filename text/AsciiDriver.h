// The ASCII driver: a plain text file as a file of records, one line a
// record, behind the same dispatch contract as the page-file engine.
#pragma once

#include <cstdint>
#include <string_view>

#include "driver/FileControlBlock.h"
#include "driver/Runtime.h"

namespace songloft::text {

inline constexpr std::string_view kAsciiDriverName = "ASCII";

// The driver's dispatcher (a driver::DispatchFunction).
driver::Outcome AsciiDispatch(int32_t code, driver::FileControlBlock& block,
                              const driver::Arguments& arguments);

// Enters the driver in the runtime's registry under kAsciiDriverName;
// returns its handle. Calling it again is harmless.
int32_t RegisterAsciiDriver();

}  // namespace songloft::text
