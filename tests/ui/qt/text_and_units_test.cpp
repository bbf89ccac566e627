// Character-set conversion and dialog units.
#include <gtest/gtest.h>

#include <QFontInfo>

#include "support/QtTestApplication.h"
#include "ui/qt/Cp1252.h"
#include "ui/qt/DialogUnits.h"

namespace songloft::ui {
namespace {

// Checks conversion between Windows single-byte text and QString in both directions, then the
// turning of dialog units into pixels for several fonts. The font tests call EnsureApplication
// first, because Qt fonts need an application object, while the text tests run without one.
TEST(WindowsText, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  // Zero is left out, which leaves 255 bytes. Each must give one UTF-16 unit, even a code such as
  // 0x81 that the code page leaves unassigned.
  for (int byte = 1; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  const QString converted = FromWindowsText(all);
  EXPECT_EQ(converted.size(), 255);
  EXPECT_EQ(ToWindowsText(converted), all);
}

TEST(WindowsText, TheHighRangeMapsToItsOwnCharacters) {
  struct Case {
    unsigned char byte;
    char16_t unicode;
  };
  const Case cases[] = {{0x80, 0x20AC}, {0x85, 0x2026}, {0x92, 0x2019}, {0x9F, 0x0178},
                        {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0x41, 0x0041}, {0xFF, 0x00FF}};
  for (const Case& test : cases) {
    const QString converted = FromWindowsText(std::string(1, static_cast<char>(test.byte)));
    ASSERT_EQ(converted.size(), 1);
    EXPECT_EQ(converted.at(0).unicode(), test.unicode) << int(test.byte);
  }
}

TEST(WindowsText, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  // The last character takes two UTF-16 units and so gives two question marks; é and the euro sign
  // have codes of their own, 0xE9 and 0x80.
  EXPECT_EQ(ToWindowsText(QString::fromUtf8("a\u4e2d\u00e9\u20ac\U0001F600")), "a?\xE9\x80??");
}

TEST(DialogUnits, FourAcrossAreOneCharacterAndEightDownOneLine) {
  EnsureApplication();
  for (int points : {8, 10, 18}) {
    const DialogUnits units(MatchFont({"MS Sans Serif", points}, QFont()));
    EXPECT_NEAR(units.Across(4), units.CharacterWidth(), 0.5) << points;
    EXPECT_EQ(units.Down(8), units.CharacterHeight()) << points;
    EXPECT_EQ(units.Across(0), 0);
    EXPECT_GT(units.Across(400), units.Across(200));
  }
  const DialogUnits small(MatchFont({"Arial", 8}, QFont()));
  const DialogUnits large(MatchFont({"Arial", 18}, QFont()));
  EXPECT_GT(large.Across(400), small.Across(400));
  EXPECT_GT(large.Down(250), small.Down(250));
}

TEST(DialogUnits, FixedSysIsMatchedToAFixedPitchFont) {
  EnsureApplication();
  const QFont fixed = MatchFont({"FixedSys", 9}, QFont());
  // QFontInfo describes the font Qt really found, where QFont would only repeat the request.
  EXPECT_TRUE(QFontInfo(fixed).fixedPitch());
  const QFont bold = MatchFont({"Arial", 18, true, true}, QFont());
  EXPECT_TRUE(bold.bold());
  EXPECT_TRUE(bold.italic());
  EXPECT_EQ(bold.pointSize(), 18);
}

}  // namespace
}  // namespace songloft::ui
