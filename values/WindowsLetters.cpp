// A fixed table of the letters of code page 1252.
#include "values/WindowsLetters.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace songloft::values {
namespace {

// Accent ranks order the forms of one base letter.
enum Accent : uint8_t {
  // The numeric order matters: SortKey compares these values, so moving an enumerator changes the
  // collating order. Plain must stay 0, the accent that SortKey gives by default to unaccented
  // letters.
  kPlain,
  kGrave,
  kAcute,
  kCircumflex,
  kTilde,
  kDiaeresis,
  kRingOrCaron,
  kLigature,
  kStroke,
  kSpecial
};

// An upper-case entry from 0xC0 on also stands for its lower-case partner, so that partner has no
// entry of its own. Below 0xC0 both forms need one.
struct HighLetter {
  uint8_t code;
  char base;  // the unaccented lower-case letter it sorts with
  Accent accent;
  bool upper;
};

// Letters above 127; each lower-case form is its upper-case form + 0x20
// except where both are listed apart.
constexpr HighLetter kHighLetters[] = {
    {0x83, 'f', kSpecial, false},     {0x8A, 's', kRingOrCaron, true},
    {0x9A, 's', kRingOrCaron, false}, {0x8C, 'o', kLigature, true},
    {0x9C, 'o', kLigature, false},    {0x8E, 'z', kRingOrCaron, true},
    {0x9E, 'z', kRingOrCaron, false}, {0x9F, 'y', kDiaeresis, true},
    {0xFF, 'y', kDiaeresis, false},   {0xC0, 'a', kGrave, true},
    {0xC1, 'a', kAcute, true},        {0xC2, 'a', kCircumflex, true},
    {0xC3, 'a', kTilde, true},        {0xC4, 'a', kDiaeresis, true},
    {0xC5, 'a', kRingOrCaron, true},  {0xC6, 'a', kLigature, true},
    {0xC7, 'c', kSpecial, true},      {0xC8, 'e', kGrave, true},
    {0xC9, 'e', kAcute, true},        {0xCA, 'e', kCircumflex, true},
    {0xCB, 'e', kDiaeresis, true},    {0xCC, 'i', kGrave, true},
    {0xCD, 'i', kAcute, true},        {0xCE, 'i', kCircumflex, true},
    {0xCF, 'i', kDiaeresis, true},    {0xD0, 'd', kStroke, true},
    {0xD1, 'n', kTilde, true},        {0xD2, 'o', kGrave, true},
    {0xD3, 'o', kAcute, true},        {0xD4, 'o', kCircumflex, true},
    {0xD5, 'o', kTilde, true},        {0xD6, 'o', kDiaeresis, true},
    {0xD8, 'o', kStroke, true},       {0xD9, 'u', kGrave, true},
    {0xDA, 'u', kAcute, true},        {0xDB, 'u', kCircumflex, true},
    {0xDC, 'u', kDiaeresis, true},    {0xDD, 'y', kAcute, true},
    {0xDE, 't', kSpecial, true},      {0xDF, 's', kSpecial, false},
};

// Upper-case forms from 0xC0 whose lower-case form lies 0x20 above.
constexpr uint8_t kShiftedCaseDistance = 0x20;

// The defaulted comparison goes through the fields in declaration order, so that order is the
// sorting rule. It gives a, A, à, À, á and so on, with b after the last form of a. The code comes
// last and decides among symbols and digits, whose other fields are equal.
struct SortKey {
  uint8_t group = 0;  // 0 symbols, 1 digits, 2 letters
  char base = 0;
  uint8_t accent = 0;
  uint8_t is_upper = 0;
  uint8_t code = 0;
  auto operator<=>(const SortKey&) const = default;
};

std::array<SortKey, 256> BuildSortKeys() {
  std::array<SortKey, 256> keys{};
  for (unsigned code = 0; code < 256; ++code) keys[code].code = static_cast<uint8_t>(code);
  for (unsigned code = '0'; code <= '9'; ++code) keys[code].group = 1;
  for (unsigned code = 'a'; code <= 'z'; ++code) {
    keys[code].group = 2;
    keys[code].base = static_cast<char>(code);
    // The copy brings the lower-case code along, so the code must be replaced as well as the case
    // flag; otherwise the order would list the small letter twice and lack the capital.
    keys[code - 'a' + 'A'] = keys[code];
    keys[code - 'a' + 'A'].is_upper = 1;
    keys[code - 'a' + 'A'].code = static_cast<uint8_t>(code - 'a' + 'A');
  }
  for (const HighLetter& letter : kHighLetters) {
    auto set = [&](unsigned code, bool upper) {
      keys[code] = SortKey{2, letter.base, letter.accent, static_cast<uint8_t>(upper ? 1 : 0),
                           static_cast<uint8_t>(code)};
    };
    set(letter.code, letter.upper);
    // Both conditions matter. 0xDF is not upper case, and shifting it would overwrite the separate
    // entry for 0xFF; shifting 0x8A would turn the symbol at 0xAA into a letter.
    if (letter.upper && letter.code >= 0xC0) set(letter.code + kShiftedCaseDistance, false);
  }
  return keys;
}

}  // namespace

std::vector<std::pair<char, char>> WindowsCasePairs() {
  std::vector<std::pair<char, char>> pairs;
  for (const HighLetter& letter : kHighLetters) {
    if (!letter.upper) continue;
    unsigned lower = 0;
    if (letter.code >= 0xC0) {
      lower = letter.code + kShiftedCaseDistance;
    } else {
      // Below 0xC0 the distance is not uniform, so the partner is found by equal base and accent:
      // 0x8A pairs with 0x9A, but 0x9F with 0xFF.
      for (const HighLetter& other : kHighLetters) {
        if (!other.upper && other.base == letter.base && other.accent == letter.accent) {
          lower = other.code;
        }
      }
    }
    // Zero means no partner was found, and such a capital is left out. Lower-case entries without
    // a capital, such as 0x83 and 0xDF, were skipped at the top of the loop.
    if (lower != 0) pairs.emplace_back(static_cast<char>(letter.code), static_cast<char>(lower));
  }
  return pairs;
}

std::string WindowsCollatingOrder() {
  static const std::array<SortKey, 256> keys = BuildSortKeys();
  // The end is exclusive, so codes 0, 1 and 255 stay out and the result has 253 characters. The
  // range is copied because sorting must not disturb the shared table, which is built once and
  // indexed by code.
  std::vector<SortKey> sorted(keys.begin() + 2, keys.begin() + 255);
  std::sort(sorted.begin(), sorted.end());
  std::string order;
  for (const SortKey& key : sorted) order.push_back(static_cast<char>(key.code));
  return order;
}

}  // namespace songloft::values
