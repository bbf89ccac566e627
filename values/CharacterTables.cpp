// The character tables and the text operations built on them.
#include "values/CharacterTables.h"

#include <algorithm>

#include "values/Charset.h"

namespace songloft::values {

// Only the ASCII letters get a case partner; every other code is its own partner and, digits
// apart, has no flags. The collation is reset after the pairs are made, because the key weights
// are worked out from lowered characters.
void CharacterTables::Reset() {
  flags_.fill(0);
  for (unsigned code = 0; code < 256; ++code) partner_[code] = static_cast<uint8_t>(code);
  for (unsigned code = 'A'; code <= 'Z'; ++code) {
    const unsigned lower = code - 'A' + 'a';
    flags_[code] = kUpperCaseFlag;
    flags_[lower] = kLowerCaseFlag;
    partner_[code] = static_cast<uint8_t>(lower);
    partner_[lower] = static_cast<uint8_t>(code);
  }
  for (unsigned code = '0'; code <= '9'; ++code) flags_[code] = kDigitFlag;
  ResetCollation();
  digraphs_.clear();
}

void CharacterTables::ResetCollation() {
  for (unsigned code = 0; code < 256; ++code) {
    windows_weight_[code] = static_cast<uint8_t>(code);
    oem_weight_[code] = static_cast<uint8_t>(code);
  }
  UpdateKeyWeights();
}

// Rebuilds the four derived tables: 0 Windows and 1 OEM weights of the character as it is, 2 and 3
// the same for its lower case. All are indexed by the ANSI code. Any change to weights or case
// pairs must end with this call, or the keys go stale.
void CharacterTables::UpdateKeyWeights() {
  for (unsigned code = 0; code < 256; ++code) {
    const char c = static_cast<char>(code);
    for (const bool lower : {false, true}) {
      const char lowered = lower ? ToLower(c) : c;
      auto& weights = key_weights_[lower ? 2 : 0];
      weights[code] = WindowsWeight(lowered);
      key_weights_[(lower ? 2 : 0) + 1][code] = OemWeight(AnsiToOemChar(lowered));
    }
  }
}

// Leaves the ASCII pairs and the other flag bits alone; each high code becomes its own partner.
void CharacterTables::ClearHighCasePairs() {
  for (unsigned code = kFirstHighCode; code < 256; ++code) {
    flags_[code] &= static_cast<uint8_t>(~(kUpperCaseFlag | kLowerCaseFlag));
    partner_[code] = static_cast<uint8_t>(code);
  }
  UpdateKeyWeights();
}

bool CharacterTables::SetHighCasePair(char upper, char lower) {
  const unsigned u = Code(upper), l = Code(lower);
  // Refused before anything is written, so a false return leaves the tables as they were.
  if (u < kFirstHighCode || l < kFirstHighCode || u == l) return false;
  flags_[u] = static_cast<uint8_t>((flags_[u] & ~kLowerCaseFlag) | kUpperCaseFlag);
  flags_[l] = static_cast<uint8_t>((flags_[l] & ~kUpperCaseFlag) | kLowerCaseFlag);
  partner_[u] = static_cast<uint8_t>(l);
  partner_[l] = static_cast<uint8_t>(u);
  UpdateKeyWeights();
  return true;
}

// Entries past kMaxDigraphs are dropped from the end. The key weights do not depend on digraphs,
// so they need no update.
void CharacterTables::SetDigraphs(std::vector<Digraph> digraphs) {
  if (digraphs.size() > kMaxDigraphs) digraphs.resize(kMaxDigraphs);
  digraphs_ = std::move(digraphs);
}

// With duplicates the first entry wins. The pointer lasts until the digraphs are replaced or
// cleared.
const Digraph* CharacterTables::FindDigraph(char c) const {
  for (const Digraph& digraph : digraphs_) {
    if (digraph.character == c) return &digraph;
  }
  return nullptr;
}

std::string CharacterTables::ToUpper(std::string_view text) const {
  std::string result(text);
  ToUpperInPlace(result);
  return result;
}

std::string CharacterTables::ToLower(std::string_view text) const {
  std::string result(text);
  ToLowerInPlace(result);
  return result;
}

void CharacterTables::ToUpperInPlace(char* buffer, size_t length) const {
  for (size_t i = 0; i < length; ++i) buffer[i] = ToUpper(buffer[i]);
}

void CharacterTables::ToLowerInPlace(char* buffer, size_t length) const {
  for (size_t i = 0; i < length; ++i) buffer[i] = ToLower(buffer[i]);
}

// With a digraph giving 's', 's' for one character, that character between 'a' and 'b' yields
// "assb". The expansion is not itself expanded again.
std::string CharacterTables::ExpandDigraphs(std::string_view text) const {
  if (digraphs_.empty()) return std::string(text);
  std::string result;
  result.reserve(text.size() + text.size() / 2);
  for (char c : text) {
    if (const Digraph* digraph = FindDigraph(c)) {
      result.push_back(digraph->first);
      result.push_back(digraph->second);
    } else {
      result.push_back(c);
    }
  }
  return result;
}

// The result is a string of weights, not readable text, and is longer than the input when digraphs
// were expanded.
std::string CharacterTables::CollateWindows(std::string_view text) const {
  std::string result = ExpandDigraphs(text);
  for (char& c : result) c = static_cast<char>(WindowsWeight(c));
  return result;
}

std::string CharacterTables::CollateOem(std::string_view text) const {
  std::string result = ExpandDigraphs(text);
  // Converted only after the expansion, because digraphs are matched by their ANSI character,
  // while the OEM weights are looked up by OEM code.
  AnsiToOemBuffer(result.data(), result.size());
  for (char& c : result) c = static_cast<char>(OemWeight(c));
  return result;
}

int CharacterTables::CompareCaseInsensitive(std::string_view a, std::string_view b) const {
  // Upper-cased first, so that a digraph defined for either case is found,
  // and its expansion upper-cased too.
  auto fold = [&](std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    for (char c : text) {
      const char upper = ToUpper(c);
      const Digraph* digraph = FindDigraph(upper);
      // Finds a digraph defined only for the character as written, such as a lower-case one.
      if (digraph == nullptr) digraph = FindDigraph(c);
      if (digraph != nullptr) {
        folded.push_back(ToUpper(digraph->first));
        folded.push_back(ToUpper(digraph->second));
      } else {
        folded.push_back(upper);
      }
    }
    return folded;
  };
  const std::string x = fold(a), y = fold(b);
  const size_t common = std::min(x.size(), y.size());
  for (size_t i = 0; i < common; ++i) {
    const int difference = WindowsWeight(x[i]) - WindowsWeight(y[i]);
    if (difference != 0) return difference;
  }
  // A text that is the start of the other sorts before it, so trailing spaces count here, unlike
  // in CompareStrings.
  if (x.size() == y.size()) return 0;
  return x.size() < y.size() ? -1 : 1;
}

// Compares weights with case as it stands and no digraphs, treating the shorter text as if padded
// with spaces: "AB" equals "AB  ".
int CharacterTables::CompareStrings(std::string_view a, std::string_view b) const {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const int difference = WindowsWeight(a[i]) - WindowsWeight(b[i]);
    if (difference != 0) return difference;
  }
  const bool a_longer = a.size() > b.size();
  std::string_view rest = a_longer ? a.substr(common) : b.substr(common);
  for (char c : rest) {
    if (c == ' ') continue;
    // With the weights after a reset, "AB!" sorts after "AB" (33 - 32 = 1), but "AB" followed by a
    // tab sorts before it (9 - 32 = -23). The sign turns when the rest belongs to `b`.
    const int difference = WindowsWeight(c) - WindowsWeight(' ');
    return a_longer ? difference : -difference;
  }
  return 0;
}

