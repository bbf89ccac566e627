// Reading property values in the type the caller wants.
#include "platform/Properties.h"

#include <charconv>

#include "values/PictureFormat.h"

namespace songloft::platform {

// Converts property values between integer and text, supplies defaults for properties that were
// never set, and turns a row's cells into the texts shown. The accessors of ControlState convert
// what Get returns.
std::int64_t AsInteger(const PropertyValue& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
  const std::string& text = std::get<std::string>(value);
  std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return 0;
  std::int64_t number = 0;
  // Reading stops at the first character that is no digit, so "12 rows" gives 12. Without digits,
  // or past the 64-bit range, number keeps its 0.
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
  // The default must have the right type as well: an integer 0 for an unset Text would reach
  // AsText and show as "0".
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

std::vector<std::string> ControlState::CellTexts(const ListRow& row) const {
  std::vector<std::string> texts;
  texts.reserve(row.cells.size());
  for (std::size_t column = 0; column < row.cells.size(); ++column) {
    const std::string& cell = row.cells[column];
    std::string text =
        list_format != nullptr && column < list_format->columns.size() &&
                !list_format->columns[column].picture.empty()
            ? values::Format(values::Value::FromText(cell), list_format->columns[column].picture)
            : cell;
    // For an all-blank text the search gives npos, and npos + 1 wraps to 0, so everything is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    texts.push_back(std::move(text));
  }
  return texts;
}

}  // namespace songloft::platform
