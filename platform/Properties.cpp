// Reading property values in the type the caller wants.
#include "platform/Properties.h"

#include <charconv>

namespace songloft::platform {

std::int64_t AsInteger(const PropertyValue& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
  const std::string& text = std::get<std::string>(value);
  std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return 0;
  std::int64_t number = 0;
  std::from_chars(text.data() + start, text.data() + text.size(), number);
  return number;
}

std::string AsText(const PropertyValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return std::to_string(std::get<std::int64_t>(value));
}

PropertyValue ControlState::Get(Property property) const {
  auto found = properties.find(property);
  if (found != properties.end()) return found->second;
  switch (property) {
    case Property::Enabled:
      return std::int64_t{1};
    case Property::Text:
    case Property::Tip:
    case Property::Message:
      return std::string();
    default:
      return std::int64_t{0};
  }
}

}  // namespace songloft::platform
