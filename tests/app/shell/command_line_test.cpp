// The program's command line and the demo's own folder.
#include <gtest/gtest.h>

#include "app/shell/CommandLine.h"

namespace songloft::app {
namespace {

using Action = CommandLine::Action;

// Feeds tables of inputs to the command-line parser and to the demo folder function and compares
// the results, with no window or runtime involved. An argument list goes in as string views, and
// an action, a data folder, a demo flag and an error text come back. The two environment values
// are passed as arguments too, so the test never changes the real environment.
TEST(CommandLine, OptionsAreReadAndWhatCannotBeFollowedIsRefused) {
  struct Case {
    std::vector<std::string_view> arguments;
    Action action;
    std::string data_folder;
    bool demo;
    std::string error;
  };
  // The rows also settle precedence: the last --data wins, a folder read before --help is kept,
  // and --version hides the bad option after it. One dash works like two, so -data equals --data.
  // Qt's own options pass with their values: in "-platform offscreen --demo" the word offscreen is
  // no stray argument.
  const Case cases[] = {
      {{}, Action::kRun, "", false, ""},
      {{"--data", "/music"}, Action::kRun, "/music", false, ""},
      {{"--data=/music"}, Action::kRun, "/music", false, ""},
      {{"--data", "/a", "--data", "/b"}, Action::kRun, "/b", false, ""},
      {{"--demo"}, Action::kRun, "", true, ""},
      {{"--help"}, Action::kHelp, "", false, ""},
      {{"-h"}, Action::kHelp, "", false, ""},
      {{"--data", "/music", "--help"}, Action::kHelp, "/music", false, ""},
      {{"--version", "--bogus"}, Action::kVersion, "", false, ""},
      {{"--bogus"}, Action::kError, "", false, "unknown option 'bogus'"},
      {{"-bogus"}, Action::kError, "", false, "unknown option 'bogus'"},
      {{"-platform"}, Action::kError, "", false, "missing value after '-platform'"},
      {{"-platform", "offscreen", "--demo"}, Action::kRun, "", true, ""},
      {{"-style", "fusion", "-reverse"}, Action::kRun, "", false, ""},
      {{"-stylesheet=a.qss", "--data", "/m"}, Action::kRun, "/m", false, ""},
      {{"-data", "/music"}, Action::kRun, "/music", false, ""},
      {{"file.pgf"}, Action::kError, "", false, "unexpected argument file.pgf"},
      {{"--data"}, Action::kError, "", false, "missing value after '--data'"},
      {{"--data="}, Action::kError, "", false, "--data needs a folder"},
      {{"--data", ""}, Action::kError, "", false, "--data needs a folder"},
      {{"--demo", "--data", "/x"},
       Action::kError,
       "",
       false,
       "--demo and --data cannot be given together"},
      {{"--data", "/x", "--demo"},
       Action::kError,
       "",
       false,
       "--demo and --data cannot be given together"},
  };
  for (const Case& test : cases) {
    const CommandLine line = ParseCommandLine(test.arguments);
    // front() on an empty list is undefined, so that case gets a name of its own.
    SCOPED_TRACE(test.arguments.empty() ? "(none)" : std::string(test.arguments.front()));
    EXPECT_EQ(line.action, test.action);
    EXPECT_EQ(line.error, test.error);
    // After an error only the action and the text count; the folder and flag in those rows are
    // fillers.
    if (test.action != Action::kError) {
      EXPECT_EQ(line.data_folder, test.data_folder);
      EXPECT_EQ(line.demo, test.demo);
    }
  }
}

TEST(CommandLine, TheDemoFolderIsItsOwnBesideTheUsualOne) {
  struct Case {
    const char* xdg_data_home;
    const char* home;
    std::string expected;
  };
  // An empty first value counts as unset and falls back to .local/share under the home folder.
  // With neither value the answer is an empty string, not a relative path.
  const Case cases[] = {
      {"/xdg", "/home/u", "/xdg/songloft-demo"},
      {"", "/home/u", "/home/u/.local/share/songloft-demo"},
      {nullptr, "/home/u", "/home/u/.local/share/songloft-demo"},
      {nullptr, nullptr, ""},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(DemoFolderFor(test.xdg_data_home, test.home), test.expected);
  }
}

}  // namespace
}  // namespace songloft::app
