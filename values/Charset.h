// Conversion between the OEM character set (code page 437) and the Windows
// character set (code page 1252), byte for byte. A character with no
// counterpart becomes "?".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace songloft::values {

inline constexpr char kNoCounterpart = '?';

std::string OemToAnsi(std::string_view oem);
std::string AnsiToOem(std::string_view ansi);
void OemToAnsiBuffer(char* buffer, size_t length);
void AnsiToOemBuffer(char* buffer, size_t length);
char OemToAnsiChar(char c);
char AnsiToOemChar(char c);

}  // namespace songloft::values
