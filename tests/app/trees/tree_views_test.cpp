// The two tree views through the test driver: the nodes, their colours and
// icons; children read on expanding and dropped on collapsing, and kept
// open across a rebuild on regaining the focus or after a form; the record actions on the
// pressed row through the buttons and the right-click menu, with the real
// performer and track forms and a stand-in recording form; and the faults
// of a pressed row that outlived a rebuild, of children that could not carry
// their recording's number, and of nodes deleted by another program.
#include "app/trees/TreeWindows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "app/browse/UpdateFormSeam.h"
#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/OpenSharedFile.h"
#include "app/catalogue/RecordOperations.h"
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

namespace op = driver::op;
namespace Request = platform::Request;
using platform::Property;
using platform::WindowId;

// Atomic because the form counts on its procedure's thread while the tests read the count from
// theirs. SetUp sets it back to 0 for each test.
std::atomic<int> recording_form_calls{0};

// Stands in for UPDATERECORDINGS: an insert adds "NEW RECORDING" numbered
// one above the highest, a change retitles the recording "CHANGED", a delete
// removes it with its children; each completes.
void StandInRecordingForm() {
  platform::ProcedureCall call;
  ++recording_form_calls;
  // As the real form, it uses the three files for the length of the call.
  FileUse uses[] = {FileUse(CatalogueFileId::kPerformers), FileUse(CatalogueFileId::kRecordings),
                    FileUse(CatalogueFileId::kTracks)};
  RecordingsFile& recordings = Recordings();
  // Starts as a failure, so a request other than the three below is not answered as completed.
  int32_t failed = 1;
  if (call.entry_request == Request::Insert) {
    driver::Perform(recordings.block, op::kSetKey, {kRecordingsByReference});
    // In the order of the reference numbers, a first step backwards from the end reaches the
    // highest one. On an empty file the step fails and 0 is used, so the first recording gets
    // number 1.
    const int32_t highest = driver::Perform(recordings.block, op::kPrevious).error == 0
                                ? recordings.record.reference_number
                                : 0;
    // Cleared after the highest number has been copied out, so that nothing else of that recording
    // goes into the new one.
    ClearThreadRecord(CatalogueFileId::kRecordings);
    recordings.record.reference_number = highest + 1;
    AssignText(recordings.record.title, "NEW RECORDING");
    failed = driver::Perform(recordings.block, op::kAdd).error;
  } else if (call.entry_request == Request::Change) {
    // The recording is not read here: the change goes to whatever record the caller left current.
    // The tree must therefore have fetched the pressed recording before it calls the form.
    AssignText(recordings.record.title, "CHANGED");
    failed = driver::Perform(recordings.block, op::kPut).error;
  } else if (call.entry_request == Request::Delete) {
    failed = DeleteRecording();
  }
  if (failed == 0) call.response = platform::Response::Completed;
  call.Finish();
}

// A read of the child file that fails.
struct ChildFailure {
  // Which read of the child file fails, and with what error. The defaults of 0 make no read fail,
  // but the reads are still counted, which is what ChildReads relies on.
  int nth = 0;
  int32_t error = 0;
};

// What differs between the two trees, so that one test body can run on both. The integers are
// control numbers of the tree's window.
struct TreeKind {
  void (*procedure)();
  const char* label;
  int list, insert, change, remove, finish;
};
// The values are matched to the fields by position, so a new field in TreeKind has to be added at
// the same place in both constants.
const TreeKind kPerformerTree{
    &BrowsePerformerTree,   kPerformerTreeLabel,    performer_tree::List,  performer_tree::Insert,
    performer_tree::Change, performer_tree::Delete, performer_tree::Finish};
const TreeKind kTrackTree{&BrowseTrackTree,   kTrackTreeLabel,    track_tree::List,
                          track_tree::Insert, track_tree::Change, track_tree::Delete,
                          track_tree::Finish};

