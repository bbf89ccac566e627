// Parsing option texts: names, values, numbers and terminators, including
// text that is not what it should be.
#include "text/SendOptions.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace songloft::text {
namespace {

// Feeds option texts to the parsers and compares the results with tables, going from the whole
// request to the parts of its value. A request splits at "=" into an option and a value, with
// spaces removed and letters raised to capitals. Unknown names give kNone, and the value is still
// returned.
TEST(SendOptions, NameAndValueIgnoreWhiteSpaceAndCase) {
  const struct {
    const char* text;
    SendOption option;
    bool assigns;
    const char* value;
  } cases[] = {
      {"TAB", SendOption::kTab, false, ""},
      {" t a b = - 4 ", SendOption::kTab, true, "-4"},
      {"endofrecord=1,10", SendOption::kEndOfRecord, true, "1,10"},
      {"Clip=on", SendOption::kClip, true, "ON"},
      {"FILEBUFFERS=", SendOption::kFileBuffers, true, ""},
      {"QUICKSCAN", SendOption::kQuickScan, false, ""},
      {"REGISTER", SendOption::kRegister, false, ""},
      {"LineFeed = On", SendOption::kLineFeed, true, "ON"},
      {"TABS", SendOption::kNone, false, ""},
      {"=TAB", SendOption::kNone, true, "TAB"},
      {"", SendOption::kNone, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const SendRequest request = ParseSendText(c.text);
    EXPECT_EQ(request.option, c.option);
    EXPECT_EQ(request.assigns, c.assigns);
    EXPECT_EQ(request.value, c.value);
  }
}

// Bad text gives no error: the digits before the first strange character count, and none at all
// gives 0. Values outside 32 bits stop at the nearest limit.
TEST(SendOptions, DecimalsStopAtTheFirstStrangeCharacterAndSaturate) {
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"12", 12},
      {"-100", -100},
      {"+7", 7},
      {"4X", 4},
      {"X4", 0},
      {"", 0},
      {"-", 0},
      {"99999999999999999999", std::numeric_limits<std::int32_t>::max()},
      {"-99999999999999999999", std::numeric_limits<std::int32_t>::min()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDecimal(c.text), c.value);
  }
}

TEST(SendOptions, TerminatorTakesTheCountedBytes) {
  // The first number is the count and the rest are byte values. The result is the shorter of the
  // two, so a huge count does no harm. In "2,256,-1" the low 8 bits give 0 and 255.
  const struct {
    const char* text;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"1,10", {10}},
      {"2,13,10", {13, 10}},
      {"1,13,10", {13}},      // the count rules
      {"3,13,10", {13, 10}},  // fewer values than counted
      {"0", {}},
      {"2,256,-1", {0, 255}},  // cut to 8 bits
      {"2,13;10", {13}},       // stops at what is not a ","
      {"ABC", {}},
      {"99999999999,1", {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseTerminator(c.text), c.bytes);
  }
}

// Text before the first slash is dropped and each slash opens a part, even an empty one, so the
// four slashes of "/A//B/" give four parts.
TEST(SendOptions, DriverTextPartsFollowEachSlash) {
  EXPECT_EQ(DriverTextParts("ignored/TAB=4/CLIP=OFF"),
            (std::vector<std::string>{"TAB=4", "CLIP=OFF"}));
  EXPECT_EQ(DriverTextParts("/A//B/"), (std::vector<std::string>{"A", "", "B", ""}));
  EXPECT_TRUE(DriverTextParts("TAB=4").empty());
}

}  // namespace
}  // namespace songloft::text
