// The recording form through the test driver, as a person uses it: the
// numbering of a new recording and its undoing on Cancel, with the
// performers and tracks added meanwhile; two forms on two threads; every
// tab's values written exactly (read back by the pagefile tool); and the
// recordings browse inserting, changing and deleting through the form.
#include "app/forms/RecordingForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/browse/BrowseRecordings.h"
#include "app/browse/UpdateFormSeam.h"
#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/OpenSharedFile.h"
#include "app/catalogue/UsageCounts.h"
#include "app/forms/ChildForms.h"
#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "platform/GlobalRequest.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "support/FormFixture.h"

namespace songloft::app {
namespace {

namespace Button = platform::Button;
namespace Request = platform::Request;
namespace Response = platform::Response;
namespace rf = recording_form;
namespace op = driver::op;
using platform::Property;
using testing::PerformerRow;
using testing::RecordingRow;
using testing::SelectRecording;
using testing::StoredPerformers;
using testing::StoredRecordings;
using testing::StoredTracks;
using testing::TrackRow;

// The buffer as the browse leaves it for an insert: strings blank, numbers
// zero, no notes.
void PrimeRecording() {
  RecordingsRecord& record = Recordings().record;
  // The whole record is zeroed first and the strings blanked after it. In the other order the
  // zeroes would wipe out the blanks.
  std::memset(&record, 0, sizeof record);
  for (const FieldDeclaration& field : kRecordingsDeclaration.fields) {
    if (field.type == driver::field_type::kString) {
      // The declaration gives each string's place and size in the record, so a field added there
      // is primed without a change here.
      std::memset(reinterpret_cast<uint8_t*>(&record) + field.offset, ' ', field.size);
    }
  }
  // The notes keep their length and are filled with blanks, since they lie outside the record
  // cleared above.
  Recordings().Notes().assign(Recordings().Notes().size(), ' ');
}

// Drops the blanks that pad a field's text: for "JAZZ  " the last other character is at 3, so four
// characters are kept. For text that is all blanks the search gives npos, which wraps to 0 when
// one is added, and the result is empty.
std::string Trimmed(const std::string& text) {
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The records `pagefile dump --raw` writes for a file of the data folder.
nlohmann::json Dumped(const std::string& file) {
  // The tool's error output is joined to its normal output, so that a failing check below can show
  // what it said. The file name is relative, so the tool looks in the test's working folder.
  const std::string command =
      std::string(PAGEFILE_PROGRAM) + " dump " + file + " --format json --raw 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string said;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) said += buffer;
  // The output has been read to its end before pclose, which waits for the tool and returns its
  // exit status. Closing earlier could cut the tool off while it is still writing.
  EXPECT_EQ(pclose(pipe), 0) << said;
  // The last argument turns exceptions off: text that is no JSON gives a discarded value, which
  // fails the check below with the tool's words beside it.
  const nlohmann::json document = nlohmann::json::parse(said, nullptr, false);
  EXPECT_FALSE(document.is_discarded()) << said;
  return document.is_discarded() ? nlohmann::json{} : document["records"];
}

// Another open's table lock on RECORDINGS, tried without waiting: 0 when no
// transaction frame holds the file.
int32_t LockAtOnce() {
  // A record and a control block of its own make this a separate open of the file, independent of
  // those the forms use.
  RecordingsRecord record{};
  driver::FileControlBlock block;
  Declare(kRecordingsDeclaration, reinterpret_cast<uint8_t*>(&record), block);
  int32_t result = driver::Perform(block, op::kOpen, {kSharedOpenMode}).error;
  // Zero seconds means one try. The lock is tried only after a good open, so the result is the
  // first error of the two.
  if (result == 0) result = driver::Perform(block, op::kLockSeconds, {0}).error;
  // Unlock and close run whatever happened above and their errors are dropped. The lock must not
  // outlive this check, or it would stand in the way of the forms being tested.
  driver::Perform(block, op::kUnlock);
  driver::Perform(block, op::kClose);
  return result;
}

// Gives the tests the forms of all three files, because the recording form opens the performer and
// track forms from its lists. Its helpers also change the files behind an open form's back, from
// another thread.
class RecordingFormTest : public testing::FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    RegisterUpdateForm(CatalogueFileId::kRecordings, &UpdateRecordingsForm);
    RegisterUpdateForm(CatalogueFileId::kPerformers, &UpdatePerformersForm);
    RegisterUpdateForm(CatalogueFileId::kTracks, &UpdateTracksForm);
  }
  void TearDown() override {
    FormTest::TearDown();
    // Clears the registration of each catalogue file in the list, so nothing set here reaches
    // another test.
    for (CatalogueFileId file : kCatalogueFileIds) RegisterUpdateForm(file, nullptr);
  }

  // The second argument prepares the buffer on the form's own thread before the form procedure
  // runs, as a calling browse would.
  void StartInsert() { Start(Request::Insert, &PrimeRecording, &UpdateRecordingsForm); }
  void StartChange(int32_t number) {
    Start(
        Request::Change, [number] { SelectRecording(number); }, &UpdateRecordingsForm);
  }
  // Gives 0 when no recording form is open, which tests use both to see that it opened and that it
  // has closed.
  platform::WindowId RecordingForm() { return Form(kRecordingFormLabel); }