class TreeTest : public testing::ProcedureTest {
 protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    recording_form_calls = 0;
    RegisterUpdateForm(CatalogueFileId::kRecordings, &StandInRecordingForm);
    RegisterUpdateForm(CatalogueFileId::kPerformers, &UpdatePerformersForm);
    RegisterUpdateForm(CatalogueFileId::kTracks, &UpdateTracksForm);
  }
  void TearDown() override {
    ProcedureTest::TearDown();
    // The registrations would outlive the test, so all are taken back, whichever of them the test
    // used.
    for (CatalogueFileId file : kCatalogueFileIds) RegisterUpdateForm(file, nullptr);
  }

  // On a procedure thread of its own, with the files in use, as another
  // window (or program) would.
  void Elsewhere(const std::function<void()>& body) {
    // The procedure holds references to `body` and to this flag, so Elsewhere has to wait for it
    // before returning. The flag is set last, after the files are released; once it is true,
    // nothing of the procedure's work on them is outstanding.
    std::atomic<bool> done{false};
    ASSERT_TRUE(platform::StartProcedure(
        [&body, &done] {
          for (CatalogueFileId file : kCatalogueFileIds) EXPECT_TRUE(UseFile(file));
          body();
          for (CatalogueFileId file : kCatalogueFileIds) ReleaseFile(file);
          done = true;
        },
        0));
    // It opens no window: once the program is idle, it has ended.
    for (int round = 0; round < 100 && !done; ++round) ASSERT_TRUE(driver_->WaitUntilIdle());
    ASSERT_TRUE(done);
  }
  // Recordings 4, 5, 6 and 40000 in that physical order; 5 has two
  // performers and three tracks, 6 one of each.
  void Catalogue() {
    // 6 is added before 5, so the order of adding differs from that of the numbers. That tells the
    // trees apart: row 2 is BLUE TRAIN (6) among the performers and KIND OF BLUE (5) among the
    // tracks. 4 and 40000 have no children and show as leaves.
    Elsewhere([] {
      testing::AddRecording(4, "MILES AHEAD");
      testing::AddRecording(6, "BLUE TRAIN");
      testing::AddRecording(5, "KIND OF BLUE");
      testing::AddRecording(40000, "TOO HIGH TO LINK");
      testing::AddPerformer(5, "MILES DAVIS");
      testing::AddPerformer(5, "BILL EVANS");
      testing::AddPerformer(6, "JOHN COLTRANE");
      testing::AddTrack(5, 1, 545, "SO WHAT");
      testing::AddTrack(5, 2, 589, "FREDDIE FREELOADER");
      testing::AddTrack(5, 3, 337, "BLUE IN GREEN");
      testing::AddTrack(6, 1, 643, "BLUE TRAIN");
    });
  }

  // Starts the tree as the frame does, its child file's reads counted.
  WindowId Open(const TreeKind& kind, ChildFailure failure = {}) {
    // Remembered for Shown, Toggle, Press, ListProperty and Close, which look for the controls of
    // the tree opened last. They cannot be used before Open.
    kind_ = kind;
    const bool tracks = kind.procedure == &BrowseTrackTree;
    std::atomic<driver::FileControlBlock*>& child = child_block_;
    EXPECT_TRUE(platform::StartProcedure(
        [&child, tracks, kind, failure] {
          // The control block is looked up on the procedure's own thread, where the tree will
          // read, and its address is handed to the test's thread for ChildReads and ForgetReads.
          driver::FileControlBlock& block = tracks ? Tracks().block : Performers().block;
          child = &block;
          // Set before the tree starts, so that the reads made while it is built are counted and
          // can be made to fail.
          testing::InjectFailure({&block, op::kNext, failure.nth, failure.error});
          kind.procedure();
        },
        25000));
    EXPECT_TRUE(driver_->WaitUntilIdle());
    // 0 when the tree is not there, as after a read error that closed it while it was being built.
    // The caller decides whether that is a failure.
    const WindowId tree = driver_->FindWindow(kind.label);
    // A view activates a window as it opens; that is no regain of the focus.
    if (tree != 0) {
      EXPECT_TRUE(driver_->Activate(tree));
    }
    return tree;
  }
  // The performer tree with BLUE TRAIN and KIND OF BLUE open and BILL
  // EVANS (row 6) pressed.
  WindowId OpenWithBothOpen() {
    const WindowId tree = Open(kPerformerTree);
    // Opening row 2 puts JOHN COLTRANE on row 3 and moves KIND OF BLUE from row 3 to row 4. Its
    // performers then take rows 5 and 6, and the last is BILL EVANS. The chain stops at the first
    // step that fails.
    const bool done = tree != 0 && Toggle(tree, 2) && Toggle(tree, 4) && Press(tree, 6);
    EXPECT_TRUE(done);
    return done ? tree : 0;
  }
  int ChildReads() { return testing::CallsOf(child_block_.load(), op::kNext); }
  // Setting up the injection again with no failure starts the count from zero, so a test can
  // measure a single step.
  void ForgetReads() { testing::InjectFailure({child_block_.load(), op::kNext, 0, 0}); }

  // The rows as "level text", top to bottom.
  std::vector<std::string> Shown(WindowId tree) {
    // The level is -1 for a recording that has children but is collapsed, 1 for an open one or one
    // without children, and 2 for a child. "-1 KIND OF BLUE" thus becomes "1 KIND OF BLUE" when it
    // is opened.
    std::vector<std::string> nodes;
    const platform::WindowSnapshot shown = driver_->Read(tree);
    const platform::ControlState* list = shown.Control(kind_.list);
    // No control means the window is not there; the empty result then fails the comparison in the
    // test instead of crashing it.
    if (list == nullptr) return nodes;
    const auto texts = shown.ListTexts(kind_.list);
    for (std::size_t i = 0; i < list->rows.size(); ++i) {
      nodes.push_back(std::to_string(list->rows[i].level) + " " + texts[i].at(0));
    }
    return nodes;
  }
  int64_t ListProperty(WindowId tree, Property property) {
    return platform::AsInteger(driver_->Read(tree).Control(kind_.list)->Get(property));
  }
  // Rows count from 1, as in the list's Selected property, while the row changes told to the view
  // count from 0.
  bool Toggle(WindowId tree, int row) { return driver_->ToggleNode(tree, kind_.list, row); }
  bool Press(WindowId tree, int row) { return driver_->ChooseRow(tree, kind_.list, row); }
  // Pressing the button is not enough: the wait makes sure the procedure has ended before the next
  // tree with the same label is opened and looked for.
  bool Close(WindowId tree) {
    return driver_->PressButton(tree, kind_.finish) &&
           platform::Runtime::Current().WaitUntilNoProcedures(platform::TestDriver::StuckAfterMs);
  }

  TreeKind kind_ = kPerformerTree;
  // Written by the tree's thread and read by the test's, hence atomic.
  std::atomic<driver::FileControlBlock*> child_block_{nullptr};
};

