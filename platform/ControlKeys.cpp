// The keys that press a window's buttons and the names a screen reader
// gives its controls (see WindowDefinition.h).
#include "platform/Events.h"
#include "platform/WindowDefinition.h"

#include <string>

namespace songloft::platform {

int ControlKey(const ControlDefinition& control) {
  // A key set on the control wins, even on a Help button; 0 means no key.
  if (control.key != 0) return control.key;
  if (control.kind == ControlKind::Button && control.action == StandardAction::Help) {
    return VirtualKey::F1;
  }
  return 0;
}

namespace {

// Turns a control's text into what is read aloud: "&Name: " gives "Name", and "Save && Close"
// gives "Save & Close".
std::string Spoken(const std::string& text) {
  std::string spoken;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // "&&" is a written "&"; a single one marks the mnemonic.
    if (text[at] == '&') {
      // Stepping past the second "&" here keeps the loop from taking it for a mnemonic mark.
      if (at + 1 < text.size() && text[at + 1] == '&') spoken += text[++at];
      continue;
    }
    spoken += text[at];
  }
  while (!spoken.empty() && (spoken.back() == ' ' || spoken.back() == ':')) spoken.pop_back();
  // Text of nothing but blanks and colons is already empty here, so the search finds nothing and
  // the name is empty.
  const std::size_t first = spoken.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : spoken.substr(first);
}

}  // namespace

std::string AccessibleName(const WindowDefinition& definition, std::size_t index) {
  if (index >= definition.controls.size()) return {};
  const ControlDefinition& control = definition.controls[index];
  switch (control.kind) {
    case ControlKind::Button:
    case ControlKind::Check:
    case ControlKind::Radio:
    case ControlKind::Option:
    case ControlKind::Tab:
      return Spoken(control.text);
    case ControlKind::Entry:
    case ControlKind::TextBox:
    case ControlKind::DropList:
    case ControlKind::Spin:
    case ControlKind::List:
    case ControlKind::Tree:
      // These kinds take their name from a Prompt directly before them in the definition's order,
      // so moving a control or putting another between changes what is read. The index test keeps
      // the first control from reaching before the list.
      if (index > 0 && definition.controls[index - 1].kind == ControlKind::Prompt) {
        if (std::string name = Spoken(definition.controls[index - 1].text); !name.empty()) {
          return name;
        }
      }
      // Reached without such a prompt, or when its text comes out empty.
      return Spoken(control.message);
    default:
      return {};
  }
}

}  // namespace songloft::platform
