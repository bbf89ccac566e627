// Lists drawn by the Qt view that use their window's room: in a window with
// a stretch rule, resized, the list grows with it and tells the runtime how
// many rows it now fits, the procedure loads a page of that many, and the
// controls below and to the right of the list keep their distance to the
// window's edges; columns as wide as the first page needs, and a click on
// a column's header choosing the tab that orders by it.
#include <gtest/gtest.h>

#include <QHeaderView>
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
  platform::ControlDefinition list = PlacedControl(ControlKind::List, 4, 14, 150, 50);
  list.stretch = platform::Stretch::Grow;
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

// A list whose columns have orders, on a sheet of two tabs.
platform::WindowDefinition Ordered() {
  platform::WindowDefinition definition;
  definition.label = "ORDERED";
  definition.caption = "Ordered";
  definition.width = 300;
  definition.height = 120;
  platform::ControlDefinition list = PlacedControl(ControlKind::List, 8, 24, 280, 80);
  list.immediate = true;
  list.format = "200L|M~NAME~@s20@200L|M~NOTE~@s20@";
  list.order_sheet = 2;
  list.column_tabs = {2, 0};
  definition.controls = {
      list,
      PlacedControl(ControlKind::Sheet, 4, 4, 292, 110),
      PlacedControl(ControlKind::Tab, 0, 0, platform::DefaultSize, platform::DefaultSize, "&FIRST"),
      PlacedControl(ControlKind::Tab, 0, 0, platform::DefaultSize, platform::DefaultSize,
                    "BY NAME"),
  };
  definition.controls[2].parent = 2;
  definition.controls[3].parent = 2;
  return definition;
}

TEST(OrderedColumns, AHeaderClickChoosesItsTabItsTipSaysWhichAndColumnsFitTheFirstPage) {
  QtView* view = StartQtView();
  ASSERT_TRUE(platform::StartProcedure(
      [] {
        platform::Window window(Ordered());
        std::vector<platform::ListRow> rows(2);
        rows[0].cells = {"Ann", "x"};
        rows[1].cells = {"Bo", "y"};
        window.SetRows(1, rows);
        window.Open();
        while (window.Accept()) {
        }
      },
      platform::Runtime::MinimumStackBytes));
  platform::WindowId id = 0;
  ASSERT_TRUE(ProcessEventsUntil([&] {
    id = platform::Runtime::Current().FindOpenWindow("ORDERED");
    return id != 0 && view->ControlWidget(id, 1) != nullptr && platform::Runtime::Current().Idle();
  }));
  auto* list = view->ControlWidget(id, 1)->findChild<QTreeView*>();
  ASSERT_NE(list, nullptr);
  QAbstractItemModel* model = list->model();
  EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(),
            "Click to order by BY NAME");
  EXPECT_FALSE(model->headerData(1, Qt::Horizontal, Qt::ToolTipRole).isValid());
  // Short texts: narrower than the definition, as wide as the header or
  // the text (the last column takes what room is left).
  const int defined = 200 * QFontMetrics(list->font()).averageCharWidth() / 4;
  EXPECT_LT(list->columnWidth(0), defined);
  EXPECT_GE(list->columnWidth(0), list->header()->sectionSizeHint(0));
  const auto tab = [id] {
    return platform::AsInteger(platform::Runtime::Current().Get(id, 2, Property::Selected));
  };
  const auto before = tab();
  EXPECT_NE(before, 2);
  emit list->header()->sectionClicked(1);  // a column without an order
  ASSERT_TRUE(ProcessEventsUntil([] { return platform::Runtime::Current().Idle(); }));
  EXPECT_EQ(tab(), before);
  emit list->header()->sectionClicked(0);
  ASSERT_TRUE(ProcessEventsUntil([] { return platform::Runtime::Current().Idle(); }));
  EXPECT_EQ(tab(), 2);
  EndQtView(view);
}

}  // namespace
}  // namespace songloft::ui
