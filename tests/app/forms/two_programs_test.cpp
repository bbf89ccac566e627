// Two programs, each a forked process of its own with its own runtime and
// test driver, open the same record of one data folder in their forms; the
// first saves, then the second. The second is told that another program
// changed the record (message 15, "Record Changed by Another Station"), is
// shown the first's values, and the first's change stays in the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "app/forms/ChildForms.h"
#include "app/forms/RecordingForm.h"
#include "platform/GlobalRequest.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "support/ChildProcess.h"
#include "support/FormFixture.h"

namespace songloft::app {
namespace {

namespace fs = std::filesystem;
namespace Button = platform::Button;
namespace Request = platform::Request;

// Which form both programs open, and the field typed into.
struct SharedForm {
  const char* what;
  std::string_view label;
  void (*select)();
  void (*form)();
  int field;
  int ok;
  int cancel;
  const char* before;
};

void PrintTo(const SharedForm& form, std::ostream* out) {
  *out << form.what;
}

std::string Trimmed(const std::string& text) {
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The value the case's field holds in the file now.
std::string Stored(const SharedForm& form) {
  if (form.label == kRecordingFormLabel) return std::get<1>(testing::StoredRecordings()[1]);
  for (const testing::PerformerRow& row : testing::StoredPerformers()) {
    if (std::get<1>(row).starts_with("BILL EVANS")) return std::get<1>(row);
  }
  return "";
}

class TwoPrograms : public testing::FormTest, public ::testing::WithParamInterface<SharedForm> {
 protected:
  // Waits for the other program's sign, a file in the data folder.
  static void AwaitSign(const char* name) {
    while (!fs::exists(name)) ::usleep(10000);
  }
  static void Sign(const char* name) { std::ofstream{name} << name; }

  // One program: opens the form, signs `opened`, waits for `go`, types
  // `typed` and presses OK, answering the "Record Changed" question with
  // Yes; then signs `saved`. Returns what it was told and shown.
  std::string Program(const char* opened, const char* go, const char* saved,
                      const std::string& typed) {
    const SharedForm& form = GetParam();
    Start(Request::Change, form.select, form.form);
    const platform::WindowId window = Form(form.label);
    if (window == 0) return "no form";
    Sign(opened);
    AwaitSign(go);
    driver_->AnswerMessageBoxes({Button::Ok, Button::Yes});
    if (!driver_->TypeInto(window, form.field, typed) || !driver_->PressButton(window, form.ok)) {
      return "could not type";
    }
    std::string said;
    for (const platform::MessageBoxRequest& box : Boxes())
      said += box.caption + ": " + box.text + "\n";
    if (Form(form.label) != 0) {
      said += "shown: " + Trimmed(driver_->Read(window).Control(form.field)->Text()) + "\n";
      driver_->PressButton(window, form.cancel);
    }
    if (!Finish()) said += "did not finish\n";
    Sign(saved);
    return said;
  }
};

TEST_P(TwoPrograms, TheSecondOkIsToldOfTheFirstsChangeWhichStays) {
  const SharedForm& form = GetParam();
  const std::string first_value = std::string(form.before) + " (A)";
  reliability::ChildProcess first(
      [&] { return Program("first-opened", "second-opened", "first-saved", first_value); });
  reliability::ChildProcess second([&] {
    AwaitSign("first-opened");
    return Program("second-opened", "first-saved", "second-saved",
                   std::string(form.before) + " (B)");
  });
  const reliability::ChildOutcome first_end = first.Finish(120);
  const reliability::ChildOutcome second_end = second.Finish(120);
  EXPECT_TRUE(first_end.EndedWith("")) << first_end.Describe();
  EXPECT_TRUE(second_end.EndedWith(
      "Update Operation Error: An error (Record Changed By Another Station (89)) was experienced "
      "when attempting to update a record from the file.  Probable Cause: Record Changed by "
      "Another Station.\n"
      "Record Changed: Another program changed this record after you opened it; your changes are "
      "not saved.|Yes shows the values it stored.  No keeps your changes here, for OK to save "
      "them over its values.\n"
      "shown: " +
      first_value + "\n"))
      << second_end.Describe();
  EXPECT_EQ(Stored(form), first_value);
}

const SharedForm kForms[] = {
    {"RecordingForm", kRecordingFormLabel, [] { testing::SelectRecording(5); },
     &UpdateRecordingsForm, recording_form::Title, recording_form::Ok, recording_form::Cancel,
     "KIND OF BLUE"},
    {"PerformerForm", kPerformerFormLabel,
     [] {
       testing::SelectRecording(5);
       testing::SelectPerformer("BILL EVANS");
     },
     &UpdatePerformersForm, performer_form::Details, performer_form::Ok, performer_form::Cancel,
     "BILL EVANS"},
};

INSTANTIATE_TEST_SUITE_P(Forms, TwoPrograms, ::testing::ValuesIn(kForms),
                         [](const auto& test) { return std::string(test.param.what); });

}  // namespace
}  // namespace songloft::app
