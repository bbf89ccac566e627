// Folding texts for the find window and the word index (see SearchText.h).
#include "app/catalogue/SearchText.h"

#include <algorithm>

#include "values/CharacterTables.h"

namespace songloft::app {
namespace {

// Folds texts to a comparable form through a table with one entry per character code, built once
// in the constructor and only read afterwards. Fold maps a text through it, Words cuts a typed
// text at blanks and folds each piece, and Excerpt folds stretches of an original text to find
// where a folded word begins. Texts compare correctly only when both were folded by tables built
// alike.
struct BaseLetter {
  unsigned char code;
  char first;
  char second;
};

// The accented letters of code page 1252 and the letters they are written
// from; ligatures and the sharp s become two letters.
constexpr BaseLetter kBaseLetters[] = {
    {0x8A, 'S', 0}, {0x8C, 'O', 'E'}, {0x8E, 'Z', 0},   {0x9A, 'S', 0},   {0x9C, 'O', 'E'},
    {0x9E, 'Z', 0}, {0x9F, 'Y', 0},   {0xC0, 'A', 0},   {0xC1, 'A', 0},   {0xC2, 'A', 0},
    {0xC3, 'A', 0}, {0xC4, 'A', 0},   {0xC5, 'A', 0},   {0xC6, 'A', 'E'}, {0xC7, 'C', 0},
    {0xC8, 'E', 0}, {0xC9, 'E', 0},   {0xCA, 'E', 0},   {0xCB, 'E', 0},   {0xCC, 'I', 0},
    {0xCD, 'I', 0}, {0xCE, 'I', 0},   {0xCF, 'I', 0},   {0xD0, 'D', 0},   {0xD1, 'N', 0},
    {0xD2, 'O', 0}, {0xD3, 'O', 0},   {0xD4, 'O', 0},   {0xD5, 'O', 0},   {0xD6, 'O', 0},
    {0xD8, 'O', 0}, {0xD9, 'U', 0},   {0xDA, 'U', 0},   {0xDB, 'U', 0},   {0xDC, 'U', 0},
    {0xDD, 'Y', 0}, {0xDE, 'T', 'H'}, {0xDF, 'S', 'S'}, {0xE0, 'A', 0},   {0xE1, 'A', 0},
    {0xE2, 'A', 0}, {0xE3, 'A', 0},   {0xE4, 'A', 0},   {0xE5, 'A', 0},   {0xE6, 'A', 'E'},
    {0xE7, 'C', 0}, {0xE8, 'E', 0},   {0xE9, 'E', 0},   {0xEA, 'E', 0},   {0xEB, 'E', 0},
    {0xEC, 'I', 0}, {0xED, 'I', 0},   {0xEE, 'I', 0},   {0xEF, 'I', 0},   {0xF0, 'D', 0},
    {0xF1, 'N', 0}, {0xF2, 'O', 0},   {0xF3, 'O', 0},   {0xF4, 'O', 0},   {0xF5, 'O', 0},
    {0xF6, 'O', 0}, {0xF8, 'O', 0},   {0xF9, 'U', 0},   {0xFA, 'U', 0},   {0xFB, 'U', 0},
    {0xFC, 'U', 0}, {0xFD, 'Y', 0},   {0xFE, 'T', 'H'}, {0xFF, 'Y', 0},
};

}  // namespace

// The order matters: the locale's upper case fills all 256 entries first, then the base letters
// replace the accented ones, so these fold alike whatever the locale's tables say.
SearchFolding::SearchFolding() {
  const values::CharacterTables& tables = values::CurrentCharacterTables();
  for (unsigned code = 0; code < 256; ++code) {
    fold_[code] = {tables.ToUpper(static_cast<char>(code)), 0};
  }
  for (const BaseLetter& letter : kBaseLetters) fold_[letter.code] = {letter.first, letter.second};
}

// text must not be a view into out, which is cleared before text is read.
void SearchFolding::Fold(std::string_view text, std::string& out) const {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  out.clear();
  out.reserve(text.size() + 8);
  for (const char c : text) {
    // The cast keeps codes from 0x80 up from becoming negative indexes. 0xDF gives two letters, so
    // a folded text can be longer than its original.
    const std::array<char, 2>& folded = fold_[static_cast<unsigned char>(c)];
    out.push_back(folded[0]);
    if (folded[1] != 0) out.push_back(folded[1]);
  }
}

std::string SearchFolding::Fold(std::string_view text) const {
  std::string out;
  Fold(text, out);
  return out;
}

std::vector<std::string> SearchFolding::Words(std::string_view typed) const {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < typed.size() && words.size() < kMostSearchWords) {
    const std::size_t start = typed.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    std::size_t end = typed.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = typed.size();
    std::string word = Fold(typed.substr(start, end - start));
    // Duplicates are dropped after folding, so "Bjork björk" gives one word and uses up one of the
    // kMostSearchWords places.
    if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
    at = end;
  }
  return words;
}

std::string Excerpt(const SearchFolding& folding, std::string_view text,
                    std::string_view folded_word, std::size_t width) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.size() <= width) return std::string(text);
  // Where the word starts in the original. Folding never shortens a text,
  // so as many original characters as the word has letters are enough.
  std::size_t start = 0;
  std::string prefix;
  for (std::size_t at = 0; at < text.size(); ++at) {
    folding.Fold(text.substr(at, folded_word.size()), prefix);
    if (prefix.compare(0, folded_word.size(), folded_word) == 0) {
      // When the word occurs nowhere, start stays 0 and the excerpt is the beginning of the text.
      start = at;
      break;
    }
  }
  const std::size_t lead = width / 4;
  std::size_t from = start > lead ? start - lead : 0;
  // The text is longer than width here, so the subtraction cannot wrap. With 100 characters, width
  // 40 and the word at 90, from is 80, then 60: the excerpt is full and has dots only in front.
  from = std::min(from, text.size() - width);
  std::string excerpt;
  if (from > 0) excerpt = "...";
  excerpt.append(text.substr(from, width));
  if (from + width < text.size()) excerpt += "...";
  return excerpt;
}

}  // namespace songloft::app
