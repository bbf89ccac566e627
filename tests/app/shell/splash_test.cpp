// The welcome window loading README.TXT, driven through the test driver.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/shell/Splash.h"
#include "platform/GlobalRequest.h"
#include "platform/MessageBox.h"
#include "platform/TestDriver.h"
#include "platform/Window.h"

namespace songloft::app {
namespace {

namespace Button = platform::Button;
using platform::TestDriver;
using platform::WindowId;

// Drives the loading of a text file into the welcome window, with each timer event fired by hand.
// A test writes the file, starts the splash procedure, fires timer events at the progress window
// and reads the rows from a snapshot of the welcome window. The file's path, the driver and the
// welcome window's number are shared through the fixture, so Start must come before the helpers
// that read that window. A test that starts the procedure again first closes the window and waits
// for its procedure to end.
class SplashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "songloft-splash-XXXXXX").string();
    // mkdtemp replaces the X characters in the string itself, so the folder's name is taken from
    // `pattern` after the call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    path_ = folder_ + "/README.TXT";
  }
  void TearDown() override {
    // The procedures are ended before their file is deleted.
    platform::Runtime::Current().Shutdown();
    // With an error code given, a failed removal does not throw out of the teardown.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  void Write(const std::string& contents, std::ios::openmode mode = std::ios::trunc) {
    // Binary mode keeps the line endings exactly as the test gives them. The default mode replaces
    // the file, and app adds to its end.
    std::ofstream out(path_, std::ios::binary | mode);
    out << contents;
  }
  // `count` lines of `width` characters and a CR LF each.
  static std::string Lines(int count, int width) {
    std::string text;
    for (int line = 0; line < count; ++line) {
      std::string number = std::to_string(line);
      text += number + std::string(width - number.size(), 'x') + "\r\n";
    }
    return text;
  }

  void Start() {
    // The procedure gets its own copy of the path and so does not reach into the fixture from its
    // thread.
    const std::string path = path_;
    ASSERT_TRUE(platform::StartProcedure([path] { RunSplash(path); }, kSmallStack));
    ASSERT_TRUE(driver_.WaitUntilIdle());
    welcome_ = driver_.FindWindow(kWelcomeLabel);
    ASSERT_NE(welcome_, 0);
  }
  WindowId Progress() { return driver_.FindWindow(kProgressLabel); }
  std::size_t RowsShown() {
    const platform::WindowSnapshot shown = driver_.Read(welcome_);
    const platform::ControlState* list = shown.Control(welcome::List);
    return list == nullptr ? 0 : list->rows.size();
  }
  bool ListEnabled() { return driver_.Read(welcome_).Control(welcome::List)->Enabled(); }
  // Fires timer events until the progress window goes; false if it stays.
  bool ReadToTheEnd() {
    // The limit stops the loop if the progress window never closes, and the final check then
    // returns false.
    for (int tick = 0; tick < 10000 && Progress() != 0; ++tick) {
      if (!driver_.FireTimer(Progress())) return false;
    }
    return Progress() == 0;
  }

  static constexpr std::size_t kSmallStack = 25000;
  std::string folder_;
  std::string path_;
  TestDriver driver_;
  WindowId welcome_ = 0;
};

TEST_F(SplashTest, AMissingOrEmptyFileIsReportedAndTheListDisabled) {
  struct Case {
    bool exists;
    const char* text_start;
  };
  const Case cases[] = {
      {false, "README.TXT File Load Error.  Error: "},
      {true, "README.TXT File Load Error.  The file you've requested contains no text."},
  };
  for (const Case& test : cases) {
    // The file of an earlier round is removed first, so the case decides alone whether one exists.
    std::filesystem::remove(path_);
    if (test.exists) Write("");
    // Boxes are counted from here, so one recorded before this round is not taken for a new one.
    const std::size_t before = driver_.MessageBoxesShown().size();
    Start();
    const auto boxes = driver_.MessageBoxesShown();
    ASSERT_EQ(boxes.size(), before + 1);
    EXPECT_EQ(boxes.back().caption, "File Load Error");
    EXPECT_EQ(boxes.back().text.rfind(test.text_start, 0), 0u) << boxes.back().text;
    driver_.AnswerMessageBoxes({Button::Ok});
    ASSERT_TRUE(driver_.WaitUntilIdle());
    EXPECT_EQ(Progress(), 0);
    EXPECT_FALSE(ListEnabled());
    EXPECT_EQ(RowsShown(), 0u);
    // The welcome window stays until CONTINUE.
    ASSERT_NE(driver_.FindWindow(kWelcomeLabel), 0);
    ASSERT_TRUE(driver_.PressButton(welcome_, welcome::Continue));
    EXPECT_EQ(driver_.FindWindow(kWelcomeLabel), 0);
    ASSERT_TRUE(platform::Runtime::Current().WaitUntilNoProcedures(TestDriver::StuckAfterMs));
    platform::Runtime::Current().Reset();
    // After the reset the driver is installed again, with manual timers, for the next round.
    platform::Runtime::Current().Install(&driver_, platform::TimerMode::Manual);
  }
}

