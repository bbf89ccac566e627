// The thumb tables: the number spread, the string spread and the thumb
// position of a value.
#include <gtest/gtest.h>

#include <string>

#include "app/browse/ThumbTable.h"

namespace songloft::app {
namespace {

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST(NumberSpread, RunsEvenlyFromLowToHighTruncatingTowardZero) {
  struct Case {
    int64_t low, high;
    int entry;  // 1-based
    int64_t expected;
  };
  const Case cases[] = {
      {1, 100, 1, 1},   {1, 100, 100, 100}, {1, 100, 2, 2}, {1, 100, 50, 50},
      {0, 1000, 2, 10}, {0, 1000, 99, 989}, {5, 5, 37, 5},  {-99, 0, 2, -98},
      {1, 3, 50, 1},    {1, 3, 51, 2},      {1, 3, 99, 2},  {0, 2147483647, 100, 2147483647},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberSpread(c.low, c.high)[static_cast<size_t>(c.entry - 1)], c.expected)
        << c.low << ".." << c.high << " entry " << c.entry;
  }
}

TEST(StringSpread, KeepsTheCommonPrefixAndSpreadsTheFourCharactersAfterIt) {
  const std::string alphabet = UpperCaseAlphabet();
  ASSERT_EQ(alphabet, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  struct Case {
    std::string low, high;
    size_t length;
    int entry;
    std::string expected;
  };
  // Base 27: "A" is 1, "Z" 26, a blank 0. "ABBA" and "ABZZ" share "AB"; the
  // tails "BA  " and "ZZ  " are 2*27^3+1*27^2 and 26*27^3+26*27^2.
  const Case cases[] = {
      {"ABBA", "ABZZ", 4, 1, "ABBA"},
      {"ABBA", "ABZZ", 4, 100, "ABZZ"},
      {"ABBA", "ABZZ", 4, 2, "ABBGUN"},
      // A high value shorter than the field is filled up with the last letter.
      {"A", "B", 10, 1, "A"},
      {"A", "B", 10, 100, "BZZZ"},
      {"ABBA", "ABZZ", 10, 100, "ABZZZZ"},
      // A digit 0 is written as the first letter, so between two equal ends
      // and over tails of digits the middle entries lie past the high one.
      {"SAME", "SAME", 4, 1, "SAME"},
      {"SAME", "SAME", 4, 50, "SAMEAAAA"},
      {"TITLE 000001", "TITLE 100000", 50, 1, "TITLE 0000"},
      {"TITLE 000001", "TITLE 100000", 50, 50, "TITLE AAAA"},
      {"TITLE 000001", "TITLE 100000", 50, 100, "TITLE 1000"},
      // The tails are upper-cased, the prefix copied as it stands.
      {"aa", "ab", 2, 1, "aA"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        Trimmed(StringSpread(c.low, c.high, c.length, alphabet)[static_cast<size_t>(c.entry - 1)]),
        c.expected)
        << c.low << ".." << c.high << " over " << c.length << ", entry " << c.entry;
  }
}

TEST(StringSpread, EntriesBetweenTheEndsRiseEvenly) {
  const auto entries = StringSpread("AARDVARK", "ZEBRA", 20, UpperCaseAlphabet());
  for (size_t k = 1; k < entries.size(); ++k) {
    EXPECT_LT(entries[k - 1], entries[k]) << k;
  }
  EXPECT_EQ(Trimmed(entries[0]), "AARD");
  EXPECT_EQ(Trimmed(entries[99]), "ZEBR");
}

TEST(StringSpread, AnAlphabetWithoutLettersGivesEveryEntryTheLowValue) {
  const auto entries = StringSpread("ALPHA", "OMEGA", 20, "");
  for (const std::string& entry : entries) EXPECT_EQ(Trimmed(entry), "ALPHA");
}

TEST(ThumbTable, AValueIsPlacedAtTheFirstStopAtOrPastIt) {
  ThumbTable table;
  table.numbers = NumberSpread(1, 100);
  table.strings = StringSpread("A", "Z", 4, UpperCaseAlphabet());
  struct Case {
    int64_t number;
    int position;
  };
  // The first stop gives the top, past the last the bottom.
  for (const Case& c : {Case{-5, 0}, Case{1, 0}, Case{2, 2}, Case{50, 50}, Case{100, 100},
                        Case{101, kThumbEntries}}) {
    EXPECT_EQ(table.PositionOf(c.number), c.position) << c.number;
  }
  EXPECT_EQ(table.PositionOf(std::string_view("A")), 0);
  EXPECT_EQ(table.PositionOf(std::string_view(table.strings[41])), 42);
  EXPECT_EQ(table.PositionOf(std::string_view("ZZZZZ")), kThumbEntries);
}

}  // namespace
}  // namespace songloft::app
