// The real program started and ended as a person would (built with the
// program only).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/FrameDefinition.h"
#include "support/FreshFolder.h"

// POSIX leaves it to the program to declare environ. RunProgram reads it as the base of the
// child's environment.
extern char** environ;

namespace songloft::app {
namespace {

namespace fs = std::filesystem;
using testing::FreshFolder;

// Runs the program with extra variables, without the `removed` ones, its
// standard error into `errors` and its standard output into `output` when
// given, with `arguments` after its name; its exit code, or -1 when it had
// to be stopped or ended by a signal.
int RunProgram(const std::vector<std::string>& variables,
               const std::vector<std::string>& removed = {}, const fs::path& errors = {},
               std::vector<std::string> arguments = {}, const fs::path& output = {}) {
  // The child's variables are gathered in a list of its own, so the test process's environment
  // stays as it was and one run cannot affect the next.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // An entry reads NAME=value, and the name ends at the first '=': "DISPLAY=:0" gives "DISPLAY".
    // Whole names are compared, so removing DISPLAY leaves WAYLAND_DISPLAY in place unless that is
    // listed too.
    const std::string name = std::string(*entry).substr(0, std::string(*entry).find('='));
    if (std::find(removed.begin(), removed.end(), name) == removed.end()) {
      environment.emplace_back(*entry);
    }
  }
  environment.insert(environment.end(), variables.begin(), variables.end());
  std::vector<char*> envp;
  // The pointers lead into the strings of `environment`, so that list must be complete before this
  // loop and stay untouched until the program is spawned. The null pointer after them marks the
  // end for posix_spawn, as it does for argv below.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // A copy, because argv wants writable characters and the macro gives a literal. `arguments`
  // comes in by value for the same reason.
  std::string program = SONGLOFT_PROGRAM;
  std::vector<char*> argv{program.data()};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!errors.empty()) {
    // The file is opened in the child, so the test's own standard error is not redirected. O_TRUNC
    // matters to the tests that run the program several times on one file: LinesOf then reads the
    // lines of the last run alone.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (!output.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  const int spawned =
      posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  // posix_spawn has finished with the actions when it returns, whether it succeeded or not, so
  // they are released before the result is looked at and no path leaves them behind.
  posix_spawn_file_actions_destroy(&actions);
  // Failure comes back as a nonzero result. There is then no child to wait for, and `child` must
  // not be used.
  if (spawned != 0) return -1;
  int status = 0;
  for (int round = 0; round < 1200; ++round) {  // a stuck program is stopped after two minutes
    // With WNOHANG waitpid gives 0 while the child still runs and the child's id once it has
    // ended, which also clears its entry from the process table. WEXITSTATUS has a meaning only
    // when WIFEXITED holds, so an end by a signal becomes -1.
    if (waitpid(child, &status, WNOHANG) == child) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(child, SIGKILL);
  // A blocking wait, which SIGKILL brings to an end. Without it the killed child would stay as a
  // zombie until the test process ended.
  waitpid(child, &status, 0);
  return -1;
}

TEST(Program, ChoosingExitEndsTheProgramWithExitCodeZero) {
  const fs::path folder = FreshFolder("program");
  const fs::path data = folder / "data";
  const fs::path picture = folder / "frame.png";
  fs::create_directories(folder);
  // The offscreen platform lets Qt open windows without a display. The menu choice is passed as
  // its number in text, and an exit code of 0 also rules out a timeout or a signal, since
  // RunProgram gives -1 for those.
  EXPECT_EQ(RunProgram({"QT_QPA_PLATFORM=offscreen", "SONGLOFT_DATA=" + data.string(),
                        "SONGLOFT_TEST_GRAB=" + picture.string(),
                        "SONGLOFT_TEST_CHOOSE=" + std::to_string(FrameMenu::Exit)}),
            0);
  EXPECT_TRUE(fs::is_directory(data));
  QImage frame(QString::fromStdString(picture.string()));
  // QImage is null when the file is missing as well as when it cannot be decoded, so this one
  // check covers both.
  EXPECT_FALSE(frame.isNull());
  EXPECT_GT(frame.width(), 100);
  fs::remove_all(folder);
}

// A missing file gives no lines, the same as an empty one. The newline is not part of a line, and
// one at the very end of the file adds no empty line after it.
std::vector<std::string> LinesOf(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Program, AStartUpFailureIsShownInABoxAsWellAsOnStandardErrorAndEndsWithCodeOne) {
  const fs::path folder = FreshFolder("unmakeable");
  fs::create_directories(folder);
  // A plain file stands where the path needs a folder, so making "a-file/data" fails whatever
  // rights the test runs with, even as root.
  const fs::path blocker = folder / "a-file";
  std::ofstream(blocker.string()) << "not a folder";
  const fs::path box = folder / "box.png";
  const fs::path errors = folder / "errors.txt";
  EXPECT_EQ(RunProgram({"QT_QPA_PLATFORM=offscreen", "SONGLOFT_DATA=" + (blocker / "data").string(),
                        "SONGLOFT_TEST_GRAB_BOX=" + box.string()},
                       {}, errors),
            1);
  const std::vector<std::string> lines = LinesOf(errors);
  const std::string said = "songloft: Cannot create the data folder " + (blocker / "data").string();
  // The start of the line is compared, so whatever follows the folder's name is left open. Other
  // lines may stand beside it, but the message itself must appear exactly once.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& line) { return line.rfind(said, 0) == 0; }),
            1);
  const QImage picture(QString::fromStdString(box.string()));
  EXPECT_FALSE(picture.isNull());
  fs::remove_all(folder);
}

TEST(Program, WithoutADisplayItSaysSoInOneLineAndEndsWithCodeOne) {
  const fs::path folder = FreshFolder("no-display");
  fs::create_directories(folder);
  const fs::path errors = folder / "errors.txt";
  struct Case {
    std::vector<std::string> variables;
    const char* start;
  };
  // In the first case DISPLAY is absent altogether, because the run below removes the inherited
  // one. The second puts back a display number on which no server is expected.
  const Case cases[] = {
      {{}, "songloft: no display to open windows on (DISPLAY is not set): "},
      {{"DISPLAY=:9753"}, "songloft: cannot open the display :9753: "},
  };
  for (const Case& test : cases) {
    std::vector<std::string> variables = test.variables;
    variables.push_back("SONGLOFT_DATA=" + (folder / "data").string());
    // QT_QPA_PLATFORM goes too: an inherited "offscreen" would let the program start without any
    // display and the case would never arise.
    EXPECT_EQ(RunProgram(variables, {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}, errors), 1);
    const std::vector<std::string> lines = LinesOf(errors);
    // Fatal on purpose, since the next line reads lines[0], which an empty list does not have.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(test.start, 0), 0u) << lines[0];
  }
  fs::remove_all(folder);
}

TEST(Program, HelpVersionAndARefusedCommandLineAnswerWithoutADisplay) {
  const fs::path folder = FreshFolder("command-line");
  fs::create_directories(folder);
  const fs::path output = folder / "output.txt";
  const fs::path errors = folder / "errors.txt";
  const fs::path data = folder / "named";
  const std::string program_folder = fs::path(SONGLOFT_PROGRAM).parent_path().string();
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
    std::vector<std::string> output;  // lines that must be there
    std::string error_start;          // of the one line on standard error; empty for none
  };
  // The --help cases show which folder wins: without --data it is the variable's, and with it, in
  // either spelling, the named one. -style and -reverse are options of Qt itself and must not be
  // refused as unknown. Refused command lines end with code 2.
  const Case cases[] = {
      {{"--version"}, 0, {"songloft " SONGLOFT_VERSION}, ""},
      {{"--help"},
       0,
       {"Usage: songloft [--data DIR | --demo]",
        "README.TXT and songloft.ENV are read from: " + program_folder,
        "Data folder: " + (folder / "from-variable").string()},
       ""},
      {{"--data", data.string(), "--help"}, 0, {"Data folder: " + data.string()}, ""},
      {{"--data=" + data.string(), "--help"}, 0, {"Data folder: " + data.string()}, ""},
      {{"--colour"}, 2, {}, "songloft: unknown option 'colour' (see songloft --help)"},
      {{"-style", "fusion", "-reverse", "--version"}, 0, {"songloft " SONGLOFT_VERSION}, ""},
      {{"catalogue.pgf"}, 2, {}, "songloft: unexpected argument catalogue.pgf"},
      {{"--data"}, 2, {}, "songloft: missing value after '--data'"},
      {{"--demo", "--data", data.string()}, 2, {}, "songloft: --demo and --data cannot"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.arguments.front());
    // The variable is set in every case, so that those with --data prove it is overridden. No
    // display and no platform is given either, so an answer that needed a window could not
    // succeed.
    EXPECT_EQ(RunProgram({"SONGLOFT_DATA=" + (folder / "from-variable").string()},
                         {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}, errors, test.arguments,
                         output),
              test.exit_code);
    const std::vector<std::string> lines = LinesOf(output);
    for (const std::string& expected : test.output) {
      // An expected line must match a whole line of the output. Further lines are allowed, as the
      // help text has more than the table lists.
      EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
    }
    if (test.output.empty()) {
      EXPECT_TRUE(lines.empty());
    }
    const std::vector<std::string> said = LinesOf(errors);
    if (test.error_start.empty()) {
      EXPECT_TRUE(said.empty());
    } else {
      ASSERT_EQ(said.size(), 1u);
      EXPECT_EQ(said[0].rfind(test.error_start, 0), 0u) << said[0];
    }
  }
  // Nothing but the program's answer: no folder was made.
  EXPECT_FALSE(fs::exists(data));
  // This folder was named to the program in every case above, so even the --help runs that print
  // it must not create it.
  EXPECT_FALSE(fs::exists(folder / "from-variable"));
  fs::remove_all(folder);
}

