// A key that moves the highlight of a list or tree, through the Qt view on
// the offscreen platform, while a redraw of that control is still queued:
// the runtime hears the row the key moved to, and the redraw does not put
// the old row back. Keys the rows do not take still go on to the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <functional>
#include <mutex>

#include "platform/Events.h"
#include "platform/Runtime.h"
#include "platform/Window.h"
#include "support/QtTestApplication.h"
#include "ui/qt/QtView.h"

namespace songloft::ui {
namespace {

namespace Event = platform::Event;
using platform::ControlDefinition;
using platform::ControlKind;
using platform::Property;

constexpr int kList = 1;
constexpr int kTree = 2;
constexpr int kFind = 3;  // the default button
constexpr int kRows = 8;
constexpr int kFirstChosen = 3;
constexpr int kSpaceKey = platform::VirtualKey::Space;

platform::WindowDefinition RowsWindow() {
  platform::WindowDefinition definition;
  definition.label = "ROWS";
  definition.caption = "Rows";
  definition.width = 260;
  definition.height = 200;
  ControlDefinition list = platform::PlacedControl(ControlKind::List, 4, 4, 120, 150);
  list.vertical_scroll = true;
  list.format = "100L~TITLE~@s20@";
  ControlDefinition tree = platform::PlacedControl(ControlKind::Tree, 130, 4, 120, 150);
  tree.vertical_scroll = true;
  tree.format = "800L*IT@s20@";  // wider than the tree, as the catalogue's trees are
  ControlDefinition find = platform::PlacedControl(ControlKind::Button, 4, 170, 60, 14, "&Find");
  find.is_default = true;
  definition.controls = {list, tree, find};
  return definition;
}

// Rows whose titles start with distinct letters, for a letter to find one.
std::vector<platform::ListRow> Titles(const std::string& suffix) {
  static const char* const titles[kRows] = {"Abbey", "Blue",  "Cream", "Dust",
                                            "Eagle", "Fever", "Gypsy", "Heroes"};
  std::vector<platform::ListRow> rows(kRows);
  for (int index = 0; index < kRows; ++index) rows[index].cells = {titles[index] + suffix};
  return rows;
}

struct Heard {
  int event;
  int field;
  int key;
  bool operator==(const Heard&) const = default;
};

class RowKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    view_ = StartQtView();
    ASSERT_TRUE(platform::StartProcedure(
        [this] {
          platform::Window window(RowsWindow());
          for (int field : {kList, kTree}) {
            window.SetRows(field, Titles(""));
            window.Set(field, Property::Selected, std::int64_t{kFirstChosen});
          }
          window.Alert(kList, kSpaceKey);  // as the import windows tick a row
          window.Open();
          while (window.Accept()) {
            std::lock_guard guard(mutex_);
            heard_.push_back({window.Event(), window.Field(), window.KeyCode()});
          }
        },
        platform::Runtime::MinimumStackBytes));
    ASSERT_TRUE(ProcessEventsUntil([this] {
      id_ = platform::Runtime::Current().FindOpenWindow("ROWS");
      return id_ != 0 && view_->ControlWidget(id_, kFind) != nullptr &&
             platform::Runtime::Current().Idle();
    }));
    Told();  // the opening's own events
  }
  void TearDown() override { EndQtView(view_); }

  QTreeView* Rows(int field) {
    QWidget* widget = view_->ControlWidget(id_, field);
    if (auto* exact = qobject_cast<QTreeView*>(widget)) return exact;
    return widget->findChild<QTreeView*>();
  }
  // The rows given the keyboard focus, as a person's click would.
  QTreeView* Focus(int field) {
    QTreeView* rows = Rows(field);
    view_->WindowWidget(id_)->activateWindow();
    rows->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(ProcessEventsUntil([rows] { return rows->hasFocus(); }));
    return rows;
  }
  // The events the procedure accepted since the last call, without focus
  // changes or a list telling how many rows fit, once it is idle.
  std::vector<Heard> Told() {
    EXPECT_TRUE(ProcessEventsUntil([] { return platform::Runtime::Current().Idle(); }));
    std::lock_guard guard(mutex_);
    std::vector<Heard> kept;
    for (const Heard& each : heard_) {
      if (each.event != Event::Selected && each.event != Event::Sized) kept.push_back(each);
    }
    heard_.clear();
    return kept;
  }
  std::int64_t Chosen(int field) {
    return platform::AsInteger(platform::Runtime::Current().Get(id_, field, Property::Selected));
  }

