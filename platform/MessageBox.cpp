// Message boxes shown through the runtime.
#include "platform/MessageBox.h"

#include "platform/Runtime.h"

namespace songloft::platform {

// Packs a message call into a request for the current Runtime and returns its answer; the helpers
// break text at bars and pick an answer when nobody can press a button.
std::string MessageLines(std::string_view text) {
  std::string lines(text);
  for (char& character : lines) {
    if (character == '|') character = '\n';
  }
  return lines;
}

int FallbackAnswer(int buttons, int default_button) {
  // Offering Yes and No (6) with default Cancel (64) gives 0 here, so the later scan answers Yes
  // (2).
  if ((buttons & default_button) != 0) {
    for (int button : Button::All) {
      if (button == default_button) return button;
    }
  }
  for (int button : Button::All) {
    if ((buttons & button) != 0) return button;
  }
  return Button::Ok;
}

int Message(std::string_view text, std::string_view caption, MessageIcon icon, int buttons,
            int default_button) {
  MessageBoxRequest request;
  request.text = std::string(text);
  request.caption = std::string(caption);
  request.icon = icon;
  // A box without buttons could not be answered, so 0 becomes Ok.
  request.buttons = buttons == 0 ? Button::Ok : buttons;
  request.default_button = default_button;
  return Runtime::Current().ShowMessage(std::move(request));
}

}  // namespace songloft::platform
