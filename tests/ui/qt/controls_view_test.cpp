// Each control kind drawn by the Qt view on the offscreen platform, and what
// the person's actions on them tell the procedure: above all that a list in
// immediate mode reports its scrolling and never scrolls by itself.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QThread>
#include <QTreeView>
#include <mutex>

#include "platform/Events.h"
#include "platform/Runtime.h"
#include "platform/Window.h"
#include "support/QtTestApplication.h"
#include "ui/qt/Cp1252.h"
#include "ui/qt/QtView.h"

namespace songloft::ui {
namespace {

namespace Event = platform::Event;
using platform::ControlDefinition;
using platform::ControlKind;

// A control's field number is its place, counted from 1, in the controls of AllKinds. The numbers
// serve both as parents there and as the fields the tests ask for, so a control added or moved in
// that list means renumbering here.
constexpr int kList = 1;
constexpr int kTree = 2;
constexpr int kEntry = 3;
constexpr int kTextBox = 4;
constexpr int kCheck = 5;
constexpr int kDrop = 6;
constexpr int kSpin = 7;
constexpr int kProgress = 8;
constexpr int kOption = 9;
constexpr int kRadio = 10;
constexpr int kSheet = 11;
constexpr int kFirstTab = 12;
constexpr int kOnFirstTab = 13;
constexpr int kSecondTab = 14;
constexpr int kOnSecondTab = 15;

// A parent of 0 leaves the control directly on the window; otherwise it is the field number of the
// sheet, tab or option that holds it.
ControlDefinition At(ControlKind kind, int y, std::string text = {}, int parent = 0) {
  ControlDefinition control;
  control.kind = kind;
  control.x = 4;
  control.y = y;
  control.width = 120;
  control.height = 14;
  control.text = std::move(text);
  control.parent = parent;
  return control;
}

// One window with a control of each kind the tests need. The sheet holds two tabs and each tab one
// button, so that showing one tab must hide the other's button; the radio button belongs to the
// option.
platform::WindowDefinition AllKinds() {
  platform::WindowDefinition definition;
  definition.label = "KINDS";
  definition.caption = "Kinds";
  definition.width = 300;
  definition.height = 300;
  ControlDefinition list = At(ControlKind::List, 4);
  list.height = 40;
  // In immediate mode the program holds the list's position: the view reports what the person does
  // and leaves the row and the scroll bar where they are.
  list.immediate = true;
  list.vertical_scroll = true;
  list.format = "60L|M~TITLE~@s20@40R~NUMBER~@n4@";
  ControlDefinition tree = At(ControlKind::Tree, 48);
  tree.height = 40;
  tree.format = "100L*IT@s20@";
  ControlDefinition drop = At(ControlKind::DropList, 124);
  drop.format = "CD|CASSETTE|REEL";
  // Fewer rows than the three choices, so that the limit on the open list can be told from the
  // count of its items.
  drop.open_rows = 2;
  ControlDefinition spin = At(ControlKind::Spin, 140);
  spin.range_low = 1;
  spin.range_high = 9;
  ControlDefinition sheet = At(ControlKind::Sheet, 200);
  sheet.height = 60;
  // The order counts here, not the height on the window: the check stands fifth and the drop-down
  // sixth, although the drop-down is placed higher.
  definition.controls = {list,
                         tree,
                         At(ControlKind::Entry, 92),
                         At(ControlKind::TextBox, 108),
                         At(ControlKind::Check, 156, "Stereo"),
                         drop,
                         spin,
                         At(ControlKind::Progress, 172),
                         At(ControlKind::Option, 186, "Type"),
                         At(ControlKind::Radio, 186, "&Mono", kOption),
                         sheet,
                         At(ControlKind::Tab, 0, "&Title", kSheet),
                         At(ControlKind::Button, 220, "On first", kFirstTab),
                         At(ControlKind::Tab, 0, "&Artist", kSheet),
                         At(ControlKind::Button, 220, "On second", kSecondTab)};
  return definition;
}

// Runs a procedure that fills and opens the AllKinds window and then notes each event it accepts,
// while the test's own thread runs Qt's events. A test acts on a widget found by its field number,
// then calls Events, which waits for the procedure to settle and hands over what it saw. The
// procedure does nothing in answer to an event, so whatever changes on the screen comes from the
// view and the runtime.
class ControlsView : public ::testing::Test {
 protected:
  void SetUp() override {
    view_ = StartQtView();
    ASSERT_TRUE(platform::StartProcedure(
        [this] {
          platform::Window window(AllKinds());
          std::vector<platform::ListRow> rows(3);
          for (int index = 0; index < 3; ++index)
            rows[index].cells = {"row", std::to_string(index)};
          window.SetRows(kList, rows);
          // Rows count from 1 here and from 0 in Qt's models: row 2 is the view's row 1.
          window.Set(kList, platform::Property::Selected, std::int64_t{2});
          window.Set(kList, platform::Property::VerticalScroll, std::int64_t{1});
          // The test of the scroll bar expects to find this 40 there after every action.
          window.Set(kList, platform::Property::ThumbPosition, std::int64_t{40});
          std::vector<platform::ListRow> nodes(3);
          // The size of a level is the depth and its sign tells open from closed. The first node
          // is closed at depth 1 with no rows beneath it yet; the second is open at depth 1 and
          // holds the third, at depth 2.
          nodes[0].level = -1;
          nodes[1].level = 1;
          nodes[2].level = 2;
          for (auto& node : nodes) node.cells = {"node"};
          // Red is the highest byte: the test reads this back as QColor(255, 0, 0).
          nodes[0].foreground = 0xFF0000;
          nodes[0].selected_background = 0x0000FF;
          window.SetRows(kTree, nodes);
          window.Set(kProgress, platform::Property::Value, std::int64_t{60});
          window.Set(kEntry, platform::Property::Text, std::string("Skies   "));
          window.Open();
          while (window.Accept()) {
            // The lock is taken only to note the event, not while Accept waits, so that Events can
            // read the list in the meantime.
            std::lock_guard guard(mutex_);
            events_.push_back({window.Event(), window.Field(), window.KeyCode()});
          }
        },
        platform::Runtime::MinimumStackBytes));
    // The window's number stays 0 until the procedure has opened it, and the widgets follow later.
    // Waiting for the last control and for an idle runtime lets a test use any field at once.
    ASSERT_TRUE(ProcessEventsUntil([this] {
      id_ = platform::Runtime::Current().FindOpenWindow("KINDS");
      return id_ != 0 && view_->ControlWidget(id_, kOnSecondTab) != nullptr &&
             platform::Runtime::Current().Idle();
    }));
    Events();  // the opening's own events
  }
  void TearDown() override { EndQtView(view_); }
  // A control may be drawn as the widget itself or as a holder around it, so the widget is tried
  // first and then its children. Gives null when the field has no widget or nothing of that type
  // in it.
  template <typename Widget>
  Widget* Find(int field) {
    QWidget* widget = view_->ControlWidget(id_, field);
    if (auto* exact = qobject_cast<Widget*>(widget)) return exact;
    return widget == nullptr ? nullptr : widget->findChild<Widget*>();
  }
  // The events since the last call, without focus changes or a list telling how many
  // rows fit, once the procedure is idle.
  std::vector<std::pair<int, int>> Events() {
    // The wait comes before the lock: the procedure needs the same mutex to note its events, so
    // waiting with it held could keep it from ever becoming idle.
    EXPECT_TRUE(ProcessEventsUntil([] { return platform::Runtime::Current().Idle(); }));
    std::lock_guard guard(mutex_);
    std::vector<std::pair<int, int>> seen;
    for (const platform::EventRecord& event : events_) {
      if (event.event != Event::Selected && event.event != Event::Sized) {
        // The pair is the event and its key code. The field is left out, so a test has to know
        // which control it acted on.
        seen.emplace_back(event.event, event.key_code);
      }
    }
    // The events passed over above are dropped as well, so that each call starts from nothing.
    events_.clear();
    return seen;
  }

