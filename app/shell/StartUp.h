// The process's start-up before MAIN: the values' start-up (locale settings,
// the environment file beside the program), the runtime's hooks into the
// engine, and the data folder made the current directory.
#pragma once

#include <cstdint>
#include <string>

#include "os/Wait.h"

namespace songloft::app {

// $SONGLOFT_DATA, else $XDG_DATA_HOME/songloft, else $HOME/.local/share/songloft;
// empty when none of them is set (or set but empty).
std::string DataFolderFor(const char* songloft_data, const char* xdg_data_home, const char* home);

// Creates the folder when missing and makes it the current directory. False
// with a sentence in `error` when that cannot be done.
bool EnterDataFolder(const std::string& folder, std::string& error);

// Everything the program does before MAIN; false with a sentence in `error`
// when it cannot go on.
bool StartProgram(const std::string& program_path, std::string& error);

// A wait for another program that lasts is said once: on standard error,
// and in the frame's third status section until it ends.
inline constexpr int kWaitStatusSection = 3;
void TellWaitForAnotherProgram(os::WaitEvent event, int64_t waited_milliseconds);

// The path of the running executable.
std::string ProgramPath();

}  // namespace songloft::app
