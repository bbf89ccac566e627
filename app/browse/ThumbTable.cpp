// The thumb's spreads and table (see ThumbTable.h).
#include "app/browse/ThumbTable.h"

#include <algorithm>
#include <utility>

#include "values/CharacterTables.h"

namespace songloft::app {
namespace {

// Turns the lowest and highest key value of an order into 100 stops and finds the stop for a given
// value. NumberSpread interpolates directly; StringSpread keeps the common prefix of both ends,
// reads the next four characters as digits of a number, spaces those numbers evenly and writes
// them back as letters. Both PositionOf searches take the first stop at or past the value, so they
// rely on the stops rising.
std::string Padded(std::string text, std::size_t length) {
  if (text.size() < length) text.append(length - text.size(), ' ');
  return text;
}

// The thumb position from the first stop that is at or past the value.
int PositionOfStop(int stop) {
  // With numbers from 1 to 1000, stop 2 holds 11: the value 5 gives position 2, the value 1 gives
  // 0, and 2000, past every stop, gives 100.
  return stop == 0 ? kThumbEntries : stop == 1 ? 0 : stop;
}

}  // namespace

std::array<int64_t, kThumbEntries> NumberSpread(int64_t low, int64_t high) {
  std::array<int64_t, kThumbEntries> entries{};
  entries[0] = low;
  entries[kThumbEntries - 1] = high;
  // The subtraction is done in double so that far-apart ends cannot overflow int64_t.
  const double span = static_cast<double>(high) - static_cast<double>(low);
  for (int k = 2; k < kThumbEntries; ++k) {
    // From 10 to 500, entry 2 is 10 + 490 / 99, cut to 14. Both ends are stored directly, so
    // rounding never touches them.
    entries[static_cast<std::size_t>(k - 1)] =
        static_cast<int64_t>(static_cast<double>(low) + (k - 1) * span / (kThumbEntries - 1));
  }
  return entries;
}

std::array<std::string, kThumbEntries> StringSpread(std::string_view low_value,
                                                    std::string_view high_value, std::size_t length,
                                                    std::string_view alphabet) {
  constexpr std::size_t kLongest = 255;
  constexpr std::size_t kTailLength = 4;
  length = std::min(length, kLongest);
  const std::string low = Padded(std::string(low_value.substr(0, length)), length);
  std::array<std::string, kThumbEntries> entries;
  if (alphabet.empty()) {
    // Nothing to count in: no tail can be read, so no entry can differ.
    entries.fill(low);
    return entries;
  }
  // Digit 0 stands for a blank or any other character outside the alphabet, so 26 letters count in
  // base 27.
  const int64_t base = static_cast<int64_t>(alphabet.size()) + 1;
  std::string high = Padded(std::string(high_value.substr(0, length)), length);
  const std::size_t high_used = high.find_last_not_of(' ') + 1;  // 0 when blank
  if (high_used < length) {
    high.resize(high_used);
    // Filling up with the last letter makes the high end cover longer values that begin with it:
    // at length 5, "ABBA" becomes "ABBAZZ" if Z is that letter.
    high.append(length + 1 - high_used, alphabet.back());
  }
  std::size_t prefix = 0;
  while (prefix < length && prefix < high.size() && low[prefix] == high[prefix]) ++prefix;
  const values::CharacterTables& tables = values::CurrentCharacterTables();
  auto tail_of = [&](const std::string& text) {
    std::string tail = prefix < text.size() ? text.substr(prefix, kTailLength) : std::string();
    return tables.ToUpper(Padded(std::move(tail), kTailLength));
  };
  auto number_of = [&](const std::string& tail) {
    int64_t number = 0;
    for (char c : tail) {
      const std::size_t at = alphabet.find(c);
      number = number * base + (at == std::string_view::npos ? 0 : static_cast<int64_t>(at) + 1);
    }
    return number;
  };
  const std::string head = low.substr(0, prefix);
  const std::string low_tail = tail_of(low);
  const std::string high_tail = tail_of(high);
  const int64_t low_number = number_of(low_tail);
  // With the letters A to Z, low "A" reads as 19683 and high "ZZZZ" as 531440, a step of 5169;
  // entry 2 is then 24852, written "AGBL".
  const int64_t step = (number_of(high_tail) - low_number) / (kThumbEntries - 1);
  // The tail can reach past the field: length 5 with a common prefix of 3 gives a width of 7.
  const std::size_t width = std::max(length, prefix + kTailLength);
  entries[0] = Padded(head + low_tail, width);
  entries[kThumbEntries - 1] = Padded(head + high_tail, width);
  for (int k = 2; k < kThumbEntries; ++k) {
    int64_t number = low_number + step * (k - 1);
    // Digit 0 has no letter of its own and comes out as the first letter, just as digit 1 does.
    std::string tail(kTailLength, alphabet.front());
    for (std::size_t digit = kTailLength; digit-- > 0;) {
      const int64_t d = number % base;
      number /= base;
      if (d > 0) tail[digit] = alphabet[static_cast<std::size_t>(d - 1)];
    }
    entries[static_cast<std::size_t>(k - 1)] = Padded(head + tail, width);
  }
  return entries;
}

std::string UpperCaseAlphabet() {
  const values::CharacterTables& tables = values::CurrentCharacterTables();
  std::string alphabet;
  // An int counter is needed, as an 8-bit one could never pass 255 and end the loop.
  for (int code = 1; code <= 255; ++code) {
    const char c = static_cast<char>(code);
    if (tables.IsUpper(c)) alphabet.push_back(c);
  }
  return alphabet;
}

int ThumbTable::PositionOf(int64_t number) const {
  int stop = 0;
  // Equal stops yield the first of them: from 1 to 5, the value 3 fills stops 51 to 75 and gives
  // 51.
  for (int k = 1; k <= kThumbEntries && stop == 0; ++k) {
    if (numbers[static_cast<std::size_t>(k - 1)] >= number) stop = k;
  }
  return PositionOfStop(stop);
}

int ThumbTable::PositionOf(std::string_view text) const {
  const values::CharacterTables& tables = values::CurrentCharacterTables();
  int stop = 0;
  for (int k = 1; k <= kThumbEntries && stop == 0; ++k) {
    if (tables.CompareStrings(strings[static_cast<std::size_t>(k - 1)], text) >= 0) stop = k;
  }
  return PositionOfStop(stop);
}

}  // namespace songloft::app