  QtView* view_ = nullptr;
  platform::WindowId id_ = 0;
  // Guards events_, which the procedure fills and the test empties. The view and the window's
  // number are touched by the test's side alone.
  std::mutex mutex_;
  std::vector<platform::EventRecord> events_;
};

TEST_F(ControlsView, EveryKindIsDrawnWithItsState) {
  QAbstractItemModel* list = Find<QTreeView>(kList)->model();
  EXPECT_EQ(list->rowCount(), 3);
  EXPECT_EQ(list->headerData(0, Qt::Horizontal).toString(), "TITLE");
  QTreeView* tree = Find<QTreeView>(kTree);
  QAbstractItemModel* nodes = tree->model();
  // The levels -1, 1 and 2 make two top rows, with the third row as a child of the second.
  EXPECT_EQ(nodes->rowCount(), 2);  // the level-2 row hangs under row 2
  EXPECT_EQ(nodes->rowCount(nodes->index(1, 0)), 1);
  EXPECT_TRUE(tree->isExpanded(nodes->index(1, 0)));
  EXPECT_FALSE(tree->isExpanded(nodes->index(0, 0)));
  EXPECT_EQ(nodes->index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));
  // A collapsed node shows its box before its rows are loaded.
  EXPECT_TRUE(nodes->hasChildren(nodes->index(0, 0)));
  EXPECT_FALSE(nodes->hasChildren(nodes->index(0, 0, nodes->index(1, 0))));
  // A string padded to its field shows without its blanks, so End stays in the field.
  EXPECT_EQ(Find<QLineEdit>(kEntry)->text(), "Skies");
  EXPECT_NE(Find<QPlainTextEdit>(kTextBox), nullptr);
  EXPECT_EQ(Find<QCheckBox>(kCheck)->text(), "Stereo");
  EXPECT_EQ(Find<QComboBox>(kDrop)->count(), 3);
  EXPECT_EQ(Find<QComboBox>(kDrop)->maxVisibleItems(), 2);
  // Its choices open as a list of that many rows, not as the style's menu.
  EXPECT_EQ(Find<QComboBox>(kDrop)->style()->styleHint(QStyle::SH_ComboBox_Popup, nullptr,
                                                       Find<QComboBox>(kDrop)),
            0);
  EXPECT_EQ(Find<QSpinBox>(kSpin)->maximum(), 9);
  EXPECT_EQ(Find<QProgressBar>(kProgress)->value(), 60);
  EXPECT_NE(Find<QRadioButton>(kRadio), nullptr);
  EXPECT_EQ(Find<QTabBar>(kSheet)->count(), 2);
  // isVisibleTo asks whether the button would show if its window did, so the answer rests on the
  // chosen tab and not on the state of the window.
  EXPECT_TRUE(view_->ControlWidget(id_, kOnFirstTab)->isVisibleTo(view_->WindowWidget(id_)));
  EXPECT_FALSE(view_->ControlWidget(id_, kOnSecondTab)->isVisibleTo(view_->WindowWidget(id_)));
}

TEST_F(ControlsView, AnImmediateListReportsItsScrollBarAndKeysButNeverMoves) {
  QTreeView* list = Find<QTreeView>(kList);
  // This bar is a direct child of the control's widget. The search stops at that level so as not
  // to pick up the scroll bars that belong to the tree view inside.
  QScrollBar* bar = view_->ControlWidget(id_, kList)
                        ->findChild<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisibleTo(view_->WindowWidget(id_)));
  EXPECT_EQ(bar->value(), 40);
  struct Case {
    QAbstractSlider::SliderAction action;
    int event;
  };
  const Case cases[] = {{QAbstractSlider::SliderSingleStepSub, Event::ScrollUp},
                        {QAbstractSlider::SliderSingleStepAdd, Event::ScrollDown},
                        {QAbstractSlider::SliderPageStepSub, Event::PageUp},
                        {QAbstractSlider::SliderPageStepAdd, Event::PageDown},
                        {QAbstractSlider::SliderToMinimum, Event::ScrollTop},
                        {QAbstractSlider::SliderToMaximum, Event::ScrollBottom}};
  for (const Case& test : cases) {
    // triggerAction does what a click on the bar does: Qt moves the slider itself, and the view
    // has to put it back for the value to remain 40.
    bar->triggerAction(test.action);
    const auto events = Events();
    // Asserted, not just expected, because the next line reads the first event.
    ASSERT_EQ(events.size(), 1u) << test.event;
    EXPECT_EQ(events[0].first, test.event);
    EXPECT_EQ(bar->value(), 40) << test.event;
  }
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(list, &down);
  const auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  // A key on the list gives the same event as the bar's arrow but carries its key code, by which a
  // program can tell the two apart.
  EXPECT_EQ(events[0], std::make_pair(Event::ScrollDown, platform::VirtualKey::Down));
  EXPECT_EQ(list->currentIndex().row(), 1);  // still the second row
}

