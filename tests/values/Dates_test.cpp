// Calendar arithmetic of date serials and time values.
#include "values/Dates.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/ValueGlobals.h"

namespace songloft::values {
namespace {

using namespace std::chrono;

// Checks dates as day serials and times as hundredths of a second, with the standard library's
// calendar as witness over the whole range. Tables then cover the edges: invalid parts give -1,
// while splitting a serial or time out of range gives zero parts. The clock tests pin the zone and
// the present, so local readings have known answers. Serials, time values and their limits are
// shared by all the tests, and building and splitting are checked against each other.
TEST(Dates, EveryDayOfTheCalendarAgreesWithTheGregorianCalendar) {
  // Between 1801 and 2099 the calendar is the Gregorian one, so the standard
  // library is an independent witness for every serial.
  const sys_days first = sys_days{year{1801} / January / 1};
  const sys_days last = sys_days{year{2099} / December / 31};
  for (sys_days day = first; day <= last; day += days{1}) {
    const year_month_day ymd{day};
    // Serials run without gaps from kFirstDateSerial, which is 4. 1 January 1901 lies 36524 days
    // after the first day, which gives 36528.
    const int32_t expected = static_cast<int32_t>((day - first).count()) + kFirstDateSerial;
    const int32_t y = static_cast<int>(ymd.year());
    const int32_t m = static_cast<int32_t>(static_cast<unsigned>(ymd.month()));
    const int32_t d = static_cast<int32_t>(static_cast<unsigned>(ymd.day()));
    // The assertions stop at the first wrong day instead of reporting every later one as well.
    ASSERT_EQ(Date(m, d, y), expected) << y << "-" << m << "-" << d;
    DateParts parts;
    ASSERT_EQ(SplitDate(expected, parts), 0);
    ASSERT_EQ(parts.year, y) << expected;
    ASSERT_EQ(parts.month, m) << expected;
    ASSERT_EQ(parts.day, d) << expected;
    // Both sides number the days from Sunday as 0.
    ASSERT_EQ(Weekday(expected), static_cast<int32_t>(weekday{day}.c_encoding())) << expected;
  }
  EXPECT_EQ(Date(12, 31, 2099), kLastDateSerial);
}

TEST(Dates, DateRejectsWhatIsNoCalendarDay) {
  struct Case {
    int64_t month, day, year;
    int32_t serial;
  };
  // Years below 100 count from 1900 here: year 0 gives 1 January 1900 and 99 gives 1999. 29
  // February 1900 is refused because 1900 is no leap year. The extreme 64-bit values must end in
  // -1 and not wrap round to a valid day.
  const Case cases[] = {
      {2, 29, 1900, -1},
      {2, 29, 2000, 72746},
      {1, 1, 2100, -1},
      {12, 31, 1800, -1},
      {1, 1, 0, 36163},
      {1, 1, 1801, 4},
      {1, 1, 1901, 36528},
      {2, 5, 99, 72357},
      {0, 1, 1999, -1},
      {13, 1, 1999, -1},
      {2, 0, 1999, -1},
      {4, 31, 1999, -1},
      {1, -1, 1999, -1},
      {-1, 1, 1999, -1},
      {1, 1, -100, -1},
      {1, 1, INT64_MIN, -1},
      {1, 1, INT64_MAX, -1},
      {INT64_MAX, 1, 1999, -1},
      {2, 29, 1804, Date(3, 1, 1804) - 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Date(c.month, c.day, c.year), c.serial) << c.month << "/" << c.day << "/" << c.year;
  }
}

TEST(Dates, CarryMovesOverflowingMonthsAndDaysOn) {
  struct Case {
    int64_t month, day, year;
    int32_t serial;
  };
  // Months are carried before days. For 14/31/1999, month 14 becomes February 2000, and 31 less 28
  // days leaves 3 March. A start outside the calendar is accepted when the carry ends inside it:
  // 12/32/1800 becomes 1 January 1801.
  const Case cases[] = {
      {13, 1, 1999, 72687},              // 1 January 2000
      {2, 30, 1999, Date(3, 2, 1999)},   // 2 March 1999
      {0, 5, 1999, Date(1, 5, 1999)},    // month 0 is January
      {25, 1, 98, Date(1, 1, 2000)},     // two years on, two-digit year
      {14, 31, 1999, Date(3, 3, 2000)},  // February counted with 1999's 28 days
      {12, 32, 1800, kFirstDateSerial},  // carried into the calendar
      {12, 32, 2099, -1},                // carried out of it
      {2, 0, 1999, -1},                  // day 0 stays invalid
      {1, -5, 1999, -1},
      {-1, 1, 1999, -1},
      {INT64_MAX, 1, 1999, -1},
      {1, INT64_MAX, 1999, -1},
      {1, 1, INT64_MIN, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateWithCarry(c.month, c.day, c.year), c.serial)
        << c.month << "/" << c.day << "/" << c.year;
  }
}

TEST(Dates, SplitGivesZeroPartsOutsideTheCalendar) {
  struct Case {
    int32_t serial;
    int32_t result, year, month, day;
  };
  const Case cases[] = {
      {36527, 0, 1900, 12, 31}, {36528, 0, 1901, 1, 1},   {1464, 0, 1804, 12, 31},
      {1465, 0, 1805, 1, 1},    {4, 0, 1801, 1, 1},       {109211, 0, 2099, 12, 31},
      {3, -1, 0, 0, 0},         {0, -1, 0, 0, 0},         {109212, -1, 0, 0, 0},
      {-5, -1, 0, 0, 0},        {INT32_MIN, -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Filled with sevens so that a failed split is seen to write zeros and not leave the old
    // values.
    DateParts parts{7, 7, 7};
    EXPECT_EQ(SplitDate(c.serial, parts), c.result) << c.serial;
    EXPECT_EQ(parts.year, c.year) << c.serial;
    EXPECT_EQ(parts.month, c.month) << c.serial;
    EXPECT_EQ(parts.day, c.day) << c.serial;
    // The single-part functions must agree with the split, including 0 outside the calendar.
    EXPECT_EQ(Year(c.serial), c.year);
    EXPECT_EQ(Month(c.serial), c.month);
    EXPECT_EQ(Day(c.serial), c.day);
  }
}

TEST(Dates, LeapYearsAndMonthLengths) {
  // A century year is a leap year only when 400 divides it.
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(1804));
  EXPECT_FALSE(IsLeapYear(1999));
  EXPECT_EQ(DaysInMonth(2, 1900), 28);
  EXPECT_EQ(DaysInMonth(2, 2000), 29);
  // A month outside 1 to 12 has no days.
  EXPECT_EQ(DaysInMonth(0, 2000), 0);
  EXPECT_EQ(DaysInMonth(13, 2000), 0);
}

TEST(Times, BuildTimeChecksEveryPart) {
  struct Case {
    int64_t hours, minutes, seconds, hundredths;
    int32_t value;
  };
  // A time is the hundredths since midnight plus 1: noon is 12 times 360000 plus 1, or 4320001.
  // Exactly midnight is the exception and gives 0, so the value 1 is never built here.
  const Case cases[] = {
      {0, 0, 0, 0, 0},        {0, 0, 0, 1, 2},   {23, 59, 59, 99, kLastTimeValue},
      {12, 0, 0, 0, 4320001}, {0, 0, 1, 0, 101}, {24, 0, 0, 0, -1},
      {0, 60, 0, 0, -1},      {0, 0, 60, 0, -1}, {0, 0, 0, 100, -1},
      {-1, 0, 0, 0, -1},      {0, -1, 5, 0, -1}, {INT64_MAX, 0, 0, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildTime(c.hours, c.minutes, c.seconds, c.hundredths), c.value)
        << c.hours << ":" << c.minutes << ":" << c.seconds << "." << c.hundredths;
  }
}

TEST(Times, SplitTimeInvertsBuildTime) {
  // Starts at 2, the first value after midnight. The step 997 is prime, so the samples keep
  // landing on different minutes, seconds and hundredths.
  for (int32_t time = 2; time <= kLastTimeValue; time += 997) {
    const TimeParts parts = SplitTime(time);
    ASSERT_EQ(BuildTime(parts.hours, parts.minutes, parts.seconds, parts.hundredths), time);
  }
  const TimeParts last = SplitTime(kLastTimeValue);
  EXPECT_EQ(last.hours, 23);
  EXPECT_EQ(last.minutes, 59);
  EXPECT_EQ(last.seconds, 59);
  EXPECT_EQ(last.hundredths, 99);
  // Values on both sides of the range, the extremes included, must split into nothing but zeros.
  for (int32_t not_a_time : {0, -3, kLastTimeValue + 1, INT32_MIN, INT32_MAX}) {
    const TimeParts parts = SplitTime(not_a_time);
    EXPECT_EQ(parts.hours + parts.minutes + parts.seconds + parts.hundredths, 0) << not_a_time;
  }
}

TEST(Clock, TodayAndClockOfAWallClockReading) {
  const auto day = sys_days{year{1999} / February / 5};
  // The time of day is dropped, so a minute before midnight still belongs to 5 February.
  EXPECT_EQ(TodayAt(day + hours{23} + minutes{59}), 72357);
  // 38 milliseconds are cut down to 3 hundredths, not rounded to 4.
  EXPECT_EQ(ClockAt(day + hours{13} + minutes{45} + seconds{7} + milliseconds{38}),
            BuildTime(13, 45, 7, 3));
  EXPECT_EQ(ClockAt(day), 0);  // exactly midnight is "no time"
  // Ten milliseconds are one hundredth, and the added 1 makes 2.
  EXPECT_EQ(ClockAt(day + milliseconds{10}), 2);
  EXPECT_EQ(TodayAt(sys_days{year{2100} / January / 1}), -1);
  EXPECT_EQ(TodayAt(sys_days{year{1800} / December / 31} + hours{12}), -1);
  const int32_t today = Today();
  EXPECT_GE(today, Date(1, 1, 2024));
  EXPECT_LE(Clock(), kLastTimeValue);
}

// Far from UTC the date and the time are the zone's: Auckland is 13 hours
// ahead in January (daylight saving) and 12 in July.
TEST(Clock, TodayAndClockAreTheMachinesLocalTime) {
  const testing::ZoneOfTheMachine auckland("Pacific/Auckland");
  // 1:00 UTC plus 13 hours is 14:00 on the same day, and 12:30 plus 13 is 1:30 on the next. In
  // July, 23:00:07 plus 12 is 11:00:07 on the next day.
  const struct {
    sys_seconds instant;  // UTC
    int32_t date;
    int32_t time;
  } cases[] = {
      {sys_days{year{2027} / January / 5} + hours{1}, Date(1, 5, 2027), BuildTime(14, 0, 0, 0)},
      {sys_days{year{2027} / January / 4} + hours{12} + minutes{30}, Date(1, 5, 2027),
       BuildTime(1, 30, 0, 0)},
      {sys_days{year{2027} / July / 4} + hours{23} + seconds{7}, Date(7, 5, 2027),
       BuildTime(11, 0, 7, 0)},
  };
  for (const auto& c : cases) {
    // Holds the present at this instant for one round of the loop.
    const testing::FixedPresent present(c.instant);
    EXPECT_EQ(Today(), c.date);
    EXPECT_EQ(Clock(), c.time);
    EXPECT_EQ(TodayAt(LocalWallClock(c.instant)), c.date);
  }
  const testing::ZoneOfTheMachine utc("UTC");
  // The first instant again, now read in UTC: the same date, but 1:00 in place of 14:00.
  const testing::FixedPresent present(cases[0].instant);
  EXPECT_EQ(Today(), Date(1, 5, 2027));
  EXPECT_EQ(Clock(), BuildTime(1, 0, 0, 0));
}

TEST(TwoDigitYears, MeanTheYearFrom80YearsBeforeTo19After) {
  const struct {
    int32_t current, two_digits, year;
  } cases[] = {
      {2027, 24, 2024}, {2027, 55, 1955}, {2027, 46, 2046}, {2027, 47, 1947},
      {2027, 0, 2000},  {2027, 99, 1999}, {1999, 24, 1924}, {1999, 18, 2018},
      {1999, 19, 1919}, {2080, 99, 2099}, {2080, 0, 2000},  {2000, 19, 2019},
  };
  // In 2027 the window runs from 1947 to 2046, so 46 means 2046 and 47 means 1947. In 2080 it is
  // exactly 2000 to 2099, so no two-digit year falls in another century.
  for (const auto& c : cases) {
    EXPECT_EQ(YearOfTwoDigits(c.two_digits, c.current), c.year)
        << c.two_digits << " in " << c.current;
  }
}

}  // namespace
}  // namespace songloft::values
