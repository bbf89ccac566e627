// The progress window the welcome and the listings show while they work: a
// bar with a heading above and a line below it, and Cancel, on a grey
// dialog centred on the screen and driven by its timer.
#pragma once

#include <string>

#include "platform/WindowDefinition.h"

namespace songloft::app {

// Its controls.
namespace progress_window {
inline constexpr int Bar = 1;
inline constexpr int Heading = 2;
inline constexpr int Line = 3;
inline constexpr int Cancel = 4;
}  // namespace progress_window

// `system_menu`: whether its frame has a system menu (the welcome's has one,
// a listing's has none).
platform::WindowDefinition ProgressWindowDefinition(const std::string& label, bool system_menu);

}  // namespace songloft::app
