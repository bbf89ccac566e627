// A window with a stretch rule drawn by the Qt view: resized, its list grows
// with it and tells the runtime how many rows it now fits, the procedure
// loads a page of that many, and the controls below and to the right of the
// list keep their distance to the window's edges.
#include <gtest/gtest.h>

#include <QTreeView>
#include <QWidget>
#include <atomic>

#include "platform/Events.h"
#include "platform/Runtime.h"
#include "platform/Window.h"
#include "support/QtTestApplication.h"
#include "ui/qt/QtView.h"

namespace songloft::ui {
namespace {

using platform::ControlKind;
using platform::PlacedControl;
using platform::Property;

constexpr int kAbove = 1;
constexpr int kList = 2;
constexpr int kBelow = 3;
constexpr int kRight = 4;

platform::WindowDefinition Stretching() {
  platform::WindowDefinition definition;
  definition.label = "STRETCHING";
  definition.caption = "Stretching";
  definition.width = 200;
  definition.height = 100;
  definition.maximise_box = true;
  definition.stretch = kList;
  platform::ControlDefinition list = PlacedControl(ControlKind::List, 4, 14, 150, 50);
  list.immediate = true;
  list.vertical_scroll = true;
  list.format = "60L|M~TITLE~@s20@";
  definition.controls = {
      PlacedControl(ControlKind::Prompt, 4, 2, 60, 10, "Above"),
      list,
      PlacedControl(ControlKind::Button, 4, 70, 45, 14, "Below"),
      PlacedControl(ControlKind::Button, 160, 14, 35, 14, "Right"),
  };
  return definition;
}

// A page of `rows` rows, as a browse loads one.
std::vector<platform::ListRow> Page(int rows) {
  std::vector<platform::ListRow> page(static_cast<std::size_t>(std::max(rows, 0)));
  for (std::size_t index = 0; index < page.size(); ++index) {
    page[index].cells = {"recording " + std::to_string(index + 1)};
  }
  return page;
}

class StretchView : public ::testing::Test {
 protected:
  void SetUp() override {
    view_ = StartQtView();
    ASSERT_TRUE(platform::StartProcedure(
        [this] {
          platform::Window window(Stretching());
          window.SetRows(kList, Page(1));
          window.Open();
          while (window.Accept()) {
            if (window.Event() != platform::Event::Sized) continue;
            // The page is as many rows as the list now shows.
            const auto rows =
                static_cast<int>(platform::AsInteger(window.Get(kList, Property::RowsShown)));
            window.SetRows(kList, Page(rows));
            loaded_ = rows;
          }
        },
        platform::Runtime::MinimumStackBytes));
    ASSERT_TRUE(ProcessEventsUntil([this] {
      id_ = platform::Runtime::Current().FindOpenWindow("STRETCHING");
      return id_ != 0 && view_->ControlWidget(id_, kRight) != nullptr &&
             platform::Runtime::Current().Idle();
    }));
  }
  void TearDown() override { EndQtView(view_); }

  QRect At(int field) const { return view_->ControlWidget(id_, field)->geometry(); }
  QTreeView* List() const { return view_->ControlWidget(id_, kList)->findChild<QTreeView*>(); }
  int RowsShown() const {
    return static_cast<int>(
        platform::AsInteger(platform::Runtime::Current().Get(id_, kList, Property::RowsShown)));
  }

  QtView* view_ = nullptr;
  platform::WindowId id_ = 0;
  std::atomic<int> loaded_{0};
};

TEST_F(StretchView, AGrownWindowGrowsItsListWhichTellsItsRowsAndIsFilledByThePage) {
  QWidget* window = view_->WindowWidget(id_);
  ASSERT_NE(window, nullptr);
  window->show();
  const QSize defined = window->size();
  const QRect above = At(kAbove), list = At(kList), below = At(kBelow), right = At(kRight);
  const struct {
    const char* what;
    QSize grown;
  } cases[] = {{"taller", {0, 240}}, {"wider and taller", {300, 400}}, {"as defined", {0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    window->resize(defined + c.grown);
    ASSERT_TRUE(ProcessEventsUntil([&] {
      return platform::Runtime::Current().Idle() && List()->model()->rowCount() == RowsShown() &&
             loaded_ == RowsShown();
    }));
    EXPECT_EQ(At(kAbove), above);
    EXPECT_EQ(At(kList), list.adjusted(0, 0, c.grown.width(), c.grown.height()));
    EXPECT_EQ(At(kBelow), below.translated(0, c.grown.height()));
    EXPECT_EQ(At(kRight), right.translated(c.grown.width(), 0));
    // The page fills the list: its rows are drawn, and no other would fit.
    QTreeView* rows = List();
    const int row_height = rows->sizeHintForRow(0);
    ASSERT_GT(row_height, 0);
    const int count = rows->model()->rowCount();
    EXPECT_LE(count * row_height, rows->viewport()->height());
    EXPECT_GT((count + 1) * row_height, rows->viewport()->height());
  }
}

}  // namespace
}  // namespace songloft::ui
