// The performer and track forms through the test driver, as a person uses
// them: inserts with add-another, changes and deletes with their dialogues
// and retries, the track-number and track-time checks on what was typed,
// and the requests the forms refuse before their window opens.
#include "app/forms/ChildForms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/catalogue/CatalogueFiles.h"
#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "platform/Events.h"
#include "platform/GlobalRequest.h"
#include "platform/MessageBox.h"
#include "support/FormFixture.h"

namespace songloft::app {
namespace {

namespace Button = platform::Button;
namespace Request = platform::Request;
namespace Response = platform::Response;
namespace tf = track_form;
namespace pf = performer_form;
using platform::Property;
using testing::AddTrack;
using testing::PerformerRow;
using testing::SelectRecording;
using testing::StoredTracks;
using testing::TrackRow;

const char kRangeCaption[] = "Range Error";

// The fixture's catalogue starts with four tracks, three of recording 5 and one of 6, and three
// performers, two of 5 and one of 6. Tests that loop over cases put back what they stored or count
// from where the case before left off.
class ChildFormTest : public testing::FormTest {
 protected:
  // An insert of a track under recording 5 (or `recording`), as the track
  // browse calls it.
  void StartTrackInsert(int32_t recording = 5) {
    // The recording is selected first and the new track primed with its number, since the form
    // offers no field for it.
    Start(
        Request::Insert,
        [recording] {
          SelectRecording(recording);
          testing::PrimeTrack(recording);
        },
        &UpdateTracksForm);
  }
  void StartTrackChange(const char* title) {
    Start(
        Request::Change,
        [title] {
          SelectRecording(5);
          testing::SelectTrack(title);
        },
        &UpdateTracksForm);
  }
  // The request is a parameter so that a delete can select its record the same way.
  void StartPerformerChange(const char* details, int request = Request::Change) {
    Start(
        request,
        [details] {
          SelectRecording(5);
          testing::SelectPerformer(details);
        },
        &UpdatePerformersForm);
  }
  // Gives 0 when the form is not open, which tests also use to see whether it has closed.
  platform::WindowId TrackForm() { return Form(kTrackFormLabel); }
  platform::WindowId PerformerForm() { return Form(kPerformerFormLabel); }