// Letters typed on an immediate list go to the program as one run, for it
// to find the row; keys with Ctrl or Alt, and a leading space, do not.
TEST_F(ControlsView, LettersTypedOnAnImmediateListGoToTheProgramAsOneRun) {
  QTreeView* list = Find<QTreeView>(kList);
  const auto type = [list](Qt::Key key, const QString& text,
                           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(list, &press);
  };
  // The space has no run to join yet and the A comes with Ctrl, so neither may reach the program.
  type(Qt::Key_Space, QStringLiteral(" "));
  type(Qt::Key_A, QStringLiteral("a"), Qt::ControlModifier);
  EXPECT_TRUE(Events().empty());
  type(Qt::Key_S, QStringLiteral("S"), Qt::ShiftModifier);
  type(Qt::Key_K, QStringLiteral("k"));
  // The same space that was ignored before the first letter now belongs to the run, since titles
  // contain blanks.
  type(Qt::Key_Space, QStringLiteral(" "));
  const auto events = Events();
  ASSERT_EQ(events.size(), 3u);
  // One Locate for each key, while the Text property gathers the run: S, then Sk, then Sk with its
  // blank.
  for (const auto& event : events) EXPECT_EQ(event.first, Event::Locate);
  EXPECT_EQ(
      platform::AsText(platform::Runtime::Current().Get(id_, kList, platform::Property::Text)),
      "Sk ");
}

