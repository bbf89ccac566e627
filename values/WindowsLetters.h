// The letter classification and string order of the Windows character set
// (code page 1252), fixed here as a table: what the "WINDOWS" forms of the
// environment file's case and collating keys are built from.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace songloft::values {

// Upper-case letters of 128 … 255 with their lower-case partners.
std::vector<std::pair<char, char>> WindowsCasePairs();

// The codes 2 … 254 sorted as the system compares one-character strings:
// symbols and control characters by code, then digits, then letters by base
// letter, accent and case (lower before upper).
std::string WindowsCollatingOrder();

}  // namespace songloft::values