  // Removes recordings (not their children), or adds one, on a thread of
  // its own, while any form stays open.
  void RemoveRecordings(std::vector<int32_t> numbers) {
    OnAnotherThread([numbers] {
      for (int32_t number : numbers) {
        // Selecting makes the recording the current one, and the delete below acts on the current
        // record.
        SelectRecording(number);
        // Deletes through the driver and not through the form, so performers and tracks that link
        // to the number stay in their files.
        EXPECT_EQ(driver::Perform(Recordings().block, op::kDelete).error, 0);
      }
    });
  }
  void AddRecordingNumbered(int32_t number) {
    OnAnotherThread([number] { testing::AddRecording(number, "HIGHEST"); });
  }
  // Runs body with RECORDINGS in use on a second thread and returns once the program is idle. Idle
  // does not mean finished: a form or a message box that is still waiting does not hold it up, so
  // this can be called in the middle of either.
  void OnAnotherThread(std::function<void()> body) {
    ASSERT_TRUE(platform::StartProcedure(
        [body] {
          // Use and release are paired on the thread that runs body, around it, so body can work
          // with the file's buffer at once.
          EXPECT_TRUE(UseFile(CatalogueFileId::kRecordings));
          body();
          ReleaseFile(CatalogueFileId::kRecordings);
        },
        0));
    ASSERT_TRUE(driver_->WaitUntilIdle());
  }

  // A new recording stored through the form, which numbered it expected.
  void InsertNumbered(int32_t expected) {
    StartInsert();
    const platform::WindowId form = RecordingForm();
    ASSERT_NE(form, 0);
    // A box here would mean that the numbering gave up and asked, so its absence shows that a
    // number was found without trouble.
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(ShownReference(form), expected);
    // OK is pressed with nothing typed, so the recording is stored with a blank title.
    ASSERT_TRUE(driver_->PressButton(form, rf::Ok));
    ASSERT_TRUE(Finish());
    EXPECT_EQ(response_, Response::Completed);
  }
  int32_t ShownReference(platform::WindowId form) {
    const std::string text = driver_->Read(form).Control(rf::Reference)->Text();
    // The shown number may have blanks before it, as in " 40001"; stol skips them.
    return static_cast<int32_t>(std::stol(text));
  }
  // The cells of one column, counted from 0, in the order the list shows them. Rows are read from
  // a fresh snapshot at each call, so a change made by a child form is seen.
  std::vector<std::string> Column(platform::WindowId form, int list, std::size_t column) {
    std::vector<std::string> cells;
    for (const auto& row : driver_->Read(form).ListTexts(list)) cells.push_back(row.at(column));
    return cells;
  }

  // Adds a performer through the PERFORMERS tab's Insert button, and a
  // track through the TRACKS list's right-click menu, as a person does.
  void AddChildrenThroughTheLists(platform::WindowId form, const std::string& performer,
                                  const std::string& track) {
    ASSERT_TRUE(driver_->ChooseTab(form, rf::Sheet, 4));
    // This opens the performer form on top of the recording form, which stays open underneath
    // until the child form is done.
    ASSERT_TRUE(driver_->PressButton(form, rf::InsertPerformer));
    const platform::WindowId performer_form = Form(kPerformerFormLabel);
    ASSERT_NE(performer_form, 0);
    ASSERT_TRUE(driver_->TypeInto(performer_form, performer_form::Details, performer));
    ASSERT_TRUE(driver_->PressButton(performer_form, performer_form::Ok));
    ASSERT_EQ(Form(kPerformerFormLabel), 0);
    // Compares the whole column, so it holds only for a recording that had no performers before.
    // The list must have been filled again after the child form closed.
    EXPECT_EQ(Column(form, rf::PerformerList, 0), std::vector<std::string>{performer});

    ASSERT_TRUE(driver_->ChooseTab(form, rf::Sheet, 5));
    driver_->AnswerPopups({1});
    // Row 0 is no row: the list is still empty, and its menu must come up all the same. The first
    // item of that menu, queued as the answer above, is the insert.
    ASSERT_TRUE(driver_->ChooseRow(form, rf::TrackList, 0, platform::MouseKey::Right));
    const platform::WindowId track_form = Form(kTrackFormLabel);
    ASSERT_NE(track_form, 0);
    ASSERT_TRUE(
        driver_->ChangeControl(track_form, track_form::TrackNumber, Property::Value, int64_t{1}));
    // Setting the value and having the form accept it are two steps. The drop lists and the Stereo
    // box further down are handled in the same way.
    ASSERT_TRUE(driver_->PressButton(track_form, track_form::TrackNumber));
    ASSERT_TRUE(driver_->TypeInto(track_form, track_form::Title, track));
    ASSERT_TRUE(driver_->PressButton(track_form, track_form::Ok));
    ASSERT_EQ(Form(kTrackFormLabel), 0);
    EXPECT_EQ(Column(form, rf::TrackList, 1), std::vector<std::string>{track});
  }
};

TEST_F(RecordingFormTest, ANewRecordingInAnEmptyFileIsNumberedOneAndStoredBeforeItsWindowOpens) {
  // These four are all the recordings the fixture has, so the file is now empty and there is no
  // highest number to count on from.
  RemoveRecordings({4, 5, 6, 40000});
  StartInsert();
  const platform::WindowId form = RecordingForm();
  ASSERT_NE(form, 0);
  const platform::WindowSnapshot shown = driver_->Read(form);
  EXPECT_EQ(shown.caption, "Adding a RECORDINGS Record");
  EXPECT_EQ(shown.focus, rf::Title);
  EXPECT_EQ(ShownReference(form), 1);
  EXPECT_TRUE(shown.ListTexts(rf::PerformerList).empty());
  EXPECT_TRUE(shown.ListTexts(rf::TrackList).empty());
  // With no performer in the list there is nothing to change, so the button is off.
  EXPECT_FALSE(shown.Control(rf::ChangePerformer)->Enabled());
  // The record is already in the file, with a blank title, while its form is still waiting. This
  // is what holds the number against other inserts.
  EXPECT_EQ(StoredRecordings(), std::vector<RecordingRow>{RecordingRow(1, "")});
  ASSERT_TRUE(driver_->TypeInto(form, rf::Title, "FIRST OF ALL"));
  ASSERT_TRUE(driver_->PressButton(form, rf::Ok));
  ASSERT_TRUE(Finish());
  EXPECT_EQ(response_, Response::Completed);
  // Still one row: OK updated the stored record and did not add a second one.
  EXPECT_EQ(StoredRecordings(), std::vector<RecordingRow>{RecordingRow(1, "FIRST OF ALL")});
}

TEST_F(RecordingFormTest, ChildrenAddedToANewRecordingGoWithItOnCancelAndStayOtherwise) {
  // A new number is the highest plus one. With 40000 present it would be 40001, more than the
  // 32767 a child's link can hold; without it 6 is the highest and 7 comes next.
  RemoveRecordings({40000});  // the next number, 7, can link children
  enum How { kCancel, kOk, kCloseBox };
  // The kept flag also serves as the expected count of matching rows below, where true compares as
  // 1 and false as 0.
  const struct {
    How how;
    int32_t number;
    bool kept;
  } cases[] = {
      {kCancel, 7, false},
      // After a cancelled insert the number comes again, with no children.
      {kOk, 7, true},
      // Closed by its close box after a completed performer form: the call
      // is completed, and the recording stays.
      {kCloseBox, 8, true},
  };
  // Three recordings are left, and the fixture has three performers and four tracks, so one
  // counter does for all three files, with one more for tracks. It goes 3 after Cancel, 4 after OK
  // and 5 after the close box.
  std::size_t stored = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    StartInsert();
    const platform::WindowId form = RecordingForm();
    ASSERT_NE(form, 0);
    ASSERT_EQ(ShownReference(form), c.number);
    // In the second round this shows that the cancelled recording's children really went: number 7
    // is in use again and would pick them up.
    EXPECT_TRUE(driver_->Read(form).ListTexts(rf::PerformerList).empty());
    EXPECT_TRUE(driver_->Read(form).ListTexts(rf::TrackList).empty());
    AddChildrenThroughTheLists(form, "ART BLAKEY", "MOANIN'");
    if (c.how == kCloseBox) {
      ASSERT_TRUE(driver_->CloseWindow(form));
    } else {
      ASSERT_TRUE(driver_->PressButton(form, c.how == kOk ? rf::Ok : rf::Cancel));
    }
    ASSERT_TRUE(Finish());
    EXPECT_EQ(response_, c.kept ? Response::Completed : Response::Cancelled);
    const std::vector<RecordingRow> recordings = StoredRecordings();
    const std::vector<PerformerRow> performers = StoredPerformers();
    const std::vector<TrackRow> tracks = StoredTracks();
    // The title is blank because these rounds type none; the recording is recognised by its
    // number.
    EXPECT_EQ(std::count(recordings.begin(), recordings.end(), RecordingRow(c.number, "")), c.kept);
    EXPECT_EQ(
        std::count(performers.begin(), performers.end(), PerformerRow(c.number, "ART BLAKEY", "")),
        c.kept);
    EXPECT_EQ(std::count(tracks.begin(), tracks.end(), TrackRow(c.number, 1, 0, "MOANIN'", "")),
              c.kept);
    // Raised before the sizes are compared, since a kept round has added one row to each file.
    if (c.kept) ++stored;
    EXPECT_EQ(recordings.size(), stored);
    EXPECT_EQ(performers.size(), stored);
    EXPECT_EQ(tracks.size(), stored + 1);
  }
}

