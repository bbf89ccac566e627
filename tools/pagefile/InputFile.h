// Reading the tool's input files (schemas, CSV and JSON to import) whole,
// within a bound: a device such as /dev/zero never ends, a folder or a file
// whose read fails has nothing to give, and each is refused in words.
#pragma once

#include <cstddef>
#include <string>

namespace songloft::tools {

// The bounds of what the tool takes in one piece.
inline constexpr size_t kMaxSchemaBytes = size_t{16} << 20;
inline constexpr size_t kMaxImportBytes = size_t{64} << 20;

// Reads all of `path` into `text`. False, with why in `problem` ("cannot
// read data.csv: it is a folder", "... : Read Fault", "... is longer than
// 64 MiB"), when it cannot.
bool ReadInputFile(const std::string& path, size_t limit, std::string* text, std::string* problem);

// The words of the operating system's error for an errno value, from the
// system table of error texts ("Disk Full", "Access Denied", ...).
std::string SystemErrorWords(int errno_value);

}  // namespace songloft::tools
