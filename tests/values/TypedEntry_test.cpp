// Dates and times as people type them, through every picture whose parts
// are digits: the parts between separators whatever their width, year
// first in full, digits run together, and refusals in words.
#include "values/TypedEntry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/ValueGlobals.h"
#include "values/Dates.h"

namespace songloft::values {
namespace {

// Feeds typed texts to ReadTypedDate and ReadTypedTime and compares the TypedValue they answer. A
// refused entry is turned into this marker so that one column can hold either the expected value
// or a refusal; it must differ from every value a row expects. Empty entries are no refusals: they
// are accepted as kNoDate or kNoTime. The tests also cover the wording of refusals and which
// pictures can be typed at all.
constexpr int32_t kRefused = -2;

int32_t TimeOf(int hours, int minutes, int seconds) {
  return BuildTime(hours, minutes, seconds, 0);
}

TEST(TypedEntry, DatesAreReadPartByPartInThePicturesOrder) {
  // Fixes the range of two-digit years at 1947 to 2046, so 24 is 2024 while 55 and 94 are 1955 and
  // 1994.
  const testing::FixedPresent present(std::chrono::year{2027} / 6 / 15);
  // A four-digit first part is taken as the year whatever the picture's order, so 2024-01-05 means
  // the same under D5 and D1. Unlike DeformatText, nothing carries over: 31/02/59 is refused
  // instead of becoming a day in March. Too few or too many parts are refused too, as is a year of
  // three digits.
  const struct {
    const char* picture;
    const char* typed;
    int32_t serial;  // kRefused
  } cases[] = {
      {"D5", "05/01/24", Date(1, 5, 2024)},
      {"D5", " 5/01/24 ", Date(1, 5, 2024)},
      {"D5", "5-1-2024", Date(1, 5, 2024)},
      {"D5", "5.1.24", Date(1, 5, 2024)},
      {"D5", "050124", Date(1, 5, 2024)},
      {"D5", "05012024", Date(1, 5, 2024)},
      {"D6", "5/1/1955", Date(1, 5, 1955)},
      {"D6", "5/1/55", Date(1, 5, 1955)},
      {"D1", "1/5/24", Date(1, 5, 2024)},
      {"D1", "12/25/94", Date(12, 25, 1994)},
      {"D5", "2024-01-05", Date(1, 5, 2024)},
      {"D1", "2024-01-05", Date(1, 5, 2024)},
      {"D10", "2024/1/5", Date(1, 5, 2024)},
      {"D11", "240105", Date(1, 5, 2024)},
      {"D12", "20240105", Date(1, 5, 2024)},
      {"D13", "1/24", Date(1, 1, 2024)},
      {"D16", "2024/01", Date(1, 1, 2024)},
      {"D5", "", kNoDate},
      {"D5", "  /  /  ", kNoDate},
      {"D5", "00/00/00", kNoDate},
      {"D5", "31/02/59", kRefused},
      {"D5", "12/25/94", kRefused},
      {"D5", "0/1/24", kRefused},
      {"D5", "1/1/124", kRefused},
      {"D5", "1/1/1800", kRefused},
      {"D5", "1/1", kRefused},
      {"D5", "1/1/24/5", kRefused},
      {"D5", "first of May", kRefused},
      {"D5", "123/1/24", kRefused},
  };
  for (const auto& c : cases) {
    const TypedValue read = ReadTypedDate(c.typed, c.picture);
    SCOPED_TRACE(std::string(c.picture) + " '" + c.typed + "': " + read.why);
    EXPECT_EQ(read.ok ? read.value : kRefused, c.serial);
    // An accepted entry has no reason and a refused one must give one.
    EXPECT_EQ(read.why.empty(), read.ok);
  }
}

TEST(TypedEntry, RefusalsSayWhatIsWrong) {
  const testing::FixedPresent present(std::chrono::year{2027} / 6 / 15);
  EXPECT_EQ(ReadTypedDate("31/02/59", "D6").why,
            "is no date: February 1959 has 28 days (type it as DD/MM/YYYY)");
  EXPECT_EQ(ReadTypedDate("12/25/94", "D6").why,
            "is no date: there is no month 25 (type it as DD/MM/YYYY)");
  // A year outside the calendar names the range only, without the hint about the layout.
  EXPECT_EQ(ReadTypedDate("1/1/1700", "D6").why, "is no date: the years run from 1801 to 2099");
  // As a duration 0:61 fills minutes and seconds, so it is the 61 seconds that are refused.
  EXPECT_EQ(ReadTypedTime("0:61", "T4", TimeFill::kDuration).why,
            "is no time: minutes and seconds run from 0 to 59 (type it as H:MM:SS)");
  EXPECT_EQ(TypedLayout("D5"), "DD/MM/YY");
  // The hint shows the picture's own separator.
  EXPECT_EQ(TypedLayout("D10-"), "YYYY-MM-DD");
  EXPECT_EQ(TypedLayout("T1"), "H:MM");
}

// Missing parts are zero. A duration fills from the right, so 47:03 is 47 minutes and 3 seconds; a
// clock time fills from the left, so 4:12 is 4 hours and 12 minutes. Digits run together split
// into pairs from the right: 14703 is 1:47:03. All zeros mean kNoTime, not midnight.
TEST(TypedEntry, TimesFillTheirPartsFromTheLeftOrAsDurationsFromTheRight) {
  const struct {
    const char* picture;
    TimeFill fill;
    const char* typed;
    int32_t value;  // kRefused
  } cases[] = {
      {"T4", TimeFill::kDuration, "0:47:03", TimeOf(0, 47, 3)},
      {"T4", TimeFill::kDuration, "47:03", TimeOf(0, 47, 3)},
      {"T4", TimeFill::kDuration, "47", TimeOf(0, 0, 47)},
      {"T4", TimeFill::kDuration, "4703", TimeOf(0, 47, 3)},
      {"T4", TimeFill::kDuration, "14703", TimeOf(1, 47, 3)},
      {"T4", TimeFill::kDuration, "0:4:12", TimeOf(0, 4, 12)},
      {"T4", TimeFill::kDuration, " 9:06:07", TimeOf(9, 6, 7)},
      {"T4", TimeFill::kClock, "4:12", TimeOf(4, 12, 0)},
      {"T4", TimeFill::kClock, "13", TimeOf(13, 0, 0)},
      {"T1", TimeFill::kClock, "1345", TimeOf(13, 45, 0)},
      {"T1", TimeFill::kClock, "9:05", TimeOf(9, 5, 0)},
      {"T2", TimeFill::kClock, "905", TimeOf(9, 5, 0)},
      {"T5", TimeFill::kClock, "13.45.07", TimeOf(13, 45, 7)},
      {"T4", TimeFill::kDuration, "", kNoTime},
      {"T4", TimeFill::kDuration, "0:00:00", kNoTime},
      {"T4", TimeFill::kDuration, "0:60:00", kRefused},
      {"T4", TimeFill::kDuration, "24:00:00", kRefused},
      {"T4", TimeFill::kDuration, "1:2:3:4", kRefused},
      {"T4", TimeFill::kDuration, "1:234", kRefused},
      {"T4", TimeFill::kDuration, "an hour", kRefused},
      {"T3", TimeFill::kClock, " 1:45PM", kRefused},  // not a picture of digits alone
  };
  for (const auto& c : cases) {
    const TypedValue read = ReadTypedTime(c.typed, c.picture, c.fill);
    SCOPED_TRACE(std::string(c.picture) + " '" + c.typed + "': " + read.why);
    EXPECT_EQ(read.ok ? read.value : kRefused, c.value);
  }
  EXPECT_TRUE(ReadsTyped("D5"));
  EXPECT_TRUE(ReadsTyped("T4"));
  EXPECT_FALSE(ReadsTyped("D3"));
  EXPECT_FALSE(ReadsTyped("T3"));
  EXPECT_FALSE(ReadsTyped("n-10.2"));
}

}  // namespace
}  // namespace songloft::values