TEST_F(RecordingFormTest, AFailedAddIsNumberedAgainAndAfterThreeTheAutoIncrementErrorOffersRetry) {
  // Once: the second attempt stores the recording without a word.
  Start(
      Request::Insert,
      [] {
        PrimeRecording();
        // One add is made to fail as if the number had just been taken by somebody else.
        testing::InjectFailure(
            {&Recordings().block, op::kAdd, 1, driver::error::kCreatesDuplicateKey});
      },
      &UpdateRecordingsForm);
  platform::WindowId form = RecordingForm();
  ASSERT_NE(form, 0);
  EXPECT_TRUE(Boxes().empty());
  // The fixture's highest number is 40000, and the failed add stored nothing, so the second
  // attempt arrives at 40001 as well.
  EXPECT_EQ(ShownReference(form), 40001);
  ASSERT_TRUE(driver_->PressButton(form, rf::Cancel));
  ASSERT_TRUE(Finish());

  // Every attempt fails: after three the box offers Retry, which tries
  // three times more.
  int previous_reads = 0;
  driver_->AnswerMessageBoxes({Button::Retry, Button::Cancel});
  Start(
      Request::Insert,
      [&previous_reads] {
        PrimeRecording();
        // The 6 at the end makes six adds fail: three for the first round of attempts and three
        // more after Retry.
        testing::InjectFailure(
            {&Recordings().block, op::kAdd, 1, driver::error::kCreatesDuplicateKey, 6});
        platform::SetGlobalRequest(Request::Insert);
        // The form is run from inside the preparing function, with its request set by hand, so
        // that the calls can be counted on the same thread before the injection is cleared. The
        // procedure handed to Start is therefore empty.
        UpdateRecordingsForm();
        previous_reads = testing::CallsOf(&Recordings().block, op::kPrevious);
        testing::ClearInjection();
      },
      [] {});
  // The function above writes to a local variable of this test, so the thread must be done before
  // that variable is read.
  ASSERT_TRUE(Finish());
  // One backward read for each attempt: the highest number is looked up anew each time, not just
  // raised by one from the last try.
  EXPECT_EQ(previous_reads, 6);
  const std::string text =
      "Attempts to automatically number this record have failed.  Error: Creates Duplicate Key "
      "(40).";
  // The same text twice: once after the third failure and once after the sixth, where Cancel ends
  // the insert.
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{text, text}));
  EXPECT_EQ(BoxCaptions().front(), "Auto Increment Error");
  EXPECT_EQ(response_, Response::Cancelled);
  // The fixture's four recordings, so neither the cancelled insert nor the six failed adds left
  // anything behind.
  EXPECT_EQ(StoredRecordings().size(), 4u);
}

