// The character tables of the Windows character set: a flag and a case
// partner for every code, the collating weights of both character sets and
// the digraphs, with the operations on texts that use them (case changes,
// collating transforms, the string comparisons).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace songloft::values {

inline constexpr uint8_t kUpperCaseFlag = 1;
inline constexpr uint8_t kLowerCaseFlag = 2;
inline constexpr uint8_t kDigitFlag = 4;
inline constexpr size_t kMaxDigraphs = 16;
inline constexpr unsigned kFirstHighCode = 128;  // case pairs that can be replaced start here

struct Digraph {
  char character = 0;
  char first = 0;  // the two characters it collates as
  char second = 0;
};

class CharacterTables {
 public:
  CharacterTables() { Reset(); }

  // A-Z upper and a-z lower case, partners of each other; 0-9 digits; both
  // collating tables the identity; no digraphs.
  void Reset();

  uint8_t Flags(char c) const { return flags_[Code(c)]; }
  char Partner(char c) const { return static_cast<char>(partner_[Code(c)]); }
  bool IsUpper(char c) const { return (Flags(c) & kUpperCaseFlag) != 0; }
  bool IsLower(char c) const { return (Flags(c) & kLowerCaseFlag) != 0; }
  bool IsDigit(char c) const { return (Flags(c) & kDigitFlag) != 0; }

  char ToUpper(char c) const { return IsLower(c) ? Partner(c) : c; }
  char ToLower(char c) const { return IsUpper(c) ? Partner(c) : c; }
  std::string ToUpper(std::string_view text) const;
  std::string ToLower(std::string_view text) const;
  void ToUpperInPlace(char* buffer, size_t length) const;
  void ToLowerInPlace(char* buffer, size_t length) const;
  void ToUpperInPlace(std::string& text) const { ToUpperInPlace(text.data(), text.size()); }
  void ToLowerInPlace(std::string& text) const { ToLowerInPlace(text.data(), text.size()); }

  uint8_t WindowsWeight(char c) const { return windows_weight_[Code(c)]; }
  uint8_t OemWeight(char c) const { return oem_weight_[Code(c)]; }
  const std::vector<Digraph>& Digraphs() const { return digraphs_; }
  // The weight a key value gives each character: lowered first when the key
  // ignores case, then the Windows weight, or for `oem` the OEM weight of the
  // character's OEM counterpart. Kept up to date by every change below, so
  // that keys are encoded with one look-up a character.
  const std::array<uint8_t, 256>& KeyWeights(bool lower, bool oem) const {
    return key_weights_[(lower ? 2 : 0) + (oem ? 1 : 0)];
  }

  // Each digraph character replaced by its two characters.
  std::string ExpandDigraphs(std::string_view text) const;
  // Digraphs expanded, then every character replaced by its weight.
  std::string CollateWindows(std::string_view text) const;
  // Digraphs expanded, the text converted to the OEM set, then OEM weights.
  std::string CollateOem(std::string_view text) const;

  // Both upper-cased, digraphs expanded, compared by Windows weights;
  // negative, 0 or positive.
  int CompareCaseInsensitive(std::string_view a, std::string_view b) const;
  // Case-sensitive comparison of space-padded strings: trailing blanks never
  // matter; the result is a difference of Windows weights.
  int CompareStrings(std::string_view a, std::string_view b) const;

  // Replacing the tables (the environment file does this at start).
  void SetWindowsWeights(const std::array<uint8_t, 256>& weights) {
    windows_weight_ = weights;
    UpdateKeyWeights();
  }
  void SetOemWeights(const std::array<uint8_t, 256>& weights) {
    oem_weight_ = weights;
    UpdateKeyWeights();
  }
  void ResetCollation();
  // Removes every case pair whose codes are 128 or above.
  void ClearHighCasePairs();
  // Makes upper and lower partners; false (nothing changed) unless both are 128 or above.
  bool SetHighCasePair(char upper, char lower);
  // At most kMaxDigraphs are kept.
  void SetDigraphs(std::vector<Digraph> digraphs);

 private:
  static unsigned Code(char c) { return static_cast<unsigned char>(c); }
  const Digraph* FindDigraph(char c) const;
  void UpdateKeyWeights();

  std::array<uint8_t, 256> flags_{};
  std::array<uint8_t, 256> partner_{};
  std::array<uint8_t, 256> windows_weight_{};
  std::array<uint8_t, 256> oem_weight_{};
  std::vector<Digraph> digraphs_;
  std::array<std::array<uint8_t, 256>, 4> key_weights_{};
};

// Weights that put the characters of `order` in its sequence: the listed
// codes take, in list order, the weights of the listed codes sorted by code,
// so every code the list leaves out keeps its own weight. A character listed
// twice counts at its first place.
std::array<uint8_t, 256> WeightsFromOrder(std::string_view order);

// The process's tables, set once at start before other threads run.
const CharacterTables& CurrentCharacterTables();
CharacterTables& MutableCharacterTables();

}  // namespace songloft::values