// A list shows the model's own texts: the pictures applied and the trailing
// blanks gone in the model, drawn by the view as they stand.
TEST_F(ControlsView, AListDrawsTheTextsOfTheModel) {
  const std::vector<std::vector<std::string>> cells = {
      {"Abbey Road", "7"},  // the title picture pads to twenty, the number one to four
      {"Help   ", "1234"},  // blanks that pad the record
      {"  Let It Be", ""},  // leading blanks stay
      {"Caf\xE9", "-12"},   // a text of the Windows character set
  };
  std::vector<platform::ListRow> rows(cells.size());
  for (std::size_t index = 0; index < cells.size(); ++index) rows[index].cells = cells[index];
  platform::Runtime::Current().SetRows(id_, kList, rows);
  QAbstractItemModel* list = Find<QTreeView>(kList)->model();
  // The fixture gave the list three rows, so a count of four shows that the new rows have reached
  // the view.
  ASSERT_TRUE(ProcessEventsUntil([list] { return list->rowCount() == 4; }));

  const auto texts = platform::Runtime::Current().Snapshot(id_)->ListTexts(kList);
  ASSERT_EQ(texts.size(), cells.size());
  // The title loses the blanks that fill it to twenty, while the number keeps its leading ones: 7
  // in a field of four becomes three blanks and a 7.
  EXPECT_EQ(texts[0], (std::vector<std::string>{"Abbey Road", "   7"}));
  EXPECT_EQ(texts[1][0], "Help");
  EXPECT_EQ(texts[2][0], "  Let It Be");
  for (std::size_t row = 0; row < texts.size(); ++row) {
    ASSERT_EQ(texts[row].size(), 2u) << row;
    for (std::size_t column = 0; column < texts[row].size(); ++column) {
      // Both sides are compared as UTF-8: the model's text is in the Windows character set and
      // goes through FromWindowsText first, so the E9 in the last title must come out as é in the
      // view.
      EXPECT_EQ(list->index(static_cast<int>(row), static_cast<int>(column))
                    .data()
                    .toString()
                    .toStdString(),
                FromWindowsText(texts[row][column]).toStdString())
          << row << "," << column;
    }
  }
}

