// SPLASH: the welcome window MAIN shows first. It reads "README.TXT" from
// beside the program through the ASCII driver into its list, line by line
// over the progress window's timer events, and waits for "CONTINUE".
#pragma once

#include <string>

#include "app/windows/ProgressWindow.h"
#include "platform/WindowDefinition.h"

namespace songloft::app {

inline constexpr const char* kReadmeName = "README.TXT";
inline constexpr int kReadmeLineSize = 255;
// Bytes read in one timer event before the progress window is redrawn.
inline constexpr int kBytesPerTick = 20000;
inline constexpr int kReadOnlyDenyAll = 0x10;

namespace welcome {
inline constexpr int List = 1;
inline constexpr int Continue = 2;
}  // namespace welcome

namespace progress = progress_window;

inline constexpr const char* kWelcomeLabel = "WINDOW";
inline constexpr const char* kProgressLabel = "PROGRESSWINDOW";

platform::WindowDefinition WelcomeDefinition();
platform::WindowDefinition ProgressDefinition();

// "README.TXT" in the program's folder.
std::string ReadmePathBesideProgram();

// The welcome procedure reading the file at `readme_path`.
void RunSplash(const std::string& readme_path);
void ShowSplash();

}  // namespace songloft::app
