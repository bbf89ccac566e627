// The recording form drawn by the Qt view and resized: the list on each of
// its tabs grows with the window and loads as many of the recording's
// performers or tracks as it now shows, the buttons beside it keep their
// distance to the right edge, and OK, Cancel and Help stay at the bottom,
// in the middle.
#include <gtest/gtest.h>

#include <QTreeView>
#include <QWidget>
#include <atomic>
#include <string>

#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/UsageCounts.h"
#include "app/forms/ChildForms.h"
#include "app/forms/RecordingForm.h"
#include "platform/GlobalRequest.h"
#include "platform/Runtime.h"
#include "platform/Window.h"
#include "support/CatalogueFixture.h"
#include "support/FormFixture.h"
#include "support/QtTestApplication.h"
#include "ui/qt/QtView.h"

namespace songloft::app {
namespace {

namespace rf = recording_form;
using platform::Property;

constexpr int kChildren = 60;  // more than the form shows at any size

class FormView : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    view_ = ui::StartQtView();
    std::atomic<bool> stored{false};
    ASSERT_TRUE(platform::StartProcedure(
        [&stored] {
          for (CatalogueFileId file : kCatalogueFileIds) EXPECT_TRUE(UseFile(file));
          testing::AddRecording(5, "KIND OF BLUE");
          for (int child = 1; child <= kChildren; ++child) {
            const std::string name = "CHILD " + std::to_string(child);
            testing::AddPerformer(5, name.c_str());
            testing::AddTrack(5, static_cast<int16_t>(child), 60, name.c_str());
          }
          for (CatalogueFileId file : kCatalogueFileIds) ReleaseFile(file);
          stored = true;
        },
        platform::Runtime::MinimumStackBytes));
    ASSERT_TRUE(ui::ProcessEventsUntil([&stored] { return stored.load(); }));
  }
  // Calls the form on a recording with many performers and tracks, after
  // prepare, as a browse does; returns once its window stands.
  void Open(void (*form)(), int request, void (*prepare)(), std::string_view label, int field) {
    ASSERT_TRUE(platform::StartProcedure(
        [form, request, prepare] {
          for (CatalogueFileId file : kCatalogueFileIds) EXPECT_TRUE(UseFile(file));
          testing::SelectRecording(5);
          prepare();
          platform::SetGlobalRequest(request);
          form();
          for (CatalogueFileId file : kCatalogueFileIds) ReleaseFile(file);
        },
        platform::Runtime::MinimumStackBytes));
    ASSERT_TRUE(ui::ProcessEventsUntil([&] {
      form_ = platform::Runtime::Current().FindOpenWindow(std::string(label));
      return form_ != 0 && view_->ControlWidget(form_, field) != nullptr &&
             platform::Runtime::Current().Idle();
    }));
  }
  void TearDown() override {
    ui::EndQtView(view_);
    DataFolderTest::TearDown();
  }

  QRect At(int field) const { return view_->ControlWidget(form_, field)->geometry(); }
  QTreeView* List(int field) const {
    return view_->ControlWidget(form_, field)->findChild<QTreeView*>();
  }
  int RowsShown(int field) const {
    return static_cast<int>(
        platform::AsInteger(platform::Runtime::Current().Get(form_, field, Property::RowsShown)));
  }
  // Idle, with the list filled by a page of as many rows as it shows.
  bool Loaded(int field) const {
    return platform::Runtime::Current().Idle() && RowsShown(field) > 0 &&
           List(field)->model()->rowCount() == RowsShown(field);
  }

  ui::QtView* view_ = nullptr;
  platform::WindowId form_ = 0;
};

