// Case tables, collating weights, digraphs and the string comparisons.
#include "values/CharacterTables.h"

#include <gtest/gtest.h>

#include <set>

#include "values/Charset.h"

namespace songloft::values {
namespace {

// Checks case conversion, collating weights, digraph expansion and the comparisons built on them,
// with text held as single bytes. Tests that need a CharacterTables object make their own and
// change it step by step, so the order of the setter calls within a test matters. Sign reduces a
// comparison to -1, 0 or 1 where a case fixes only the order and not the size of the difference.
int Sign(int value) {
  return (value > 0) - (value < 0);
}

TEST(StringComparison, TrailingBlanksNeverMatter) {
  const CharacterTables tables;
  struct Case {
    std::string_view a, b;
    int sign;
  };
  // In "ABC" against "ABC  D" the two extra blanks count as equal and the D, above the blank,
  // decides. A tab or a zero byte lies below the blank and turns the result round.
  const Case cases[] = {
      {"ABC", "ABC   ", 0},
      {"ABC   ", "ABC", 0},
      {"ABC", "ABD", -1},
      {"abc", "ABC", 1},
      {"", "", 0},
      {"", "   ", 0},
      {"", "A", -1},
      {"A", "", 1},
      {"ABC", "ABC  D", -1},
      {"ABC  D", "ABC", 1},
      // A character below the blank in the rest of the longer string: the
      // sign turns round when the longer one is the second operand.
      {"AB", "AB\t", 1},
      {"AB\t", "AB", -1},
      {std::string_view("A\0", 2), "A", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(tables.CompareStrings(c.a, c.b)), c.sign) << "'" << c.a << "' '" << c.b << "'";
  }
  EXPECT_EQ(tables.CompareStrings("A", "C"), -2);  // the difference of the weights
  // Weights are unsigned: 255 - 1 gives 254, where signed bytes would give -2.
  EXPECT_EQ(tables.CompareStrings("\xFF", "\x01"), 254);
}

TEST(StringComparison, UsesTheWindowsCollatingTable) {
  CharacterTables tables;
  EXPECT_GT(tables.CompareStrings("a", "B"), 0);
  // The six letters share out their own codes 65, 66, 67, 97, 98 and 99 in list order: A gets 65,
  // a 66 and B 67, so "a" now sorts before "B".
  tables.SetWindowsWeights(WeightsFromOrder("AaBbCc"));
  EXPECT_LT(tables.CompareStrings("a", "B"), 0);
  EXPECT_GT(tables.CompareStrings("a", "A"), 0);
  EXPECT_EQ(tables.CompareStrings("Ab", "Ab  "), 0);
  tables.ResetCollation();
  EXPECT_GT(tables.CompareStrings("a", "B"), 0);
}

TEST(CollatingOrder, ListedCodesTakeTheSlotsOfTheListInItsOrder) {
  const auto weights = WeightsFromOrder("ba");
  EXPECT_EQ(weights['b'], 'a');
  EXPECT_EQ(weights['a'], 'b');
  EXPECT_EQ(weights['c'], 'c');
  EXPECT_EQ(weights[' '], ' ');
  // The second "a" is ignored. What remains is already in code order, so the weights equal those
  // of an empty list.
  EXPECT_EQ(WeightsFromOrder("abca"), WeightsFromOrder(""));  // first place counts
  std::string scrambled;
  // Takes 255, 252 and so on down to 0. Of the letters added below, x is 120 and already listed,
  // yet the 256 weights must all stay different.
  for (int code = 255; code >= 0; code -= 3) scrambled.push_back(static_cast<char>(code));
  const auto permutation = WeightsFromOrder(scrambled + "zyx");
  EXPECT_EQ(std::set<uint8_t>(permutation.begin(), permutation.end()).size(), 256u);
}

TEST(CaseTables, DefaultsPairOnlyAsciiLetters) {
  CharacterTables tables;
  EXPECT_EQ(tables.ToUpper("abc-xyz \xE9"), "ABC-XYZ \xE9");
  EXPECT_EQ(tables.ToLower("ABC-XYZ \xC9"), "abc-xyz \xC9");
  EXPECT_TRUE(tables.IsDigit('7'));
  EXPECT_FALSE(tables.IsDigit('a'));
  EXPECT_TRUE(tables.SetHighCasePair('\xC9', '\xE9'));
  EXPECT_EQ(tables.ToUpper("\xE9t\xE9"), "\xC9T\xC9");
  std::string text = "\xC9T\xC9";
  tables.ToLowerInPlace(text);
  EXPECT_EQ(text, "\xE9t\xE9");
  // The upper-case code comes first. A refused pair must leave the tables as they were, which the
  // lowering of "A" confirms afterwards.
  EXPECT_FALSE(tables.SetHighCasePair('A', '\xE9'));  // both must be 128 or above
  EXPECT_FALSE(tables.SetHighCasePair('\xE9', 'a'));
  EXPECT_EQ(tables.ToLower("A"), "a");
  // Drops the added pairs only; the ASCII letters keep theirs.
  tables.ClearHighCasePairs();
  EXPECT_EQ(tables.ToUpper("a\xE9"), "A\xE9");
}

// The key weights are kept beside the tables they come from; after every
// kind of change they must still be lowering and weighing done one by one.
TEST(CaseTables, KeyWeightsFollowEveryChangeOfTheTables) {
  CharacterTables tables;
  // The first flag lowers the character and the second goes over to the OEM set. For each of the
  // 256 codes the stored weight must equal lowering first, converting next and weighing last.
  auto expect_composed = [&](const char* after) {
    for (unsigned code = 0; code < 256; ++code) {
      const char c = static_cast<char>(code);
      EXPECT_EQ(tables.KeyWeights(false, false)[code], tables.WindowsWeight(c)) << after << code;
      EXPECT_EQ(tables.KeyWeights(true, false)[code], tables.WindowsWeight(tables.ToLower(c)))
          << after << code;
      EXPECT_EQ(tables.KeyWeights(false, true)[code], tables.OemWeight(AnsiToOemChar(c)))
          << after << code;
      EXPECT_EQ(tables.KeyWeights(true, true)[code],
                tables.OemWeight(AnsiToOemChar(tables.ToLower(c))))
          << after << code;
    }
  };
  expect_composed("defaults ");
  tables.SetWindowsWeights(WeightsFromOrder("zyxba"));
  expect_composed("windows weights ");
  tables.SetOemWeights(WeightsFromOrder("\x81\x9a"));
  expect_composed("oem weights ");
  ASSERT_TRUE(tables.SetHighCasePair('\xC4', '\xE4'));
  EXPECT_EQ(tables.KeyWeights(true, false)[0xC4], tables.WindowsWeight('\xE4'));
  expect_composed("high pair ");
  tables.ClearHighCasePairs();
  expect_composed("pairs cleared ");
  tables.ResetCollation();
  expect_composed("collation reset ");
  tables.SetWindowsWeights(WeightsFromOrder("q"));
  tables.Reset();
  expect_composed("reset ");
}

TEST(CaseInsensitiveComparison, ComparesUpperCaseWithDigraphsExpanded) {
  CharacterTables tables;
  struct Case {
    std::string_view a, b;
    int sign;
  };
  // Without digraphs 0xDF is compared as a single byte, which lies above "S".
  const Case without_digraphs[] = {
      {"feb", "FEB", 0},
      {"Jan", "FEB", 1},
      {"FE", "FEB", -1},
      {"stra\xDF"
       "e",
       "STRASSE", 1},
  };
  for (const Case& c : without_digraphs) {
    EXPECT_EQ(Sign(tables.CompareCaseInsensitive(c.a, c.b)), c.sign) << c.a << " " << c.b;
  }
  tables.SetDigraphs({Digraph{'\xDF', 's', 's'}, Digraph{'\xC6', 'A', 'E'}});
  // Now 0xDF counts as "SS" and 0xC6 as "AE", so the latter sorts after "AD" by its second letter.
  const Case with_digraphs[] = {
      {"stra\xDF"
       "e",
       "STRASSE", 0},
      {"\xC6ON", "aeon", 0},
      {"\xC6", "AD", 1},
  };
  for (const Case& c : with_digraphs) {
    EXPECT_EQ(Sign(tables.CompareCaseInsensitive(c.a, c.b)), c.sign) << c.a << " " << c.b;
  }
}

TEST(CollatingTransforms, ExpandDigraphsThenWeigh) {
  CharacterTables tables;
  tables.SetDigraphs({Digraph{'\xDF', 's', 's'}});
  // The literal is split because "b" is a hex digit and would be read as part of the escape.
  EXPECT_EQ(tables.ExpandDigraphs("a\xDF"
                                  "b"),
            "assb");
  tables.SetWindowsWeights(WeightsFromOrder("ba"));
  // Expansion gives "assb", and the weights then swap a and b.
  EXPECT_EQ(tables.CollateWindows("a\xDF"
                                  "b"),
            "bssa");
  // To the OEM set first: "é" is 0x82 there, and the OEM table weighs it.
  std::array<uint8_t, 256> oem = WeightsFromOrder("");
  oem[0x82] = 0x10;
  tables.SetOemWeights(oem);
  // The digraph is expanded before the change to the OEM set, so 0xDF gives "ss" and not its own
  // OEM code.
  EXPECT_EQ(tables.CollateOem("\xE9\xDF"), "\x10ss");
  // Four more than the limit: the surplus is dropped and the rest kept.
  std::vector<Digraph> many(kMaxDigraphs + 4, Digraph{'x', 'y', 'z'});
  tables.SetDigraphs(many);
  EXPECT_EQ(tables.Digraphs().size(), kMaxDigraphs);
  // Reset clears the digraphs as well as the weights, so both bytes come back unchanged.
  tables.Reset();
  EXPECT_EQ(tables.CollateWindows("a\xDF"), "a\xDF");
}

}  // namespace
}  // namespace songloft::values
