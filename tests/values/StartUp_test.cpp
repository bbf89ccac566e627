// The value layer's start-up: profile, environment file, then the steps
// that build on them.
#include "values/StartUp.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/ValueGlobals.h"
#include "values/CharacterTables.h"
#include "values/Locale.h"

namespace songloft::values {
namespace {

// Starts the value layer twice in a scratch folder, first with well-formed settings files and then
// with malformed ones, and checks the resulting locale and names. The step records what it sees
// when it is called, which proves that it runs after both files are read. Restoring the globals
// between the starts keeps the first result from hiding the second.
int steps_run = 0;
std::string morning_seen_by_step;

void CountingStep() {
  ++steps_run;
  morning_seen_by_step = CurrentNames().morning;
}

TEST(StartUp, ReadsTheProfileThenTheEnvironmentFileThenRunsTheSteps) {
  testing::ScratchFolder folder;
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved_config = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
  folder.Write("songloft/win.ini", "[intl]\niTime=1\ns1159=ma\ns2359=mi\n");
  folder.Write("bin/songloft.ENV", "ZELAMPM=WINDOWS\nZELMON=\"jan\" \"feb\"\n\x1Agarbage");

  AddStartUpStep(&CountingStep);
  StartUpValues((folder.path() / "bin" / "songloft").string());
  EXPECT_EQ(CurrentLocale().time_format, 1);
  EXPECT_EQ(CurrentNames().morning, "ma");  // from the profile, through ZELAMPM
  EXPECT_EQ(CurrentNames().short_months[1], "feb");
  EXPECT_EQ(steps_run, 1);
  EXPECT_EQ(morning_seen_by_step, "ma");

  // Malformed files: the defaults stay and start-up completes.
  testing::RestoreValueGlobals();
  // The explicit length of 10 is needed because the text contains a zero byte.
  folder.Write("songloft/win.ini", std::string("\xFF\0[intl\n=\n", 10));
  folder.Write("bin/songloft.ENV", "=\n\"\"\"\nZELCASE\n,,,=\x01");
  StartUpValues((folder.path() / "bin" / "songloft").string());
  EXPECT_EQ(CurrentLocale().time_format, 0);
  EXPECT_EQ(CurrentNames().morning, "AM");
  // The step is added once and runs again at the second start.
  EXPECT_EQ(steps_run, 2);

  if (saved) {
    ::setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  testing::RestoreValueGlobals();
}

}  // namespace
}  // namespace songloft::values
