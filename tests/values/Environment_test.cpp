// The environment file: reading its lines, splitting values into items and
// applying every key.
#include "values/Environment.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/ValueGlobals.h"
#include "values/RuntimeTexts.h"

namespace songloft::values {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;
using Items = std::vector<std::string>;

// Turns the parsed entries into pairs of strings, which can be compared with == and printed by the
// test library when a case fails.
Entries Parse(std::string_view text) {
  Entries entries;
  for (const EnvironmentEntry& entry : ParseEnvironmentText(text)) {
    entries.emplace_back(entry.key, entry.value);
  }
  return entries;
}

TEST(EnvironmentFile, LinesAreKeysAndValues) {
  struct Case {
    std::string text;
    Entries entries;
  };
  const std::string long_key = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD";
  const std::string long_value(300, 'v');
  // The first equals sign splits a line, so A==b has the value =b, and a line without one gives no
  // entry. Overlong keys and values are cut, and the rest of the line is dropped instead of
  // running into the next entry. Some literals are written in two pieces because a hex escape
  // takes in following hex digits: \x1A directly before A or B would become one longer escape.
  const Case cases[] = {
      {"ZELMON=a,b\r\nZELAMPM=x,y\n", {{"ZELMON", "a,b"}, {"ZELAMPM", "x,y"}}},
      {"Z E L MON = Jan \t\n", {{"ZELMON", "Jan"}}},  // blanks in a key are skipped
      {"A= x , y \t", {{"A", "x , y"}}},
      {"no equals here\nKEY=v", {{"KEY", "v"}}},
      {"KEY\t=v\nOK=1", {{"OK", "1"}}},                // a control character ends the key
      {std::string("A=1\x1A") + "B=2", {{"A", "1"}}},  // character 26 ends the file
      {"A=1\rB=2", {{"A", "1"}, {"B", "2"}}},
      {"\r\n\r\nA=\n", {{"A", ""}}},
      {"=v", {{"", "v"}}},
      {"A==b", {{"A", "=b"}}},
      {long_key + "=v", {{long_key.substr(0, kEnvironmentKeyLength), "v"}}},
      {"K=" + long_value + "\nL=1",
       {{"K", long_value.substr(0, kEnvironmentValueLength)}, {"L", "1"}}},
      {"\x1A"
       "A=1",
       {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.entries) << c.text;
}

TEST(EnvironmentFile, ValuesSplitIntoItems) {
  struct Case {
    std::string value;
    bool whole;
    Items items;
  };
  // A value that starts with a quote follows other rules than a plain one. Plain items are split
  // at commas and may be empty, as in a,,b. After a quoted item blanks separate too, a doubled
  // quote stands for one quote, and an empty stretch between commas adds no item. With whole set,
  // a plain value stays one item with its commas, while a quoted one ends at its closing quote, so
  // the word more is dropped.
  const Case cases[] = {
      {"a,b,c", false, {"a", "b", "c"}},
      {"a, b ,c", false, {"a", " b ", "c"}},  // blanks stay part of plain items
      {"a,,b", false, {"a", "", "b"}},
      {"", false, {}},
      {"a,b", true, {"a,b"}},
      {"", true, {""}},
      {"\"Jan\" \"Feb\",Mar", false, {"Jan", "Feb", "Mar"}},
      {"\"say \"\"hi\"\"\" x", false, {"say \"hi\"", "x"}},
      {"\"a b\",  ,\"c\"", false, {"a b", "c"}},
      {"\"\" x", false, {"", "x"}},
      {"\"unterminated", false, {"unterminated"}},
      {"\",\",\" \"", false, {",", " "}},
      {"\"Hello, world\" more", true, {"Hello, world"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitEnvironmentValue(c.value, c.whole), c.items) << c.value;
  }
}

TEST(EnvironmentFile, PathReplacesTheProgramsExtension) {
  struct Case {
    const char* program;
    const char* path;
  };
  // Just a dot in the last path component starts an extension, so the one in /opt/a.b/prog stays.
  // A dot that begins the name, as in .hidden, does not count either, and of several dots the last
  // one is taken.
  const Case cases[] = {
      {"songloft", "songloft.ENV"},
      {"/usr/bin/songloft", "/usr/bin/songloft.ENV"},
      {"/opt/a.b/prog", "/opt/a.b/prog.ENV"},
      {"./prog.exe", "./prog.ENV"},
      {"/x/.hidden", "/x/.hidden.ENV"},
      {"a.tar.gz", "a.tar.ENV"},
      {"", ".ENV"},
  };
  for (const Case& c : cases) EXPECT_EQ(EnvironmentFilePath(c.program), c.path) << c.program;
}

// Each test gets fresh tables, names and locale settings as the targets of the text it applies.
// Button captions and message overrides are not among these targets but are read through free
// functions, so TearDown must restore the process-wide values or later tests would see them.
class EnvironmentKeys : public ::testing::Test {
 protected:
  void TearDown() override { testing::RestoreValueGlobals(); }
  // Applies one text to the fixture's own tables. Calls within a test build on each other: what a
  // later text does not mention keeps its earlier setting.
  void Apply(std::string_view text) {
    ApplyEnvironmentText(text, EnvironmentTargets{&tables, &names, &locale});
  }
  int CompareWindows(std::string_view a, std::string_view b) const {
    return tables.CompareStrings(a, b);
  }
  CharacterTables tables;
  NameTables names;
  LocaleSettings locale;
};

TEST_F(EnvironmentKeys, MonthNamesAreReplacedAndCut) {
  // Long names are cut to 12 characters and short ones to 3, so Septembermonth loses its last two
  // letters and FEBRUARY becomes FEB. The thirteenth item has no month and is ignored. Key names
  // match in either case.
  Apply(
      "ZELMONTH=Januar,Februar,M\xE4rz,April,Mai,Juni,Juli,August,Septembermonth,Oktober,"
      "November,Dezember,Extra\n"
      "zelmon=jan,FEBRUARY\n");
  EXPECT_EQ(names.long_months[0], "Januar");
  EXPECT_EQ(names.long_months[2], "M\xE4rz");
  EXPECT_EQ(names.long_months[8], "Septembermon");
  EXPECT_EQ(names.long_months[11], "Dezember");
  EXPECT_EQ(names.short_months[0], "jan");
  EXPECT_EQ(names.short_months[1], "FEB");
  EXPECT_EQ(names.short_months[2], "Mar");  // not given: kept
}

TEST_F(EnvironmentKeys, MorningAndAfternoonTexts) {
  Apply("ZELAMPM=vorm,nachm");
  EXPECT_EQ(names.morning, "vo");
  EXPECT_EQ(names.afternoon, "na");
  // The locale texts must be set before the next Apply, because the word windows stands for
  // copying them into the names.
  locale.morning = "ma";
  locale.afternoon = "mi";
  Apply("ZELAMPM=windows");
  EXPECT_EQ(names.morning, "ma");
  EXPECT_EQ(names.afternoon, "mi");
}

TEST_F(EnvironmentKeys, DigraphsTakeItemsOfThreeCharacters) {
  // In an item of three characters the first is the code to expand and the other two its
  // replacement, so \xDF becomes ss. Items of another length are skipped. The literal is split
  // after \xC6 because A and E are hex digits.
  Apply(
      "ZELDIGRAPH=\"\xDFss\" \"\xC6"
      "AE\" toolong ab");
  ASSERT_EQ(tables.Digraphs().size(), 2u);
  EXPECT_EQ(tables.ExpandDigraphs("\xDF\xC6"), "ssAE");
  Apply("ZELDIGRAPH=");
  EXPECT_TRUE(tables.Digraphs().empty());
}

TEST_F(EnvironmentKeys, CasePairsOfHighCodesOnly) {
  // The two items are the upper-case and the lower-case list, paired by position: A with b, \xC9
  // with \xE9, \xC0 with \xE0. The first pair is ignored because it would break the fixed pairing
  // of A-Z with a-z.
  Apply("ZELCASE=A\xC9\xC0,b\xE9\xE0");
  EXPECT_EQ(tables.ToUpper("\xE9\xE0"), "\xC9\xC0");
  EXPECT_EQ(tables.ToLower("A"), "a");  // A-Z and a-z stay paired
  EXPECT_EQ(tables.ToUpper("b"), "B");
  Apply("ZELCASE=\xC9,\xE9");  // replaces the earlier pairs
  // \xE0 keeps its code here because its pair was in the replaced list and not in the new one.
  EXPECT_EQ(tables.ToUpper("\xE9\xE0"), "\xC9\xE0");
  Apply("ZELCASE=only one item");
  EXPECT_EQ(tables.ToUpper("\xE9"), "\xC9");  // a malformed line changes nothing
}

TEST_F(EnvironmentKeys, WindowsCaseTakesTheCodePagesLetters) {
  Apply("ZELCASE=WINDOWS");
  // The pairs do not share one distance: \xE0 and \xC0 are 0x20 apart, \x9A and \x8A 0x10, and
  // \xFF goes with \x9F. Plain subtraction of 0x20 would also turn \xF7, the division sign, into
  // \xD7, the multiplication sign.
  EXPECT_EQ(tables.ToUpper("\xE0\xE9\xF6\xFF\x9A\x9C\x9E\xFE"), "\xC0\xC9\xD6\x9F\x8A\x8C\x8E\xDE");
  EXPECT_EQ(tables.ToLower("\xC0\xC9\xD6\x9F\x8A"), "\xE0\xE9\xF6\xFF\x9A");
  EXPECT_EQ(tables.ToUpper("\xDF\xF7\xB5"), "\xDF\xF7\xB5");  // no upper-case forms
  EXPECT_EQ(tables.ToLower("\xD7"), "\xD7");
}

TEST_F(EnvironmentKeys, CollatingSequenceListOrWindows) {
  // The listed characters take their order from the list: b, a, comma, c. Splitting the value at
  // its comma would lose the comma's own place.
  Apply("ZELCOLSEQ=ba,c");  // commas are characters here
  EXPECT_LT(CompareWindows("b", "a"), 0);
  EXPECT_LT(CompareWindows("b", ","), 0);
  EXPECT_LT(CompareWindows("a", ","), 0);
  EXPECT_LT(tables.CollateOem("b"), tables.CollateOem("a"));  // converted to the OEM table
  // An empty list brings back the default order, in which a sorts before b.
  Apply("ZELCOLSEQ=");
  EXPECT_GT(CompareWindows("b", "a"), 0);

  Apply("ZELCOLSEQ=WINDOWS");
  EXPECT_LT(CompareWindows("\xE4", "b"), 0);  // ä sorts with a
  EXPECT_LT(CompareWindows("a", "A"), 0);     // lower case first
  EXPECT_LT(CompareWindows("A", "\xE1"), 0);  // then the accented forms
  EXPECT_LT(CompareWindows("~", "0"), 0);     // symbols before digits
  EXPECT_LT(CompareWindows("9", "a"), 0);     // digits before letters
  EXPECT_GT(CompareWindows("\xDE", "t"), 0);  // Þ sorts between t and u
  EXPECT_LT(CompareWindows("\xDE", "u"), 0);
  EXPECT_EQ(CompareWindows("ab", "ab  "), 0);  // the blank still weighs below letters
  EXPECT_LT(tables.CollateOem("\xE4"), tables.CollateOem("b"));
}

TEST_F(EnvironmentKeys, OemCharsetConvertsTheFollowingTexts) {
  // 0x84 is ä in the OEM set, 0xE4 in the Windows set.
  Apply(
      "ZELMONTH=Erste\nZELCHARSET=oem\nZELMON=J\x84n\nZELCOLSEQ=\x84"
      "a\n");
  EXPECT_EQ(names.long_months[0], "Erste");
  EXPECT_EQ(names.short_months[0], "J\xE4n");
  EXPECT_LT(tables.OemWeight('\x84'), tables.OemWeight('a'));
  EXPECT_LT(tables.WindowsWeight('\xE4'), tables.WindowsWeight('a'));
  // ANSI switches the conversion off, so the same byte 0x84 is now stored as it stands.
  Apply("ZELCHARSET=ANSI\nZELMON=J\x84n");
  EXPECT_EQ(names.short_months[0], "J\x84n");
}

TEST_F(EnvironmentKeys, ButtonCaptionsAndMessages) {
  Apply(
      "ZELBUTTON=O&K,&Ja,&Nein\n"
      "ZELMSG12=Datei, nicht gefunden\n"
      "zelmsg7=\"quoted, text\" more\n"
      "ZELMSG=no number\n"
      "ZELMSG1x=not a number\n");
  EXPECT_EQ(ButtonCaption(kButtonOk), "O&K");
  EXPECT_EQ(ButtonCaption(kButtonYes), "&Ja");
  // Captions can be looked up by button index or by button value; value 4 leads to the third
  // caption of the list.
  EXPECT_EQ(ButtonCaptionForValue(4), "&Nein");
  EXPECT_EQ(ButtonCaption(kButtonAbort), "&Abort");
  // kButtonCount is one past the last index and must give an empty text, not a read beyond the
  // table.
  EXPECT_EQ(ButtonCaption(kButtonCount), "");
  EXPECT_EQ(RuntimeMessageOverride(12), "Datei, nicht gefunden");
  EXPECT_EQ(RuntimeMessageOverride(7), "quoted, text");
  // ZELMSG1x must not be taken for message 1, nor ZELMSG without a number for message 0.
  EXPECT_FALSE(RuntimeMessageOverride(1).has_value());
  EXPECT_FALSE(RuntimeMessageOverride(0).has_value());
}

TEST_F(EnvironmentKeys, MalformedFilesNeverBreakTheTables) {
  // Pseudo-random files built from the characters the reader cares about.
  const std::string alphabet =
      "=,\" \t\r\n\x1A"
      "abcZEL\xC9\xE9\xDF";
  const char* keys[] = {"ZELCHARSET=", "ZELCOLSEQ=",  "ZELCASE=",   "ZELMONTH=", "ZELMON=",
                        "ZELAMPM=",    "ZELDIGRAPH=", "ZELBUTTON=", "ZELMSG3="};
  // The fixed seed makes each run build the same 300 files, so a failure can be repeated.
  uint32_t state = 12345;
  // Returns the upper 16 bits, because the low bits of such a generator repeat after a few steps
  // and the modulo operations below depend on low bits.
  auto next = [&] { return state = state * 1103515245u + 12345u, state >> 16; };
  for (int file = 0; file < 300; ++file) {
    std::string text;
    while (text.size() < 400) {
      // About one step in eight inserts a real key, so that the text often gets past key lookup
      // and into the handlers.
      if (next() % 8 == 0) text += keys[next() % std::size(keys)];
      text.push_back(next() % 4 == 0 ? static_cast<char>(next() % 256)
                                     : alphabet[next() % alphabet.size()]);
    }
    Apply(text);
    // The tables are not reset between files, so these limits must hold after any mix of earlier
    // settings: A-Z paired with a-z, digraphs within their maximum, and names within their cut
    // lengths.
    ASSERT_EQ(tables.ToUpper("az"), "AZ");
    ASSERT_EQ(tables.ToLower("AZ"), "az");
    ASSERT_LE(tables.Digraphs().size(), kMaxDigraphs);
    for (const std::string& name : names.long_months) ASSERT_LE(name.size(), 12u);
    for (const std::string& name : names.short_months) ASSERT_LE(name.size(), 3u);
    ASSERT_LE(names.morning.size(), 2u);
    ASSERT_LE(names.afternoon.size(), 2u);
  }
}

TEST_F(EnvironmentKeys, FileIsAppliedToTheProcessTablesAndMayBeMissing) {
  testing::ScratchFolder folder;
  EXPECT_FALSE(ApplyEnvironmentFile((folder.path() / "missing.ENV").string()));
  EXPECT_FALSE(ApplyEnvironmentFile(folder.path().string()));  // a folder
  // The two failed calls must have left the process-wide names alone. This also relies on earlier
  // tests having restored them.
  EXPECT_EQ(CurrentNames().long_months[0], "January");
  const std::string path =
      folder.Write("songloft.ENV", "ZELMONTH=Janvier\r\nZELCASE=\xC9,\xE9\r\n");
  EXPECT_TRUE(ApplyEnvironmentFile(path));
  EXPECT_EQ(CurrentNames().long_months[0], "Janvier");
  EXPECT_EQ(CurrentCharacterTables().ToUpper("\xE9"), "\xC9");
}

}  // namespace
}  // namespace songloft::values
