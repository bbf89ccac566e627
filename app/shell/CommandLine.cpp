// Reading the program's command line.
#include "app/shell/CommandLine.h"

#include <filesystem>

#ifndef SONGLOFT_VERSION
// A build that sets SONGLOFT_VERSION must give it as a string literal, because VersionText joins
// it to its neighbours by literal concatenation.
#define SONGLOFT_VERSION "unknown"
#endif

namespace songloft::app {

namespace {
// Starts from a fresh CommandLine, so options read before the error are dropped and the caller
// gets only the action and its sentence.
CommandLine Refused(std::string error) {
  CommandLine line;
  line.action = CommandLine::Action::kError;
  line.error = std::move(error);
  return line;
}
}  // namespace

// Reads left to right, and the first argument that settles the outcome ends the reading: "--help
// --bogus" gives the help, "--bogus --help" is refused. When --data is repeated the last folder
// wins.
CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments) {
  CommandLine line;
  // Tested against line.demo only after the loop, so that --demo and --data clash in either order.
  bool data_given = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      line.action = CommandLine::Action::kHelp;
      return line;
    }
    if (argument == "--version") {
      line.action = CommandLine::Action::kVersion;
      return line;
    }
    if (argument == "--demo") {
      line.demo = true;
      continue;
    }
    if (argument == "--data" || argument.starts_with("--data=")) {
      std::string_view folder;
      if (argument == "--data") {
        if (i + 1 == arguments.size()) return Refused("--data needs a folder");
        folder = arguments[++i];
      } else {
        // 7 is the length of "--data=": "--data=/m" leaves "/m", and "--data=" leaves an empty
        // folder, which the next test refuses.
        folder = argument.substr(7);
      }
      if (folder.empty()) return Refused("--data needs a folder");
      line.data_folder = folder;
      data_given = true;
      continue;
    }
    if (argument.starts_with("-")) {
      return Refused("unknown option " + std::string(argument));
    }
    return Refused("unexpected argument " + std::string(argument));
  }
  // The demo has a folder of its own, so that it never writes into one named.
  if (line.demo && data_given) return Refused("--demo and --data cannot be given together");
  return line;
}

std::string VersionText() {
  return "songloft " SONGLOFT_VERSION "\n";
}

// An empty data_folder means that none could be settled, so the text names the variables to set
// instead.
std::string HelpText(const std::string& data_folder, const std::string& program_folder) {
  return "Usage: songloft [--data DIR | --demo]\n"
         "A desktop catalogue of a music collection.\n"
         "\n"
         "  --data DIR  keep the catalogue in DIR (as SONGLOFT_DATA does)\n"
         "  --demo      start on a demo catalogue in a folder of its own, made on\n"
         "              first use; the usual data folder is not touched\n"
         "  --help      show this and end\n"
         "  --version   show the version and end\n"
         "\n"
         "Data folder: " +
         (data_folder.empty() ? std::string("none (set SONGLOFT_DATA or HOME)") : data_folder) +
         "\n"
         "README.TXT and songloft.ENV are read from: " +
         program_folder + "\n";
}

// A variable that is set but empty counts as not set, so an empty XDG_DATA_HOME falls through to
// HOME. Only the path is put together; no folder is made here.
std::string DemoFolderFor(const char* xdg_data_home, const char* home) {
  auto given = [](const char* value) { return value != nullptr && value[0] != '\0'; };
  if (given(xdg_data_home))
    return (std::filesystem::path(xdg_data_home) / "songloft-demo").string();
  if (given(home)) {
    return (std::filesystem::path(home) / ".local" / "share" / "songloft-demo").string();
  }
  return std::string();
}

}  // namespace songloft::app
