// Date and time pictures: layouts, fill and separator characters, month
// names, invalid serials, blank-when-zero, and reading text back with carry,
// month names and the 12-hour rules.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ValueGlobals.h"
#include "values/Dates.h"
#include "values/Locale.h"
#include "values/PictureFormat.h"

namespace songloft::values {
namespace {

// Compares pictures with literal texts in both directions. Shown wraps a serial in a Value and
// formats it; DeformatText takes a text and a picture and answers the serial as decimal digits, so
// expectations go through std::to_string. Date and time values come from Date and TimeOf, and most
// tests loop over a table of rows. Reading two-digit years depends on the current year, so tests
// about that hold a FixedPresent. The last fixture changes the process-wide name tables and puts
// them back after each test.
const int32_t kFeb5th1999 = Date(2, 5, 1999);
const int32_t kNov23rd2001 = Date(11, 23, 2001);

// Time values count hundredths of a second from 1 at midnight, because 0 stands for no time. So
// 0:03:25 is 3 * 6000 + 25 * 100 + 1 = 20501.
int32_t TimeOf(int hours, int minutes, int seconds, int hundredths = 0) {
  return BuildTime(hours, minutes, seconds, hundredths);
}

std::string Shown(int64_t serial, const char* picture) {
  return Format(Value::FromInteger(serial), picture);
}

// One row serves both directions: both dates are formatted, but only the February text is read
// back, since some layouts lose part of the date.
struct DateLayout {
  const char* picture;
  const char* february;
  const char* november;
  int32_t february_read_back;  // what the first text reads back as
};

TEST(PictureDateTest, EveryDateLayoutShowsAndReadsBack) {
  // D13 to D16 show no day, so reading them back gives the first of the month rather than the
  // fifth.
  const int32_t first_of_february = Date(2, 1, 1999);
  const DateLayout layouts[] = {
      {"D1", " 2/05/99", "11/23/01", kFeb5th1999},
      {"D2", " 2/05/1999", "11/23/2001", kFeb5th1999},
      {"D3", "FEB  5,1999", "NOV 23,2001", kFeb5th1999},
      {"D5", " 5/02/99", "23/11/01", kFeb5th1999},
      {"D6", " 5/02/1999", "23/11/2001", kFeb5th1999},
      {"D7", " 5 FEB 99", "23 NOV 01", kFeb5th1999},
      {"D8", " 5 FEB 1999", "23 NOV 2001", kFeb5th1999},
      {"D9", "99/02/05", "01/11/23", kFeb5th1999},
      {"D10", "1999/02/05", "2001/11/23", kFeb5th1999},
      {"D11", "990205", "011123", kFeb5th1999},
      {"D12", "19990205", "20011123", kFeb5th1999},
      {"D13", "02/99", "11/01", first_of_february},
      {"D14", "02/1999", "11/2001", first_of_february},
      {"D15", "99/02", "01/11", first_of_february},
      {"D16", "1999/02", "2001/11", first_of_february},
      {"D17", "02/05/99", "11/23/01", kFeb5th1999},
  };
  for (const DateLayout& layout : layouts) {
    EXPECT_EQ(Shown(kFeb5th1999, layout.picture), layout.february) << layout.picture;
    EXPECT_EQ(Shown(kNov23rd2001, layout.picture), layout.november) << layout.picture;
    // No FixedPresent is held here, so a two-digit year is read against the machine's own year.
    // The text 99 means 1999 as long as that year lies between 1980 and 2079.
    EXPECT_EQ(DeformatText(layout.february, layout.picture),
              std::to_string(layout.february_read_back))
        << layout.picture;
  }
}

// D4 is 21 characters wide: 12 for the name, then a space, two for the day, a comma, a space and
// four for the year. A shorter name pulls the rest to the left and the unused cells turn up as
// blanks at the end, 4 after February and 9 after May.
TEST(PictureDateTest, ShortMonthNamesGiveTheirCellsUpToTheRestOfTheText) {
  EXPECT_EQ(Shown(kFeb5th1999, "D4"), "February  5, 1999    ");
  EXPECT_EQ(Shown(kNov23rd2001, "D4"), "November 23, 2001    ");
  EXPECT_EQ(Shown(Date(9, 30, 2000), "D4"), "September 30, 2000   ");
  EXPECT_EQ(Shown(Date(5, 1, 1999), "D4"), "May  1, 1999         ");
  EXPECT_EQ(Shown(kFeb5th1999, "D18"), "February 05, 1999 ");
  EXPECT_EQ(Shown(Date(5, 1, 1999), "D3"), "MAY  1,1999");
}

// A serial outside the calendar blanks the digits and keeps the punctuation. Under D4 the missing
// name takes no cells, so the comma comes after only three blanks (the space and the two day
// cells) and the text is still padded to 21.
TEST(PictureDateTest, InvalidSerialsBlankThePartsButKeepSeparators) {
  const struct {
    int64_t serial;
    const char* picture;
    const char* shown;
  } cases[] = {
      {0, "D1", "  /  /  "},
      {kFirstDateSerial, "D2", " 1/01/1801"},
      {kLastDateSerial, "D2", "12/31/2099"},
      {kLastDateSerial + 1, "D2", "  /  /    "},
      {-5, "D1", "  /  /  "},
      {0, "D3", "   ,       "},
      {0, "D4", "   ,                 "},
      // Only the low 32 bits of a serial count.
      {(int64_t{1} << 32) + kFeb5th1999, "D1", " 2/05/99"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shown(c.serial, c.picture), c.shown) << c.picture << " of " << c.serial;
  }
}

TEST(PictureDateTest, BlankWhenZeroBlanksNoDateAndInvalidSerials) {
  // The serial 3 is the one just below the calendar: 1 January 1801 is serial 4, which agrees with
  // 72357 for 5 February 1999. Negative serials and those past the last date are blanked alike.
  for (int64_t serial : {int64_t{0}, int64_t{kLastDateSerial + 1}, int64_t{-1}, int64_t{3}}) {
    EXPECT_EQ(Shown(serial, "D1b"), "        ") << serial;
    // A leading @ and a capital B are accepted, and the blank result keeps the full width of 21.
    EXPECT_EQ(Shown(serial, "@D4B"), std::string(21, ' ')) << serial;
  }
  // The first valid serial must still be shown, so blanking depends on validity and not on a small
  // number.
  EXPECT_EQ(Shown(kFirstDateSerial, "D1b"), " 1/01/01");
}

// A character before the layout number is the fill, one after it the separator: D017- is fill 0,
// layout 17, separator -. The fills _ and * replace zeros inside a part as well as leading ones,
// so 10/10/00 becomes 1_/1_/__. As separators, _ stands for a space and ` for a comma.
TEST(PictureDateTest, FillAndSeparatorCharacters) {
  const int32_t october10th2000 = Date(10, 10, 2000);
  const struct {
    int32_t serial;
    const char* picture;
    const char* shown;
  } cases[] = {
      {kFeb5th1999, "D01", "02/05/99"},     {kFeb5th1999, "D05", "05/02/99"},
      {october10th2000, "D_1", "1_/1_/__"}, {october10th2000, "D*2", "1*/1*/2***"},
      {kFeb5th1999, "D1-", " 2-05-99"},     {kFeb5th1999, "D1.", " 2.05.99"},
      {kFeb5th1999, "D1_", " 2 05 99"},     {kFeb5th1999, "D1`", " 2,05,99"},
      {kFeb5th1999, "D3-", "FEB  5-1999"},  {kFeb5th1999, "D4.", "February  5. 1999    "},
      {kFeb5th1999, "D7-", " 5-FEB-99"},    {kFeb5th1999, "D017-", "02-05-99"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shown(c.serial, c.picture), c.shown) << c.picture;
  }
}

TEST(PictureDateTest, ReadingDatesCarriesMatchesMonthNamesAndStopsPartsEarly) {
  // With 2027 as the present year, two-digit years fall in 1947 to 2046, which puts 46 and 47 on
  // opposite sides of the boundary.
  const testing::FixedPresent present(std::chrono::year{2027} / 6 / 15);
  // Days and months past their end carry over: 02/30/99 is two days beyond 28 February and gives 2
  // March, and month 13 of 1999 gives January 2000. An unknown month name lands where month 13
  // would, so XYZ 5,1999 is 5 January 2000. A zero month beside a real day counts as January, but
  // a zero day beside a real month is a bad date; all parts zero or blank give 0, no date.
  const struct {
    const char* picture;
    const char* text;
    int32_t serial;
  } cases[] = {
      {"D3", "FEB  5,1999", 72357},
      {"D3", "feb  5,1999", kFeb5th1999},
      {"D3", "Feb  5,1999", kFeb5th1999},
      {"D3", "XYZ  5,1999", Date(1, 5, 2000)},
      {"D8", " 5 nov 2001", Date(11, 5, 2001)},
      {"D1", "02/30/99", Date(3, 2, 1999)},
      {"D1", "02/29/00", Date(2, 29, 2000)},
      {"D1", "01/01/00", Date(1, 1, 2000)},
      {"D1", "2/5/99", kFeb5th1999},
      {"D2", "2/5/1999", kFeb5th1999},
      // A separator ends its part whatever the part's value so far.
      {"D1", "0/5/99", Date(1, 5, 1999)},
      {"D5", "0/5/99", kBadDate},
      {"D5", "05/01/24", Date(1, 5, 2024)},
      {"D5", "5/1/24", Date(1, 5, 2024)},
      // Four digits where the picture shows two are the year as typed.
      {"D5", "05/01/2024", Date(1, 5, 2024)},
      {"D5", "15/03/1994", Date(3, 15, 1994)},
      {"D1", "12/31/1899", Date(12, 31, 1899)},
      {"D9", "1994/03/15", Date(3, 15, 1994)},
      {"D5", "1/1/0024", kBadDate},
      {"D11", "940315", Date(3, 15, 1994)},
      // Two-digit years: from 80 years before to 19 after the current one.
      {"D5", "1/1/46", Date(1, 1, 2046)},
      {"D5", "1/1/47", Date(1, 1, 1947)},
      {"D7", " 5 FEB 46", Date(2, 5, 2046)},
      {"D1", "00/00/00", 0},
      {"D1", "", 0},
      {"D1", "  /  /  ", 0},
      {"D1", "02/00/99", kBadDate},
      {"D13", "00/00", 0},
      {"D13", "13/99", Date(1, 1, 2000)},
      {"D1-", " 2-05-99", kFeb5th1999},
  };
  // The first row spells its serial as a plain number, so the table doesn't rest on Date alone: a
  // shift in the day count shared by Date and DeformatText would show there.
  for (const auto& c : cases) {
    EXPECT_EQ(DeformatText(c.text, c.picture), std::to_string(c.serial))
        << c.picture << " reading '" << c.text << "'";
  }
}

TEST(PictureDateTest, TwoDigitYearsFollowTheCurrentYear) {
  // The hundred-year range moves with the present year. In 2060 it runs from 1980 to 2079, so 80
  // is 1980 and 79 is 2079; in 1999 it runs from 1919 to 2018, so 24 is 1924.
  const struct {
    int current;
    const char* text;
    int32_t serial;
  } cases[] = {
      {2027, "24/12/24", Date(12, 24, 2024)},
      {1999, "24/12/24", Date(12, 24, 1924)},
      {2060, "24/12/24", Date(12, 24, 2024)},
      {2060, "24/12/80", Date(12, 24, 1980)},
      {2060, "24/12/79", Date(12, 24, 2079)},
      // 2109, beyond the calendar.
      {2090, "24/12/09", kBadDate},
  };
  for (const auto& c : cases) {
    // Made anew for each row and gone at the end of the pass, so no row sees the year of the one
    // before.
    const testing::FixedPresent present(std::chrono::year{c.current} / 6 / 15);
    EXPECT_EQ(DeformatText(c.text, "D5"), std::to_string(c.serial))
        << c.text << " in " << c.current;
  }
}

TEST(PictureDateTest, TwelveNameCellsReadTwelveCharacters) {
  // Reading doesn't close up the name cells as showing does. The first 12 characters, "February
  // 5,", are taken for the name, so the short form that D4 itself shows doesn't read back as the
  // same date.
  EXPECT_NE(DeformatText("February  5, 1999", "D4"), std::to_string(kFeb5th1999));
  // Padded to the full 12 cells, the name is followed by the space and the two-character day where
  // the picture expects them.
  EXPECT_EQ(DeformatText("February      5, 1999", "D4"), std::to_string(kFeb5th1999));
}

struct TimeLayout {
  const char* picture;
  const char* morning;    // 9:05:07.03
  const char* afternoon;  // 13:45:00
  const char* midnight;
};

TEST(PictureTimeTest, EveryTimeLayoutShowsTheTwelveOrTwentyFourHourClock) {
  const TimeLayout layouts[] = {
      {"T1", " 9:05", "13:45", " 0:00"},
      {"T2", " 905", "1345", " 000"},
      {"T3", " 9:05AM", " 1:45PM", "12:00AM"},
      {"T4", " 9:05:07", "13:45:00", " 0:00:00"},
      {"T5", " 90507", "134500", " 00000"},
      {"T6", " 9:05:07AM", " 1:45:00PM", "12:00:00AM"},
      {"T7", "09:05 AM", "01:45 PM", "12:00 AM"},
      {"T8", "09:05:07 AM", "01:45:00 PM", "12:00:00 AM"},
  };
  for (const TimeLayout& layout : layouts) {
    // The 3 hundredths, and the 7 seconds in pictures without seconds, are cut off rather than
    // rounded.
    EXPECT_EQ(Shown(TimeOf(9, 5, 7, 3), layout.picture), layout.morning) << layout.picture;
    EXPECT_EQ(Shown(TimeOf(13, 45, 0), layout.picture), layout.afternoon) << layout.picture;
    EXPECT_EQ(Shown(kFirstTimeValue, layout.picture), layout.midnight) << layout.picture;
  }
}

TEST(PictureTimeTest, NoonAndTheHoursAroundIt) {
  EXPECT_EQ(Shown(TimeOf(12, 30, 0), "T3"), "12:30PM");
  EXPECT_EQ(Shown(TimeOf(0, 30, 0), "T3"), "12:30AM");
  EXPECT_EQ(Shown(TimeOf(11, 59, 59), "T6"), "11:59:59AM");
  EXPECT_EQ(Shown(TimeOf(23, 59, 59, 99), "T6"), "11:59:59PM");
}

// Without the blank flag, values outside the day show as midnight. With it, anything under one
// whole second is blank: 51 is 50 hundredths past midnight and blank, 101 is exactly one second
// and shown.
TEST(PictureTimeTest, ValuesThatAreNoTimeShowMidnightOrBlanks) {
  const struct {
    int64_t value;
    const char* picture;
    const char* shown;
  } cases[] = {
      {0, "T1", " 0:00"},
      {0, "T3", "12:00AM"},
      {0, "T4", " 0:00:00"},
      {kLastTimeValue + 1, "T4", " 0:00:00"},
      {-3, "T4", " 0:00:00"},
      {0, "T4b", "        "},
      {1, "T4b", "        "},
      {51, "T4b", "        "},
      {kLastTimeValue + 1, "T4b", "        "},
      {101, "T4b", " 0:00:01"},
      {20501, "T4", " 0:03:25"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shown(c.value, c.picture), c.shown) << c.picture << " of " << c.value;
  }
}

TEST(PictureTimeTest, FillAndSeparatorCharacters) {
  EXPECT_EQ(Shown(TimeOf(9, 5, 0), "T01"), "09:05");
  EXPECT_EQ(Shown(TimeOf(9, 5, 0), "T_1"), "_9:_5");
  EXPECT_EQ(Shown(TimeOf(9, 5, 7), "T4."), " 9.05.07");
  EXPECT_EQ(Shown(TimeOf(9, 5, 7), "T4_"), " 9 05 07");
  EXPECT_EQ(Shown(TimeOf(9, 5, 0), "T7-"), "09-05 AM");
}

// On the 12-hour clock 12AM is hour 0 and 12PM is hour 12: 12:30AM is 30 * 6000 + 1 = 180001.
// Midnight typed as 12:00AM gives 1, a real time, while 00:00 under T1 gives 0, no time. Hours and
// minutes out of range are refused, not carried over as in dates.
TEST(PictureTimeTest, ReadingTimesFollowsTheTwelveHourRules) {
  const struct {
    const char* picture;
    const char* text;
    int32_t value;
  } cases[] = {
      {"T3", "12:00AM", 1},
      {"T3", "12:30AM", 180001},
      {"T3", "12:00PM", 4320001},
      {"T3", " 1:45PM", TimeOf(13, 45, 0)},
      {"T3", " 1:45AM", TimeOf(1, 45, 0)},
      {"T3", "11:59PM", TimeOf(23, 59, 0)},
      {"T6", "12:00:01AM", TimeOf(0, 0, 1)},
      {"T7", "01:45 PM", TimeOf(13, 45, 0)},
      {"T1", "00:00", 0},
      {"T1", "", 0},
      {"T1", "25:00", kBadTime},
      {"T1", "12:60", kBadTime},
      {"T4", "1:2:3", TimeOf(1, 2, 3)},
      {"T1", "13:45", TimeOf(13, 45, 0)},
      {"T1", "9:05", TimeOf(9, 5, 0)},
      {"T4", " 0:03:25", 20501},
      // A separator ends its part, a 0 before it too.
      {"T4", "0:47:03", TimeOf(0, 47, 3)},
      {"T4", "0:4:12", TimeOf(0, 4, 12)},
      {"T4", "0:10:00", TimeOf(0, 10, 0)},
      {"T1", "0:05", TimeOf(0, 5, 0)},
      {"T2", "1345", TimeOf(13, 45, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeformatText(c.text, c.picture), std::to_string(c.value))
        << c.picture << " reading '" << c.text << "'";
  }
}

// The name tables come from the environment file at start; pictures follow
// them when used.
class PictureNamesTest : public ::testing::Test {
 protected:
  // The tables belong to the whole process, so they are saved before each test and put back after
  // it; otherwise later tests would meet German month names.
  void SetUp() override { saved_ = CurrentNames(); }
  void TearDown() override { SetCurrentNames(saved_); }
  NameTables saved_;
};

TEST_F(PictureNamesTest, DatesAndTimesUseTheCurrentNameTables) {
  NameTables names;
  names.long_months = {"Januar", "Februar", "M\xE4rz",   "April",   "Mai",      "Juni",
                       "Juli",   "August",  "Septembre", "Oktober", "November", "Dezember"};
  names.short_months = {"Jan", "Feb", "M\xE4r", "Apr", "Mai", "Jun",
                        "Jul", "Aug", "Sep",    "Okt", "Nov", "Dez"};
  names.morning = "vm";
  names.afternoon = "nm";
  SetCurrentNames(names);

  // The four-byte name leaves eight blanks at the end, 21 in all, so padding follows the current
  // name's length.
  EXPECT_EQ(Shown(Date(3, 5, 1999), "D4"), "M\xE4rz  5, 1999        ");
  // D3 shows names in capitals, although the table holds "Okt".
  EXPECT_EQ(Shown(Date(10, 5, 1999), "D3"), "OKT  5,1999");
  // Letters outside the case table keep their code (code page 1252 bytes).
  EXPECT_EQ(Shown(Date(3, 5, 1999), "D3"), "M\xE4R  5,1999");
  EXPECT_EQ(DeformatText("M\xE4R  5,1999", "D3"), std::to_string(Date(3, 5, 1999)));
  EXPECT_EQ(DeformatText("okt  5,1999", "D3"), std::to_string(Date(10, 5, 1999)));
  EXPECT_EQ(DeformatText("MAI  5,1999", "D3"), std::to_string(Date(5, 5, 1999)));
  EXPECT_EQ(Shown(TimeOf(13, 45, 0), "T3"), " 1:45nm");
  EXPECT_EQ(DeformatText(" 1:45nm", "T3"), std::to_string(TimeOf(13, 45, 0)));
  EXPECT_EQ(DeformatText("12:00vm", "T3"), "1");
  // The locale times keep the locale's own texts.
  EXPECT_EQ(Shown(TimeOf(13, 45, 0), "T7"), "01:45 PM");
}

}  // namespace
}  // namespace songloft::values
