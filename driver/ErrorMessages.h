// The runtime's error text table, and the translation of POSIX errno values
// into the Windows error numbers the drivers post.
#pragma once

#include <cstdint>
#include <string>

namespace songloft::driver {

// The text shown for an error number: the engine's own texts, the
// operating-system texts for 301 and up and for the system's own numbers the
// engine has no text for (39 "Disk Full"), and "Unknown Error Posted : n" for
// a number without a text.
std::string ErrorMessage(int32_t number);

// The Windows error number of the same meaning as a POSIX errno value (2 for
// ENOENT, 5 for EACCES, 33 for a lock conflict, ...), as the operating-system
// layer maps them (os/Errors.h).
int32_t OperatingSystemError(int errno_value);

// The short text of a Windows system error number (1 "Invalid Function" ...),
// "Unknown Error" for numbers without one.
std::string SystemErrorText(int32_t system_number);

}  // namespace songloft::driver
