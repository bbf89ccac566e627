// How the find window compares texts: both sides folded to one form, upper
// case by the locale's character tables and accented letters of the Windows
// character set reduced to their base letters, so that "bjork" finds
// "Björk". A typed text is cut into words at blanks; each word must
// occur somewhere, in any field.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace songloft::app {

// A search looks for at most this many words; more are ignored.
inline constexpr std::size_t kMostSearchWords = 32;

class SearchFolding {
 public:
  // Built from the process's current character tables.
  SearchFolding();

  // text folded into out (replacing its contents); trailing blanks dropped.
  void Fold(std::string_view text, std::string& out) const;
  std::string Fold(std::string_view text) const;

  // The folded words of a typed text, each once, in the order typed.
  std::vector<std::string> Words(std::string_view typed) const;

 private:
  // Each code folds to one or two characters; the second is 0 when unused.
  std::array<std::array<char, 2>, 256> fold_{};
};

// A piece of text around the first place `folded_word` occurs in `text`
// (as folded by `folding`), at most about `width` characters, marked with
// "..." where it is cut. The whole text when it is short enough.
std::string Excerpt(const SearchFolding& folding, std::string_view text,
                    std::string_view folded_word, std::size_t width);

}  // namespace songloft::app
