// The keys a window takes for itself, through the Qt view on the offscreen
// platform, as a person presses them: Return for the default button of an
// MDI child, Ctrl+PageDown and Ctrl+PageUp for its tabs, Alt and a letter
// for its own mnemonics before the frame's menus, and Ctrl+Tab among the
// frame's windows past one that waits on its form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <mutex>

#include "platform/Events.h"
#include "platform/MessageBox.h"
#include "platform/Runtime.h"
#include "platform/Window.h"
#include "support/QtTestApplication.h"
#include "ui/qt/QtView.h"

namespace songloft::ui {
namespace {

namespace Event = platform::Event;
using platform::ControlDefinition;
using platform::ControlKind;
using platform::MenuDefinition;
using platform::WindowDefinition;

constexpr int kOpenForm = -2;
constexpr int kOpenOther = -3;
constexpr int kAsk = -4;

// The form's controls: a sheet of two tabs, then the buttons outside it.
enum Field : int {
  kSheet = 1,
  kFirstTab,
  kTitle,
  kFormat,
  kStereo,
  kCopies,  // a spin box
  kSecondTab,
  kPrice,
  kFind,    // the default button
  kNested,  // opens a form over this one, on its thread
};

WindowDefinition Frame() {
  WindowDefinition frame = MaximisedFrame("FRAME", "Frame");
  frame.status_sections = {-1};
  MenuDefinition file = MenuDefinition::Item(0, "&File", "");
  file.items = {MenuDefinition::Item(kOpenForm, "F&orm", ""),
                MenuDefinition::Item(kOpenOther, "O&ther", ""),
                MenuDefinition::Item(kAsk, "&Ask", "")};
  MenuDefinition window = MenuDefinition::Item(0, "&Window", "");
  window.items = {MenuDefinition::Item(-19, "T&ile", "", platform::StandardAction::Tile)};
  frame.menus = {file, window};
  return frame;
}

ControlDefinition Placed(ControlKind kind, int y, std::string text = {}, int parent = 0) {
  ControlDefinition control = platform::PlacedControl(kind, 8, y, 100, 12, std::move(text));
  control.parent = parent;
  return control;
}

WindowDefinition Child(const char* label, bool with_controls) {
  WindowDefinition definition;
  definition.label = label;
  definition.caption = label;
  definition.kind = platform::WindowKind::MdiChild;
  definition.width = 240;
  definition.height = 150;
  if (!with_controls) {
    definition.controls = {Placed(ControlKind::Button, 10, "Close")};
    definition.controls[0].action = platform::StandardAction::Close;
    return definition;
  }
  ControlDefinition sheet = Placed(ControlKind::Sheet, 4);
  sheet.width = 230;
  sheet.height = 100;
  ControlDefinition format = Placed(ControlKind::DropList, 50, "", kFirstTab);
  format.format = "CD|CASSETTE|REEL";
  ControlDefinition find = Placed(ControlKind::Button, 120, "&Find");
  find.is_default = true;
  ControlDefinition nested = Placed(ControlKind::Button, 134, "&Nested");
  nested.x = 120;
  definition.controls = {sheet,
                         Placed(ControlKind::Tab, 0, "First", kSheet),
                         Placed(ControlKind::Entry, 20, "", kFirstTab),
                         format,
                         Placed(ControlKind::Check, 70, "Stereo", kFirstTab),
                         Placed(ControlKind::Spin, 84, "", kFirstTab),
                         Placed(ControlKind::Tab, 0, "Second", kSheet),
                         Placed(ControlKind::Entry, 20, "", kSecondTab),
                         find,
                         nested};
  return definition;
}

std::mutex seen_mutex;
std::vector<std::pair<int, int>> seen;  // the form's accepted and tab events: (event, field)

void Record(int event, int field) {
  std::lock_guard guard(seen_mutex);
  seen.emplace_back(event, field);
}

void OtherProcedure() {
  platform::Window window(Child("OTHER", false));
  window.Open();
  while (window.Accept()) {
  }
}

void FormProcedure() {
  platform::Window window(Child("FORM", true));
  window.Open();
  window.Select(kTitle);
  while (window.Accept()) {
    const int event = window.Event();
    if (event == Event::Accepted || event == Event::TabChanging) Record(event, window.Field());
    if (event == Event::Accepted && window.Field() == kNested) {
      platform::Window over(Child("NESTED", false));
      over.Open();
      while (over.Accept()) {
      }
      over.Close();
    }
  }
}

void FrameProcedure() {
  platform::Window frame(Frame());
  frame.Open();
  while (frame.Accept()) {
    if (frame.Event() != Event::Accepted) continue;
    if (frame.Field() == kOpenForm) platform::StartProcedure(&FormProcedure, 0);
    if (frame.Field() == kOpenOther) platform::StartProcedure(&OtherProcedure, 0);
    if (frame.Field() == kAsk) {
      const int answer =
          platform::Message("Sure?", "Box", platform::MessageIcon::Question,
                            platform::Button::Yes | platform::Button::No, platform::Button::No);
      Record(Event::Accepted, answer);
    }
  }
}

class KeysView : public ::testing::Test {
 protected:
  void SetUp() override {
    view_ = StartQtView();
    ASSERT_TRUE(platform::StartProcedure(&FrameProcedure, 0));
    ASSERT_TRUE(ProcessEventsUntil([&] { return view_->FrameWidget() != nullptr; }));
    frame_ = view_->FrameWidget();
    // The keys go to the active window: the frame, once the platform has shown it.
    ASSERT_TRUE(ProcessEventsUntil([&] {
      frame_->activateWindow();
      return frame_->isActiveWindow();
    }));
    area_ = qobject_cast<QMdiArea*>(frame_->centralWidget());
    Choose(kOpenOther);
    ASSERT_TRUE(ProcessEventsUntil([&] { return area_->subWindowList().size() == 1; }));
    Choose(kOpenForm);
    ASSERT_TRUE(ProcessEventsUntil([&] {
      form_ = platform::Runtime::Current().FindOpenWindow("FORM");
      return form_ != 0 && Widget(kTitle) != nullptr && Widget(kTitle)->hasFocus() &&
             area_->subWindowList().size() == 2;
    }));
    Seen();
  }
  void TearDown() override { EndQtView(view_); }

