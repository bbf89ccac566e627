// Dates and times as plain integers: the date serial (a day number, 4 is
// 1 January 1801) and the time value (hundredths since midnight, plus 1), the
// calendar arithmetic between them and their parts, and the current date and
// time of day as the machine's clock shows them in its own zone.
#pragma once

#include <chrono>
#include <cstdint>

namespace songloft::values {

inline constexpr int32_t kFirstDateSerial = 4;        // 1 January 1801
inline constexpr int32_t kFirstSerialOf1901 = 36528;  // 1 January 1901
inline constexpr int32_t kLastDateSerial = 109211;    // 31 December 2099
inline constexpr int32_t kFirstYear = 1801;
inline constexpr int32_t kLastYear = 2099;
inline constexpr int32_t kTwoDigitYearBase = 1900;  // what DATE adds to a year below 100
// A two-digit year read back from text means the year with those last two
// digits from this many years before the current year to 19 after it.
inline constexpr int32_t kTwoDigitYearsBack = 80;
inline constexpr int32_t kNoDate = 0;
inline constexpr int32_t kBadDate = -1;

inline constexpr int32_t kFirstTimeValue = 1;       // midnight
inline constexpr int32_t kLastTimeValue = 8640000;  // 23:59:59.99
inline constexpr int32_t kNoTime = 0;
inline constexpr int32_t kBadTime = -1;
inline constexpr int32_t kHundredthsPerHour = 360000;
inline constexpr int32_t kHundredthsPerMinute = 6000;
inline constexpr int32_t kHundredthsPerSecond = 100;

// DATE: the serial of a calendar date, or -1 when it is not one between
// 1801 and 2099. A year below 100 has 1900 added.
int32_t Date(int64_t month, int64_t day, int64_t year);

// The date as text read back through a date picture means it: a month above
// 12 carries into the next year, a day beyond its month into the next month
// (month lengths of the starting year), month 0 is January; then as Date.
int32_t DateWithCarry(int64_t month, int64_t day, int64_t year);

struct DateParts {
  int32_t year = 0, month = 0, day = 0;
};

// 0 with the parts filled, or -1 with all parts 0 when the serial is no date.
int32_t SplitDate(int32_t serial, DateParts& parts);
int32_t Day(int32_t serial);
int32_t Month(int32_t serial);
int32_t Year(int32_t serial);
int32_t Weekday(int32_t serial);  // serial mod 7, 0 Sunday

bool IsLeapYear(int32_t year);                     // divisible by 4 and not 1900
int32_t DaysInMonth(int32_t month, int32_t year);  // 0 for a month outside 1 … 12

// The date and the time of day in the person's own zone, as the status bar
// shows them and as every "today" of the program means.
int32_t Today();  // serial of the current date
int32_t Clock();  // time value of the current time of day; 0 at exactly midnight
// The date and time of day of a wall-clock reading (a time point whose
// "UTC" fields are the local ones, as LocalWallClock gives).
int32_t TodayAt(std::chrono::system_clock::time_point wall_clock);
int32_t ClockAt(std::chrono::system_clock::time_point wall_clock);
// The wall clock of the machine's zone (TZ, else /etc/localtime) at an
// instant: the instant moved by the zone's offset from UTC at that moment.
std::chrono::system_clock::time_point LocalWallClock(std::chrono::system_clock::time_point instant);

// Where Today and Clock take the present instant from; a test fixes it
// here. nullptr restores the system clock.
using InstantSource = std::chrono::system_clock::time_point (*)();
void SetInstantSource(InstantSource source);

// The year a two-digit year (0 … 99) stands for in the current year: the
// one within kTwoDigitYearsBack years before to 19 after it.
int32_t YearOfTwoDigits(int32_t two_digits, int32_t current_year);

// 0 when all four parts are 0, -1 when a part is out of range (negative, hours
// above 23, minutes or seconds above 59, hundredths above 99), else the value.
int32_t BuildTime(int64_t hours, int64_t minutes, int64_t seconds, int64_t hundredths);

struct TimeParts {
  int32_t hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};

TimeParts SplitTime(int32_t time);  // all 0 when not a time

}  // namespace songloft::values
