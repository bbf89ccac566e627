// The locale settings read from the profile file, and the name tables.
#include "values/Locale.h"

#include "values/ReadFile.h"

#include <cstdlib>
#include <optional>

namespace songloft::values {
namespace {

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
    if (value < (int64_t{1} << 31)) value = value * 10 + (text[i] - '0');
    ++i;
  }
  if (i == first) return std::nullopt;
  value = negative ? -value : value;
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return static_cast<int32_t>(value);
}

void ApplySetting(LocaleSettings& settings, std::string_view key, std::string_view value) {
  if (SameLetters(key, "iTime")) {
    if (auto number = ReadInteger(value)) settings.time_format = *number;
  } else if (SameLetters(key, "iTLzero")) {
    if (auto number = ReadInteger(value)) settings.hour_leading_zero = *number;
  } else if (SameLetters(key, "sTime")) {
    if (!value.empty())
      settings.time_separator = std::string(value.substr(0, kTimeSeparatorLength));
  } else if (SameLetters(key, "s1159")) {
    settings.morning = std::string(value.substr(0, kMorningAfternoonLength));
  } else if (SameLetters(key, "s2359")) {
    settings.afternoon = std::string(value.substr(0, kMorningAfternoonLength));
  } else if (SameLetters(key, "sShortDate")) {
    if (!value.empty()) settings.short_date = std::string(value.substr(0, kDateLayoutLength));
  } else if (SameLetters(key, "sLongDate")) {
    if (!value.empty()) settings.long_date = std::string(value.substr(0, kDateLayoutLength));
  }
}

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
  if (config != nullptr && config[0] == '/') return std::string(config) + "/songloft/win.ini";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/songloft/win.ini";
  return {};
}

LocaleSettings ParseLocaleSettings(std::string_view profile_text) {
  LocaleSettings settings;
  bool in_section = false;
  while (!profile_text.empty()) {
    const size_t end = profile_text.find('\n');
    std::string_view line = Trim(profile_text.substr(0, end));
    profile_text.remove_prefix(end == std::string_view::npos ? profile_text.size() : end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      if (close != std::string_view::npos) {
        in_section = SameLetters(Trim(line.substr(1, close - 1)), kLocaleSection);
      }
      continue;
    }
    const size_t equals = line.find('=');
    if (!in_section || equals == std::string_view::npos) continue;
    std::string_view value = Trim(line.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    ApplySetting(settings, Trim(line.substr(0, equals)), value);
  }
  return settings;
}

LocaleSettings ReadLocaleSettings(const std::string& profile_path) {
  const std::optional<std::string> text = ReadWholeFile(profile_path);
  return text ? ParseLocaleSettings(*text) : LocaleSettings{};
}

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