  void Choose(int item) {
    view_->MenuAction(platform::Runtime::Current().Frame(), item)->trigger();
  }
  QWidget* Widget(int field) { return view_->ControlWidget(form_, field); }
  QMdiSubWindow* SubWindow(const char* label) {
    QWidget* widget = view_->WindowWidget(platform::Runtime::Current().FindOpenWindow(label));
    return qobject_cast<QMdiSubWindow*>(widget);
  }
  // What the form's procedure saw since the last call, once it is idle.
  std::vector<std::pair<int, int>> Seen() {
    EXPECT_TRUE(ProcessEventsUntil([] { return platform::Runtime::Current().Idle(); }));
    QApplication::processEvents();
    std::lock_guard guard(seen_mutex);
    std::vector<std::pair<int, int>> taken;
    taken.swap(seen);
    return taken;
  }
  // The key pressed on whatever has the focus, as the keyboard sends it.
  static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key, modifiers);
  }
  void Focus(int field) {
    Widget(field)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Widget(field)->hasFocus(); }));
  }

  QtView* view_ = nullptr;
  QMainWindow* frame_ = nullptr;
  QMdiArea* area_ = nullptr;
  platform::WindowId form_ = 0;
};

using Events = std::vector<std::pair<int, int>>;

TEST_F(KeysView, ReturnPressesTheDefaultButtonFromAnEntryADropDownACheckBoxAndASpinBox) {
  QTest::keyClicks(Widget(kTitle), "Abbey Road");
  Press(Qt::Key_Return);
  // What was typed is accepted first, as leaving the entry would.
  EXPECT_EQ(Seen(), (Events{{Event::Accepted, kTitle}, {Event::Accepted, kFind}}));
  EXPECT_EQ(
      platform::AsText(platform::Runtime::Current().Get(form_, kTitle, platform::Property::Text)),
      "Abbey Road");
  for (int field : {kTitle, kFormat, kStereo}) {
    Focus(field);
    Press(field == kFormat ? Qt::Key_Enter : Qt::Key_Return);
    EXPECT_EQ(Seen(), (Events{{Event::Accepted, kFind}})) << field;
  }
  // A spin box gives its value first, as a jump window's page does.
  Focus(kCopies);
  QTest::keyClicks(QApplication::focusWidget(), "7");
  Press(Qt::Key_Return);
  EXPECT_EQ(Seen(), (Events{{Event::Accepted, kCopies}, {Event::Accepted, kFind}}));
  // A button with the focus takes Return itself.
  Focus(kNested);
  Press(Qt::Key_Return);
  EXPECT_EQ(Seen(), (Events{{Event::Accepted, kNested}}));
}