TEST_F(FormView, TheRecordingFormsListsGrowWithTheWindowAndLoadTheRowsTheyNowShow) {
  Open(
      &UpdateRecordingsForm, platform::Request::Change, [] {}, kRecordingFormLabel, rf::Help);
  QWidget* window = view_->WindowWidget(form_);
  ASSERT_NE(window, nullptr);
  const QSize defined = window->size();
  const QSize grown(250, 300);
  const QRect ok = At(rf::Ok), title = At(rf::Title), sheet = At(rf::Sheet);
  const struct {
    const char* what;
    int tab;
    int list;
    int button;
  } cases[] = {{"performers", 4, rf::PerformerList, rf::InsertPerformer},
               {"tracks", 5, rf::TrackList, rf::InsertTrack}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    window->resize(defined);
    platform::Runtime::Current().ChooseTab(form_, rf::Sheet, c.tab);
    ASSERT_TRUE(ui::ProcessEventsUntil([&] { return Loaded(c.list); }));
    const QRect list = At(c.list), button = At(c.button);
    const int rows = RowsShown(c.list);

    window->resize(defined + grown);
    ASSERT_TRUE(ui::ProcessEventsUntil([&] { return Loaded(c.list) && RowsShown(c.list) > rows; }));
    EXPECT_EQ(At(c.list), list.adjusted(0, 0, grown.width(), grown.height()));
    EXPECT_EQ(At(c.button), button.translated(grown.width(), 0));
    EXPECT_EQ(At(rf::Sheet), sheet.adjusted(0, 0, grown.width(), grown.height()));
    EXPECT_EQ(At(rf::Ok), ok.translated(grown.width() / 2, grown.height()));
    EXPECT_EQ(At(rf::Title), title);  // the first tab's entries keep their place
    // Taller by about as many rows as the room gained holds.
    const int row_height = List(c.list)->sizeHintForRow(0);
    ASSERT_GT(row_height, 0);
    EXPECT_GE(RowsShown(c.list), rows + grown.height() / row_height - 1);
    EXPECT_LE(RowsShown(c.list) * row_height, List(c.list)->viewport()->height());
  }
}

// The cover takes the room as the lists do, its buttons kept at the right.
TEST_F(FormView, TheRecordingFormsCoverGrowsWithTheWindow) {
  Open(
      &UpdateRecordingsForm, platform::Request::Change, [] {}, kRecordingFormLabel, rf::Help);
  QWidget* window = view_->WindowWidget(form_);
  ASSERT_NE(window, nullptr);
  platform::Runtime::Current().ChooseTab(form_, rf::Sheet, 6);
  ASSERT_TRUE(ui::ProcessEventsUntil([&] { return platform::Runtime::Current().Idle(); }));
  const QRect cover = At(rf::Cover), button = At(rf::SetCover);
  const QSize grown(250, 300);
  window->resize(window->size() + grown);
  ASSERT_TRUE(ui::ProcessEventsUntil([&] { return At(rf::Cover) != cover; }));
  EXPECT_EQ(At(rf::Cover), cover.adjusted(0, 0, grown.width(), grown.height()));
  EXPECT_EQ(At(rf::SetCover), button.translated(grown.width(), 0));
}

// The performer and track forms: the notes take the room, the buttons
// below stay in the middle and "Add Another" at the left.
TEST_F(FormView, AChildFormsNotesGrowWithTheWindowAndItsButtonsStayInTheMiddle) {
  const struct {
    const char* what;
    void (*form)();
    void (*prepare)();
    std::string_view label;
    int notes, ok, add_another;
  } cases[] = {
      {"performer", &UpdatePerformersForm, [] { testing::PrimePerformer(5); }, kPerformerFormLabel,
       performer_form::Notes, performer_form::Ok, performer_form::AddAnother},
      {"track", &UpdateTracksForm, [] { testing::PrimeTrack(5); }, kTrackFormLabel,
       track_form::Notes, track_form::Ok, track_form::AddAnother},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.form, platform::Request::Insert, c.prepare, c.label, c.ok + 2);
    QWidget* window = view_->WindowWidget(form_);
    ASSERT_NE(window, nullptr);
    const QRect notes = At(c.notes), ok = At(c.ok), add_another = At(c.add_another);
    const QSize grown(300, 200);
    window->resize(window->size() + grown);
    ASSERT_TRUE(ui::ProcessEventsUntil([&] { return At(c.notes) != notes; }));
    EXPECT_EQ(At(c.notes), notes.adjusted(0, 0, grown.width(), grown.height()));
    EXPECT_EQ(At(c.ok), ok.translated(grown.width() / 2, grown.height()));
    EXPECT_EQ(At(c.add_another), add_another.translated(0, grown.height()));
    platform::Runtime::Current().PressControl(form_, c.ok + 1);  // Cancel
    ASSERT_TRUE(ui::ProcessEventsUntil([&] {
      return platform::Runtime::Current().FindOpenWindow(std::string(c.label)) == 0 &&
             platform::Runtime::Current().Idle();
    }));
  }
}

}  // namespace
}  // namespace songloft::app