  // Fills the track form's three fields as a person types them.
  void TypeTrack(platform::WindowId form, int64_t number, const std::string& time,
                 const std::string& title) {
    // Passed as 64 bits so that a number too large for the field reaches the form uncut.
    ASSERT_TRUE(driver_->ChangeControl(form, tf::TrackNumber, Property::Value, number));
    // Setting the value does not count as leaving the box; this press does, and brings the first
    // of the two range checks. The second comes with OK.
    ASSERT_TRUE(driver_->PressButton(form, tf::TrackNumber));
    ASSERT_TRUE(driver_->TypeInto(form, tf::TrackTime, time));
    ASSERT_TRUE(driver_->TypeInto(form, tf::Title, title));
  }
};

TEST_F(ChildFormTest, AnInsertOpensTheFormCaptionedForAddingWithItsAddAnotherButton) {
  StartTrackInsert();
  const platform::WindowId form = TrackForm();
  ASSERT_NE(form, 0);
  platform::WindowSnapshot shown = driver_->Read(form);
  EXPECT_EQ(shown.caption, "Adding a TRACKS Record");
  EXPECT_TRUE(shown.Visible(tf::AddAnother));
  EXPECT_EQ(shown.focus, tf::TrackNumber);
  EXPECT_EQ(shown.Control(tf::TrackTime)->Text(), " 0:00:00");
  ASSERT_TRUE(driver_->PressButton(form, tf::Cancel));
  ASSERT_TRUE(Finish());
  // The form was opened and left without storing anything, so its caller is told Cancelled.
  EXPECT_EQ(response_, Response::Cancelled);
  EXPECT_EQ(StoredTracks().size(), 4u);  // nothing is stored before OK
}

TEST_F(ChildFormTest, AChangeShowsTheStoredTrackWithoutTheAddAnotherButton) {
  StartTrackChange("FREDDIE FREELOADER");
  const platform::WindowId form = TrackForm();
  ASSERT_NE(form, 0);
  platform::WindowSnapshot shown = driver_->Read(form);
  EXPECT_EQ(shown.caption, "Changing a TRACKS Record");
  EXPECT_FALSE(shown.Visible(tf::AddAnother));
  EXPECT_EQ(platform::AsInteger(shown.Control(tf::TrackNumber)->Get(Property::Value)), 2);
  EXPECT_EQ(shown.Control(tf::TrackTime)->Text(), " 0:09:49");
  // Ten minutes, found below as 600 seconds.
  ASSERT_TRUE(driver_->TypeInto(form, tf::TrackTime, " 0:10:00"));
  ASSERT_TRUE(driver_->PressButton(form, tf::Ok));
  ASSERT_TRUE(Finish());
  EXPECT_EQ(response_, Response::Completed);
  const std::vector<TrackRow> tracks = StoredTracks();
  // A row is the recording's number, the track number, the seconds, the title and the notes.
  EXPECT_NE(std::find(tracks.begin(), tracks.end(), TrackRow(5, 2, 600, "FREDDIE FREELOADER", "")),
            tracks.end());
}

// The check has to work on what was typed: cut to 16 bits, 65537 would become 1 and pass.
TEST_F(ChildFormTest, TheTrackNumberIsCheckedAsTypedBeforeItIsCutToTheField) {
  const struct {
    int64_t typed;
    bool stored;
  } cases[] = {{0, false}, {1, true}, {999, true}, {1000, false}, {65537, false}, {-1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // The boxes of earlier cases stay in the list, so each case counts from here.
    const std::size_t boxes = Boxes().size();
    StartTrackInsert();
    const platform::WindowId form = TrackForm();
    ASSERT_NE(form, 0);
    // One answer for each of the two refusals.
    if (!c.stored) driver_->AnswerMessageBoxes({Button::Ok, Button::Ok});
    TypeTrack(form, c.typed, " 0:03:25", "TYPED");
    ASSERT_TRUE(driver_->PressButton(form, tf::Ok));
    if (c.stored) {
      ASSERT_TRUE(Finish());
      EXPECT_EQ(response_, Response::Completed);
      EXPECT_EQ(Boxes().size(), boxes);
      const std::vector<TrackRow> tracks = StoredTracks();
      // 205 is 3 * 60 + 25 seconds.
      EXPECT_NE(std::find(tracks.begin(), tracks.end(),
                          TrackRow(5, static_cast<int32_t>(c.typed), 205, "TYPED", "")),
                tracks.end());
      // Leave the next case the catalogue it started with.
      Start(
          Request::Delete, [] { testing::SelectTrack("TYPED"); }, &UpdateTracksForm);
      driver_->AnswerMessageBoxes({Button::Ok});
      ASSERT_TRUE(Finish());
      continue;
    }
    // Refused when the spin box was left and again on OK; the form stays.
    ASSERT_EQ(Boxes().size(), boxes + 2);
    EXPECT_EQ(Boxes().back().caption, kRangeCaption);
    EXPECT_EQ(Boxes().back().text, "The value of TRACK NUMBER must be between 1 and 999.");
    EXPECT_EQ(driver_->Read(form).focus, tf::TrackNumber);
    // The refusal must also end the check of the whole form that OK began.
    EXPECT_FALSE(driver_->Read(form).in_accept_all);
    ASSERT_TRUE(driver_->PressButton(form, tf::Cancel));
    ASSERT_TRUE(Finish());
    EXPECT_EQ(response_, Response::Cancelled);
    // The three tracks of recording 5 and the one of 6, as at the start.
    EXPECT_EQ(StoredTracks().size(), 4u);
  }
}

TEST_F(ChildFormTest, ATrackTimeIsStoredInWholeSecondsOnlyWhenItFits) {
  // The limit is what a signed 16-bit field holds: 9:06:07 is 32400 + 360 + 7 = 32767 seconds, and
  // one second more is refused. Two parts are read as minutes and seconds, so 25:00 is 1500. Sixty
  // minutes is refused as a time, although its 3600 seconds would fit.
  const struct {
    const char* typed;
    int32_t seconds;  // -1: refused
  } cases[] = {{" 0:03:25", 205}, {" 1:10:00", 4200}, {" 9:06:07", 32767}, {" 9:06:08", -1},
               {"25:00", 1500},   {"0:60:00", -1},    {"24:00:00", -1}};
  // Follows the last time accepted, because the track is not put back between cases: a refused
  // case must leave what the case before it stored. The first value is the 9:05 of the fixture.
  int32_t stored = 545;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    StartTrackChange("SO WHAT");
    const platform::WindowId form = TrackForm();
    ASSERT_NE(form, 0);
    const std::size_t boxes = Boxes().size();
    // As with the track number, the time is refused once when the entry is left and once on OK.
    if (c.seconds < 0) driver_->AnswerMessageBoxes({Button::Ok, Button::Ok});
    ASSERT_TRUE(driver_->TypeInto(form, tf::TrackTime, c.typed));
    ASSERT_TRUE(driver_->PressButton(form, tf::Ok));
    if (c.seconds >= 0) {
      ASSERT_TRUE(Finish());
      EXPECT_EQ(response_, Response::Completed);
      EXPECT_EQ(Boxes().size(), boxes);
      EXPECT_EQ(std::get<2>(StoredTracks()[0]), c.seconds);
      stored = c.seconds;
      continue;
    }
    ASSERT_EQ(Boxes().size(), boxes + 2);
    EXPECT_EQ(Boxes().back().caption, kRangeCaption);
    EXPECT_EQ(Boxes().back().text, "The value of TRACK TIME must be between 0:00:00 and 9:06:07.");
    EXPECT_EQ(driver_->Read(form).focus, tf::TrackTime);
    // The refused text stays in the entry as typed, so it can be corrected there.
    EXPECT_EQ(driver_->Read(form).Control(tf::TrackTime)->Text(), c.typed);
    ASSERT_TRUE(driver_->PressButton(form, tf::Cancel));
    ASSERT_TRUE(Finish());
    EXPECT_EQ(response_, Response::Cancelled);
    EXPECT_EQ(std::get<2>(StoredTracks()[0]), stored);
  }
}

// Each press of the button stores a track at once, so the Cancel at the end drops only the blank
// one. It must still report Completed, or the caller would not know that its list has changed.
TEST_F(ChildFormTest, AddAnotherThreeTimesThenCancelReportsCompletedWithThreeTracksStored) {
  StartTrackInsert(6);
  const platform::WindowId form = TrackForm();
  ASSERT_NE(form, 0);
  for (int number = 2; number <= 4; ++number) {
    TypeTrack(form, number, " 0:04:00", "TRACK " + std::to_string(number));
    ASSERT_TRUE(driver_->PressButton(form, tf::AddAnother));
    // The next track starts blank under the same recording, typed from its number on.
    const platform::WindowSnapshot shown = driver_->Read(form);
    EXPECT_EQ(shown.focus, tf::TrackNumber);
    // 0 is outside the range of 1 to 999, so the next track can't be stored until a number has
    // been typed.
    EXPECT_EQ(platform::AsInteger(shown.Control(tf::TrackNumber)->Get(Property::Value)), 0);
    // The entry may be filled with blanks, so the test looks for a character that is not one.
    EXPECT_EQ(shown.Control(tf::Title)->Text().find_first_not_of(' '), std::string::npos);
  }
  ASSERT_TRUE(driver_->PressButton(form, tf::Cancel));
  ASSERT_TRUE(Finish());
  EXPECT_EQ(response_, Response::Completed);
  EXPECT_TRUE(Boxes().empty());
  const std::vector<TrackRow> tracks = StoredTracks();
  for (int number = 2; number <= 4; ++number) {
    EXPECT_NE(std::find(tracks.begin(), tracks.end(),
                        TrackRow(6, number, 240, "TRACK " + std::to_string(number), "")),
              tracks.end())
        << number;
  }
  // The four tracks of the fixture and the three added.
  EXPECT_EQ(tracks.size(), 7u);
}

TEST_F(ChildFormTest, AddAnotherChecksTheTrackNumberAsOkWould) {
  StartTrackInsert(6);
  const platform::WindowId form = TrackForm();
  ASSERT_NE(form, 0);
  // Typed but never left: the button's own check still sees it.
  ASSERT_TRUE(driver_->ChangeControl(form, tf::TrackNumber, Property::Value, int64_t{1000}));
  // One answer is enough here, since the check on leaving the box has not run.
  driver_->AnswerMessageBoxes({Button::Ok});
  ASSERT_TRUE(driver_->PressButton(form, tf::AddAnother));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, kRangeCaption);
  EXPECT_EQ(driver_->Read(form).focus, tf::TrackNumber);
  ASSERT_TRUE(driver_->PressButton(form, tf::Cancel));
  ASSERT_TRUE(Finish());
  // The refused track was not stored and none was before it, so the form reports Cancelled.
  EXPECT_EQ(response_, Response::Cancelled);
  EXPECT_EQ(StoredTracks().size(), 4u);
}

// The number is left at its starting 0 and OK is pressed from the second tab, where the field at
// fault can't be seen.
TEST_F(ChildFormTest, ATrackNumberRefusedWhileTheNotesAreShownBringsItsTabBack) {
  StartTrackInsert();
  const platform::WindowId form = TrackForm();
  ASSERT_NE(form, 0);
  ASSERT_TRUE(driver_->ChooseTab(form, tf::Sheet, 2));
  ASSERT_TRUE(driver_->TypeInto(form, tf::Notes, "live"));
  driver_->AnswerMessageBoxes({Button::Ok});
  ASSERT_TRUE(driver_->PressButton(form, tf::Ok));
  // A single box, because the number was never typed or left; only the check made by OK finds it.
  ASSERT_EQ(BoxCaptions(), std::vector<std::string>{kRangeCaption});
  const platform::WindowSnapshot shown = driver_->Read(form);
  // The first tab has to come back with the focus, or the focus would be on a field of a hidden
  // page.
  EXPECT_EQ(shown.ChosenTab(tf::Sheet), 1);
  EXPECT_EQ(shown.focus, tf::TrackNumber);
  EXPECT_TRUE(shown.Visible(tf::TrackNumber));
  ASSERT_TRUE(driver_->PressButton(form, tf::Cancel));
  ASSERT_TRUE(Finish());
  EXPECT_EQ(StoredTracks().size(), 4u);
}

TEST_F(ChildFormTest, PerformersAddedAnotherTwiceAndThenOkAllCarryThePrimedReference) {
  Start(
      Request::Insert,
      [] {
        // Recording 4 has no performers, so the three looked for below can only come from this
        // form.
        SelectRecording(4);
        testing::PrimePerformer(4);
      },
      &UpdatePerformersForm);
  const platform::WindowId form = PerformerForm();
  ASSERT_NE(form, 0);
  EXPECT_EQ(driver_->Read(form).caption, "Adding a PERFORMERS Record");
  for (const char* details : {"GIL EVANS", "MILES DAVIS"}) {
    ASSERT_TRUE(driver_->TypeInto(form, pf::Details, details));
    // Storing one performer clears the form for the next, and the recording's number has to
    // survive that: it is primed only once, before the form opens.
    ASSERT_TRUE(driver_->PressButton(form, pf::AddAnother));
  }
  ASSERT_TRUE(driver_->TypeInto(form, pf::Details, "PAUL CHAMBERS"));
  ASSERT_TRUE(driver_->ChooseTab(form, pf::Sheet, 2));
  // Typed only for the last performer, so the two before it must be found with empty notes.
  ASSERT_TRUE(driver_->TypeInto(form, pf::Notes, "bass"));
  ASSERT_TRUE(driver_->PressButton(form, pf::Ok));
  ASSERT_TRUE(Finish());
  EXPECT_EQ(response_, Response::Completed);
  const std::vector<PerformerRow> performers = testing::StoredPerformers();
  for (const PerformerRow& row :
       {PerformerRow(4, "GIL EVANS", ""), PerformerRow(4, "MILES DAVIS", ""),
        PerformerRow(4, "PAUL CHAMBERS", "bass")}) {
    EXPECT_NE(std::find(performers.begin(), performers.end(), row), performers.end())
        << std::get<1>(row);
  }
}

TEST_F(ChildFormTest, AChildOfARecordingWhoseNumberNoLinkHoldsIsRefusedBeforeTheFormOpens) {
  // 0 is what an empty list leaves, 40000 is above the highest link, 32767, and 65537 would look
  // like recording 1 if it were cut to 16 bits.
  for (int32_t recording : {0, 40000, 65537}) {
    SCOPED_TRACE(recording);
    const std::size_t boxes = Boxes().size();
    const int opened = driver_->WindowsOpenedCount();
    for (void (*form)() : {&UpdatePerformersForm, &UpdateTracksForm}) {
      driver_->AnswerMessageBoxes({Button::Ok});
      Start(
          Request::Insert,
          [recording] {
            // An empty list leaves a cleared recording buffer (number 0).
            Recordings().record.reference_number = recording;
            // Both child records are primed, so the same preparation serves whichever form is run.
            testing::PrimePerformer(recording);
            testing::PrimeTrack(recording);
          },
          form);
      ASSERT_TRUE(Finish());
      EXPECT_EQ(response_, Response::Cancelled);
    }
    // The refusal comes before any window, with one box for each of the two forms.
    EXPECT_EQ(driver_->WindowsOpenedCount(), opened);
    ASSERT_EQ(Boxes().size(), boxes + 2);
    EXPECT_EQ(Boxes().back().caption, kRangeCaption);
    EXPECT_EQ(Boxes().back().text,
              "The value of UNIQUE REFERENCE NUMBER must be between 1 and 32767.");
  }
  EXPECT_EQ(testing::StoredPerformers().size(), 3u);
  EXPECT_EQ(StoredTracks().size(), 4u);
}

// Run for both buttons that store. The failure is set for the track file's add and met once, so
// the second try goes through.
TEST_F(ChildFormTest, AFailedAddIsReportedAndTheFormStaysForAnotherTry) {
  for (int button : {tf::Ok, tf::AddAnother}) {
    SCOPED_TRACE(button);
    const std::size_t boxes = Boxes().size();
    Start(
        Request::Insert,
        [] {
          SelectRecording(6);
          testing::PrimeTrack(6);
          testing::InjectFailure(
              {&Tracks().block, driver::op::kAdd, 1, driver::error::kAccessDenied});
        },
        &UpdateTracksForm);
    const platform::WindowId form = TrackForm();
    ASSERT_NE(form, 0);
    // Typed once only: after the failed add the form must still hold these values, since the
    // second try just presses OK.
    TypeTrack(form, 2, " 0:01:00", "SECOND");
    driver_->AnswerMessageBoxes({Button::Ok});
    ASSERT_TRUE(driver_->PressButton(form, button));
    ASSERT_EQ(Boxes().size(), boxes + 1);
    EXPECT_EQ(Boxes().back().caption, "Record Insert Error");
    EXPECT_NE(Boxes().back().text.find("Access Denied"), std::string::npos) << Boxes().back().text;
    // The same window, not one opened again.
    EXPECT_EQ(TrackForm(), form);
    EXPECT_EQ(StoredTracks().size(), 4u);
    // The second try stores it.
    ASSERT_TRUE(driver_->PressButton(form, tf::Ok));
    ASSERT_TRUE(Finish());
    // Taken back before the cleaning up below, so that no failure is left over for a later
    // operation.
    testing::ClearInjection();
    EXPECT_EQ(response_, Response::Completed);
    EXPECT_EQ(StoredTracks().size(), 5u);
    Start(
        Request::Delete, [] { testing::SelectTrack("SECOND"); }, &UpdateTracksForm);
    // Answers the question before the delete. With SECOND gone the next button starts from four
    // tracks again.
    driver_->AnswerMessageBoxes({Button::Ok});
    ASSERT_TRUE(Finish());
  }
}

// The refused delete comes first, because the confirmed one needs the record to be there still:
// three performers stay three, then become two.
TEST_F(ChildFormTest, ADeleteAsksFirstAndNeverOpensTheWindow) {
  const struct {
    int answer;
    int response;
    std::size_t left;
  } cases[] = {{Button::Cancel, Response::Cancelled, 3}, {Button::Ok, Response::Completed, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    const int opened = driver_->WindowsOpenedCount();
    // Queued before the start, as the question is asked without a window and nothing has to be
    // pressed first.
    driver_->AnswerMessageBoxes({c.answer});
    StartPerformerChange("BILL EVANS", Request::Delete);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(response_, c.response);
    EXPECT_EQ(driver_->WindowsOpenedCount(), opened);
    EXPECT_EQ(Boxes().back().caption, "Confirm Delete");
    EXPECT_EQ(testing::StoredPerformers().size(), c.left);
  }
}

// The case answered No comes first and leaves the record for the one answered Yes, whose second
// try meets no failure.
TEST_F(ChildFormTest, AFailedDeleteIsRetriedOnYesAndGivenUpOtherwise) {
  const struct {
    int answer;
    int response;
    std::size_t left;
  } cases[] = {{Button::No, Response::Cancelled, 3}, {Button::Yes, Response::Completed, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    const std::size_t boxes = Boxes().size();
    // Confirm, the delete's own report, then the question to try again.
    driver_->AnswerMessageBoxes({Button::Ok, Button::Ok, c.answer});
    Start(
        Request::Delete,
        [] {
          SelectRecording(5);
          testing::SelectPerformer("BILL EVANS");
          testing::InjectFailure(
              {&Performers().block, driver::op::kDelete, 1, driver::error::kAccessDenied});
        },
        &UpdatePerformersForm);
    ASSERT_TRUE(Finish());
    testing::ClearInjection();
    EXPECT_EQ(response_, c.response);
    const std::vector<std::string> captions = BoxCaptions();
    // Three boxes in each case: a second try that succeeds adds none.
    ASSERT_EQ(captions.size(), boxes + 3);
    // The confirmation is at boxes, the report of the failure at boxes + 1 and the question at
    // boxes + 2.
    EXPECT_EQ(captions[boxes + 1], "Delete Operation Error");
    EXPECT_EQ(Boxes()[boxes + 2].text,
              "An error was experienced deleting this record.  Do you want to try to save again?");
    EXPECT_EQ(testing::StoredPerformers().size(), c.left);
  }
}

// Only Cancel returns to the form. No gives the change up and closes it, leaving the stored name
// as it was.
TEST_F(ChildFormTest, AFailedChangeIsRetriedOnYesClosesOnNoAndStaysOnCancel) {
  const struct {
    int answer;
    int response;
    bool still_open;
    const char* stored;
  } cases[] = {{Button::Yes, Response::Completed, false, "BILL EVANS TRIO"},
               {Button::No, Response::Cancelled, false, "BILL EVANS"},
               {Button::Cancel, Response::Cancelled, true, "BILL EVANS"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    const std::size_t boxes = Boxes().size();
    Start(
        Request::Change,
        [] {
          SelectRecording(5);
          testing::SelectPerformer("BILL EVANS");
          testing::InjectFailure(
              {&Performers().block, driver::op::kPut, 1, driver::error::kAccessDenied});
        },
        &UpdatePerformersForm);
    const platform::WindowId form = PerformerForm();
    ASSERT_NE(form, 0);
    ASSERT_TRUE(driver_->TypeInto(form, pf::Details, "BILL EVANS TRIO"));
    // The first answer closes the report of the failed write, the second decides what becomes of
    // the change.
    driver_->AnswerMessageBoxes({Button::Ok, c.answer});
    ASSERT_TRUE(driver_->PressButton(form, pf::Ok));
    ASSERT_EQ(Boxes().size(), boxes + 2);
    EXPECT_EQ(Boxes()[boxes].caption, "Update Operation Error");
    EXPECT_EQ(Boxes()[boxes + 1].text,
              "An error was experienced changing this record.  Do you want to try to save again?");
    EXPECT_EQ(PerformerForm() != 0, c.still_open);
    if (c.still_open) {
      // The form is open with the typed name unsaved, so it has to be left by its own Cancel
      // button, which makes the response Cancelled.
      EXPECT_EQ(driver_->Read(form).focus, pf::Details);
      ASSERT_TRUE(driver_->PressButton(form, pf::Cancel));
    }
    ASSERT_TRUE(Finish());
    testing::ClearInjection();
    EXPECT_EQ(response_, c.response);
    const std::vector<PerformerRow> performers = testing::StoredPerformers();
    EXPECT_NE(std::find(performers.begin(), performers.end(), PerformerRow(5, c.stored, "")),
              performers.end());
    // Back to the catalogue the next case expects.
    if (std::string(c.stored) != "BILL EVANS") {
      // The first case stores BILL EVANS TRIO; without this the next could not select BILL EVANS.
      StartPerformerChange(c.stored);
      ASSERT_TRUE(driver_->TypeInto(PerformerForm(), pf::Details, "BILL EVANS"));
      ASSERT_TRUE(driver_->PressButton(PerformerForm(), pf::Ok));
      ASSERT_TRUE(Finish());
    }
  }
}

// The track is selected while it is there and removed before the form starts, so the form holds a
// record that it can no longer find.
TEST_F(ChildFormTest, ARecordRemovedSinceTheListWasReadIsNeitherWrittenNorDeleted) {
  for (int request : {Request::Change, Request::Delete}) {
    SCOPED_TRACE(request);
    const std::size_t boxes = Boxes().size();
    const int opened = driver_->WindowsOpenedCount();
    driver_->AnswerMessageBoxes({Button::Ok});
    Start(
        request,
        [] {
          SelectRecording(5);
          testing::SelectTrack("BLUE IN GREEN");
          // Another program removes it, through a handle of its own.
          TracksRecord other{};
          // A block and a record buffer of its own, so that the reading below does not overwrite
          // the track selected for the form.
          driver::FileControlBlock block;
          Declare(kTracksDeclaration, reinterpret_cast<uint8_t*>(&other), block);
          driver::Perform(block, driver::op::kOpen, {0x42});
          driver::Perform(block, driver::op::kSetFile);
          // Reads from the start of the file until Next reports an error, which it does at the
          // end.
          while (driver::Perform(block, driver::op::kNext).error == 0) {
            if (FieldText(other.title) == "BLUE IN GREEN")
              driver::Perform(block, driver::op::kDelete);
          }
          driver::Perform(block, driver::op::kClose);
          // The block is a local of this lambda, so it is forgotten before it goes out of scope.
          ForgetOpenFile(block);
        },
        &UpdateTracksForm);
    ASSERT_TRUE(Finish());
    // Completed: the caller's list rebuilds its page without the record.
    EXPECT_EQ(response_, Response::Completed);
    // Neither the change nor the delete gets as far as a window; the one box is the report that
    // the record was not found.
    EXPECT_EQ(driver_->WindowsOpenedCount(), opened);
    ASSERT_EQ(Boxes().size(), boxes + 1);
    EXPECT_EQ(Boxes().back().caption, "Record Retrieval Error");
    EXPECT_NE(Boxes().back().text.find("TRACKS file"), std::string::npos) << Boxes().back().text;
    EXPECT_EQ(StoredTracks().size(), 3u);
    // Put it back for the next request.
    Start(
        Request::None, [] { AddTrack(5, 3, 337, "BLUE IN GREEN"); }, [] {});
    // Waits until the track is stored, as the second request selects it by the same title.
    ASSERT_TRUE(Finish());
  }
}

// Does not fix which texts are refused. It asks that the form can be left each time and that what
// is in the file stays within the limits of its fields.
TEST_F(ChildFormTest, AnyTextTypedIntoAnyEntryIsRefusedOrReadAsItsPictureReadsIt) {
  const std::string texts[] = {"",
                               "   ",
                               "abc",
                               "-",
                               "9:99:99",
                               "99:99:99",
                               "1:2:3:4",
                               "0:0",
                               "::::",
                               "-1:00:00",
                               "\x01\xff",
                               "123456789012345678901234567890123456789012345678901234567890",
                               "99999999999999999999",
                               "1e308",
                               "NaN"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // How many refusals come up depends on the text, so eight answers are laid ready and need not
    // all be used.
    driver_->AnswerMessageBoxes(std::vector<int>(8, Button::Ok));
    StartTrackInsert();
    const platform::WindowId form = TrackForm();
    ASSERT_NE(form, 0);
    for (int field : {tf::TrackTime, tf::Title}) ASSERT_TRUE(driver_->TypeInto(form, field, text));
    // Given to the spin box as text and not as a number, so the form has to turn it into one
    // itself.
    ASSERT_TRUE(driver_->ChangeControl(form, tf::TrackNumber, Property::Value, text));
    ASSERT_TRUE(driver_->PressButton(form, tf::TrackNumber));
    ASSERT_TRUE(driver_->ChooseTab(form, tf::Sheet, 2));
    // Five times over, so the longest text, of 60 characters, makes notes of 300.
    ASSERT_TRUE(driver_->TypeInto(form, tf::Notes, text + text + text + text + text));
    ASSERT_TRUE(driver_->PressButton(form, tf::Ok));
    // Still open means that OK was refused, and Cancel ends it. An accepted track has closed the
    // form already.
    if (TrackForm() != 0) {
      ASSERT_TRUE(driver_->PressButton(form, tf::Cancel));
    }
    ASSERT_TRUE(Finish());
    // Looks at the whole file, because tracks accepted in earlier rounds stay in it.
    for (const TrackRow& row : StoredTracks()) {
      EXPECT_GE(std::get<1>(row), 1);
      EXPECT_LE(std::get<1>(row), 999);
      EXPECT_GE(std::get<2>(row), 0);
      EXPECT_LE(std::get<4>(row).size(), kTrackNotesSize);
    }
  }
}

// This form has no range to check, so even the empty text must be accepted and report Completed.
TEST_F(ChildFormTest, AnyTextTypedIntoThePerformerFormIsStoredAsItsFieldsHoldIt) {
  const std::string long_text(300, 'x');
  // A character that could be taken for a separator, bytes outside plain ASCII, and a text of 300
  // characters for the cut.
  const std::string texts[] = {"", "a|b", "\x01\xff\x80", long_text};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    Start(
        Request::Insert,
        [] {
          SelectRecording(6);
          testing::PrimePerformer(6);
        },
        &UpdatePerformersForm);
    const platform::WindowId form = PerformerForm();
    ASSERT_NE(form, 0);
    ASSERT_TRUE(driver_->TypeInto(form, pf::Details, text));
    ASSERT_TRUE(driver_->ChooseTab(form, pf::Sheet, 2));
    ASSERT_TRUE(driver_->TypeInto(form, pf::Notes, text));
    ASSERT_TRUE(driver_->PressButton(form, pf::Ok));
    ASSERT_TRUE(Finish());
    EXPECT_EQ(response_, Response::Completed);
    const std::vector<PerformerRow> performers = testing::StoredPerformers();
    // The details field holds 50 characters, so 50 of the 300 are kept; a shorter text is taken
    // whole.
    const std::string details = text.substr(0, 50);
    const std::string notes = text.substr(0, kPerformerNotesSize);
    // Blanks at the end are not told from the padding of a field, so they are dropped before
    // comparing. For the empty text npos + 1 is 0 and the result stays empty.
    EXPECT_NE(std::find(performers.begin(), performers.end(),
                        PerformerRow(6, details.substr(0, details.find_last_not_of(' ') + 1),
                                     notes.substr(0, notes.find_last_not_of(' ') + 1))),
              performers.end());
  }
}

}  // namespace
}  // namespace songloft::app
