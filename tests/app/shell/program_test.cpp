// The process around MAIN: the data folder and the engine's internal-error
// box (the real program started and ended is in program_run_test.cpp).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/shell/FrameDefinition.h"
#include "app/shell/InternalErrorBox.h"
#include "app/shell/StartUp.h"
#include "platform/MessageBox.h"
#include "platform/TestDriver.h"
#include "platform/Window.h"
#include "storage/pager/InternalError.h"
#include "support/FreshFolder.h"

namespace songloft::app {
namespace {

namespace fs = std::filesystem;

using testing::FreshFolder;

TEST(StartUp, TheDataFolderComesFromTheFirstVariableThatIsSet) {
  struct Case {
    const char* songloft_data;
    const char* xdg_data_home;
    const char* home;
    std::string expected;
  };
  // A null pointer stands for a variable that is not set, and an empty one counts the same: ""
  // with "/xdg" gives "/xdg/songloft". The first variable is taken as it is, while the other two
  // have the program's own folder appended. With none of them set the result is empty.
  const Case cases[] = {
      {"/data/here", "/xdg", "/home/u", "/data/here"},
      {nullptr, "/xdg", "/home/u", "/xdg/songloft"},
      {"", "/xdg", "/home/u", "/xdg/songloft"},
      {nullptr, nullptr, "/home/u", "/home/u/.local/share/songloft"},
      {nullptr, "", "/home/u", "/home/u/.local/share/songloft"},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(DataFolderFor(test.songloft_data, test.xdg_data_home, test.home), test.expected);
  }
}

TEST(StartUp, AMissingDataFolderIsCreatedAndEntered) {
  // The current folder belongs to the whole process. It is kept here and put back before the
  // test's folder is removed, so that later tests do not run in a folder that is gone.
  const fs::path before = fs::current_path();
  // Two levels below a folder that does not exist, so the missing parents must be made as well.
  const fs::path folder = FreshFolder("enter") / "deeper" / "songloft";
  std::string error;
  ASSERT_TRUE(EnterDataFolder(folder.string(), error)) << error;
  EXPECT_TRUE(fs::is_directory(folder));
  // Both sides are resolved, because the temporary folder may be reached through a symbolic link
  // and the two spellings would then differ.
  EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(folder));
  fs::current_path(before);
  fs::remove_all(folder.parent_path().parent_path());
}

TEST(StartUp, ADataFolderThatCannotBeMadeIsReportedNotEntered) {
  const fs::path before = fs::current_path();
  // FreshFolder makes nothing, so its path is free to be used for a plain file here.
  const fs::path blocker = FreshFolder("blocked");
  std::ofstream(blocker.string()) << "a file, not a folder";
  struct Case {
    std::string folder;
  };
  // A folder beneath a file, the file itself and an empty name each have to fail with a message
  // and leave the current folder alone.
  for (const Case& test :
       {Case{(blocker / "songloft").string()}, Case{blocker.string()}, Case{""}}) {
    std::string error;
    EXPECT_FALSE(EnterDataFolder(test.folder, error)) << test.folder;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(fs::current_path(), before);
  }
  fs::remove(blocker);
}

TEST(InternalErrorBox, TheTextNamesTheDamagedFileAndWhatToRunOnIt) {
  // The text takes the damaged file from this note, not from an argument; InternalErrorBoxText is
  // given the line number and nothing else.
  storage::NoteFileInUse("/data/RECORDINGS.PGF");
  EXPECT_EQ(InternalErrorBoxText(122),
            "Internal error : pgtree line 122\n\n/data/RECORDINGS.PGF is damaged. Run \"pagefile "
            "check /data/RECORDINGS.PGF\" to see where.");
}

TEST(InternalErrorBoxDeathTest, TheBoxSaysWhatStoppedTheProgramAndTheProcessEndsWithCodeTwo) {
  // The threadsafe style runs the test program anew for the death test. A plain fork would carry
  // over just the calling thread, and the procedures here run on threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    void (*procedure)();
    const char* box;  // [caption|text|icon] as a pattern
  };
  const Case cases[] = {
      {[] { ShowInternalErrorAndEnd(123); }, "Runtime error\\|Internal error : pgtree line 123"},
      // An exception that leaves a procedure ends the same way, not in an abort.
      {[] {
         InstallInternalErrorBox();
         throw std::runtime_error("too many links");
       },
       "Runtime error\\|The program stopped on an unexpected failure: too many links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    // The statement runs in a child process whose standard error is matched against the pattern,
    // which is why the boxes are printed there. Each is printed before it is answered, since OK
    // ends the process. Should it not end, exit(0) gives the wrong code and the test fails. The
    // first pattern closes right after "123", so no sentence about a damaged file may follow.
    EXPECT_EXIT(
        {
          platform::TestDriver driver;
          platform::StartProcedure(c.procedure, 0);
          driver.WaitUntilIdle();
          for (const platform::MessageBoxRequest& box : driver.MessageBoxesShown()) {
            std::fprintf(stderr, "[%s|%s|%d]\n", box.caption.c_str(), box.text.c_str(),
                         static_cast<int>(box.icon));
            platform::Runtime::Current().AnswerMessageBox(box.id, platform::Button::Ok);
          }
          std::this_thread::sleep_for(
              std::chrono::seconds(30));  // the box's OK ends the process first
          std::exit(0);
        },
        ::testing::ExitedWithCode(kInternalErrorExitCode),
        std::string("\\[") + c.box + "\\|" +
            std::to_string(static_cast<int>(platform::MessageIcon::Error)) + "\\]");
  }
}

}  // namespace
}  // namespace songloft::app
