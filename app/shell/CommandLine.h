// The program's command line, read before anything needs a display, so that
// --help and --version answer on a terminal alone. Qt's own options (-style,
// -platform, -reverse …) are accepted here and left for the Qt application,
// which reads them from the same arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace songloft::app {

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kError };
  Action action = Action::kRun;
  std::string data_folder;  // from --data; empty when not given
  bool demo = false;        // --demo
  std::string platform;     // Qt's -platform, which decides whether a display is needed
  std::string display;      // Qt's -display (X11)
  std::string error;        // the sentence for kError
};

// Exit code of a command line that cannot be followed.
inline constexpr int kCommandLineErrorExitCode = 2;

// The arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments);

std::string VersionText();
// The usage, with the folders this run would use.
std::string HelpText(const std::string& data_folder, const std::string& program_folder);

// $XDG_DATA_HOME/songloft-demo, else $HOME/.local/share/songloft-demo: a
// folder of its own, never the person's data folder. Empty when neither is
// set.
std::string DemoFolderFor(const char* xdg_data_home, const char* home);

}  // namespace songloft::app
