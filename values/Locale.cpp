// The locale settings read from the profile file, and the name tables.
#include "values/Locale.h"

#include "values/ReadFile.h"

#include <cstdlib>
#include <optional>

namespace songloft::values {
namespace {

// Reads the [intl] section of an INI text into LocaleSettings and holds the process-wide locale
// and name tables. ParseLocaleSettings walks the text line by line, tracks whether it is inside
// the section, and hands each recognised value to ApplySetting, which overwrites a default.
// Parsing does not touch the stored settings: a caller makes the result current with
// SetCurrentLocale. The two stores have no lock, so they must be set before other threads read
// them.
constexpr std::string_view kLocaleSection = "intl";

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    const char y = (b[i] >= 'A' && b[i] <= 'Z') ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return true;
}

// Also strips a trailing carriage return, so files with CR LF line ends read like those with LF
// alone.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// Leading digits, optionally signed; nothing when there are none.
std::optional<int32_t> ReadInteger(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  const size_t first = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Stops growing at 2^31, so a long digit run cannot overflow 64 bits, while the loop still
    // steps over the digits. "99999999999" stops at 9999999999 and is clamped to 2147483647 below.
    if (value < (int64_t{1} << 31)) value = value * 10 + (text[i] - '0');
    ++i;
  }
  // A sign alone is no number. Text after the digits is ignored, so "12h" reads as 12.
  if (i == first) return std::nullopt;
  value = negative ? -value : value;
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return static_cast<int32_t>(value);
}

// The settings' keys, in the order of LocaleSettings.
constexpr std::string_view kKeys[] = {"iTime", "iTLzero",    "sTime",    "s1159",
                                      "s2359", "sShortDate", "sLongDate"};

// Applies the value of key number `index`; a value that does not read keeps
// the default.
void ApplySetting(LocaleSettings& settings, size_t index, std::string_view value) {
  // The case numbers are positions in kKeys, so a key inserted there means renumbering here.
  switch (index) {
    case 0:
      if (auto number = ReadInteger(value)) settings.time_format = *number;
      break;
    case 1:
      if (auto number = ReadInteger(value)) settings.hour_leading_zero = *number;
      break;
    case 2:
      if (!value.empty())
        settings.time_separator = std::string(value.substr(0, kTimeSeparatorLength));
      break;
    case 3:
      // Unlike the separator and the date layouts, the clock texts accept an empty value: "s1159="
      // shows no morning text.
      settings.morning = std::string(value.substr(0, kMorningAfternoonLength));
      break;
    case 4:
      settings.afternoon = std::string(value.substr(0, kMorningAfternoonLength));
      break;
    case 5:
      if (!value.empty()) settings.short_date = std::string(value.substr(0, kDateLayoutLength));
      break;
    case 6:
      if (!value.empty()) settings.long_date = std::string(value.substr(0, kDateLayoutLength));
      break;
  }
}

// Built with the defaults on first use, so reading before SetCurrentLocale is well defined.
LocaleSettings& LocaleStore() {
  static LocaleSettings settings;
  return settings;
}

NameTables& NameStore() {
  static NameTables names;
  return names;
}

}  // namespace

std::string DefaultProfilePath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is passed over in favour of HOME.
  if (config != nullptr && config[0] == '/') return std::string(config) + "/songloft/win.ini";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/songloft/win.ini";
  return {};
}

LocaleSettings ParseLocaleSettings(std::string_view profile_text) {
  LocaleSettings settings;
  bool in_section = false;
  bool seen[std::size(kKeys)] = {};
  while (!profile_text.empty()) {
    const size_t end = profile_text.find('\n');
    std::string_view line = Trim(profile_text.substr(0, end));
    // The last line may lack a newline; then the whole remainder is removed, which ends the loop.
    profile_text.remove_prefix(end == std::string_view::npos ? profile_text.size() : end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      // A "[" line without "]" is skipped and leaves the current section in force.
      const size_t close = line.find(']');
      if (close != std::string_view::npos) {
        in_section = SameLetters(Trim(line.substr(1, close - 1)), kLocaleSection);
      }
      continue;
    }
    const size_t equals = line.find('=');
    if (!in_section || equals == std::string_view::npos) continue;
    std::string_view value = Trim(line.substr(equals + 1));
    // Quotes come off after trimming, so blanks inside them survive. One pair is removed, and a
    // lone quote stays.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    // As the system's profile reader does, the first occurrence of a key counts.
    const std::string_view key = Trim(line.substr(0, equals));
    for (size_t index = 0; index < std::size(kKeys); ++index) {
      if (!seen[index] && SameLetters(key, kKeys[index])) {
        // Marked before the value is read, so an unreadable first occurrence still counts:
        // "iTime=x" followed by "iTime=1" leaves the default 0.
        seen[index] = true;
        ApplySetting(settings, index, value);
      }
    }
  }
  return settings;
}

LocaleSettings ReadLocaleSettings(const std::string& profile_path) {
  const std::optional<std::string> text = ReadWholeFile(profile_path);
  return text ? ParseLocaleSettings(*text) : LocaleSettings{};
}

// Returns a reference to the store itself, so a later SetCurrentLocale changes what the holder
// sees.
const LocaleSettings& CurrentLocale() {
  return LocaleStore();
}
void SetCurrentLocale(const LocaleSettings& settings) {
  LocaleStore() = settings;
}
const NameTables& CurrentNames() {
  return NameStore();
}
void SetCurrentNames(const NameTables& names) {
  NameStore() = names;
}

}  // namespace songloft::values
