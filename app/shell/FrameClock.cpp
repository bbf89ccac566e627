// The clock's texts, through the date and time pictures.
#include "app/shell/FrameClock.h"

#include <string_view>

#include "values/Dates.h"
#include "values/PictureFormat.h"
#include "values/Value.h"

namespace songloft::app {

// The remainder takes the sign of the serial in C++: 7 gives 0, while -1 gives -1 and is lifted to
// 6, Saturday.
int WeekdayNumber(std::int32_t date_serial) {
  int weekday = static_cast<int>(date_serial % 7);
  return weekday < 0 ? weekday + 7 : weekday;
}

// Weekday 4 starts at 4 * 9 = 36 and cuts out "Thursday ", whose padding is then trimmed. Each
// name has letters, so the search for a non-space always finds one.
std::string WeekdayName(std::int32_t date_serial) {
  std::string_view names(kWeekdayNames);
  std::string name(names.substr(
      static_cast<std::size_t>(WeekdayNumber(date_serial)) * kWeekdayNameWidth, kWeekdayNameWidth));
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

std::string ClockDateText(std::int32_t date_serial) {
  return values::Format(values::Value::FromInteger(date_serial), "D4");
}

std::string ClockTimeText(std::int32_t time_value) {
  return values::Format(values::Value::FromInteger(time_value), "T3");
}

ClockSource SystemClock() {
  return {&values::Today, &values::Clock};
}

}  // namespace songloft::app