TEST_F(SplashTest, AFewLinesAreReadInTheFirstTimerEventAndTheProgressWindowClosesByItself) {
  Write("Songloft\r\n\r\nA catalogue of music.\r\n");
  Start();
  const WindowId progress = Progress();
  ASSERT_NE(progress, 0);
  EXPECT_EQ(driver_.Read(progress).caption, "Reading File");
  // The text is already there before a timer event has been fired.
  EXPECT_EQ(driver_.Read(progress).Control(progress::Line)->Text(), "0% Completed");
  // The file has 35 bytes, and one event is enough to read it and close the window.
  ASSERT_TRUE(driver_.FireTimer(progress));
  EXPECT_EQ(Progress(), 0);
  ASSERT_EQ(RowsShown(), 3u);
  const platform::WindowSnapshot shown = driver_.Read(welcome_);
  const platform::ControlState* list = shown.Control(welcome::List);
  // A row is filled with spaces to 255 characters: 8 letters and 247 spaces here. An empty line
  // becomes 255 spaces and still takes a row.
  EXPECT_EQ(list->rows[0].cells[0], "Songloft" + std::string(255 - 8, ' '));
  EXPECT_EQ(list->rows[1].cells[0], std::string(255, ' '));
  EXPECT_TRUE(list->Enabled());
  // The driver keeps the texts a control has shown, so the last one can be read after its window
  // has closed.
  EXPECT_EQ(driver_.TextsShown(progress, progress::Line).back(), "100% Completed");
  EXPECT_TRUE(driver_.MessageBoxesShown().empty());
}

TEST_F(SplashTest, LinesEndingInLineFeedOrCarriageReturnLineFeedShowOneARow) {
  // All three files hold the same three lines. The last one mixes both endings and stops without
  // one, and its final line must still become a row.
  const struct {
    const char* name;
    std::string contents;
  } cases[] = {
      {"Linux", "Songloft\n\nA catalogue.\n"},
      {"Windows", "Songloft\r\n\r\nA catalogue.\r\n"},
      {"mixed, last unended", "Songloft\r\n\nA catalogue."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.contents);
    Start();
    ASSERT_TRUE(ReadToTheEnd());
    const platform::WindowSnapshot shown = driver_.Read(welcome_);
    const platform::ControlState* list = shown.Control(welcome::List);
    ASSERT_EQ(list->rows.size(), 3u);
    EXPECT_EQ(list->rows[0].cells[0], "Songloft" + std::string(255 - 8, ' '));
    EXPECT_EQ(list->rows[1].cells[0], std::string(255, ' '));
    EXPECT_EQ(list->rows[2].cells[0], "A catalogue." + std::string(255 - 12, ' '));
    ASSERT_TRUE(driver_.PressButton(welcome_, welcome::Continue));
    ASSERT_TRUE(platform::Runtime::Current().WaitUntilNoProcedures(TestDriver::StuckAfterMs));
    platform::Runtime::Current().Reset();
    platform::Runtime::Current().Install(&driver_, platform::TimerMode::Manual);
  }
}

TEST_F(SplashTest, ALineLongerThanTheRecordShowsItsFirst255Characters) {
  Write(std::string(300, 'a') + "\r\nshort\r\n");
  Start();
  ASSERT_TRUE(ReadToTheEnd());
  const platform::WindowSnapshot shown = driver_.Read(welcome_);
  const platform::ControlState* list = shown.Control(welcome::List);
  // The 45 characters beyond the first 255 are dropped and do not run over into a row of their
  // own, so two lines give two rows.
  ASSERT_EQ(list->rows.size(), 2u);
  EXPECT_EQ(list->rows[0].cells[0], std::string(255, 'a'));
  EXPECT_EQ(list->rows[1].cells[0].substr(0, 6), "short ");
}

