// The thumb of a browse list: how an order spreads its key field's values
// over the scroll bar's stops, and the table of one stop's value each that
// places the thumb for a record and finds the record for a released thumb.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace songloft::app {

// How an order places the thumb: by the value of one key field.
enum class ThumbSpread { kNone, kNumber, kString };

// Entries of a thumb table.
inline constexpr int kThumbEntries = 100;

// The number spread: entry 1 the low value, entry 100 the high one, the
// rest evenly between, truncated toward zero.
std::array<int64_t, kThumbEntries> NumberSpread(int64_t low, int64_t high);
// The string spread over field length `length` and `alphabet` (the upper
// case letters in code order): 100 evenly spaced four-character "numbers"
// after the common prefix of low and high. An empty alphabet gives every
// entry the low value.
std::array<std::string, kThumbEntries> StringSpread(std::string_view low, std::string_view high,
                                                    std::size_t length, std::string_view alphabet);
// The letters that are upper case by the current character tables, codes
// 1 … 255 in code order.
std::string UpperCaseAlphabet();

// One order's stops: entry k (0-based) is the value at stop k + 1, in
// numbers or in strings by the order's spread.
struct ThumbTable {
  std::array<int64_t, kThumbEntries> numbers{};
  std::array<std::string, kThumbEntries> strings;

  // The thumb position of a value: 0 at or before the first stop, the first
  // stop at or past it, kThumbEntries past the last.
  int PositionOf(int64_t number) const;
  int PositionOf(std::string_view text) const;
};
}  // namespace songloft::app