TEST_F(RecordingFormTest, PastTheLargestNumberANewRecordingTakesTheLowestFreeOne) {
  // With the largest 32-bit number in the file, highest plus one does not exist, and the numbering
  // has to look for a gap instead.
  AddRecordingNumbered(std::numeric_limits<int32_t>::max());
  RemoveRecordings({4, 40000});
  // Of the fixture's numbers 5 and 6 are left: first 1 to 4 are free, then 7.
  for (const int32_t expected : {1, 2, 3, 4, 7}) {
    SCOPED_TRACE(expected);
    InsertNumbered(expected);
  }
  // Recordings 5, 6 and the largest one, and the five added here.
  EXPECT_EQ(StoredRecordings().size(), 8u);
}

TEST_F(RecordingFormTest, ANewRecordingTakesNoNumberThatChildrenLeftBehindLinkTo) {
  // A performer and tracks whose recordings are gone, under 2, 7 and 8.
  ASSERT_TRUE(platform::StartProcedure(
      [] {
        // Each file has to be in use on this thread before rows are added. The three rows are
        // written directly, so no form asks whether their recordings exist.
        for (CatalogueFileId file : kCatalogueFileIds) EXPECT_TRUE(UseFile(file));
        testing::AddPerformer(7, "LEFT BEHIND");
        testing::AddTrack(8, 1, 60, "LEFT BEHIND");
        testing::AddTrack(2, 1, 60, "LEFT BEHIND TOO");
        for (CatalogueFileId file : kCatalogueFileIds) ReleaseFile(file);
      },
      0));
  ASSERT_TRUE(driver_->WaitUntilIdle());
  RemoveRecordings({4, 40000});
  // After the highest (6), and past the largest number from the lowest free
  // one on: 2, 7 and 8 are skipped as 5 and 6 are.
  const struct {
    // In the first round the highest recording is 6; 7 has a performer and 8 a track, so 9 is
    // next. In the second, 5, 6 and 9 are taken by recordings and 2, 7 and 8 by children, which
    // leaves 1, 3, 4 and then 10.
    bool past_largest;
    std::vector<int32_t> expected;
  } rounds[] = {{false, {9}}, {true, {1, 3, 4, 10}}};
  for (const auto& round : rounds) {
    // Added only before the second round, because it changes where the search begins: from then on
    // there is no number above the highest.
    if (round.past_largest) AddRecordingNumbered(std::numeric_limits<int32_t>::max());
    for (const int32_t expected : round.expected) {
      SCOPED_TRACE(expected);
      InsertNumbered(expected);
    }
  }
  // The children left behind still belong to no recording.
  std::set<int32_t> numbers;
  // The first member of a row is the recording's number. The missing 2, 7 and 8 are the point of
  // the comparison.
  for (const RecordingRow& recording : StoredRecordings()) numbers.insert(std::get<0>(recording));
  EXPECT_EQ(numbers,
            (std::set<int32_t>{1, 3, 4, 5, 6, 9, 10, std::numeric_limits<int32_t>::max()}));
}

TEST_F(RecordingFormTest, CancelDeletesOnlyTheRecordTheNumberingStored) {
  StartInsert();
  const platform::WindowId form = RecordingForm();
  ASSERT_NE(form, 0);
  // The form has stored 40001 by now, and that is the record Cancel will want to delete.
  ASSERT_EQ(ShownReference(form), 40001);
  // Meanwhile another window deletes it, and another recording takes its
  // place in the file.
  RemoveRecordings({40001});
  AddRecordingNumbered(50000);
  // Cancel has to find that its own record is gone. Deleting whatever now stands in that place
  // would take 50000 with it.
  ASSERT_TRUE(driver_->PressButton(form, rf::Cancel));
  ASSERT_TRUE(Finish());
  EXPECT_TRUE(Boxes().empty());
  const std::vector<RecordingRow> recordings = StoredRecordings();
  // The fixture's four and 50000. Rows come in order of their numbers, so the new one is last.
  ASSERT_EQ(recordings.size(), 5u);
  EXPECT_EQ(recordings.back(), RecordingRow(50000, "HIGHEST"));
}

TEST_F(RecordingFormTest, TwoThreadsInsertingAtOnceGetConsecutiveNumbers) {
  StartInsert();
  // The second form starts while the first is still open. It gets the next number because the
  // first one's record is already stored, not because anything was confirmed.
  StartInsert();
  const std::vector<platform::WindowId> forms =
      driver_->OpenWindows(std::string(kRecordingFormLabel));
  ASSERT_EQ(forms.size(), 2u);
  const int32_t first = ShownReference(forms[0]);
  const int32_t second = ShownReference(forms[1]);
  // Which window is listed first is not relied on, so the numbers are compared as smaller and
  // larger.
  EXPECT_EQ(std::min(first, second), 40001);
  EXPECT_EQ(std::max(first, second), 40002);
  ASSERT_TRUE(driver_->TypeInto(forms[0], rf::Title, "ONE"));
  ASSERT_TRUE(driver_->PressButton(forms[0], rf::Ok));
  ASSERT_TRUE(driver_->TypeInto(forms[1], rf::Title, "TWO"));
  ASSERT_TRUE(driver_->PressButton(forms[1], rf::Ok));
  ASSERT_TRUE(Finish());
  const std::vector<RecordingRow> recordings = StoredRecordings();
  EXPECT_EQ(recordings.size(), 6u);
  // Each title must stand under the number its own form showed. Had the two threads shared a
  // buffer, a title could end up under the other number.
  EXPECT_EQ(std::count(recordings.begin(), recordings.end(), RecordingRow(first, "ONE")), 1);
  EXPECT_EQ(std::count(recordings.begin(), recordings.end(), RecordingRow(second, "TWO")), 1);
}

