// The clock's texts, through the date and time pictures.
#include "app/shell/FrameClock.h"

#include <string_view>

#include "values/Dates.h"

#if __has_include("values/PictureFormat.h")
#include "values/PictureFormat.h"
#include "values/Value.h"
#define SONGLOFT_HAVE_PICTURES 1
#else
#include "values/Locale.h"
#endif

namespace songloft::app {

int WeekdayNumber(std::int32_t date_serial) {
  int weekday = static_cast<int>(date_serial % 7);
  return weekday < 0 ? weekday + 7 : weekday;
}

std::string WeekdayName(std::int32_t date_serial) {
  std::string_view names(kWeekdayNames);
  std::string name(names.substr(WeekdayNumber(date_serial) * kWeekdayNameWidth, kWeekdayNameWidth));
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

#ifdef SONGLOFT_HAVE_PICTURES

std::string ClockDateText(std::int32_t date_serial) {
  return values::Format(values::Value::FromInteger(date_serial), "D4");
}

std::string ClockTimeText(std::int32_t time_value) {
  return values::Format(values::Value::FromInteger(time_value), "T3");
}

#else

// Until the picture formatter is part of the build the two layouts are
// written out here from the same name tables.
std::string ClockDateText(std::int32_t date_serial) {
  values::DateParts parts;
  if (values::SplitDate(date_serial, parts) != 0) return std::string();
  std::string day = std::to_string(parts.day);
  if (day.size() < 2) day.insert(0, " ");
  return values::CurrentNames().long_months[parts.month - 1] + " " + day + ", " +
         std::to_string(parts.year);
}

std::string ClockTimeText(std::int32_t time_value) {
  if (time_value <= 0 || time_value > values::kLastTimeValue) return std::string();
  values::TimeParts parts = values::SplitTime(time_value);
  int hour = parts.hours % 12;
  if (hour == 0) hour = 12;
  std::string text = hour < 10 ? " " + std::to_string(hour) : std::to_string(hour);
  text += parts.minutes < 10 ? ":0" : ":";
  text += std::to_string(parts.minutes);
  text += parts.hours < 12 ? values::CurrentNames().morning : values::CurrentNames().afternoon;
  return text;
}

#endif

ClockSource SystemClock() {
  return {&values::Today, &values::Clock};
}

}  // namespace songloft::app
