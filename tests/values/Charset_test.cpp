// OEM (code page 437) and Windows (code page 1252) conversion.
#include "values/Charset.h"

#include <gtest/gtest.h>

namespace songloft::values {
namespace {

TEST(Charset, LettersMapBetweenTheTwoSets) {
  struct Case {
    unsigned char oem, ansi;
  };
  const Case cases[] = {
      {0x81, 0xFC},  // ü
      {0x82, 0xE9},  // é
      {0x9B, 0xA2},  // ¢
      {0xE1, 0xDF},  // ß
      {0xA5, 0xD1},  // Ñ
      {0x9C, 0xA3},  // £
      {0x41, 0x41}, {0x0D, 0x0D},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<unsigned char>(OemToAnsiChar(static_cast<char>(c.oem))), c.ansi)
        << int(c.oem);
    EXPECT_EQ(static_cast<unsigned char>(AnsiToOemChar(static_cast<char>(c.ansi))), c.oem)
        << int(c.ansi);
  }
}

TEST(Charset, CharactersWithoutCounterpartBecomeOneByteEach) {
  // The euro sign and the unassigned 0x81 have no OEM form; box drawing
  // has none in the Windows set. Every byte still gives exactly one byte.
  EXPECT_EQ(AnsiToOem("\x80"
                      "a\x81"),
            std::string("?a?"));
  const std::string boxes = OemToAnsi("\xC4\xB3\xDB");
  EXPECT_EQ(boxes.size(), 3u);
  std::string all;
  for (int code = 0; code < 256; ++code) all.push_back(static_cast<char>(code));
  EXPECT_EQ(OemToAnsi(all).size(), 256u);
  EXPECT_EQ(AnsiToOem(all).size(), 256u);
}

TEST(Charset, BufferFormsConvertInPlace) {
  char text[] = "caf\x82";
  OemToAnsiBuffer(text, 4);
  EXPECT_STREQ(text, "caf\xE9");
  AnsiToOemBuffer(text, 4);
  EXPECT_STREQ(text, "caf\x82");
}

}  // namespace
}  // namespace songloft::values