TEST_F(ControlsView, ChoosingATabShowsItsControlsAndAClickedCheckIsAccepted) {
  // Emits the signal that a press on the second tab would give; indexes count from 0. The signal
  // alone does not turn the tab bar, so the change of tab must come through the view and the
  // runtime.
  Find<QTabBar>(kSheet)->tabBarClicked(1);
  EXPECT_EQ(Events(),
            (std::vector<std::pair<int, int>>{{Event::TabChanging, 0}, {Event::NewSelection, 0}}));
  // The buttons change places only once the view has drawn the new state, which may come after the
  // procedure has gone idle.
  ASSERT_TRUE(ProcessEventsUntil([this] {
    return view_->ControlWidget(id_, kOnSecondTab)->isVisibleTo(view_->WindowWidget(id_));
  }));
  EXPECT_FALSE(view_->ControlWidget(id_, kOnFirstTab)->isVisibleTo(view_->WindowWidget(id_)));

  Find<QCheckBox>(kCheck)->click();
  EXPECT_EQ(Events(), (std::vector<std::pair<int, int>>{{Event::Accepted, 0}}));
  // The box began unchecked, so one click makes it 1 in the runtime as well as on the screen.
  EXPECT_EQ(platform::AsInteger(
                platform::Runtime::Current().Get(id_, kCheck, platform::Property::Checked)),
            1);
}