TEST_F(RecordingFormTest, TwoFormsOnTwoThreadsEachKeepOnlyTheirOwnRecordingsChildren) {
  StartChange(5);
  const platform::WindowId first = RecordingForm();
  ASSERT_NE(first, 0);
  EXPECT_EQ(driver_->Read(first).caption, "Changing a RECORDINGS Record");
  ASSERT_TRUE(driver_->ChooseTab(first, rf::Sheet, 4));
  // The list's own order, which differs from the order in which StoredPerformers returns the same
  // two names further down.
  EXPECT_EQ(Column(first, rf::PerformerList, 0),
            (std::vector<std::string>{"MILES DAVIS", "BILL EVANS"}));
  StartChange(6);
  const std::vector<platform::WindowId> forms =
      driver_->OpenWindows(std::string(kRecordingFormLabel));
  ASSERT_EQ(forms.size(), 2u);
  // The second window is found by leaving out the first, since the order of the open windows is
  // not relied on.
  const platform::WindowId second = forms[0] == first ? forms[1] : forms[0];
  // The first form's OK comes after the second form started.
  ASSERT_TRUE(driver_->ChooseTab(first, rf::Sheet, 1));
  // The title is on the first tab, which is why the form is brought back from the PERFORMERS tab
  // before this.
  ASSERT_TRUE(driver_->TypeInto(first, rf::Title, "KIND OF BLUE (MONO)"));
  ASSERT_TRUE(driver_->PressButton(first, rf::Ok));
  ASSERT_TRUE(driver_->TypeInto(second, rf::Title, "BLUE TRAIN (MONO)"));
  ASSERT_TRUE(driver_->PressButton(second, rf::Ok));
  ASSERT_TRUE(Finish());
  EXPECT_TRUE(Boxes().empty());
  const std::vector<RecordingRow> recordings = StoredRecordings();
  // The fixture's recordings are 4, 5, 6 and 40000 in that order, so index 1 is number 5 and index
  // 2 is number 6.
  EXPECT_EQ(recordings[1], RecordingRow(5, "KIND OF BLUE (MONO)"));
  EXPECT_EQ(recordings[2], RecordingRow(6, "BLUE TRAIN (MONO)"));
  // Each performer still links to its own recording. OK can move children to another number, so a
  // form that took the other one's number would show here.
  EXPECT_EQ(StoredPerformers(),
            (std::vector<PerformerRow>{
                {5, "BILL EVANS", ""}, {5, "MILES DAVIS", ""}, {6, "JOHN COLTRANE", ""}}));
  const std::vector<TrackRow> tracks = StoredTracks();
  EXPECT_EQ(std::count_if(tracks.begin(), tracks.end(),
                          [](const TrackRow& t) { return std::get<0>(t) == 5; }),
            3);
}

TEST_F(RecordingFormTest, TheLaterOfTwoFormsChangingOneRecordingIsToldAndChoosesWhoseValuesStay) {
  const std::string told =
      "An error (Record Changed By Another Station (89)) was experienced when attempting to "
      "update a record from the file.  Probable Cause: Record Changed by Another Station.";
  // Yes shows the first form's values, No keeps what was typed; either way
  // the next OK writes what the form then shows.
  for (const int answer : {Button::Yes, Button::No}) {
    SCOPED_TRACE(answer);
    // Gives the second round fresh files. Tearing down comes first because the test framework has
    // already set up once, and it will tear down once more after the last round.
    TearDown();
    SetUp();
    StartChange(5);
    const platform::WindowId first = RecordingForm();
    // Both forms have now read the recording in the same state, before either one writes.
    StartChange(5);
    const std::vector<platform::WindowId> forms =
        driver_->OpenWindows(std::string(kRecordingFormLabel));
    ASSERT_EQ(forms.size(), 2u);
    const platform::WindowId second = forms[0] == first ? forms[1] : forms[0];
    ASSERT_TRUE(driver_->TypeInto(first, rf::Title, "KIND OF BLUE (A)"));
    ASSERT_TRUE(driver_->PressButton(first, rf::Ok));
    // The first form's OK is in the file before the second one's is pressed, so it is certain
    // which of the two is the later.
    ASSERT_EQ(StoredRecordings()[1], RecordingRow(5, "KIND OF BLUE (A)"));

    ASSERT_TRUE(driver_->TypeInto(second, rf::Title, "KIND OF BLUE (B)"));
    // No answer is queued yet, so the message box stays open and the state of the files can be
    // looked at while it waits.
    ASSERT_TRUE(driver_->PressButton(second, rf::Ok));
    // While the message waits for its answer, the files are free for others.
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{told});
    // A form still inside its transaction would hold the file and make this lock fail, and every
    // other user would wait for as long as the box is open.
    EXPECT_EQ(LockAtOnce(), 0);
    // The Ok closes the message that is already waiting; the second answer goes to the question
    // that follows it.
    driver_->AnswerMessageBoxes({Button::Ok, answer});
    // Waits for idle and not for the end, since the second form stays open after the question.
    ASSERT_TRUE(driver_->WaitUntilIdle());
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_EQ(BoxTexts()[0], told);
    EXPECT_EQ(BoxCaptions()[1], "Record Changed");
    // The refused OK wrote nothing, whichever answer was given.
    EXPECT_EQ(StoredRecordings()[1], RecordingRow(5, "KIND OF BLUE (A)"));
    const std::string shown = answer == Button::Yes ? "KIND OF BLUE (A)" : "KIND OF BLUE (B)";
    EXPECT_EQ(Trimmed(driver_->Read(second).Control(rf::Title)->Text()), shown);
    EXPECT_EQ(driver_->Read(second).focus, rf::Title);

    // This time the save goes through: the form now starts from the recording as it stands in the
    // file, so the same conflict is not reported again.
    ASSERT_TRUE(driver_->PressButton(second, rf::Ok));
    ASSERT_TRUE(Finish());
    EXPECT_EQ(response_, Response::Completed);
    // The count has not moved since the question, so the last OK raised no box.
    EXPECT_EQ(BoxTexts().size(), 2u);
    EXPECT_EQ(StoredRecordings()[1], RecordingRow(5, shown));
  }
}

