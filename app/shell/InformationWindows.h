// ABOUTFORM and MAINHELPFORM: two fixed windows that only show texts and
// close on "Close". ABOUTFORM runs on a thread of its own from the frame's
// menu; MAINHELPFORM is called by the recordings browse on its thread.
#pragma once

#include <cstdint>

#include "platform/WindowDefinition.h"

namespace songloft::app {

inline constexpr const char* kInformationLabel = "WINDOW";

namespace about {
inline constexpr int ProductLine = 1;
inline constexpr int Close = 2;
inline constexpr std::int32_t kDarkBlue = 0x000080;  // 0xRRGGBB
}  // namespace about

namespace help {
inline constexpr int Close = 5;
}  // namespace help

platform::WindowDefinition AboutDefinition();
platform::WindowDefinition HelpDefinition();

void ShowAbout();
void ShowHelp();

}  // namespace songloft::app