  QtView* view_ = nullptr;
  platform::WindowId id_ = 0;
  std::mutex mutex_;
  std::vector<Heard> heard_;
};

// The redraws a procedure can leave queued behind a person's key.
using Pending = std::function<void(platform::WindowId, int field)>;
const Pending kSameHighlight = [](platform::WindowId window, int field) {
  platform::Runtime::Current().Set(window, field, Property::Selected, std::int64_t{kFirstChosen});
};
const Pending kRowsRewritten = [](platform::WindowId window, int field) {
  platform::Runtime::Current().SetRows(window, field, Titles(" "));
};

TEST_F(RowKeys, AKeyThatMovesTheHighlightIsHeardThoughARedrawIsQueued) {
  struct Case {
    const char* what;
    int field;
    const Pending* pending;
    Qt::Key key;
    int key_code;
    int row;  // where the key moves the highlight from row 3
  };
  const Case cases[] = {
      {"list Down, highlight set", kList, &kSameHighlight, Qt::Key_Down, platform::VirtualKey::Down,
       4},
      {"list Up, rows rewritten", kList, &kRowsRewritten, Qt::Key_Up, platform::VirtualKey::Up, 2},
      {"list End", kList, &kSameHighlight, Qt::Key_End, platform::VirtualKey::End, kRows},
      {"list letter", kList, &kRowsRewritten, Qt::Key_G, 'G', 7},
      {"tree Down, highlight set", kTree, &kSameHighlight, Qt::Key_Down, platform::VirtualKey::Down,
       4},
      {"tree Home, rows rewritten", kTree, &kRowsRewritten, Qt::Key_Home,
       platform::VirtualKey::Home, 1},
      {"tree PageDown", kTree, &kSameHighlight, Qt::Key_PageDown, platform::VirtualKey::PageDown,
       kRows},
  };
  for (const Case& test : cases) {
    QTreeView* rows = Focus(test.field);
    platform::Runtime::Current().Set(id_, test.field, Property::Selected,
                                     std::int64_t{kFirstChosen});
    ASSERT_TRUE(ProcessEventsUntil([rows] { return rows->currentIndex().row() == 2; }))
        << test.what;
    Told();

    (*test.pending)(id_, test.field);  // its redraw waits in the queue
    QTest::keyClick(rows, test.key);
    const std::vector<Heard> heard = Told();
    EXPECT_NE(std::find(heard.begin(), heard.end(),
                        Heard{Event::NewSelection, test.field, test.key_code}),
              heard.end())
        << test.what;
    EXPECT_EQ(Chosen(test.field), test.row) << test.what;
    EXPECT_EQ(rows->currentIndex().row(), test.row - 1) << test.what;
  }
}

// Return on a tree, which the tree does not take, still presses the
// window's default button.
TEST_F(RowKeys, ReturnOnATreeStillPressesTheDefaultButton) {
  QTreeView* tree = Focus(kTree);
  QTest::keyClick(tree, Qt::Key_Return);
  const std::vector<Heard> heard = Told();
  EXPECT_NE(std::find(heard.begin(), heard.end(),
                      Heard{Event::Accepted, kFind, platform::VirtualKey::Enter}),
            heard.end());
  EXPECT_EQ(Chosen(kTree), kFirstChosen);
}

// Space on a list that asks for it reaches the program, which ticks the
// highlighted row with it.
TEST_F(RowKeys, SpaceOnAListThatAlertsItIsHeard) {
  QTest::keyClick(Focus(kList), Qt::Key_Space);
  const std::vector<Heard> heard = Told();
  EXPECT_NE(std::find(heard.begin(), heard.end(), Heard{Event::AlertKey, kList, kSpaceKey}),
            heard.end());
  EXPECT_EQ(Chosen(kList), kFirstChosen);
}

// Right on a leaf, which a tree takes as a scroll across, leaves a tree
// without a horizontal scroll bar where it is: its rows could not be
// scrolled back into sight.
TEST_F(RowKeys, RightOnALeafLeavesATreeWithoutAScrollBarUnscrolled) {
  QTreeView* tree = Focus(kTree);
  ASSERT_GT(tree->columnWidth(0), tree->viewport()->width());
  for (int step = 0; step < 3; ++step) QTest::keyClick(tree, Qt::Key_Right);
  Told();
  EXPECT_EQ(tree->horizontalScrollBar()->value(), 0);
  EXPECT_EQ(Chosen(kTree), kFirstChosen);
}

}  // namespace
}  // namespace songloft::ui
