// Properties of controls and menu items that procedures read and set, and the
// state the runtime keeps for each control. Kinds added later store their
// own properties under new Property names; nothing else changes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>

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
};

using PropertyValue = std::variant<std::int64_t, std::string>;

std::int64_t AsInteger(const PropertyValue& value);  // a string reads as its leading number
std::string AsText(const PropertyValue& value);

// The state of one control or menu item.
struct ControlState {
  int field = 0;
  ControlKind kind = ControlKind::Prompt;
  std::map<Property, PropertyValue> properties;

  PropertyValue Get(Property property) const;
  std::string Text() const { return AsText(Get(Property::Text)); }
  bool Enabled() const { return AsInteger(Get(Property::Enabled)) != 0; }
  bool Hidden() const { return AsInteger(Get(Property::Hidden)) != 0; }
};

}  // namespace songloft::platform
