// Reading one window's copy: status sections, controls, visibility, tabs
// and a list's texts as shown.
#include "platform/Runtime.h"
#include "platform/RuntimeState.h"

namespace songloft::platform {

// Answers questions about one window from its copied state and its definition, changing neither.
// Field and section numbers count from 1, so each lookup checks the range and subtracts 1; an
// unknown number gives an empty text, a null pointer or an empty list. Visible builds on the
// others, climbing from a control through its parents.
std::string WindowSnapshot::DisplayedStatusText(int section) const {
  if (section < 1 || section > static_cast<int>(status_texts.size())) return std::string();
  if (section == 1 && !attention_message.empty()) return attention_message;
  return status_texts[section - 1];
}

const ControlState* WindowSnapshot::Control(int field) const {
  if (field < 1 || field > static_cast<int>(controls.size())) return nullptr;
  return &controls[field - 1];
}

const ControlState* WindowSnapshot::MenuItem(int field) const {
  auto found = menu_items.find(field);
  return found == menu_items.end() ? nullptr : &found->second;
}

namespace detail {

bool ControlVisible(const WindowDefinition& definition, const std::vector<ControlState>& controls,
                    int field) {
  const auto control_at = [&](int number) -> const ControlState* {
    if (number < 1 || number > static_cast<int>(controls.size())) return nullptr;
    return &controls[number - 1];
  };
  // Bounded by the number of controls so a definition whose parents loop
  // still answers.
  for (std::size_t depth = 0; depth <= controls.size(); ++depth) {
    const ControlState* control = control_at(field);
    if (control == nullptr) return false;
    if (control->Hidden()) return false;
    const int parent = definition.controls[field - 1].parent;
    if (parent == 0) return true;
    const ControlState* holder = control_at(parent);
    if (holder == nullptr) return true;
    if (control->kind == ControlKind::Tab && holder->kind == ControlKind::Sheet) {
      const std::vector<int> tabs = SheetTabs(definition, parent);
      const int chosen = ChosenTabOf(*holder);
      if (chosen < 1 || chosen > static_cast<int>(tabs.size()) || tabs[chosen - 1] != field) {
        return false;
      }
    }
    field = parent;
  }
  return false;
}

std::vector<int> SheetTabs(const WindowDefinition& definition, int sheet) {
  std::vector<int> tabs;
  for (std::size_t index = 0; index < definition.controls.size(); ++index) {
    const ControlDefinition& control = definition.controls[index];
    if (control.kind == ControlKind::Tab && control.parent == sheet) {
      tabs.push_back(static_cast<int>(index) + 1);
    }
  }
  return tabs;
}

int ChosenTabOf(const ControlState& sheet) {
  const std::int64_t chosen = AsInteger(sheet.Get(Property::Selected));
  return chosen < 1 ? 1 : static_cast<int>(chosen);
}

}  // namespace detail

bool WindowSnapshot::Visible(int field) const {
  return definition && detail::ControlVisible(*definition, controls, field);
}

std::vector<int> WindowSnapshot::Tabs(int sheet) const {
  if (!definition) return {};
  return detail::SheetTabs(*definition, sheet);
}

int WindowSnapshot::ChosenTab(int sheet) const {
  const ControlState* control = Control(sheet);
  return control == nullptr ? 0 : detail::ChosenTabOf(*control);
}

std::vector<std::vector<std::string>> WindowSnapshot::ListTexts(int field) const {
  std::vector<std::vector<std::string>> texts;
  const ControlState* control = Control(field);
  if (control == nullptr) return texts;
  texts.reserve(control->rows.size());
  for (const ListRow& row : control->rows) texts.push_back(control->CellTexts(row));
  return texts;
}

}  // namespace songloft::platform