TEST_F(KeysView, CtrlPageDownAndUpTurnTheTabsAndTheFocusGoesToTheTabShown) {
  auto* tabs = Widget(kSheet)->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  QTest::keyClicks(Widget(kTitle), "Help");
  Press(Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(Seen(), (Events{{Event::Accepted, kTitle}, {Event::TabChanging, kSheet}}));
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_TRUE(ProcessEventsUntil([&] { return Widget(kPrice)->hasFocus(); }));
  EXPECT_FALSE(Widget(kTitle)->isVisible());
  // Round the end, from a button outside the sheet too.
  Focus(kFind);
  Press(Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(Seen(), (Events{{Event::TabChanging, kSheet}}));
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_TRUE(Widget(kFind)->hasFocus());
  Focus(kTitle);
  Press(Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(Seen(), (Events{{Event::TabChanging, kSheet}}));
  EXPECT_EQ(tabs->currentIndex(), 1);
  // The arrows on the tabs themselves choose a tab the program hears of.
  tabs->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(ProcessEventsUntil([&] { return tabs->hasFocus(); }));
  Seen();
  Press(Qt::Key_Left);
  EXPECT_EQ(Seen(), (Events{{Event::TabChanging, kSheet}}));
  EXPECT_EQ(platform::Runtime::Current().Snapshot(form_)->ChosenTab(kSheet), 1);
}

TEST_F(KeysView, AltAndALetterGoesToTheWindowsOwnMnemonicBeforeTheFramesMenus) {
  QTest::keyClicks(Widget(kTitle), "blue");
  Press(Qt::Key_F, Qt::AltModifier);  // "&Find" here, "&File" on the frame
  EXPECT_EQ(Seen(), (Events{{Event::Accepted, kTitle}, {Event::Accepted, kFind}}));
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(frame_->menuBar()->activeAction(), nullptr);
  EXPECT_TRUE(Widget(kTitle)->hasFocus());
  // A letter the window has none for is the frame's.
  Press(Qt::Key_W, Qt::AltModifier);
  EXPECT_TRUE(ProcessEventsUntil([] { return QApplication::activePopupWidget() != nullptr; }));
  EXPECT_TRUE(Seen().empty());
  QApplication::activePopupWidget()->close();
}

TEST_F(KeysView, CtrlTabPassesTheWindowThatWaitsOnItsFormAndNeverRaisesItAboveIt) {
  Focus(kNested);
  Press(Qt::Key_Space);
  ASSERT_TRUE(ProcessEventsUntil(
      [&] { return SubWindow("NESTED") != nullptr && SubWindow("NESTED")->isVisible(); }));
  ASSERT_TRUE(ProcessEventsUntil([&] { return area_->activeSubWindow() == SubWindow("NESTED"); }));
  QMdiSubWindow* form = SubWindow("FORM");
  QMdiSubWindow* nested = SubWindow("NESTED");
  QMdiSubWindow* other = SubWindow("OTHER");
  const auto above = [&] {
    const QList<QMdiSubWindow*> stack = area_->subWindowList(QMdiArea::StackingOrder);
    return stack.indexOf(nested) > stack.indexOf(form);
  };
  std::vector<QMdiSubWindow*> visited;
  for (int press = 0; press < 4; ++press) {
    // Ctrl held, Tab pressed, Ctrl let go: as the keyboard sends it.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyPress(focus, Qt::Key_Control, Qt::ControlModifier);
    QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyRelease(focus, Qt::Key_Control, Qt::NoModifier);
    QApplication::processEvents();
    visited.push_back(area_->activeSubWindow());
    EXPECT_NE(area_->activeSubWindow(), form) << press;
    EXPECT_TRUE(above()) << press;
  }
  EXPECT_EQ(visited, (std::vector<QMdiSubWindow*>{other, nested, other, nested}));
  // Brought forward some other way, the waiting window brings its form forward.
  area_->setActiveSubWindow(form);
  EXPECT_TRUE(ProcessEventsUntil([&] { return area_->activeSubWindow() == nested && above(); }));
}

TEST_F(KeysView, ReturnInAMessageBoxPressesItsDefaultButton) {
  Choose(kAsk);
  QMessageBox* box = nullptr;
  ASSERT_TRUE(ProcessEventsUntil([&] {
    box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box != nullptr && box->isVisible();
  }));
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(Seen(), (Events{{Event::Accepted, platform::Button::No}}));
}

}  // namespace
}  // namespace songloft::ui
