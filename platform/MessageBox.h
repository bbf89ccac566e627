// Message boxes: the buttons a box offers (as bit values, which are also the
// value a box returns for the pressed button), its icon, and the call a
// procedure makes to show one and wait for the answer.
#pragma once

#include <string>
#include <string_view>

namespace songloft::platform {

namespace Button {
inline constexpr int Ok = 1;
inline constexpr int Yes = 2;
inline constexpr int No = 4;
inline constexpr int Abort = 8;
inline constexpr int Retry = 16;
inline constexpr int Ignore = 32;
inline constexpr int Cancel = 64;
inline constexpr int Help = 128;
inline constexpr int All[] = {Ok, Yes, No, Abort, Retry, Ignore, Cancel, Help};
}  // namespace Button

enum class MessageIcon { None, Information, Question, Exclamation, Error };

struct MessageBoxRequest {
  int id = 0;
  std::string text;  // "|" starts a new line
  std::string caption;
  MessageIcon icon = MessageIcon::None;
  int buttons = Button::Ok;  // a sum of Button bits
  int default_button = 0;    // one Button bit, 0 for the first offered
};

// The text with each "|" turned into a line break.
std::string MessageLines(std::string_view text);

// The button a box answers with when nobody can press one: the default if
// it is offered, else the first button offered, else OK.
int FallbackAnswer(int buttons, int default_button);

// Shows a box and waits (without the program lock) until a button is
// pressed; returns that button's bit value.
int Message(std::string_view text, std::string_view caption, MessageIcon icon = MessageIcon::None,
            int buttons = Button::Ok, int default_button = 0);

}  // namespace songloft::platform
