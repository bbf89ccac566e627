// Properties of controls and menu items that procedures read and set, and the
// state the runtime keeps for each control. Kinds added later store their
// own properties under new Property names; nothing else changes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/ListFormat.h"
#include "platform/WindowDefinition.h"

namespace songloft::platform {

enum class Property {
  Text,      // string: the control's or menu item's text
  Enabled,   // integer 0 or 1
  Hidden,    // integer 0 or 1
  Checked,   // integer 0 or 1: menu items, check boxes
  Value,     // kind-specific: progress value, entry contents, chosen radio
  Selected,  // integer: highlighted row of a list, chosen tab of a sheet
  RangeLow,
  RangeHigh,
  Tip,
  Message,
  RowsShown,       // integer: lists, how many rows the list can show (the view measures it)
  VerticalScroll,  // integer 0 or 1: lists, the vertical scroll bar shown
  ThumbPosition,   // integer 0 … 100: lists, where the scroll thumb stands
  PressedRow,      // integer: lists and trees, the row last pressed with the mouse
  Step,            // integer: spin boxes
};

// One row of a list's row queue: a value text for each column of its
// format, and for tree lists the level (negative while collapsed), icon and
// colours (0xRRGGBB or DefaultColour).
struct ListRow {
  std::vector<std::string> cells;
  int level = 0;
  int icon = 0;  // 1-based in the list's icon list; 0 for none
  std::int32_t foreground = DefaultColour;
  std::int32_t background = DefaultColour;
  std::int32_t selected_foreground = DefaultColour;
  std::int32_t selected_background = DefaultColour;

  bool operator==(const ListRow&) const = default;
};

using PropertyValue = std::variant<std::int64_t, std::string>;

std::int64_t AsInteger(const PropertyValue& value);  // a string reads as its leading number
std::string AsText(const PropertyValue& value);

// The state of one control or menu item.
struct ControlState {
  int field = 0;
  ControlKind kind = ControlKind::Prompt;
  std::map<Property, PropertyValue> properties;
  // Lists and trees (in a snapshot; the runtime keeps its own in a
  // RowSequence) and charts.
  std::vector<ListRow> rows;
  std::vector<int> alert_keys;     // lists: keys reported as EVENT:AlertKey
  std::vector<std::string> icons;  // lists and trees: icon files by number - 1
  // Lists and trees: the format, read once when the window is made and
  // shared by every copy of the state; null reads as no columns.
  std::shared_ptr<const ListFormat> list_format;

  PropertyValue Get(Property property) const;
  std::string Text() const { return AsText(Get(Property::Text)); }
  bool Enabled() const { return AsInteger(Get(Property::Enabled)) != 0; }
  bool Hidden() const { return AsInteger(Get(Property::Hidden)) != 0; }
  // A row's cells as the list shows them: each through its column's picture,
  // without the trailing blanks that pad a record but not a line. The only
  // place cells are formatted; views draw these texts.
  std::vector<std::string> CellTexts(const ListRow& row) const;
};

}  // namespace songloft::platform