using Nodes = std::vector<std::string>;

TEST_F(TreeTest, EachTreeShowsEveryRecordingCollapsedInItsOwnOrderColoursAndIcons) {
  Catalogue();
  // The same four recordings in two orders: the performer tree follows the order of adding, the
  // track tree the reference numbers. Both leaves have level 1 from the start.
  const struct {
    TreeKind kind;
    const char* caption;
    Nodes nodes;
    int32_t recording_colour;  // 0xRRGGBB
    std::vector<std::string> icons;
  } cases[] = {
      {kPerformerTree,
       "VIEW/EDIT PERFORMERS INFORMATION",
       {"1 MILES AHEAD", "-1 BLUE TRAIN", "-1 KIND OF BLUE", "1 TOO HIGH TO LINK"},
       0x0000FF,
       {"STAR1.ICO", "STAR2.ICO", "STAR3.ICO"}},
      {kTrackTree,
       "VIEW/EDIT TRACK INFORMATION",
       {"1 MILES AHEAD", "-1 KIND OF BLUE", "-1 BLUE TRAIN", "1 TOO HIGH TO LINK"},
       0xFF0000,
       {"STAR1.ICO", "STAR2.ICO"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    const WindowId tree = Open(c.kind);
    ASSERT_NE(tree, 0);
    EXPECT_EQ(driver_->Read(tree).caption, c.caption);
    EXPECT_EQ(Shown(tree), c.nodes);
    const platform::WindowSnapshot snapshot = driver_->Read(tree);
    const platform::ControlState* list = snapshot.Control(kind_.list);
    EXPECT_EQ(list->icons, c.icons);
    const platform::ListRow& first = list->rows.at(0);
    EXPECT_EQ(first.icon, 1);
    EXPECT_EQ(first.foreground, c.recording_colour);
    EXPECT_EQ(first.background, 0xC0C0C0);
    // The selected colours are the plain ones exchanged, so the highlighted row shows grey text on
    // the recording's colour.
    EXPECT_EQ(first.selected_foreground, 0xC0C0C0);
    EXPECT_EQ(first.selected_background, c.recording_colour);
    EXPECT_EQ(ListProperty(tree, Property::Selected), 1);
    // A recording is read whole once, and one child read tells whether it has any.
    EXPECT_EQ(ChildReads(), 4);
    ASSERT_TRUE(Close(tree));
  }
}

TEST_F(TreeTest, ExpandingReadsTheChildrenAndCollapsingDropsThemToBeReadAfresh) {
  Catalogue();
  const WindowId tree = Open(kTrackTree);
  ASSERT_NE(tree, 0);
  // Forgets the four reads made while building, so that the count below is that of the expansion
  // alone.
  ForgetReads();
  ASSERT_TRUE(Toggle(tree, 2));
  EXPECT_EQ(Shown(tree),
            (Nodes{"1 MILES AHEAD", "1 KIND OF BLUE", "2 SO WHAT", "2 FREDDIE FREELOADER",
                   "2 BLUE IN GREEN", "-1 BLUE TRAIN", "1 TOO HIGH TO LINK"}));
  const platform::ListRow track = driver_->Read(tree).Control(kind_.list)->rows.at(2);
  EXPECT_EQ(track.icon, 2);
  EXPECT_EQ(track.foreground, 0x0000FF);
  EXPECT_EQ(ChildReads(), 4);  // three tracks and the one after them
  ASSERT_TRUE(Toggle(tree, 2));
  EXPECT_EQ(Shown(tree),
            (Nodes{"1 MILES AHEAD", "-1 KIND OF BLUE", "-1 BLUE TRAIN", "1 TOO HIGH TO LINK"}));
  ForgetReads();
  ASSERT_TRUE(Toggle(tree, 2));
  // Four recordings and three tracks. The count of reads is again 4, the same as on the first
  // opening, so nothing was kept from it.
  EXPECT_EQ(Shown(tree).size(), 7u);
  EXPECT_EQ(ChildReads(), 4);
  // A leaf has no box to click.
  ASSERT_TRUE(Toggle(tree, 1));
  EXPECT_EQ(Shown(tree).front(), "1 MILES AHEAD");
  ASSERT_TRUE(Close(tree));
}

TEST_F(TreeTest, ARebuildOnRegainingTheFocusKeepsAnExpandedRecordingOpen) {
  Catalogue();
  const WindowId tree = Open(kPerformerTree);
  ASSERT_NE(tree, 0);
  // Opening row 3 places the two performers on rows 4 and 5.
  ASSERT_TRUE(Toggle(tree, 3));
  ASSERT_TRUE(Press(tree, 5));  // BILL EVANS
  // Changed meanwhile by another window: the rebuild shows it.
  Elsewhere([] {
    testing::SelectRecording(4);
    AssignText(Recordings().record.title, "MILES AHEAD AGAIN");
    EXPECT_EQ(driver::Perform(Recordings().block, op::kPut).error, 0);
  });
  // The tree learns of the other window's change when it regains the focus. The expanded recording
  // and the highlight must both come through the rebuild that follows.
  ASSERT_TRUE(driver_->Activate(tree));
  // Still open, its children beneath it, the highlighted one highlighted.
  EXPECT_EQ(Shown(tree), (Nodes{"1 MILES AHEAD AGAIN", "-1 BLUE TRAIN", "1 KIND OF BLUE",
                                "2 MILES DAVIS", "2 BILL EVANS", "1 TOO HIGH TO LINK"}));
  EXPECT_EQ(ListProperty(tree, Property::Selected), 5);
  // With the recording itself highlighted it stays open too.
  ASSERT_TRUE(Press(tree, 3));
  ASSERT_TRUE(driver_->Activate(tree));
  EXPECT_EQ(Shown(tree)[2], "1 KIND OF BLUE");
  EXPECT_EQ(Shown(tree)[3], "2 MILES DAVIS");
  EXPECT_EQ(Shown(tree).size(), 6u);
  EXPECT_EQ(ListProperty(tree, Property::Selected), 3);
  // Collapsed, it drops its children; opened again, it reads them afresh.
  ASSERT_TRUE(Toggle(tree, 3));
  EXPECT_EQ(Shown(tree).size(), 4u);
  ForgetReads();
  ASSERT_TRUE(Toggle(tree, 3));
  EXPECT_EQ(Shown(tree)[3], "2 MILES DAVIS");
  EXPECT_EQ(ChildReads(), 3);  // two performers and the one after them
  ASSERT_TRUE(Close(tree));
}

// What the view is told of a tree's rows, in short: "replace 0 T; insert 1
// A,B" (0-based, each row by its first cell's first letter), "remove 1+2".
std::string Told(const std::vector<platform::RowChange>& changes) {
  // Describes the changes in the order they were made, with "; " between them. Two new rows PAUL
  // CHAMBERS and RED GARLAND at position 6 give "insert 6 PR", and two rows taken out at position
  // 3 give "remove 3+2".
  std::string told;
  for (const platform::RowChange& change : changes) {
    // Indexed by the number of the change's kind, so the words must stand in the order of
    // platform::RowChange::Kind.
    static const char* const kKinds[] = {"reset", "insert", "remove", "replace"};
    told += std::string(told.empty() ? "" : "; ") + kKinds[static_cast<int>(change.kind)];
    // A reset replaces the whole list and so has no position to tell.
    if (change.kind != platform::RowChange::Kind::Reset) told += " " + std::to_string(change.first);
    if (change.kind == platform::RowChange::Kind::Remove)
      told += "+" + std::to_string(change.count);
    std::string letters;
    for (const platform::ListRow& row : change.rows) letters += row.cells.at(0).substr(0, 1);
    if (!letters.empty()) told += " " + letters;
  }
  return told;
}

// The view's rows once it has taken the changes.
std::vector<platform::ListRow> Applied(std::vector<platform::ListRow> rows,
                                       const std::vector<platform::RowChange>& changes) {
  using Kind = platform::RowChange::Kind;
  for (const platform::RowChange& change : changes) {
    // Found anew for every change, because positions count in the rows as the earlier changes left
    // them. Applying the changes in another order would hit the wrong rows, and an iterator kept
    // from before an insert might no longer be valid.
    const auto at = rows.begin() + change.first;
    if (change.kind == Kind::Reset) rows = change.rows;
    if (change.kind == Kind::Insert) rows.insert(at, change.rows.begin(), change.rows.end());
    if (change.kind == Kind::Remove) rows.erase(at, at + change.count);
    // Overwrites as many rows as the change carries; the number of rows stays the same.
    if (change.kind == Kind::Replace) std::copy(change.rows.begin(), change.rows.end(), at);
  }
  return rows;
}

TEST_F(TreeTest, ExpandingAndCollapsingTellTheViewOnlyTheNodeAndItsChildren) {
  Catalogue();
  // Children for the first recording and for one that stands last.
  Elsewhere([] {
    // Recording 7 is added last and so stands on the last row, which tests an insertion at the
    // very end of the list. The tree starts with five rows.
    testing::AddPerformer(4, "GIL EVANS");
    testing::AddRecording(7, "LAST ONE");
    testing::AddPerformer(7, "PAUL CHAMBERS");
    testing::AddPerformer(7, "RED GARLAND");
  });
  const WindowId tree = Open(kPerformerTree);
  ASSERT_NE(tree, 0);
  platform::Runtime& runtime = platform::Runtime::Current();
  // Takes away the changes from building the tree, so that the first case sees its own and nothing
  // earlier.
  runtime.TakeRowChanges(tree, kind_.list);
  // The cases run on one tree, each starting from the rows the one before left, so their order and
  // numbers belong together. From 5 rows, opening the first node gives 6 and moves the last node
  // to row 6. Opening that gives 8, and opening the middle one on row 4 gives 10. The closings
  // then lead through 9 and 7 back to 5.
  const struct {
    const char* what;
    int row;  // toggled
    std::string told;
    std::size_t rows;
  } cases[] = {
      // The toggle's row first, then the node as read again.
      {"the first node opened", 1, "replace 0 M; replace 0 M; insert 1 G", 6},
      {"the last node opened", 6, "replace 5 L; replace 5 L; insert 6 PR", 8},
      {"one in the middle", 4, "replace 3 K; replace 3 K; insert 4 MB", 10},
      {"the first closed, rows after it open", 1, "replace 0 M; replace 0 M; remove 1+1", 9},
      {"the middle one closed", 3, "replace 2 K; replace 2 K; remove 3+2", 7},
      {"the last closed", 5, "replace 4 L; replace 4 L; remove 5+2", 5},
      {"a leaf: its box does nothing", 4, "replace 3 T", 5},
  };
  for (const auto& c : cases) {
    // Copied before the click, as the changes must be applied to the rows the view had until then.
    std::vector<platform::ListRow> before = runtime.Rows(tree, kind_.list);
    ASSERT_TRUE(Toggle(tree, c.row)) << c.what;
    const std::vector<platform::RowChange> changes = runtime.TakeRowChanges(tree, kind_.list);
    EXPECT_EQ(Told(changes), c.told) << c.what;
    // The changes, applied to the old rows, must give exactly the rows the runtime now holds.
    // Otherwise a view that follows the changes would drift away from the list.
    EXPECT_EQ(Applied(std::move(before), changes), runtime.Rows(tree, kind_.list)) << c.what;
    EXPECT_EQ(Shown(tree).size(), c.rows) << c.what;
  }
  ASSERT_TRUE(Close(tree));
}

TEST_F(TreeTest, ARebuildTellsTheViewTheRowsThatChangedAndKeepsTheOpenNodesAndTheHighlight) {
  Catalogue();
  const WindowId tree = OpenWithBothOpen();
  ASSERT_NE(tree, 0);
  platform::Runtime& runtime = platform::Runtime::Current();
  runtime.TakeRowChanges(tree, kind_.list);
  // Again each case builds on the one before. ART BLAKEY comes in at position 3, after BLUE TRAIN
  // and JOHN COLTRANE, and pushes BILL EVANS from row 6 to row 7. The performer for the leaf adds
  // no row: that recording stays closed, and its own row changes because it can now be expanded.
  // With nothing changed, the view is told nothing at all.
  const struct {
    const char* what;
    std::function<void()> elsewhere;
    std::string told;
    int highlighted;
  } cases[] = {
      {"nothing changed", [] {}, "", 6},
      {"a title",
       [] {
         testing::SelectRecording(4);
         AssignText(Recordings().record.title, "MILES AHEAD AGAIN");
         EXPECT_EQ(driver::Perform(Recordings().block, op::kPut).error, 0);
       },
       "replace 0 M", 6},
      {"a performer for an open recording", [] { testing::AddPerformer(6, "ART BLAKEY"); },
       "insert 3 A", 7},
      {"a performer for a leaf", [] { testing::AddPerformer(4, "X"); }, "replace 0 M", 7},
  };
  for (const auto& c : cases) {
    std::vector<platform::ListRow> before = runtime.Rows(tree, kind_.list);
    Elsewhere(c.elsewhere);
    ASSERT_TRUE(driver_->Activate(tree)) << c.what;
    const std::vector<platform::RowChange> changes = runtime.TakeRowChanges(tree, kind_.list);
    EXPECT_EQ(Told(changes), c.told) << c.what;
    const std::vector<platform::ListRow> rebuilt = runtime.Rows(tree, kind_.list);
    EXPECT_EQ(Applied(std::move(before), changes), rebuilt) << c.what;
    EXPECT_EQ(ListProperty(tree, Property::Selected), c.highlighted) << c.what;
    // The highlight is meant to stay on the person, not on the row number, so the row's text is
    // checked too. Rows count from 1 and the list from 0, hence the - 1.
    EXPECT_EQ(Shown(tree).at(static_cast<std::size_t>(c.highlighted - 1)), "2 BILL EVANS")
        << c.what;
  }
  // A fresh tree shows the same rows once the same recordings are opened.
  const std::vector<platform::ListRow> rebuilt = runtime.Rows(tree, kind_.list);
  ASSERT_TRUE(Close(tree));
  const WindowId fresh = Open(kPerformerTree);
  ASSERT_NE(fresh, 0);
  ASSERT_TRUE(Toggle(fresh, 2));
  // BLUE TRAIN now has two performers, on rows 3 and 4, so KIND OF BLUE is on row 5 and no longer
  // on 4.
  ASSERT_TRUE(Toggle(fresh, 5));
  EXPECT_EQ(runtime.Rows(fresh, kind_.list), rebuilt);
  ASSERT_TRUE(Close(fresh));
}

TEST_F(TreeTest, InsertOnAnEmptyCatalogueAddsTheOnlyNode) {
  const WindowId tree = Open(kPerformerTree);
  ASSERT_NE(tree, 0);
  EXPECT_TRUE(Shown(tree).empty());
  EXPECT_FALSE(driver_->Read(tree).Control(performer_tree::Change)->Enabled());
  // The right-click menu offers only Insert.
  driver_->AnswerPopups({0});
  // Row 0 is a click in the list on no row, the one kind of click an empty list can get.
  ASSERT_TRUE(driver_->ChooseRow(tree, kind_.list, 0, platform::MouseKey::Right));
  ASSERT_EQ(driver_->PopupsShown().size(), 1u);
  const std::vector<platform::PopupItem> items = driver_->PopupsShown()[0].items;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_TRUE(items[0].enabled);
  EXPECT_FALSE(items[1].enabled);
  EXPECT_FALSE(items[2].enabled);
  ASSERT_TRUE(driver_->PressButton(tree, performer_tree::Insert));
  // With no recording to add a performer to, Insert calls the recording form. On a pressed
  // recording it opens the performer form instead, as the next test shows.
  EXPECT_EQ(recording_form_calls, 1);
  EXPECT_EQ(Shown(tree), Nodes{"1 NEW RECORDING"});
  EXPECT_EQ(ListProperty(tree, Property::Selected), 1);
  EXPECT_TRUE(driver_->Read(tree).Control(performer_tree::Change)->Enabled());
  ASSERT_TRUE(Close(tree));
}

TEST_F(TreeTest, APerformerAddedToALeafMakesItExpandable) {
  Catalogue();
  const WindowId tree = Open(kPerformerTree);
  ASSERT_NE(tree, 0);
  ASSERT_TRUE(Press(tree, 1));
  ASSERT_TRUE(driver_->PressButton(tree, performer_tree::Insert));
  const WindowId form = driver_->FindWindow(std::string(kPerformerFormLabel));
  ASSERT_NE(form, 0);
  ASSERT_TRUE(driver_->TypeInto(form, performer_form::Details, "GIL EVANS"));
  ASSERT_TRUE(driver_->PressButton(form, performer_form::Ok));
  // The recording gains its box but is not opened: the level turns from 1 to -1, and the new
  // performer shows after the click that follows.
  EXPECT_EQ(Shown(tree).front(), "-1 MILES AHEAD");
  ASSERT_TRUE(Toggle(tree, 1));
  EXPECT_EQ(Shown(tree)[1], "2 GIL EVANS");
  ASSERT_TRUE(Close(tree));
  // The stored performer bears number 4, which it got from the pressed recording; the test typed
  // nothing but the name.
  EXPECT_EQ(testing::StoredPerformers().front(), testing::PerformerRow(4, "GIL EVANS", ""));
}

TEST_F(TreeTest, InsertOnAChildRowAddsAnotherChildToTheSameRecordingAndHighlightsIt) {
  Catalogue();
  const struct {
    TreeKind kind;
    int recording_row;  // of KIND OF BLUE
    int form_field;
    const char* form_label;
    int ok;
    Nodes children;
  } cases[] = {
      {kPerformerTree,
       3,
       performer_form::Details,
       kPerformerFormLabel.data(),
       performer_form::Ok,
       {"2 MILES DAVIS", "2 BILL EVANS", "2 WYNTON KELLY"}},
      {kTrackTree,
       2,
       track_form::Title,
       kTrackFormLabel.data(),
       track_form::Ok,
       {"2 SO WHAT", "2 FREDDIE FREELOADER", "2 BLUE IN GREEN", "2 WYNTON KELLY"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form_label);
    const WindowId tree = Open(c.kind);
    ASSERT_NE(tree, 0);
    ASSERT_TRUE(Toggle(tree, c.recording_row));
    // The first child is pressed, not the recording, so the form has to get the recording's number
    // by way of the child.
    ASSERT_TRUE(Press(tree, c.recording_row + 1));
    ASSERT_TRUE(driver_->PressButton(tree, c.kind.insert));
    const WindowId form = driver_->FindWindow(c.form_label);
    ASSERT_NE(form, 0);
    // A track needs a number and a time besides its title. Numbers 1 to 3 are taken, so this one
    // becomes 4 and shows last.
    if (c.kind.procedure == &BrowseTrackTree) {
      // A spin box: its value, then accepted.
      ASSERT_TRUE(
          driver_->ChangeControl(form, track_form::TrackNumber, Property::Value, int64_t{4}));
      ASSERT_TRUE(driver_->PressButton(form, track_form::TrackNumber));
      ASSERT_TRUE(driver_->TypeInto(form, track_form::TrackTime, " 0:04:00"));
    }
    ASSERT_TRUE(driver_->TypeInto(form, c.form_field, "WYNTON KELLY"));
    ASSERT_TRUE(driver_->PressButton(form, c.ok));
    const Nodes nodes = Shown(tree);
    // The recording's row counts from 1 and the list from 0, so adding the row number lands on the
    // first child, just after the recording.
    const auto first = nodes.begin() + c.recording_row;
    EXPECT_EQ(Nodes(first, first + static_cast<long>(c.children.size())), c.children);
    // The new child is the last beneath its recording: for the performers, row 3 plus three
    // children gives row 6.
    EXPECT_EQ(ListProperty(tree, Property::Selected),
              c.recording_row + static_cast<int>(c.children.size()));
    ASSERT_TRUE(Close(tree));
  }
  const auto performers = testing::StoredPerformers();
  EXPECT_NE(
      std::find(performers.begin(), performers.end(), testing::PerformerRow(5, "WYNTON KELLY", "")),
      performers.end());
}

TEST_F(TreeTest, AChangedPerformerIsHighlightedAndEveryOpenRecordingStaysOpen) {
  Catalogue();
  const WindowId tree = OpenWithBothOpen();
  ASSERT_NE(tree, 0);
  ASSERT_TRUE(driver_->PressButton(tree, performer_tree::Change));
  const WindowId form = driver_->FindWindow(std::string(kPerformerFormLabel));
  ASSERT_NE(form, 0);
  ASSERT_TRUE(driver_->TypeInto(form, performer_form::Details, "BILL EVANS TRIO"));
  ASSERT_TRUE(driver_->PressButton(form, performer_form::Ok));
  EXPECT_EQ(Shown(tree),
            (Nodes{"1 MILES AHEAD", "1 BLUE TRAIN", "2 JOHN COLTRANE", "1 KIND OF BLUE",
                   "2 MILES DAVIS", "2 BILL EVANS TRIO", "1 TOO HIGH TO LINK"}));
  // The row number is the same as before, as the changed performer keeps its place as the second
  // of KIND OF BLUE.
  EXPECT_EQ(ListProperty(tree, Property::Selected), 6);
  ASSERT_TRUE(Close(tree));
}

TEST_F(TreeTest, DeletingARecordingTakesItsChildrenAndTheNextActionFindsAShownRow) {
  Catalogue();
  const WindowId tree = Open(kPerformerTree);
  ASSERT_NE(tree, 0);
  ASSERT_TRUE(Toggle(tree, 3));
  ASSERT_TRUE(Press(tree, 3));
  ASSERT_TRUE(driver_->PressButton(tree, performer_tree::Delete));
  EXPECT_EQ(Shown(tree), (Nodes{"1 MILES AHEAD", "-1 BLUE TRAIN", "1 TOO HIGH TO LINK"}));
  // The two performers of KIND OF BLUE went with it, which leaves one of the three.
  EXPECT_EQ(testing::StoredPerformers().size(), 1u);  // JOHN COLTRANE's
  // The last row pressed and deleted: the pressed row follows the rows.
  ASSERT_TRUE(Press(tree, 3));
  ASSERT_TRUE(driver_->PressButton(tree, performer_tree::Delete));
  EXPECT_EQ(Shown(tree), (Nodes{"1 MILES AHEAD", "-1 BLUE TRAIN"}));
  // Three rows became two, so a pressed row left at 3 would point past the end. It has to move to
  // row 2 together with the highlight, and the Change below must then act on BLUE TRAIN.
  const int64_t pressed = ListProperty(tree, Property::PressedRow);
  EXPECT_EQ(pressed, ListProperty(tree, Property::Selected));
  EXPECT_EQ(pressed, 2);
  ASSERT_TRUE(driver_->PressButton(tree, performer_tree::Change));
  EXPECT_EQ(Shown(tree), (Nodes{"1 MILES AHEAD", "-1 CHANGED"}));
  // Two deletions and one change, each through the recording form.
  EXPECT_EQ(recording_form_calls, 3);
  ASSERT_TRUE(Close(tree));
}

TEST_F(TreeTest, ARightClickedRowTakesTheChosenAction) {
  Catalogue();
  const WindowId tree = Open(kPerformerTree);
  ASSERT_NE(tree, 0);
  // Answers count the menu's items from 1, so 2 chooses the item at index 1, "&Change". The answer
  // is queued before the click, which opens the menu.
  driver_->AnswerPopups({2});
  ASSERT_TRUE(driver_->ChooseRow(tree, kind_.list, 2, platform::MouseKey::Right));
  ASSERT_EQ(driver_->PopupsShown().size(), 1u);
  EXPECT_EQ(driver_->PopupsShown()[0].items.at(1).text, "&Change");
  EXPECT_EQ(Shown(tree)[1], "-1 CHANGED");
  EXPECT_EQ(ListProperty(tree, Property::Selected), 2);
  ASSERT_TRUE(Close(tree));
}

TEST_F(TreeTest, NoChildIsInsertedUnderARecordingWhoseNumberItCannotCarry) {
  Catalogue();
  // Number 0 is refused like 40000. The recording is added last and so stands on row 5, after
  // 40000 on row 4.
  Elsewhere([] { testing::AddRecording(0, "NUMBERED NOUGHT"); });
  const WindowId tree = Open(kPerformerTree);
  ASSERT_NE(tree, 0);
  const Nodes shown = Shown(tree);
  ASSERT_EQ(shown.size(), 5u);
  for (int row : {4, 5}) {  // 40000 and 0
    SCOPED_TRACE(shown[static_cast<std::size_t>(row - 1)]);
    // Taken before the press, because the list of boxes keeps growing from one case to the next
    // and exactly one more is expected each time.
    const std::size_t boxes = Boxes().size();
    ASSERT_TRUE(Press(tree, row));
    driver_->AnswerMessageBoxes({platform::Button::Ok});
    ASSERT_TRUE(driver_->PressButton(tree, performer_tree::Insert));
    // The refusal comes before the form is opened, so nobody types in a performer that could not
    // be kept.
    EXPECT_EQ(driver_->FindWindow(std::string(kPerformerFormLabel)), 0);
    ASSERT_EQ(Boxes().size(), boxes + 1);
    EXPECT_EQ(Boxes().back().caption, "Range Error");
  }
  ASSERT_TRUE(Close(tree));
  // Still the three performers from Catalogue: neither attempt stored anything.
  EXPECT_EQ(testing::StoredPerformers().size(), 3u);
}

TEST_F(TreeTest, ANodeDeletedElsewhereReloadsTheTreeWithoutCallingAForm) {
  Catalogue();
  // The deletion in the first case lasts, so the second tree starts with three recordings and
  // 40000 is on row 3 there, not on row 4.
  const struct {
    int button;
    int32_t number;
    int row;
  } cases[] = {{performer_tree::Change, 4, 1}, {performer_tree::Delete, 40000, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    const WindowId tree = Open(kPerformerTree);
    ASSERT_NE(tree, 0);
    const std::size_t shown = Shown(tree).size();
    ASSERT_TRUE(Press(tree, c.row));
    const int32_t number = c.number;
    // The tree has not regained the focus since, so it still shows the deleted recording when its
    // button is pressed.
    Elsewhere([number] {
      testing::SelectRecording(number);
      EXPECT_EQ(DeleteRecording(), 0);
    });
    ASSERT_TRUE(driver_->PressButton(tree, c.button));
    // The count is not reset between the cases, so it must stay 0 through both buttons.
    EXPECT_EQ(recording_form_calls, 0);
    EXPECT_EQ(Shown(tree).size(), shown - 1);
    ASSERT_TRUE(Close(tree));
  }
}

TEST_F(TreeTest, AReadErrorNamesTheFileAndClosesTheTree) {
  Catalogue();
  // Building reads one child for each of the four recordings, so a failure at read 2 strikes while
  // the tree is built. Read 6 is the second one after row 3 is expanded: MILES DAVIS has been read
  // by then and BILL EVANS fails.
  const struct {
    TreeKind kind;
    const char* file;
    int failing_read;  // of the child file; 4 are read while the tree is built
    int expanded_row;  // 0: none
  } cases[] = {{kPerformerTree, "PERFORMERS", 2, 0},
               {kTrackTree, "TRACKS", 2, 0},
               {kPerformerTree, "PERFORMERS", 6, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing_read);
    // Queued before the tree is opened, because in the first two cases the box comes up while Open
    // is still waiting.
    driver_->AnswerMessageBoxes({platform::Button::Ok});
    const WindowId tree = Open(c.kind, {c.failing_read, driver::error::kAccessDenied});
    if (c.expanded_row != 0) {
      ASSERT_NE(tree, 0);
      ASSERT_TRUE(Toggle(tree, c.expanded_row));
    }
    // No Finish button is pressed here: the tree has to end by itself once the box is answered,
    // and this wait fails if it does not.
    ASSERT_TRUE(
        platform::Runtime::Current().WaitUntilNoProcedures(platform::TestDriver::StuckAfterMs));
    ASSERT_FALSE(Boxes().empty());
    // The boxes of earlier cases stay in the list, so the last one is the one that belongs to this
    // case.
    EXPECT_EQ(Boxes().back().caption, "Record Retrieval Error");
    EXPECT_NE(Boxes().back().text.find(c.file), std::string::npos) << Boxes().back().text;
  }
  EXPECT_EQ(Boxes().size(), 3u);  // one for each failure, none after it
}

}  // namespace
}  // namespace songloft::app
