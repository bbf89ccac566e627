// Reading a small settings file whole, without exceptions: the profile and
// the environment file are optional, and whatever stands at their path
// (nothing, a folder, an unreadable file) must not stop the program.
#pragma once

#include <optional>
#include <string>

namespace songloft::values {

// The bytes of a regular file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

}  // namespace songloft::values