// The listed characters share out their own codes in the given order; the others keep theirs, so
// no two weights are equal. "CAB" gives C 65, A 66 and B 67. An empty order leaves each code as
// its own weight.
std::array<uint8_t, 256> WeightsFromOrder(std::string_view order) {
  std::array<uint8_t, 256> weights;
  for (unsigned code = 0; code < 256; ++code) weights[code] = static_cast<uint8_t>(code);
  std::array<bool, 256> listed{};
  std::vector<uint8_t> sequence;
  for (char c : order) {
    const uint8_t code = static_cast<uint8_t>(c);
    // A repeated character keeps its first place; a second entry would take up two slots.
    if (listed[code]) continue;
    listed[code] = true;
    sequence.push_back(code);
  }
  std::vector<uint8_t> slots = sequence;
  std::sort(slots.begin(), slots.end());
  for (size_t i = 0; i < sequence.size(); ++i) weights[sequence[i]] = slots[i];
  return weights;
}

const CharacterTables& CurrentCharacterTables() {
  return MutableCharacterTables();
}

// Built on the first call and shared by both accessors, so a change made here shows at once
// through CurrentCharacterTables.
CharacterTables& MutableCharacterTables() {
  static CharacterTables tables;
  return tables;
}

}  // namespace songloft::values