TEST_F(SplashTest, ALargeFileShowsRisingPercentagesEndingAtAHundredAlsoWhenItGrows) {
  for (bool grows : {false, true}) {
    Write(Lines(2000, 98));  // 200000 bytes: ten timer events
    Start();
    const WindowId progress = Progress();
    ASSERT_NE(progress, 0);
    // Another 50000 bytes arrive after the file was opened at 200000. A percentage worked out from
    // the first size alone could then pass 100, which the loop below rules out.
    if (grows) Write(Lines(500, 98), std::ios::app);
    ASSERT_TRUE(ReadToTheEnd());
    const std::vector<std::string> texts = driver_.TextsShown(progress, progress::Line);
    ASSERT_GE(texts.size(), 5u);
    // Starting below zero lets a first text of 0% pass the strict comparison.
    int previous = -1;
    for (const std::string& text : texts) {
      ASSERT_NE(text.find("% Completed"), std::string::npos) << text;
      // stoi reads the leading digits and stops at the percent sign.
      const int percentage = std::stoi(text);
      EXPECT_GT(percentage, previous) << text;
      EXPECT_LE(percentage, 100) << text;
      previous = percentage;
    }
    EXPECT_EQ(texts.back(), "100% Completed");
    // The file is read as far as its size at opening or beyond.
    EXPECT_GE(RowsShown(), 2000u);
    ASSERT_TRUE(driver_.PressButton(welcome_, welcome::Continue));
    ASSERT_TRUE(platform::Runtime::Current().WaitUntilNoProcedures(TestDriver::StuckAfterMs));
  }
}

TEST_F(SplashTest, CancelAnsweredOkKeepsTheLinesReadAndCancelAnsweredCancelReadsOn) {
  Write(Lines(2000, 98));
  Start();
  const WindowId progress = Progress();
  ASSERT_TRUE(driver_.FireTimer(progress));
  const std::size_t after_one_tick = RowsShown();
  EXPECT_GT(after_one_tick, 0u);
  // One event must read some lines but not all, or nothing would be left for Cancel to interrupt.
  EXPECT_LT(after_one_tick, 2000u);

  // The answer is handed over before the press that brings up the question.
  driver_.AnswerMessageBoxes({Button::Cancel});
  ASSERT_TRUE(driver_.PressButton(progress, progress::Cancel));
  ASSERT_EQ(driver_.MessageBoxesShown().size(), 1u);
  EXPECT_EQ(driver_.MessageBoxesShown()[0].text,
            "Are you certain you want to stop loading README.TXT?");
  // The number is unchanged, so the same progress window carried on and no new one was opened.
  ASSERT_EQ(Progress(), progress);
  ASSERT_TRUE(driver_.FireTimer(progress));
  const std::size_t after_two_ticks = RowsShown();
  EXPECT_GT(after_two_ticks, after_one_tick);

  driver_.AnswerMessageBoxes({Button::Ok});
  ASSERT_TRUE(driver_.PressButton(progress, progress::Cancel));
  EXPECT_EQ(Progress(), 0);
  // Stopping neither reads further nor drops rows already shown, and the list stays enabled,
  // unlike after a failed load.
  EXPECT_EQ(RowsShown(), after_two_ticks);
  EXPECT_TRUE(ListEnabled());
}

TEST_F(SplashTest, GainingTheFocusAgainDoesNotReloadTheFile) {
  Write("first\r\nsecond\r\n");
  Start();
  ASSERT_TRUE(ReadToTheEnd());
  // The file now differs from what is shown, so a reload would be visible in both the number of
  // rows and the first one.
  Write("changed\r\n");
  const int opened = driver_.WindowsOpenedCount();
  ASSERT_TRUE(driver_.Activate(welcome_));  // the activation that follows opening
  ASSERT_TRUE(driver_.Activate(welcome_));
  ASSERT_TRUE(driver_.Activate(welcome_));
  EXPECT_EQ(driver_.WindowsOpenedCount(), opened);
  ASSERT_EQ(RowsShown(), 2u);
  const platform::WindowSnapshot shown = driver_.Read(welcome_);
  EXPECT_EQ(shown.Control(welcome::List)->rows[0].cells[0].substr(0, 6), "first ");
}

TEST_F(SplashTest, ContinueClosesTheWindowAndLeavesTheResponseCancelled) {
  Write("one\r\n");
  // Set before the start, so that Cancelled at the end must come from the splash procedure.
  platform::SetGlobalResponse(platform::Response::Completed);
  Start();
  ASSERT_TRUE(ReadToTheEnd());
  EXPECT_EQ(driver_.Read(welcome_).focus, welcome::List);
  ASSERT_TRUE(driver_.PressButton(welcome_, welcome::Continue));
  ASSERT_TRUE(platform::Runtime::Current().WaitUntilNoProcedures(TestDriver::StuckAfterMs));
  EXPECT_EQ(driver_.FindWindow(kWelcomeLabel), 0);
  EXPECT_EQ(platform::GlobalResponse(), platform::Response::Cancelled);
}

}  // namespace
}  // namespace songloft::app
