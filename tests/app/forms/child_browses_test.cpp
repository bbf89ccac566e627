// The performer and track browses through the test driver: ranged on the
// recording in the buffer, following the recordings browse's highlighted
// recording, calling the forms for their Insert, Change and Delete, and
// showing track times from the whole seconds the file holds.
#include "app/browse/ChildBrowses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/browse/BrowseRecordings.h"
#include "app/browse/UpdateFormSeam.h"
#include "app/forms/ChildForms.h"
#include "platform/GlobalRequest.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "support/FormFixture.h"

namespace songloft::app {
namespace {

namespace Button = platform::Button;
namespace Request = platform::Request;
namespace field = child_browse;
using platform::Property;
using testing::SelectRecording;

// Works on the fixture's small catalogue, where recording 4 has no children, 5 has two performers
// and three tracks, and 6 has one of each. The rows and counts expected below rest on that.
class ChildBrowseTest : public testing::FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    // The browses reach the forms through this registration, so it has to be in place before a
    // test presses Insert, Change or Delete.
    RegisterUpdateForm(CatalogueFileId::kPerformers, &UpdatePerformersForm);
    RegisterUpdateForm(CatalogueFileId::kTracks, &UpdateTracksForm);
    RegisterChildBrowses();
  }
  void TearDown() override {
    // The fixture is taken down before the forms are withdrawn. The registrations are not part of
    // the test object, so they are cleared by hand to keep them out of the next test.
    FormTest::TearDown();
    RegisterUpdateForm(CatalogueFileId::kPerformers, nullptr);
    RegisterUpdateForm(CatalogueFileId::kTracks, nullptr);
  }
  // The browse opened for recording `number`, as the recordings browse
  // leaves the buffer.
  platform::WindowId OpenFor(int32_t number, void (*browse)(), const char* label) {
    // Selecting the recording is handed to Start with the browse, so the buffer is filled before
    // the browse reads its range from it. The result is 0 when no window with that label is open.
    Start(
        Request::None, [number] { SelectRecording(number); }, browse);
    return Form(label);
  }
  std::vector<std::string> Column(platform::WindowId window, std::size_t column) {
    std::vector<std::string> cells;
    for (const auto& row : driver_->Read(window).ListTexts(field::List)) {
      std::string cell = row.at(column);
      // Cuts the blanks at the end but keeps those in front, which the number and time columns
      // show. For a blank cell the search gives npos, and npos + 1 is 0, so the cell becomes
      // empty.
      cells.push_back(cell.substr(0, cell.find_last_not_of(' ') + 1));
    }
    return cells;
  }
  // Rows are counted from 1, as in ChooseRow.
  int Highlighted(platform::WindowId window) {
    return static_cast<int>(
        platform::AsInteger(driver_->Read(window).Control(field::List)->Get(Property::Selected)));
  }
};

TEST_F(ChildBrowseTest, ThePerformerBrowseShowsOnlyTheRecordingsPerformers) {
  const platform::WindowId browse = OpenFor(5, &BrowsePerformers, kPerformersBrowseLabel);
  ASSERT_NE(browse, 0);
  EXPECT_EQ(driver_->Read(browse).caption, "Browse the PERFORMERS File for this RECORDING");
  EXPECT_EQ(Column(browse, 0), (std::vector<std::string>{"MILES DAVIS", "BILL EVANS"}));
  ASSERT_TRUE(driver_->PressButton(browse, field::Close));
  ASSERT_TRUE(Finish());
  // Nothing was changed, so closing the browse reports Cancelled.
  EXPECT_EQ(response_, platform::Response::Cancelled);
}

TEST_F(ChildBrowseTest, TheTrackBrowseShowsTrackTimesFromTheirWholeSeconds) {
  const platform::WindowId browse = OpenFor(5, &BrowseTracks, kTracksBrowseLabel);
  ASSERT_NE(browse, 0);
  EXPECT_EQ(Column(browse, 2),
            (std::vector<std::string>{"SO WHAT", "FREDDIE FREELOADER", "BLUE IN GREEN"}));
  // The file holds 545, 589 and 337 seconds: 545 is 9 minutes and 5 seconds. The blank in front is
  // the place of a second hour digit.
  EXPECT_EQ(Column(browse, 1), (std::vector<std::string>{" 0:09:05", " 0:09:49", " 0:05:37"}));
  ASSERT_TRUE(driver_->PressButton(browse, field::Close));
  ASSERT_TRUE(Finish());
}

TEST_F(ChildBrowseTest, AnInsertedPerformerCarriesTheRecordingsNumberAndIsHighlightedOnTop) {
  const platform::WindowId browse = OpenFor(4, &BrowsePerformers, kPerformersBrowseLabel);
  ASSERT_NE(browse, 0);
  EXPECT_TRUE(Column(browse, 0).empty());
  // With no row to work on, Change must be off; it comes on once the insert has given the list its
  // first row.
  EXPECT_FALSE(driver_->Read(browse).Control(field::Change)->Enabled());
  ASSERT_TRUE(driver_->PressButton(browse, field::Insert));
  const platform::WindowId form = Form(kPerformerFormLabel);
  ASSERT_NE(form, 0);
  ASSERT_TRUE(driver_->TypeInto(form, performer_form::Details, "GIL EVANS"));
  ASSERT_TRUE(driver_->PressButton(form, performer_form::Ok));
  EXPECT_EQ(Column(browse, 0), std::vector<std::string>{"GIL EVANS"});
  // The number was never typed. It comes from the recording the browse is ranged on.
  EXPECT_EQ(Column(browse, 1), std::vector<std::string>{"     4"});
  EXPECT_TRUE(driver_->Read(browse).Control(field::Change)->Enabled());
  ASSERT_TRUE(driver_->PressButton(browse, field::Close));
  ASSERT_TRUE(Finish());
}