TEST(Program, DataNamesTheFolderInPlaceOfTheVariable) {
  const fs::path folder = FreshFolder("data-option");
  const fs::path named = folder / "named";
  const fs::path variable = folder / "variable";
  fs::create_directories(folder);
  // Both folders are named at once, and the two checks after the run tell which was taken: the
  // option's must exist and the variable's must not.
  EXPECT_EQ(RunProgram({"QT_QPA_PLATFORM=offscreen", "SONGLOFT_DATA=" + variable.string(),
                        "SONGLOFT_TEST_CHOOSE=" + std::to_string(FrameMenu::Exit)},
                       {}, {}, {"--data", named.string()}),
            0);
  EXPECT_TRUE(fs::is_directory(named));
  EXPECT_FALSE(fs::exists(variable));
  fs::remove_all(folder);
}

TEST(Program, TheDemoStartsOnItsOwnFolderAndLeavesThePersonsAlone) {
  const fs::path folder = FreshFolder("demo");
  const fs::path own = folder / "own";
  // XDG_DATA_HOME is pointed into the test's folder below, so the demo's folder lands here and not
  // among the real data of whoever runs the test.
  const fs::path demo = folder / "xdg" / "songloft-demo";
  fs::create_directories(folder);
  EXPECT_EQ(RunProgram({"QT_QPA_PLATFORM=offscreen", "SONGLOFT_DATA=" + own.string(),
                        "XDG_DATA_HOME=" + (folder / "xdg").string(),
                        "SONGLOFT_TEST_CHOOSE=" + std::to_string(FrameMenu::Exit)},
                       {}, {}, {"--demo"}),
            0);
  for (const char* file : {"RECORDINGS.PGF", "PERFORMERS.PGF", "TRACKS.PGF"}) {
    // file_size throws when the file is missing, which also fails the test, so this checks for
    // presence as well as for content.
    EXPECT_GT(fs::file_size(demo / file), 0u) << file;
  }
  EXPECT_FALSE(fs::exists(own));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace songloft::app
