// Ending the program from the frame while a form holds what the person
// typed: File > Exit and the frame's close ask whether to save the changes
// (as the form's OK does), drop them, or stay; a form left unchanged ends
// without a question.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/forms/ChildForms.h"
#include "app/forms/RecordingForm.h"
#include "app/shell/FrameDefinition.h"
#include "app/shell/Main.h"
#include "platform/GlobalRequest.h"
#include "platform/MessageBox.h"
#include "platform/Runtime.h"
#include "platform/Window.h"
#include "support/FormFixture.h"

namespace songloft::app {
namespace {

namespace Button = platform::Button;
namespace Request = platform::Request;
namespace rf = recording_form;
using testing::RecordingRow;
using testing::StoredRecordings;

constexpr char kQuestion[] =
    "These windows hold changes that are not saved:|    Changing a RECORDINGS Record||Yes saves "
    "them as their OK does, No drops them, Cancel goes back to the program.";

class ExitWithChanges : public testing::FormTest {
 protected:
  // The frame, and the recording form changing recording 5 with `typed`
  // in its title and `length` in its length (none when empty).
  void StartFrameAndForm(const std::string& typed, const std::string& length = "") {
    MainSetup setup = ProgramSetup();
    setup.splash = nullptr;
    ASSERT_TRUE(platform::StartProcedure([setup] { RunMain(setup); }, 0));
    ASSERT_TRUE(driver_->WaitUntilIdle());
    frame_ = driver_->FindWindow(kFrameLabel);
    ASSERT_NE(frame_, 0);
    Start(
        Request::Change, [] { testing::SelectRecording(5); }, &UpdateRecordingsForm);
    form_ = Form(kRecordingFormLabel);
    ASSERT_NE(form_, 0);
    ASSERT_TRUE(driver_->TypeInto(form_, rf::Title, typed));
    if (!length.empty()) {
      ASSERT_TRUE(driver_->TypeInto(form_, rf::Length, length));
    }
  }
  bool FrameOpen() { return driver_->FindWindow(kFrameLabel) != 0; }
  bool FormOpen() { return Form(kRecordingFormLabel) != 0; }

  platform::WindowId frame_ = 0;
  platform::WindowId form_ = 0;
};

TEST_F(ExitWithChanges, AnUnchangedFormEndsWithoutAQuestion) {
  // Typed and left (the title stored into the record), then typed back.
  StartFrameAndForm("KIND OF BLUE (MONO)");
  ASSERT_TRUE(driver_->PressButton(form_, rf::Title));
  ASSERT_TRUE(driver_->TypeInto(form_, rf::Title, "KIND OF BLUE"));
  ASSERT_TRUE(driver_->PressButton(form_, rf::Title));
  ASSERT_TRUE(driver_->ChooseMenuItem(frame_, FrameMenu::Exit));
  EXPECT_FALSE(FrameOpen());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ExitWithChanges, ExitAndTheFramesCloseAskAndDoWhatIsAnswered) {
  struct Case {
    const char* what;
    bool by_menu;  // else the frame's close box
    int answer;
    bool frame_stays;
    const char* stored;
  };
  const Case cases[] = {
      {"Cancel stays", true, Button::Cancel, true, "KIND OF BLUE"},
      {"No drops the changes", true, Button::No, false, "KIND OF BLUE"},
      {"Yes saves them", true, Button::Yes, false, "KIND OF BLUE (MONO)"},
      {"the close box asks too", false, Button::Yes, false, "KIND OF BLUE (MONO)"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    TearDown();
    SetUp();
    StartFrameAndForm("KIND OF BLUE (MONO)");
    driver_->AnswerMessageBoxes({test.answer});
    ASSERT_TRUE(test.by_menu ? driver_->ChooseMenuItem(frame_, FrameMenu::Exit)
                             : driver_->CloseWindow(frame_));
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{kQuestion});
    EXPECT_EQ(BoxCaptions(), std::vector<std::string>{"Exit"});
    // The frame ends at the tick after the form has saved and closed.
    if (FrameOpen()) {
      ASSERT_TRUE(driver_->FireTimer(frame_));
    }
    ASSERT_TRUE(driver_->WaitUntilIdle());
    EXPECT_EQ(FrameOpen(), test.frame_stays);
    EXPECT_EQ(FormOpen(), test.answer != Button::Yes);
    platform::Runtime::Current().Shutdown();
    EXPECT_EQ(StoredRecordings()[1], RecordingRow(5, test.stored));
  }
}

TEST_F(ExitWithChanges, AFormThatCannotSaveKeepsTheProgramRunning) {
  // A length the form refuses as it is typed, and again when OK checks it.
  StartFrameAndForm("KIND OF BLUE (MONO)", "9:06:08");
  driver_->AnswerMessageBoxes({Button::Ok, Button::Yes, Button::Ok});
  ASSERT_TRUE(driver_->ChooseMenuItem(frame_, FrameMenu::Exit));
  ASSERT_TRUE(driver_->FireTimer(frame_));
  ASSERT_TRUE(driver_->WaitUntilIdle());
  ASSERT_EQ(BoxCaptions(), (std::vector<std::string>{"Range Error", "Exit", "Range Error"}));
  EXPECT_TRUE(FrameOpen());
  EXPECT_TRUE(FormOpen());
  // A second tick does not end it either; the next Exit asks again.
  ASSERT_TRUE(driver_->FireTimer(frame_));
  ASSERT_TRUE(driver_->WaitUntilIdle());
  EXPECT_TRUE(FrameOpen());
  driver_->AnswerMessageBoxes({Button::No});
  ASSERT_TRUE(driver_->ChooseMenuItem(frame_, FrameMenu::Exit));
  EXPECT_EQ(BoxCaptions().back(), "Exit");
  EXPECT_FALSE(FrameOpen());
  platform::Runtime::Current().Shutdown();
  EXPECT_EQ(StoredRecordings()[1], RecordingRow(5, "KIND OF BLUE"));
}

}  // namespace
}  // namespace songloft::app