TEST_F(ChildBrowseTest, AChangedPerformerIsHighlightedAtTheTopAmongThoseOfItsRecording) {
  // More performers of one recording than the list shows: all have the same
  // key value, so only the changed record's own position finds it again.
  Start(
      Request::None,
      [] {
        // Gives PERFORMER 101 to PERFORMER 130, names of equal length.
        for (int n = 1; n <= 30; ++n) {
          testing::AddPerformer(5, ("PERFORMER " + std::to_string(100 + n)).c_str());
        }
      },
      [] {});
  // The performers must be stored before the browse opens, so this first run, whose procedure does
  // nothing, is finished on its own.
  ASSERT_TRUE(Finish());
  const platform::WindowId browse = OpenFor(5, &BrowsePerformers, kPerformersBrowseLabel);
  ASSERT_NE(browse, 0);
  std::vector<std::string> shown = Column(browse, 0);
  ASSERT_GE(shown.size(), 4u);
  ASSERT_EQ(shown[1], "BILL EVANS");
  ASSERT_TRUE(driver_->ChooseRow(browse, field::List, 2));
  ASSERT_TRUE(driver_->PressButton(browse, field::Change));
  const platform::WindowId form = Form(kPerformerFormLabel);
  ASSERT_NE(form, 0);
  EXPECT_EQ(driver_->Read(form).caption, "Changing a PERFORMERS Record");
  ASSERT_TRUE(driver_->TypeInto(form, performer_form::Details, "BILL EVANS TRIO"));
  ASSERT_TRUE(driver_->PressButton(form, performer_form::Ok));
  shown = Column(browse, 0);
  ASSERT_GE(shown.size(), 2u);
  // MILES DAVIS has moved off above the page: the list is read again from the changed record on,
  // and the performer stored after it follows.
  EXPECT_EQ(shown[0], "BILL EVANS TRIO");
  EXPECT_EQ(shown[1], "PERFORMER 101");
  EXPECT_EQ(Highlighted(browse), 1);
  ASSERT_TRUE(driver_->PressButton(browse, field::Close));
  ASSERT_TRUE(Finish());
}

TEST_F(ChildBrowseTest, ADeletedTrackLeavesTheListAfterItIsConfirmed) {
  const platform::WindowId browse = OpenFor(5, &BrowseTracks, kTracksBrowseLabel);
  ASSERT_NE(browse, 0);
  ASSERT_TRUE(driver_->ChooseRow(browse, field::List, 3));
  // The answer is given beforehand because the box opens while Delete is being pressed.
  driver_->AnswerMessageBoxes({Button::Ok});
  ASSERT_TRUE(driver_->PressButton(browse, field::Delete));
  EXPECT_EQ(Column(browse, 2), (std::vector<std::string>{"SO WHAT", "FREDDIE FREELOADER"}));
  EXPECT_EQ(Boxes().back().caption, "Confirm Delete");
  ASSERT_TRUE(driver_->PressButton(browse, field::Close));
  ASSERT_TRUE(Finish());
  // Four tracks less one; the track of recording 6 is among those left.
  EXPECT_EQ(testing::StoredTracks().size(), 3u);
}

TEST_F(ChildBrowseTest, TheRangedListsFollowTheRecordingsBrowsesHighlightedRecording) {
  // Started directly, with no recording selected first: the highlighted row is what has to put the
  // recording in the buffer.
  ASSERT_TRUE(platform::StartProcedure(&BrowseRecordings, 0));
  ASSERT_TRUE(driver_->WaitUntilIdle());
  const platform::WindowId recordings = Form(kBrowseRecordingsLabel);
  ASSERT_NE(recordings, 0);
  const struct {
    // Row 1 is recording 4, which has no tracks, so its list must be empty and not show those of
    // the row chosen before.
    int row;  // in reference order: 4, 5, 6, 40000
    int button;
    const char* label;
    std::vector<std::string> shown;
    std::size_t column;
  } cases[] = {
      {2, browse_recordings::Performers, kPerformersBrowseLabel, {"MILES DAVIS", "BILL EVANS"}, 0},
      {3, browse_recordings::Performers, kPerformersBrowseLabel, {"JOHN COLTRANE"}, 0},
      {1, browse_recordings::Tracks, kTracksBrowseLabel, {}, 2},
      {3, browse_recordings::Tracks, kTracksBrowseLabel, {"BLUE TRAIN"}, 2},
      {2,
       browse_recordings::Tracks,
       kTracksBrowseLabel,
       {"SO WHAT", "FREDDIE FREELOADER", "BLUE IN GREEN"},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    ASSERT_TRUE(driver_->ChooseRow(recordings, browse_recordings::List, c.row));
    ASSERT_TRUE(driver_->PressButton(recordings, c.button));
    const platform::WindowId child = Form(c.label);
    ASSERT_NE(child, 0);
    EXPECT_EQ(Column(child, c.column), c.shown);
    ASSERT_TRUE(driver_->PressButton(child, field::Close));
    // The child must be gone before the next round, which looks for its window by the same label.
    EXPECT_EQ(Form(c.label), 0);
  }
  ASSERT_TRUE(driver_->CloseWindow(recordings));
  // This browse was not begun through Start, so the test itself waits for its procedure to end,
  // for no longer than StuckAfterMs.
  ASSERT_TRUE(
      platform::Runtime::Current().WaitUntilNoProcedures(platform::TestDriver::StuckAfterMs));
}

}  // namespace
}  // namespace songloft::app