TEST_F(RecordingFormTest, ADeleteOfARecordingChangedMeanwhileDeletesNothingAndTheCallerReloads) {
  Start(
      Request::Delete, [] { SelectRecording(5); }, &UpdateRecordingsForm);
  // The question has no answer yet, which leaves time for the change below. The form has already
  // read the recording by then.
  ASSERT_EQ(BoxCaptions(), std::vector<std::string>{"Confirm Delete"});
  // While the question waits, another program renames the recording.
  OnAnotherThread([] {
    SelectRecording(5);
    AssignText(Recordings().record.title, "KIND OF BLUE (LEGACY)");
    // Written straight through the driver, so the file's copy no longer matches the one the delete
    // was started with.
    EXPECT_EQ(driver::Perform(Recordings().block, op::kPut).error, 0);
  });
  // The first answer confirms the delete, the second closes the error that comes of it.
  driver_->AnswerMessageBoxes({Button::Ok, Button::Ok});
  ASSERT_TRUE(Finish());
  // Completed although nothing was deleted: a caller told of a cancel might keep showing the old
  // title, while this one reads the record again.
  EXPECT_EQ(response_, Response::Completed);
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{
                "You've selected to delete the highlighted record.  Press OK to confirm deletion "
                "of this record.",
                "An error (Record Changed By Another Station (89)) was experienced when "
                "attempting to delete a record from the file RECORDINGS."}));
  EXPECT_EQ(StoredRecordings()[1], RecordingRow(5, "KIND OF BLUE (LEGACY)"));
  const std::vector<PerformerRow> performers = StoredPerformers();
  // Both of the recording's performers are still there, so a refused delete does not leave a
  // recording without its children.
  EXPECT_EQ(std::count_if(performers.begin(), performers.end(),
                          [](const PerformerRow& p) { return std::get<0>(p) == 5; }),
            2);
}

TEST_F(RecordingFormTest, ARenumberingAbove32767IsRefusedWhenTheRecordingHasChildren) {
  // A caller whose buffer still carries number 5 while the file's current
  // recording is 40000: the form started with 5, so OK would move 5's
  // children to 40000, which no link can hold.
  driver_->AnswerMessageBoxes({Button::Ok, Button::No});
  Start(
      Request::Change,
      [] {
        SelectRecording(40000);
        // Set after the selection, which fills the buffer with 40000. The other way round, the 5
        // would be overwritten.
        Recordings().record.reference_number = 5;
      },
      &UpdateRecordingsForm);
  const platform::WindowId form = RecordingForm();
  ASSERT_NE(form, 0);
  ASSERT_TRUE(driver_->PressButton(form, rf::Ok));
  ASSERT_TRUE(Finish());
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{
                "The value of UNIQUE REFERENCE NUMBER must be between 1 and 32767.",
                "An error was experienced changing this record.  Do you want to try to save "
                "again?"}));
  // The first box refuses the number and the second offers another try. The No given there ends
  // the form as cancelled.
  EXPECT_EQ(response_, Response::Cancelled);
  EXPECT_EQ(StoredPerformers().size(), 3u);
  // The first performer still links to 5, so the move was not carried out for some of the children
  // before it was refused.
  EXPECT_EQ(std::get<0>(StoredPerformers()[0]), 5);
}

