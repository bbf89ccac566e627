/*
 * Checks the folding of text for search, the split into search words, and the excerpt shown around
 * a found word.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/catalogue/SearchText.h"

namespace songloft::app {
namespace {

TEST(SearchFolding, FoldsCaseAndAccentsOfTheWindowsCharacterSet) {
  const SearchFolding folding;
  struct Case {
    std::string text;
    std::string folded;
  };
  const Case cases[] = {
      {"Bj\xF6rk", "BJORK"},
      {"J\xD3GA  ", "JOGA"},
      {"Stra\xDF"
       "e",
       "STRASSE"},
      {"\x9C"
       "uvre",
       "OEUVRE"},
      {"\xC5ngstr\xF6m 9", "ANGSTROM 9"},
      {"", ""},
  };
  for (const Case& test : cases) EXPECT_EQ(folding.Fold(test.text), test.folded) << test.text;
}

TEST(SearchFolding, WordsAreSplitAtBlanksFoldedAndKeptOnce) {
  const SearchFolding folding;
  // BLUE comes twice, in different cases, and stays at its first place, so repeats are told by the
  // folded word.
  EXPECT_EQ(folding.Words("  blue  Train\tBLUE "), (std::vector<std::string>{"BLUE", "TRAIN"}));
  EXPECT_TRUE(folding.Words("   ").empty());
  std::string many;
  for (int word = 0; word < 40; ++word) many += "w" + std::to_string(word) + " ";
  // Forty different words go in, w0 to w39, so only the cap can bring the count to
  // kMostSearchWords.
  EXPECT_EQ(folding.Words(many).size(), kMostSearchWords);
}

TEST(SearchExcerpt, ShowsTheTextAroundTheWordMarkedWhereCut) {
  const SearchFolding folding;
  EXPECT_EQ(Excerpt(folding, "short text", "TEXT", 40), "short text");
  const std::string notes =
      "Recorded live in a small club with a borrowed piano and a caf\xE9 crowd late one night";
  // The word is passed folded, while the excerpt keeps the bytes of the notes as written.
  const std::string excerpt = Excerpt(folding, notes, "CAFE", 20);
  EXPECT_NE(excerpt.find("caf\xE9"), std::string::npos) << excerpt;
  EXPECT_EQ(excerpt.substr(0, 3), "...");
  EXPECT_EQ(excerpt.substr(excerpt.size() - 3), "...");
  // 26 is the width of 20 plus three dots at each end.
  EXPECT_EQ(excerpt.size(), 26u);
}

}  // namespace
}  // namespace songloft::app