// The trees' icons are the program's own .ico files, read by Qt's icon
// plugin; a missing file shows no icon.
TEST_F(ControlsView, ATreeShowsItsIconFilesOpensNodesAndLeavesAlertedKeysToTheProgram) {
  platform::Runtime& runtime = platform::Runtime::Current();
  for (int number = 1; number <= 3; ++number) {
    runtime.SetIcon(id_, kTree, number,
                    std::string(SONGLOFT_ICON_DIR) + "/STAR" + std::to_string(number) + ".ICO");
  }
  runtime.SetIcon(id_, kTree, 4, "NO-SUCH.ICO");
  // An alerted key is kept for the program. Ctrl+Right is chosen because plain Right opens a node,
  // so the two presses below show the difference.
  runtime.Alert(id_, kTree, platform::KeyModifier::Ctrl + platform::VirtualKey::Right);
  std::vector<platform::ListRow> nodes(4);
  for (int index = 0; index < 4; ++index) {
    nodes[index].level = -1;
    // Icons are numbered from 1: the first three rows use the stars and the fourth uses the file
    // that does not exist.
    nodes[index].icon = index + 1;
    nodes[index].cells = {"node"};
  }
  runtime.SetRows(id_, kTree, nodes);
  runtime.Set(id_, kTree, platform::Property::Selected, std::int64_t{1});
  QTreeView* tree = Find<QTreeView>(kTree);
  QAbstractItemModel* shown = tree->model();
  // The tree had two top rows before, so four of them means the new rows are in place.
  ASSERT_TRUE(ProcessEventsUntil([shown] { return shown->rowCount() == 4; }));
  // The middle of each star: its colour under the lighter inner star.
  const QColor middles[] = {QColor(255, 222, 89), QColor(148, 193, 255), QColor(255, 148, 148)};
  for (int index = 0; index < 3; ++index) {
    const QIcon icon = shown->index(index, 0).data(Qt::DecorationRole).value<QIcon>();
    ASSERT_FALSE(icon.isNull()) << index;
    // A QIcon made from a file name is not null even when the file cannot be read; having sizes
    // shows that the picture was really loaded.
    EXPECT_FALSE(icon.availableSizes().isEmpty()) << index;
    const QColor middle = icon.pixmap(32, 32).toImage().pixelColor(16, 17);
    // The margin of 40 allows for the inner star over the colour and for scaling to 32 pixels, and
    // still keeps the three stars apart.
    EXPECT_NEAR(middle.red(), middles[index].red(), 40) << index;
    EXPECT_NEAR(middle.green(), middles[index].green(), 40) << index;
    EXPECT_NEAR(middle.blue(), middles[index].blue(), 40) << index;
    EXPECT_EQ(middle.alpha(), 255) << index;
  }
  EXPECT_TRUE(shown->index(3, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
  Events();

  tree->setCurrentIndex(shown->index(0, 0));
  QKeyEvent alerted(QEvent::KeyPress, Qt::Key_Right, Qt::ControlModifier);
  QApplication::sendEvent(tree, &alerted);
  EXPECT_EQ(Events(),
            (std::vector<std::pair<int, int>>{
                {Event::AlertKey, platform::KeyModifier::Ctrl + platform::VirtualKey::Right}}));
  // The key went to the program instead of the tree, so the node remains closed, and the list
  // above holds no Expanded.
  EXPECT_FALSE(tree->isExpanded(shown->index(0, 0)));
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QApplication::sendEvent(tree, &right);
  EXPECT_EQ(Events(), (std::vector<std::pair<int, int>>{{Event::Expanded, 0}}));
  // The runtime turned the level from -1 to 1: opening a node changes the sign and keeps the
  // depth.
  EXPECT_EQ(runtime.RowLevels(id_, kTree).front(), 1);
}

// What a tree's model tells its view, in short: "insert 1:0-1" (under top
// row 1, rows 0 to 1; "insert -:2-2" at the top), "remove …", "change 1",
// "reset".
class ModelSignals {
 public:
  explicit ModelSignals(QAbstractItemModel* model) {
    // Gives the parent's row among its own siblings, or a dash for the top level, where the parent
    // is not valid.
    const auto where = [](const QModelIndex& parent) {
      return parent.isValid() ? std::to_string(parent.row()) : std::string("-");
    };
    QObject::connect(
        model, &QAbstractItemModel::rowsInserted, model,
        [this, where](const QModelIndex& parent, int first, int last) {
          Add("insert " + where(parent) + ":" + std::to_string(first) + "-" + std::to_string(last));
        });
    QObject::connect(
        model, &QAbstractItemModel::rowsRemoved, model,
        [this, where](const QModelIndex& parent, int first, int last) {
          Add("remove " + where(parent) + ":" + std::to_string(first) + "-" + std::to_string(last));
        });
    // Notes just the first changed row, without its parent, so "change 0" may mean the first top
    // row or the first child of some node.
    QObject::connect(model, &QAbstractItemModel::dataChanged, model,
                     [this](const QModelIndex& top, const QModelIndex&) {
                       Add("change " + std::to_string(top.row()));
                     });
    QObject::connect(model, &QAbstractItemModel::modelReset, model, [this] { Add("reset"); });
  }
  // Empties the record as it hands it over, so that each step is compared with its own signals
  // alone.
  std::string Take() {
    std::string taken;
    taken.swap(told_);
    return taken;
  }

 private:
  void Add(const std::string& what) { told_ += (told_.empty() ? "" : "; ") + what; }
  std::string told_;
};

TEST_F(ControlsView, ATreesModelTellsItsViewOnlyTheRowsThatChangedAndOpensWhatTheModelOpens) {
  platform::Runtime& runtime = platform::Runtime::Current();
  QTreeView* tree = Find<QTreeView>(kTree);
  QAbstractItemModel* model = tree->model();
  // Checks the model's consistency after each signal and ends the run at the first breach, so a
  // wrong row range is caught even where the texts shown look right.
  QAbstractItemModelTester checked(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  ModelSignals told(model);
  const auto node = [](std::string text, int level) {
    platform::ListRow row;
    row.cells = {std::move(text)};
    row.level = level;
    return row;
  };
  // The tree holds: node (-1), node (1) with node (2) under it.
  struct Step {
    const char* what;
    std::function<void()> change;
    std::string told;
    std::string shown;  // top rows, their rows in brackets when open
  };
  // Reads the tree as the person sees it. A closed node is written without brackets even if the
  // model has rows beneath it, as "a e" below has.
  const auto shown = [tree, model] {
    std::string text;
    for (int top = 0; top < model->rowCount(); ++top) {
      const QModelIndex index = model->index(top, 0);
      text += (top == 0 ? "" : " ") + index.data().toString().toStdString();
      if (!tree->isExpanded(index)) continue;
      text += "[";
      for (int child = 0; child < model->rowCount(index); ++child) {
        text +=
            (child == 0 ? "" : " ") + model->index(child, 0, index).data().toString().toStdString();
      }
      text += "]";
    }
    return text;
  };
  // Each step starts from the tree the one before it left, so they cannot be reordered. The
  // runtime's rows count from 1 through all depths in one line, while the signals count from 0
  // under each parent.
  const Step steps[] = {
      {"a node opened onto its children",
       [&] {
         // The rows become a, c, d, node, node with levels 1, 2, 2, 1, 2: c and d come in before
         // the old second row and hang under a.
         runtime.ReplaceRow(id_, kTree, 1, node("a", 1));
         runtime.InsertRows(id_, kTree, 2, {node("c", 2), node("d", 2)});
       },
       "change 0; insert 0:0-1", "a[c d] node[node]"},
      {"closed again",
       [&] {
         runtime.ReplaceRow(id_, kTree, 1, node("a", -1));
         // The second number is a count: rows 2 and 3, c and d, go.
         runtime.RemoveRows(id_, kTree, 2, 2);
       },
       "change 0; remove 0:0-1", "a node[node]"},
      {"a node added at the end", [&] { runtime.InsertRows(id_, kTree, 4, {node("e", 1)}); },
       "insert -:2-2", "a node[node] e"},
      // Its child now hangs under the closed node above.
      {"a child with its parent gone", [&] { runtime.RemoveRows(id_, kTree, 2, 1); }, "reset",
       "a e"},
      // Rows of the same depth replace those shown; the row left over goes.
      {"the rows whole",
       [&] {
         // f takes the place of a, and g that of the node under it, which gives two changes of a
         // row 0 with different parents. The top row e is left over and is removed.
         runtime.SetRows(id_, kTree, {node("f", 1), node("g", 2)});
       },
       "change 0; change 0; remove -:1-1", "f[g]"},
  };
  // Drops whatever the model told before the first step.
  told.Take();
  for (const Step& step : steps) {
    step.change();
    ASSERT_TRUE(ProcessEventsUntil([&] { return shown() == step.shown; }))
        << step.what << ": " << shown();
    EXPECT_EQ(told.Take(), step.told) << step.what;
  }
  // The person's click on a box reaches the runtime, whose answer opens it.
  runtime.SetRows(id_, kTree, {node("h", -1), node("i", 1)});
  ASSERT_TRUE(ProcessEventsUntil([&] { return shown() == "h i"; }));
  Events();
  // h has no rows yet, but its level of -1 makes the model say that it has children, so the view
  // lets it be opened.
  tree->expand(model->index(0, 0));
  EXPECT_EQ(Events(), (std::vector<std::pair<int, int>>{{Event::Expanded, 0}}));
  // h went from -1 to 1 by the person's action; i, already at 1, is untouched.
  EXPECT_EQ(runtime.RowLevels(id_, kTree), (std::vector<int>{1, 1}));
  // i, a top row, cannot stand where g hung under f: g goes, i comes in.
  EXPECT_EQ(told.Take(), "change 0; remove 0:0-0; insert -:1-1; change 0");
}

TEST(PictureView, AnImageFileIsShownAndAFileQtCannotReadShowsNothing) {
  EnsureApplication();
  const std::string folder = QDir::tempPath().toStdString();
  const std::string good = folder + "/songloft-picture.bmp";
  const std::string unreadable = folder + "/songloft-picture.pcx";
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(Qt::darkBlue);
  ASSERT_TRUE(image.save(QString::fromStdString(good), "BMP"));
  {
    QFile file(QString::fromStdString(unreadable));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x0a\x05\x01\x08not really a picture");
  }
  QtView* view = StartQtView();
  platform::WindowDefinition definition;
  definition.label = "PICTURES";
  definition.width = 100;
  definition.height = 60;
  for (const std::string& file : {good, unreadable, std::string("/no/such/file.gif")}) {
    ControlDefinition picture = At(ControlKind::Image, 4, file);
    // With no size of its own the image takes that of its picture, which is why the good file is
    // expected at exactly 8 by 6.
    picture.width = platform::DefaultSize;
    picture.height = platform::DefaultSize;
    definition.controls.push_back(picture);
  }
  const platform::WindowId id = OpenPlainWindow(view, definition, 3);
  ASSERT_NE(id, 0);
  const auto shown = [&](int field) {
    const QPixmap picture = qobject_cast<QLabel*>(view->ControlWidget(id, field))->pixmap();
    // A null pixmap gives a size of 0 by 0, while an empty QSize is -1 by -1, so "nothing shown"
    // is turned into the latter for the comparisons below.
    return picture.isNull() ? QSize() : picture.size();
  };
  EXPECT_EQ(shown(1), QSize(8, 6));
  EXPECT_EQ(shown(2), QSize());
  EXPECT_EQ(shown(3), QSize());
  EndQtView(view);
  QFile::remove(QString::fromStdString(good));
  QFile::remove(QString::fromStdString(unreadable));
}

TEST(PictureView, AFittedImageKeepsItsProportionsAndIsReadAgainWhenItsFileChanges) {
  EnsureApplication();
  const std::string file = QDir::tempPath().toStdString() + "/songloft-fitted.bmp";
  const auto save = [&](int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image.save(QString::fromStdString(file), "BMP");
  };
  ASSERT_TRUE(save(40, 10));
  QtView* view = StartQtView();
  platform::WindowDefinition definition;
  definition.label = "FITTED";
  definition.width = 100;
  definition.height = 80;
  ControlDefinition picture = At(ControlKind::Image, 4, file);
  // Width and height are fixed and equal here, unlike in the test above, so the picture has to be
  // scaled into the frame.
  picture.width = 60;
  picture.height = 60;
  definition.controls.push_back(picture);
  const platform::WindowId id = OpenPlainWindow(view, definition, 1);
  ASSERT_NE(id, 0);
  auto* label = qobject_cast<QLabel*>(view->ControlWidget(id, 1));
  ASSERT_NE(label, nullptr);
  const auto shown = [&] { return label->pixmap().size(); };
  // Its frame is square: the picture fills its width, a quarter of it high.
  ASSERT_TRUE(ProcessEventsUntil([&] { return !label->pixmap().isNull(); }));
  // 40 by 10 scaled to the frame's width is a quarter as high; the margin of 1 is for rounding.
  EXPECT_EQ(shown().width(), label->width());
  EXPECT_NEAR(shown().height(), label->width() / 4, 1);
  // The same name, another picture: 10 x 40 now, filling the height.
  QThread::msleep(20);  // a later time of change than the first file's
  ASSERT_TRUE(save(10, 40));
  // The text is the same as before, so only the file's time of change can tell the view that there
  // is another picture to read.
  platform::Runtime::Current().Set(id, 1, platform::Property::Text, file);
  platform::Runtime::Current().Display(id, 1);
  // The old picture was a quarter of the label's height, so this can hold only once the new one is
  // drawn.
  ASSERT_TRUE(ProcessEventsUntil([&] { return shown().height() == label->height(); }))
      << shown().width() << " x " << shown().height();
  EXPECT_NEAR(shown().width(), label->height() / 4, 1);
  EndQtView(view);
  QFile::remove(QString::fromStdString(file));
}

}  // namespace
}  // namespace songloft::ui