TEST_F(RecordingFormTest, EveryTabKeepsItsValuesAndOkWritesThemExactly) {
  StartInsert();
  const platform::WindowId form = RecordingForm();
  ASSERT_NE(form, 0);
  ASSERT_TRUE(driver_->TypeInto(form, rf::Title, "A LOVE SUPREME"));
  ASSERT_TRUE(driver_->TypeInto(form, rf::Artist, "JOHN COLTRANE QUARTET"));
  ASSERT_TRUE(driver_->TypeInto(form, rf::Label, "IMPULSE!"));
  ASSERT_TRUE(driver_->TypeInto(form, rf::RecordingNumber, "A-77"));
  for (const auto& [drop, choice] :
       {std::pair{rf::Format, "CASSETTE"}, std::pair{rf::Category, "JAZZ"}}) {
    // The value is put into the drop list first, and the press below then makes the form accept
    // it.
    ASSERT_TRUE(driver_->ChangeControl(form, drop, Property::Value, std::string(choice)));
    ASSERT_TRUE(driver_->PressButton(form, drop));
  }
  // One hour, 12 minutes and 45 seconds are 3600 + 720 + 45 = 4365 seconds, the number expected in
  // the file below.
  ASSERT_TRUE(driver_->TypeInto(form, rf::Length, " 1:12:45"));
  ASSERT_TRUE(driver_->TypeInto(form, rf::Speed, "33"));
  ASSERT_TRUE(driver_->ChooseTab(form, rf::Sheet, 2));
  // The buttons of a choice have consecutive numbers, so each is reached by counting on from the
  // first one. Putting another button in between would shift these choices.
  ASSERT_TRUE(driver_->PressButton(form, rf::Ferric + 1));   // CHROME
  ASSERT_TRUE(driver_->PressButton(form, rf::DolbyNo + 3));  // HX
  ASSERT_TRUE(driver_->PressButton(form, rf::Ddd + 2));      // AAD
  ASSERT_TRUE(driver_->ChangeControl(form, rf::Stereo, Property::Checked, int64_t{1}));
  ASSERT_TRUE(driver_->PressButton(form, rf::Stereo));
  ASSERT_TRUE(driver_->TypeInto(form, rf::Price, "12.99"));
  ASSERT_TRUE(driver_->TypeInto(form, rf::PurchaseDate, "09/12/64"));
  ASSERT_TRUE(driver_->ChooseTab(form, rf::Sheet, 3));
  ASSERT_TRUE(driver_->TypeInto(form, rf::Notes, "Recorded in one session."));
  // Every tab again: what was typed is still there.
  for (int tab : {1, 2, 4, 5, 1}) ASSERT_TRUE(driver_->ChooseTab(form, rf::Sheet, tab));
  // Taken on the first tab, yet it holds the controls of the other tabs too, so one snapshot is
  // enough for the checks below.
  platform::WindowSnapshot shown = driver_->Read(form);
  EXPECT_EQ(Trimmed(shown.Control(rf::Title)->Text()), "A LOVE SUPREME");
  EXPECT_EQ(platform::AsText(shown.Control(rf::Category)->Get(Property::Value)), "JAZZ");
  EXPECT_EQ(shown.Control(rf::Length)->Text(), " 1:12:45");
  EXPECT_EQ(platform::AsInteger(shown.Control(rf::Ferric + 1)->Get(Property::Checked)), 1);
  EXPECT_EQ(platform::AsInteger(shown.Control(rf::Stereo)->Get(Property::Checked)), 1);
  EXPECT_EQ(shown.Control(rf::Notes)->Text(), "Recorded in one session.");
  ASSERT_TRUE(driver_->PressButton(form, rf::Ok));
  ASSERT_TRUE(Finish());
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(response_, Response::Completed);

  // The dump is made after the form has finished, and by a separate program, so it shows what is
  // really in the file and not what a buffer still holds.
  const nlohmann::json records = Dumped("RECORDINGS.PGF");
  const auto written = std::find_if(records.begin(), records.end(), [](const nlohmann::json& r) {
    return r["REC:REFERENCE_NUMBER"] == 40001;
  });
  ASSERT_NE(written, records.end());
  // Written as stored, not as shown: length and date are plain numbers, the check box is the text
  // "1" and the price is text with its decimals.
  const nlohmann::json expected = {{"REC:TITLE", "A LOVE SUPREME"},
                                   {"REC:ARTIST", "JOHN COLTRANE QUARTET"},
                                   {"REC:LABEL", "IMPULSE!"},
                                   {"REC:RECORDING_NUMBER", "A-77"},
                                   {"REC:FORMAT", "CASSETTE"},
                                   {"REC:CATEGORY", "JAZZ"},
                                   {"REC:LENGTH", 4365},
                                   {"REC:SPEED", "33"},
                                   {"REC:TAPE_TYPE", "CHROME"},
                                   {"REC:DOLBY", "HX"},
                                   {"REC:STEREO", "1"},
                                   {"REC:CD_RECORDING_TYPE", "AAD"},
                                   {"REC:PRICE", "12.99"},
                                   {"REC:PURCHASE_DATE", 59881},
                                   {"REC:NOTES", "Recorded in one session."}};
  // Goes through the expected fields only, so other fields of the record may hold anything. The
  // field's name is added to a failure, since the values alone would not tell which one it was.
  for (const auto& [name, value] : expected.items()) {
    EXPECT_EQ((*written)[name], value) << name;
  }

  // Shown back as it was typed.
  StartChange(40001);
  // The same recording is opened for change, which tests the way back from the stored numbers to
  // text.
  const platform::WindowId again = RecordingForm();
  ASSERT_NE(again, 0);
  shown = driver_->Read(again);
  EXPECT_EQ(shown.Control(rf::Length)->Text(), " 1:12:45");
  EXPECT_EQ(platform::AsText(shown.Control(rf::Format)->Get(Property::Value)), "CASSETTE");
  EXPECT_EQ(platform::AsInteger(shown.Control(rf::DolbyNo + 3)->Get(Property::Checked)), 1);
  // Typed as 09/12/64: the short year was taken as 1964, and the form shows it with four digits
  // and a blank for the leading zero.
  EXPECT_EQ(shown.Control(rf::PurchaseDate)->Text(), " 9/12/1964");
  ASSERT_TRUE(driver_->PressButton(again, rf::Cancel));
  ASSERT_TRUE(Finish());
}

TEST_F(RecordingFormTest, ALengthBeyondTheStoredRangeIsRefusedAndTheFormStays) {
  StartChange(5);
  const platform::WindowId form = RecordingForm();
  ASSERT_NE(form, 0);
  // Two answers are queued because the refusal has come twice by the time the OK below is dealt
  // with.
  driver_->AnswerMessageBoxes({Button::Ok, Button::Ok});
  // 9:06:08 is 32400 + 360 + 8 = 32768 seconds, one more than a signed 16-bit number can hold. The
  // 9:06:07 typed later is 32767 and just fits.
  ASSERT_TRUE(driver_->TypeInto(form, rf::Length, " 9:06:08"));
  ASSERT_TRUE(driver_->PressButton(form, rf::Ok));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>(
                            2, "The value of LENGTH must be between 0:00:00 and 9:06:07."));
  // The form is still open and puts the person back on the field that has to be corrected.
  EXPECT_EQ(driver_->Read(form).focus, rf::Length);
  ASSERT_TRUE(driver_->TypeInto(form, rf::Length, " 9:06:07"));
  ASSERT_TRUE(driver_->PressButton(form, rf::Ok));
  ASSERT_TRUE(Finish());
  EXPECT_EQ(response_, Response::Completed);
  const nlohmann::json records = Dumped("RECORDINGS.PGF");
  // Index 1 is recording 5, the second in the fixture's order.
  EXPECT_EQ(records[1]["REC:LENGTH"], 32767);
}

