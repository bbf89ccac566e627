// The frame's status-bar clock: the day and date in section 1, the time of
// day in section 2.
#pragma once

#include <cstdint>
#include <string>

namespace songloft::app {

// Seven names of nine characters each, space-padded, starting with Sunday.
inline constexpr const char kWeekdayNames[] =
    "Sunday   Monday   Tuesday  WednesdayThursday Friday   Saturday ";
inline constexpr int kWeekdayNameWidth = 9;

// 0 (Sunday) to 6 for a date serial, negative serials included.
int WeekdayNumber(std::int32_t date_serial);
std::string WeekdayName(std::int32_t date_serial);

// "Friday, February  5, 1999"
std::string ClockDateText(std::int32_t date_serial);
// " 9:05AM"
std::string ClockTimeText(std::int32_t time_value);

// Where the clock reads the date and time; tests put fixed ones here.
struct ClockSource {
  std::int32_t (*today)();
  std::int32_t (*timeOfDay)();
};
ClockSource SystemClock();

}  // namespace songloft::app
