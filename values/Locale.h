// The locale settings (the [intl] section of the profile file) and the name
// tables of months and of the 12-hour clock. Both are set once at start,
// before any other thread runs, and only read afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace songloft::values {

inline constexpr size_t kLongMonthNameLength = 12;
inline constexpr size_t kShortMonthNameLength = 3;
inline constexpr size_t kMorningAfternoonLength = 2;
inline constexpr size_t kTimeSeparatorLength = 1;
inline constexpr size_t kDateLayoutLength = 255;

struct LocaleSettings {
  int32_t time_format = 0;              // "iTime": 0 shows the morning/afternoon text, else 24-hour
  int32_t hour_leading_zero = 1;        // "iTLzero": non-zero shows hours with a leading zero
  std::string time_separator = ":";     // "sTime"
  std::string morning = "AM";           // "s1159"
  std::string afternoon = "PM";         // "s2359"
  std::string short_date = "MM/dd/yy";  // "sShortDate"
  std::string long_date = "ddd', 'MMMM' 'dd', 'yyyy";  // "sLongDate"
};

// $XDG_CONFIG_HOME/songloft/win.ini, else ~/.config/songloft/win.ini; empty
// when neither variable says where.
std::string DefaultProfilePath();

// The [intl] section of an INI file. A missing file or key keeps the default;
// a line that is not "key=value" or a value that does not read is ignored.
LocaleSettings ReadLocaleSettings(const std::string& profile_path);
LocaleSettings ParseLocaleSettings(std::string_view profile_text);

const LocaleSettings& CurrentLocale();
void SetCurrentLocale(const LocaleSettings& settings);

struct NameTables {
  std::array<std::string, 12> long_months = {"January",   "February", "March",    "April",
                                             "May",       "June",     "July",     "August",
                                             "September", "October",  "November", "December"};
  std::array<std::string, 12> short_months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string morning = "AM", afternoon = "PM";
};

const NameTables& CurrentNames();
void SetCurrentNames(const NameTables& names);

}  // namespace songloft::values