TEST_F(RecordingFormTest, TheListsKeysChangeAndDeleteTheRecordingsChildrenThroughTheirForms) {
  StartChange(5);
  const platform::WindowId form = RecordingForm();
  ASSERT_NE(form, 0);
  ASSERT_TRUE(driver_->ChooseTab(form, rf::Sheet, 4));
  // A double-click on the second performer changes it.
  ASSERT_TRUE(driver_->ChooseRow(form, rf::PerformerList, 2));
  // The driver passes the double-click as a key sent to the list, and it acts on the row chosen
  // just before. Rows count from one here.
  ASSERT_TRUE(driver_->PressKey(form, rf::PerformerList, platform::MouseKey::LeftDouble));
  const platform::WindowId performer = Form(kPerformerFormLabel);
  ASSERT_NE(performer, 0);
  ASSERT_TRUE(driver_->TypeInto(performer, performer_form::Details, "BILL EVANS (PIANO)"));
  ASSERT_TRUE(driver_->PressButton(performer, performer_form::Ok));
  // The changed performer keeps its place in the list, and the first one is untouched.
  EXPECT_EQ(Column(form, rf::PerformerList, 0),
            (std::vector<std::string>{"MILES DAVIS", "BILL EVANS (PIANO)"}));
  // The Delete key on the first track deletes it, once confirmed.
  ASSERT_TRUE(driver_->ChooseTab(form, rf::Sheet, 5));
  ASSERT_TRUE(driver_->ChooseRow(form, rf::TrackList, 1));
  driver_->AnswerMessageBoxes({Button::Ok});
  // The question comes up during this call, so its answer had to be queued before it.
  ASSERT_TRUE(driver_->PressKey(form, rf::TrackList, platform::VirtualKey::Delete));
  EXPECT_EQ(Column(form, rf::TrackList, 1),
            (std::vector<std::string>{"FREDDIE FREELOADER", "BLUE IN GREEN"}));
  // Cancel of a change leaves the children as their forms wrote them.
  ASSERT_TRUE(driver_->PressButton(form, rf::Cancel));
  ASSERT_TRUE(Finish());
  // Cancel speaks for the recording alone. The child forms wrote their own changes when they
  // closed, and those stay.
  EXPECT_EQ(response_, Response::Cancelled);
  EXPECT_EQ(BoxCaptions(), std::vector<std::string>{"Confirm Delete"});
  const std::vector<PerformerRow> performers = StoredPerformers();
  EXPECT_EQ(
      std::count(performers.begin(), performers.end(), PerformerRow(5, "BILL EVANS (PIANO)", "")),
      1);
  // The fixture's four tracks less the one deleted.
  EXPECT_EQ(StoredTracks().size(), 3u);
  EXPECT_EQ(StoredRecordings().size(), 4u);
}

// Has the whole fixture unchanged; the separate name only groups the browse's test apart from the
// form's.
class RecordingsBrowseEditingTest : public RecordingFormTest {};

TEST_F(RecordingsBrowseEditingTest, TheBrowseInsertsChangesAndDeletesThroughTheForm) {
  // The browse is started with no request and nothing prepared, since it makes the requests itself
  // when it calls the form.
  Start(
      Request::None, [] {}, &BrowseRecordings);
  const platform::WindowId browse = Form(kBrowseRecordingsLabel);
  ASSERT_NE(browse, 0);
  namespace br = browse_recordings;
  // The highlighted row, counted from one. It is read again at each call, because inserting,
  // changing and deleting can all move it.
  auto highlighted_row = [&] {
    return static_cast<int>(
        platform::AsInteger(driver_->Read(browse).Control(br::List)->Get(Property::Selected)));
  };
  auto highlighted = [&] {
    // List texts are indexed from zero, so row 1 is found at index 0.
    return driver_->Read(browse).ListTexts(br::List).at(
        static_cast<std::size_t>(highlighted_row() - 1));
  };
  // The browse can offer these three because SetUp registered a form for RECORDINGS.
  for (int button : {br::Insert, br::Change, br::Delete}) {
    EXPECT_TRUE(driver_->Read(browse).Control(button)->Enabled()) << button;
  }
  // Insert, by the key on the list.
  ASSERT_TRUE(driver_->PressKey(browse, br::List, platform::VirtualKey::Insert));
  platform::WindowId form = RecordingForm();
  ASSERT_NE(form, 0);
  ASSERT_TRUE(driver_->TypeInto(form, rf::Title, "BIRTH OF THE COOL"));
  ASSERT_TRUE(driver_->PressButton(form, rf::Ok));
  ASSERT_EQ(RecordingForm(), 0);
  // After the insert the highlight is on the new recording, so the change and the delete below act
  // on it without searching for it.
  EXPECT_EQ(highlighted().at(0), "BIRTH OF THE COOL");
  // The number stands in the ninth column, with a blank in front.
  EXPECT_EQ(highlighted().at(8), " 40001");
  // Change, from the right-click menu.
  driver_->AnswerPopups({2});
  // The right-click goes to the row already highlighted. The second menu item, queued above, is
  // the change.
  ASSERT_TRUE(driver_->ChooseRow(browse, br::List, highlighted_row(), platform::MouseKey::Right));
  form = RecordingForm();
  ASSERT_NE(form, 0);
  EXPECT_EQ(Trimmed(driver_->Read(form).Control(rf::Title)->Text()), "BIRTH OF THE COOL");
  ASSERT_TRUE(driver_->TypeInto(form, rf::Title, "BIRTH OF THE COOL (1957)"));
  ASSERT_TRUE(driver_->PressButton(form, rf::Ok));
  EXPECT_EQ(highlighted().at(0), "BIRTH OF THE COOL (1957)");
  // Delete, by the button, confirmed.
  driver_->AnswerMessageBoxes({Button::Ok});
  ASSERT_TRUE(driver_->PressButton(browse, br::Delete));
  // A delete opens no form window: the confirming box is all that is seen of it.
  EXPECT_EQ(RecordingForm(), 0);
  EXPECT_EQ(BoxCaptions(), std::vector<std::string>{"Confirm Delete"});
  ASSERT_TRUE(driver_->PressButton(browse, br::Close));
  ASSERT_TRUE(Finish());
  // One recording was added and the same one deleted, so the fixture's four are left.
  EXPECT_EQ(StoredRecordings().size(), 4u);
}

}  // namespace
}  // namespace songloft::app
