// Calendar arithmetic of the date serial and the time value.
#include "values/Dates.h"

#include <array>
#include <atomic>
#include <ctime>

namespace songloft::values {
namespace {

// Turns calendar dates into day serials and back, clock parts into time values and back, and finds
// the current date and time of day. Date and DateWithCarry both end in SerialOf, which holds the
// range check, and SplitDate undoes it. Today and Clock shift an instant to local time and hand it
// to TodayAt and ClockAt, which use the same Date and BuildTime as other callers. The replaceable
// instant source is the only state that changes.
constexpr int32_t kDaysPerFourYears = 1461;
constexpr int32_t kDaysPerCommonYear = 365;
constexpr int32_t kLastDayOfCycle = 1460;  // the 366th day of a cycle's leap year
constexpr std::array<int32_t, 12> kDaysBeforeMonth = {0,   31,  59,  90,  120, 151,
                                                      181, 212, 243, 273, 304, 334};
constexpr std::array<int32_t, 12> kMonthLength = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int32_t MonthLength(int64_t month, bool leap) {
  return kMonthLength[month - 1] + (month == 2 && leap ? 1 : 0);
}

// The serial of a four-digit year's date, or -1.
int32_t SerialOf(int64_t month, int64_t day, int64_t year) {
  if (year < kFirstYear || year > kLastYear || month < 1 || month > 12) return kBadDate;
  const bool leap = IsLeapYear(static_cast<int32_t>(year));
  if (day < 1 || day > MonthLength(month, leap)) return kBadDate;
  // The division spreads 1461 days over four years and drops the fraction, which gives the fourth
  // year its extra day. For 1 March 2000, 199 * 1461 / 4 is 72684; 59 days before March, the day
  // and 2 make 72746, and the leap step below makes 72747.
  int64_t serial =
      (year - kFirstYear) * kDaysPerFourYears / 4 + kDaysBeforeMonth[month - 1] + day + 2;
  // The division counts 366 days for 1900, which has 365 here. The 1 added before 1901 absorbs
  // that day, so 31 December 1900 is 36527 and 1 January 1901 is 36528.
  if (year < 1901) serial += 1;
  if (month > 2 && leap) serial += 1;
  return static_cast<int32_t>(serial);
}

constexpr int64_t kCarryFromYear = 1701;
constexpr int64_t kMaxCarryDays = int64_t{400} * 366;

int64_t WithCentury(int64_t year) {
  return year < 100 ? year + kTwoDigitYearBase : year;
}

}  // namespace

bool IsLeapYear(int32_t year) {
  return year % 4 == 0 && year != 1900;
}

int32_t DaysInMonth(int32_t month, int32_t year) {
  if (month < 1 || month > 12) return 0;
  return MonthLength(month, IsLeapYear(year));
}

int32_t Date(int64_t month, int64_t day, int64_t year) {
  return SerialOf(month, day, WithCentury(year));
}

int32_t DateWithCarry(int64_t month, int64_t day, int64_t year) {
  year = WithCentury(year);
  // Month lengths stay those of the year the call started with.
  const bool leap =
      year >= kCarryFromYear && year <= kLastYear && IsLeapYear(static_cast<int32_t>(year));
  if (month == 0) month = 1;
  if (month > 12) {
    // Subtracting 1 first keeps December in its own year: month 24 adds one year and leaves 12,
    // month 25 adds two and leaves 1.
    const int64_t years = (month - 1) / 12;
    if (years > kLastYear) return kBadDate;  // far beyond the calendar either way
    month -= years * 12;
    year += years;
  }
  // Bounds that keep the walk short: no carry from before 1701 or of more
  // than 400 years of days can end inside the calendar.
  if (month < 1 || year < kCarryFromYear || year > kLastYear || day > kMaxCarryDays) {
    return kBadDate;
  }
  // Day 425 of January 2023 loses 365 days to reach January 2024 with 60 left, then 31 for January
  // and 28 for February, and ends on 1 March 2024. A day of 0 or less skips the loop and is
  // refused by SerialOf.
  while (day > MonthLength(month, leap)) {
    day -= MonthLength(month, leap);
    if (++month > 12) {
      month = 1;
      if (++year > kLastYear) return kBadDate;
    }
  }
  return SerialOf(month, day, year);
}

int32_t SplitDate(int32_t serial, DateParts& parts) {
  parts = DateParts{};
  if (serial < kFirstDateSerial || serial > kLastDateSerial) return -1;
  // From 1901 on one day is skipped so that the four-year cycles, which
  // count 1900 as a leap year, stay aligned.
  const int32_t n = serial < kFirstSerialOf1901 ? serial - 4 : serial - 3;
  const int32_t cycle = n / kDaysPerFourYears;
  const int32_t rest = n % kDaysPerFourYears;
  int32_t year;
  int32_t day_of_year;
  // Dividing 1460 by 365 would give a fifth year, so 31 December of the leap year is set apart: in
  // cycle 0 it is 1804 with day 365, counted from 0.
  if (rest == kLastDayOfCycle) {
    year = 4 * cycle + 1804;
    day_of_year = 365;
  } else {
    year = 4 * cycle + kFirstYear + rest / kDaysPerCommonYear;
    day_of_year = rest % kDaysPerCommonYear;
  }
  const bool leap = IsLeapYear(year);
  int32_t month = 1;
  while (month < 12 && day_of_year - MonthLength(month, leap) >= 0) {
    day_of_year -= MonthLength(month, leap);
    ++month;
  }
  parts.year = year;
  parts.month = month;
  parts.day = day_of_year + 1;
  return 0;
}

// Gives 0 for a serial that is no date, because SplitDate clears the parts before it checks the
// range.
int32_t Day(int32_t serial) {
  DateParts parts;
  SplitDate(serial, parts);
  return parts.day;
}

int32_t Month(int32_t serial) {
  DateParts parts;
  SplitDate(serial, parts);
  return parts.month;
}

int32_t Year(int32_t serial) {
  DateParts parts;
  SplitDate(serial, parts);
  return parts.year;
}

int32_t Weekday(int32_t serial) {
  return ((serial % 7) + 7) % 7;
}

int32_t BuildTime(int64_t hours, int64_t minutes, int64_t seconds, int64_t hundredths) {
  if (hours == 0 && minutes == 0 && seconds == 0 && hundredths == 0) return kNoTime;
  if (hours < 0 || minutes < 0 || seconds < 0 || hundredths < 0) return kBadTime;
  if (hours > 23 || minutes > 59 || seconds > 59 || hundredths > 99) return kBadTime;
  // 12:30 gives 4320000 + 180000 + 1 = 4500001. Four zeros have already returned kNoTime, so the
  // smallest value built here is 2.
  return static_cast<int32_t>(hours * kHundredthsPerHour + minutes * kHundredthsPerMinute +
                              seconds * kHundredthsPerSecond + hundredths + 1);
}

TimeParts SplitTime(int32_t time) {
  TimeParts parts;
  if (time < kFirstTimeValue || time > kLastTimeValue) return parts;
  const int32_t u = time - 1;
  parts.hours = u / kHundredthsPerHour;
  parts.minutes = (u % kHundredthsPerHour) / kHundredthsPerMinute;
  parts.seconds = (u % kHundredthsPerMinute) / kHundredthsPerSecond;
  parts.hundredths = u % kHundredthsPerSecond;
  return parts;
}

int32_t TodayAt(std::chrono::system_clock::time_point wall_clock) {
  const auto days = std::chrono::floor<std::chrono::days>(wall_clock);
  const std::chrono::year_month_day date{days};
  return Date(static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
              static_cast<int>(date.year()));
}

int32_t ClockAt(std::chrono::system_clock::time_point wall_clock) {
  const auto since_midnight = wall_clock - std::chrono::floor<std::chrono::days>(wall_clock);
  // What is finer than a hundredth is cut off, not rounded: 23:59:59.999 keeps hundredth 99, and
  // the first ten milliseconds of a day give "no time".
  const int64_t milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(since_midnight).count();
  const int64_t seconds = milliseconds / 1000;
  // Built from its parts, so that exactly midnight gives "no time".
  return BuildTime(seconds / 3600, seconds / 60 % 60, seconds % 60, milliseconds % 1000 / 10);
}

std::chrono::system_clock::time_point LocalWallClock(
    std::chrono::system_clock::time_point instant) {
  const std::time_t whole = std::chrono::system_clock::to_time_t(instant);
  std::tm local{};
  // The offset is added to the instant itself, not to the whole seconds, so ClockAt still gets the
  // fraction. When the conversion fails the instant goes back unshifted.
  if (localtime_r(&whole, &local) == nullptr) return instant;
  return instant + std::chrono::seconds(local.tm_gmtoff);
}

namespace {

std::atomic<InstantSource> instant_source{nullptr};

std::chrono::system_clock::time_point LocalNow() {
  const InstantSource source = instant_source.load();
  return LocalWallClock(source != nullptr ? source() : std::chrono::system_clock::now());
}

}  // namespace

void SetInstantSource(InstantSource source) {
  instant_source.store(source);
}

int32_t Today() {
  return TodayAt(LocalNow());
}

int32_t Clock() {
  return ClockAt(LocalNow());
}

int32_t YearOfTwoDigits(int32_t two_digits, int32_t current_year) {
  // For 2024 the earliest year is 1944: 44 gives 1944, while 43 first gives 1943 and moves on to
  // 2043.
  const int32_t earliest = current_year - kTwoDigitYearsBack;
  int32_t year = earliest - earliest % 100 + two_digits % 100;
  if (year < earliest) year += 100;
  return year;
}

}  // namespace songloft::values
