// Parsing the option texts of the text driver.
#include "text/SendOptions.h"

#include <cctype>
#include <limits>

namespace songloft::text {
namespace {

// Turns option texts into typed values. ParseSendText normalizes one text and splits it at the
// equals sign into an option and a value still held as text; ParseSwitch, ParseDecimal and
// ParseTerminator interpret such values. DriverTextParts cuts slash-separated parts out of a
// longer text without normalizing them.
struct OptionName {
  std::string_view name;
  SendOption option;
};

constexpr OptionName kOptionNames[] = {
    {"CLIP", SendOption::kClip},
    {"ENDOFRECORD", SendOption::kEndOfRecord},
    {"FILEBUFFERS", SendOption::kFileBuffers},
    {"QUICKSCAN", SendOption::kQuickScan},
    {"TAB", SendOption::kTab},
    {"REGISTER", SendOption::kRegister},
    {"LINEFEED", SendOption::kLineFeed},
};

// Reads a signed decimal from `text` at `*at`, moving past it.
std::int64_t ReadDecimal(std::string_view text, std::size_t* at) {
  bool negative = false;
  if (*at < text.size() && (text[*at] == '-' || text[*at] == '+')) {
    negative = text[*at] == '-';
    ++*at;
  }
  std::int64_t value = 0;
  // Past the ceiling, digits are skipped but not added, so the value can't overflow and the
  // position still passes the whole number.
  constexpr std::int64_t kCeiling = std::int64_t{1} << 40;
  while (*at < text.size() && std::isdigit(static_cast<unsigned char>(text[*at]))) {
    if (value < kCeiling) value = value * 10 + (text[*at] - '0');
    ++*at;
  }
  return negative ? -value : value;
}

}  // namespace

// Spaces go and letters become capitals everywhere, the value included: "tab = -8" gives kTab with
// the value "-8". An unknown name leaves the option at its default.
SendRequest ParseSendText(std::string_view text) {
  std::string cleaned;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    cleaned += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  SendRequest request;
  const std::size_t equals = cleaned.find('=');
  // Without an equals sign the position is npos, and the whole text is the name.
  const std::string_view name = std::string_view(cleaned).substr(0, equals);
  if (equals != std::string::npos) {
    request.assigns = true;
    request.value = cleaned.substr(equals + 1);
  }
  for (const OptionName& entry : kOptionNames) {
    if (entry.name == name) request.option = entry.option;
  }
  return request;
}

// Text before the first slash is dropped and empty parts are kept: "x/a//b" gives "a", "" and "b".
std::vector<std::string> DriverTextParts(std::string_view driverText) {
  std::vector<std::string> parts;
  std::size_t slash = driverText.find('/');
  while (slash != std::string_view::npos) {
    const std::size_t next = driverText.find('/', slash + 1);
    parts.emplace_back(driverText.substr(
        slash + 1, next == std::string_view::npos ? std::string_view::npos : next - slash - 1));
    slash = next;
  }
  return parts;
}

// Matches capitals only, as ParseSendText produces them.
std::optional<bool> ParseSwitch(std::string_view value) {
  if (value == "ON") return true;
  if (value == "OFF") return false;
  return std::nullopt;
}

// Stops at the first non-digit, so "12x" gives 12 and a text without leading digits gives 0;
// larger numbers are clamped to the 32-bit range.
std::int32_t ParseDecimal(std::string_view value) {
  std::size_t at = 0;
  const std::int64_t number = ReadDecimal(value, &at);
  if (number > std::numeric_limits<std::int32_t>::max()) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (number < std::numeric_limits<std::int32_t>::min()) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(number);
}

// The count comes first, then the byte values: "2,13,10" gives 13 and 10. The list ends early when
// values run out, and a zero or negative count gives no bytes.
std::vector<std::uint8_t> ParseTerminator(std::string_view value) {
  std::size_t at = 0;
  const std::int64_t count = ReadDecimal(value, &at);
  std::vector<std::uint8_t> bytes;
  while (static_cast<std::int64_t>(bytes.size()) < count && at < value.size() && value[at] == ',') {
    ++at;
    bytes.push_back(static_cast<std::uint8_t>(ReadDecimal(value, &at)));
  }
  return bytes;
}

}  // namespace songloft::text
