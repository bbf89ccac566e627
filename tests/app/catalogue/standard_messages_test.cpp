// The standard messages as a person sees them through the test driver:
// caption, icon, buttons, default, the text with its texts and ERR filled
// in, and the "Halt" box and exit code of the fatal ones.
#include "app/catalogue/StandardMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/ErrorCodes.h"
#include "driver/Runtime.h"
#include "platform/MessageBox.h"
#include "support/CatalogueFixture.h"

namespace songloft::app {
namespace {

using platform::MessageIcon;
namespace Button = platform::Button;

// Runs numbered messages through the test driver: a procedure shows the message, scripted answers
// press its buttons, and the test then reads back the recorded boxes and process exits. The two
// table tests go through their rows inside one test body, so they rebuild the fixture by hand
// before each row; otherwise boxes and exits of earlier rows would be counted again. The
// ErrorDescription tests at the end use neither driver nor procedure. They compare returned
// strings, and where the error state matters they post it themselves and put it back.
class StandardMessagesTest : public testing::ProcedureTest {};

// One row per message: number and t1 to t3 go in, the rest is what must come out. Each
// default_button is one of the bits in buttons, because the test also presses it as the scripted
// answer.
struct MessageCase {
  int number;
  MessageIcon icon;
  const char* t1;
  const char* t2;
  const char* t3;
  const char* caption;
  int buttons;
  int default_button;
  const char* text;
  // A text here means that a second box, captioned "Halt", follows the first and that the process
  // exit is called once with code 0.
  const char* haltText;  // nullptr: the program goes on
};

// ERR below is the description of "Record Not Found" (35).
const MessageCase kMessageCases[] = {
    {1, MessageIcon::Exclamation, "RECORDINGS", "", "", "Invalid File", Button::Ok, Button::Ok,
     "Error: (Record Not Found (35)) accessing RECORDINGS.  Press OK to end this application.",
     "Invalid File!"},
    {2, MessageIcon::Question, "RECORDINGS", "", "", "Invalid Key", Button::Yes | Button::No,
     Button::Yes, "RECORDINGS key file is invalid.  Do you want to rebuild the key?", nullptr},
    {3, MessageIcon::Exclamation, "TRACKS", "", "", "Key Rebuild Error", Button::Ok, Button::Ok,
     "Error: (Record Not Found (35)) repairing key for TRACKS.  Press OK to end this application.",
     "Error Rebuilding Key!"},
    {4, MessageIcon::Exclamation, "PERFORMERS", "", "", "File Creation Error", Button::Ok,
     Button::Ok,
     "Error: (Record Not Found (35)) creating PERFORMERS.  Press OK to end this application.",
     "File Creation Error!"},
    {5, MessageIcon::Exclamation, "PERFORMERS", "", "", "File Creation Error", Button::Ok,
     Button::Ok,
     "Error: (Record Not Found (35)) opening created file:PERFORMERS.  Press OK to end this "
     "application.",
     "File Creation Error!"},
    {10, MessageIcon::Exclamation, "TRACK NUMBER", "1", "999", "Range Error", Button::Ok,
     Button::Ok, "The value of TRACK NUMBER must be between 1 and 999.", nullptr},
    {14, MessageIcon::Exclamation, "", "", "", "Record Insert Error", Button::Ok, Button::Ok,
     "An error was experienced during the update of record.  Error: Record Not Found (35).",
     nullptr},
    {15, MessageIcon::Exclamation, "Record Changed by Another Station", "", "",
     "Update Operation Error", Button::Ok, Button::Ok,
     "An error (Record Not Found (35)) was experienced when attempting to update a record from "
     "the file.  Probable Cause: Record Changed by Another Station.",
     nullptr},
    {16, MessageIcon::Exclamation, "", "", "", "Record Update Error",
     Button::Yes | Button::No | Button::Cancel, Button::Cancel,
     "An error was experienced changing this record.  Do you want to try to save again?", nullptr},
    {17, MessageIcon::Exclamation, "TRACKS   ", "", "", "Delete Operation Error", Button::Ok,
     Button::Ok,
     "An error (Record Not Found (35)) was experienced when attempting to delete a record from "
     "the file TRACKS.",
     nullptr},
    {18, MessageIcon::Exclamation, "", "", "", "Record Update Error",
     Button::Yes | Button::No | Button::Cancel, Button::Cancel,
     "An error was experienced deleting this record.  Do you want to try to save again?", nullptr},
    {24, MessageIcon::Exclamation, "MASTER REFERENCE NUMBER KEY", "", "", "Duplicate Key Error",
     Button::Ok, Button::Ok,
     "Adding this record creates a duplicate entry for the key:MASTER REFERENCE NUMBER KEY",
     nullptr},
    {25, MessageIcon::Exclamation, "", "", "", "Auto Increment Error",
     Button::Retry | Button::Cancel, Button::Cancel,
     "Attempts to automatically number this record have failed.  Error: Record Not Found (35).",
     nullptr},
    {26, MessageIcon::Exclamation, "README.TXT", "", "", "File Load Error", Button::Ok, Button::Ok,
     "README.TXT File Load Error.  Error: Record Not Found (35).", nullptr},
    {27, MessageIcon::Question, "README.TXT", "", "", "Cancel Request", Button::Ok | Button::Cancel,
     Button::Cancel, "Are you certain you want to stop loading README.TXT?", nullptr},
    {28, MessageIcon::Exclamation, "README.TXT", "", "", "File Load Error", Button::Ok, Button::Ok,
     "README.TXT File Load Error.  The file you've requested contains no text.", nullptr},
    {30, MessageIcon::Exclamation, "RECORDINGS", "", "", "File Access Error", Button::Ok,
     Button::Ok, "File (RECORDINGS) could not be opened.  Error: Record Not Found (35).", nullptr},
    {32, MessageIcon::Question, "", "", "", "Confirm Delete", Button::Ok | Button::Cancel,
     Button::Cancel,
     "You've selected to delete the highlighted record.  Press OK to confirm deletion of this "
     "record.",
     nullptr},
    {34, MessageIcon::Exclamation, "Delete", "TRACKS", "", "Transaction Framing Error", Button::Ok,
     Button::Ok,
     "Error: (Record Not Found (35)) attempting to frame the delete transaction on TRACKS.  "
     "Delete transaction cancelled.",
     nullptr},
    {35, MessageIcon::Exclamation, "PERFORMERS", "", "", "Record Retrieval Error", Button::Ok,
     Button::Ok,
     "Error: (Record Not Found (35)) attempting to access a record from the PERFORMERS file.  "
     "returning to previous window.",
     nullptr},
};

// The rows also fix how texts are filled in. Row 17 passes "TRACKS" with three trailing blanks and
// expects "the file TRACKS.", so the blanks are clipped; row 34 passes "Delete" and expects "the
// delete transaction", so that text is lowered in the sentence.
TEST_F(StandardMessagesTest, EveryMessageShowsItsCaptionIconButtonsDefaultAndText) {
  for (const MessageCase& test : kMessageCases) {
    SCOPED_TRACE(test.number);
    // The framework has already run SetUp once, so a round takes the old state down before it
    // builds a new one, and the framework's own TearDown at the end matches the last SetUp. With
    // SetUp first, the remembered directory would be overwritten by the scratch folder and the way
    // back lost.
    TearDown();
    SetUp();
    int pressed = -1;
    // Pressing the default button, as Enter does.
    RunProcedure(
        [&] {
          // Posted in the body, on the thread that shows the message and just before it, so that
          // ERR in the text becomes "Record Not Found (35)".
          driver::PostError(driver::error::kRecordNotFound, nullptr);
          pressed = ShowStandardMessage(test.number, test.t1, test.t2, test.t3);
        },
        {test.default_button});
    // Read after RunProcedure has returned, when the procedure has ended and no further box can be
    // added by it.
    const std::vector<platform::MessageBoxRequest> boxes = Boxes();
    // This has to be an ASSERT: boxes[0] and boxes[1] are indexed below, and a shorter list would
    // be read past its end. A wrong count therefore ends the whole test, and the later rows do not
    // run.
    ASSERT_EQ(boxes.size(), test.haltText != nullptr ? 2u : 1u);
    EXPECT_EQ(boxes[0].caption, test.caption);
    EXPECT_EQ(boxes[0].icon, test.icon);
    EXPECT_EQ(boxes[0].buttons, test.buttons);
    EXPECT_EQ(boxes[0].default_button, test.default_button);
    EXPECT_EQ(boxes[0].text, test.text);
    // Holds for the fatal messages too. Their exit is only recorded here, so ShowStandardMessage
    // still returns the button of the first box, not that of the "Halt" box.
    EXPECT_EQ(pressed, test.default_button);
    if (test.haltText != nullptr) {
      EXPECT_EQ(boxes[1].caption, "Halt");
      EXPECT_EQ(boxes[1].icon, MessageIcon::Error);
      EXPECT_EQ(boxes[1].buttons, Button::Ok);
      EXPECT_EQ(boxes[1].text, test.haltText);
      // Comparing the whole list checks both that the exit was called exactly once and that its
      // code was 0.
      EXPECT_EQ(testing::ProcessExits(), std::vector<int>{0});
    } else {
      EXPECT_TRUE(testing::ProcessExits().empty());
    }
  }
}

// Adds answers the first test does not give. Message 16, for example, defaults to Cancel and is
// answered here with No and with Yes. Message 2 goes on when answered Yes, as its row above shows,
// but No leads to the "Halt" box and an exit.
TEST_F(StandardMessagesTest, ThePressedButtonIsReturnedAndNoOnTheKeyQuestionEndsTheProgram) {
  struct Case {
    int number;
    int answer;
    // Whether this answer, rather than the message number alone, brings the second box.
    bool ends;
  };
  const Case cases[] = {
      {16, Button::No, false},    {16, Button::Yes, false}, {18, Button::Cancel, false},
      {25, Button::Retry, false}, {27, Button::Ok, false},  {32, Button::Cancel, false},
      {2, Button::No, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.number);
    TearDown();
    SetUp();
    int pressed = -1;
    // Only the first box needs a scripted answer: RunProcedure pads the list with OK, which also
    // answers the "Halt" box of message 2. No error is posted, so the first box's text is not
    // compared here.
    RunProcedure([&] { pressed = ShowStandardMessage(test.number, "RECORDINGS"); }, {test.answer});
    EXPECT_EQ(pressed, test.answer);
    const std::vector<platform::MessageBoxRequest> boxes = Boxes();
    ASSERT_EQ(boxes.size(), test.ends ? 2u : 1u);
    if (test.ends) {
      EXPECT_EQ(boxes[1].caption, "Halt");
      EXPECT_EQ(boxes[1].text, "Invalid Key!");
      EXPECT_EQ(testing::ProcessExits(), std::vector<int>{0});
    }
  }
}

// No message has the number 33. Starting pressed at -1 shows that the 0 really came back from the
// call and is not just the initial value.
TEST_F(StandardMessagesTest, AnUnknownNumberShowsNothing) {
  int pressed = -1;
  RunProcedure([&] { pressed = ShowStandardMessage(33, "RECORDINGS"); });
  EXPECT_EQ(pressed, 0);
  EXPECT_TRUE(Boxes().empty());
}

// The text has two blanks at either end, so the test can tell that leading blanks are kept and
// trailing ones clipped.
DriverOwnError OwnError() {
  return {"E-17", "  the driver's own words  "};
}

// The number adds a blank and two brackets to its own length, five characters for "35". A text of
// 145 characters gives 150 and just fits; 146 gives 151, so the closing bracket is cut off. With
// 200 characters the text alone fills the limit and no number is left. Trailing blanks of the text
// go before the number is added.
TEST(ErrorDescription, IsTheTextAndNumberCutAtOneHundredFiftyCharacters) {
  const std::string long_text(200, 'x');
  struct Case {
    std::string text;
    std::string number;
    std::string expected;
  };
  const Case cases[] = {
      {"Record Not Found", "35", "Record Not Found (35)"},
      {"Record Not Found    ", "35", "Record Not Found (35)"},
      {std::string(145, 'a'), "35", std::string(145, 'a') + " (35)"},
      {std::string(146, 'a'), "35", std::string(146, 'a') + " (35"},
      {long_text, "35", std::string(150, 'x')},
  };
  for (const Case& test : cases) {
    const std::string description = BuildErrorDescription(test.text, test.number);
    EXPECT_EQ(description, test.expected);
    EXPECT_LE(description.size(), kErrorDescriptionSize);
  }
}

TEST(ErrorDescription, ErrorNinetyShowsTheDriversOwnTextAndCode) {
  // The error is posted before the source is set, which shows that the source is asked when the
  // description is built and not when the error is posted.
  driver::PostError(kDriverOwnErrorNumber, nullptr);
  SetDriverOwnErrorSource(&OwnError);
  EXPECT_EQ(ErrorDescription(), "  the driver's own words (E-17)");
  // StandardMessageText builds the sentence without showing a box, so it can be called here
  // outside a procedure. The description comes in with its leading blanks.
  EXPECT_EQ(StandardMessageText(17, "TRACKS"),
            "An error (  the driver's own words (E-17)) was experienced when attempting to delete "
            "a record from the file TRACKS.");
  // Other numbers keep the runtime's texts.
  driver::PostError(driver::error::kCreatesDuplicateKey, nullptr);
  EXPECT_EQ(ErrorDescription(), "Creates Duplicate Key (40)");
  // Without a source the same number falls back to the runtime's text. The reset also keeps the
  // function pointer from staying set for later tests in this process.
  SetDriverOwnErrorSource(nullptr);
  driver::PostError(kDriverOwnErrorNumber, nullptr);
  // The expected text is built from whatever the runtime reports for this number, so the test does
  // not depend on its wording.
  EXPECT_EQ(ErrorDescription(),
            BuildErrorDescription(driver::LastErrorText(), std::to_string(kDriverOwnErrorNumber)));
  // No fixture clears up after a plain TEST, so the posted error is removed by hand.
  driver::ClearError();
}

}  // namespace
}  // namespace songloft::app
