// The Qt view over the runtime on the offscreen platform: what it draws and
// what it tells the procedures.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPushButton>
#include <QScreen>
#include <atomic>

#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Runtime.h"
#include "platform/Window.h"
#include "support/QtTestApplication.h"
#include "ui/qt/DialogUnits.h"
#include "ui/qt/QtView.h"

namespace songloft::ui {
namespace {

namespace Event = platform::Event;
using platform::MenuDefinition;
using platform::StandardAction;
using platform::WindowDefinition;

// Runs small window procedures against the Qt view and checks both directions: what the widgets
// show, and what reaches a procedure when a widget is used. The fixture starts the frame
// procedure; its menu items start the other procedures or open dialogs. Results come back mostly
// as text in status section 1, which the tests poll while pumping the GUI thread. The negative
// numbers here are menu fields, while controls count from 1, so the two cannot collide.
constexpr int kChoose = -6;
constexpr int kBusy = -7;
constexpr int kAsk = -8;
constexpr int kChild = -9;
constexpr int kNever = -11;
constexpr int kWindows = -12;
constexpr int kFileDialog = -13;
constexpr int kPrintSetup = -1;

WindowDefinition TestFrame() {
  // The byte E9 is é in code page 1252; the caption test expects the same letter from Qt as
  // Unicode.
  WindowDefinition frame = MaximisedFrame("FRAME", "Test Frame \xE9");
  frame.maximise_box = true;
  frame.font = {"MS Sans Serif", 8};
  // Two entries make the sections 1 and 2 that the frame procedure fills.
  frame.status_sections = {-1, 80};
  MenuDefinition file = MenuDefinition::Item(0, "&File", "");
  file.items = {MenuDefinition::Item(kChoose, "&Choose", "Choose this"),
                MenuDefinition::Item(kBusy, "&Busy", "Keep busy"),
                MenuDefinition::Item(kAsk, "&Ask", "Ask a question"),
                MenuDefinition::Item(kChild, "C&hild", "Open a child"),
                MenuDefinition::Item(kNever, "&Never", "Disabled"),
                MenuDefinition::Item(kWindows, "&Windows", "Open top-level windows"),
                MenuDefinition::Item(kFileDialog, "&Save As ...", "Choose a file"),
                MenuDefinition::Item(kPrintSetup, "&Print Setup ...", "Setup printer",
                                     StandardAction::PrintSetup),
                MenuDefinition::Separator(),
                MenuDefinition::Item(-2, "E&xit", "Exit", StandardAction::Close)};
  MenuDefinition window = MenuDefinition::Item(0, "&Window", "Arrange");
  // Makes the view add the open children below Tile, as the MDI test reads them.
  window.window_list = true;
  window.items = {MenuDefinition::Item(-19, "T&ile", "", StandardAction::Tile)};
  frame.menus = {file, window};
  return frame;
}

// The test sets keep_busy and the procedure sets busy. They are atomic because the GUI thread and
// the procedure use them at the same time.
std::atomic<bool> keep_busy{false};
std::atomic<bool> busy{false};

// Run in a procedure of its own from the Child item. Its window lives as long as the accept loop,
// so closing the child ends only this procedure and leaves the frame's loop running.
void ChildProcedure() {
  WindowDefinition definition;
  definition.label = "CHILD";
  definition.caption = "A child";
  definition.kind = platform::WindowKind::MdiChild;
  definition.width = 200;
  definition.height = 100;
  platform::ControlDefinition button;
  button.kind = platform::ControlKind::Button;
  button.text = "&Press";
  button.x = 10;
  button.y = 10;
  definition.controls = {button};
  platform::Window window(definition);
  window.Open();
  while (window.Accept()) {
    // The button is the only control and therefore field 1. The new caption is the visible proof
    // that the click got here.
    if (window.Event() == Event::Accepted && window.Field() == 1) window.SetCaption("Pressed");
  }
}

// Top-level windows as the welcome and About windows have them: the first
// with a system menu and a maximise box, the second with neither. Each list
// takes the focus once a short-lived window opened over it has gone.
WindowDefinition TopLevel(const char* label, bool system_menu) {
  WindowDefinition definition;
  definition.label = label;
  definition.caption = label;
  definition.placement = platform::Placement::Centred;
  definition.width = 200;
  definition.height = 100;
  definition.system_menu = system_menu;
  definition.maximise_box = system_menu;
  definition.frame = system_menu ? platform::FrameKind::Resizable : platform::FrameKind::Dialog;
  platform::ControlDefinition list;
  list.kind = platform::ControlKind::List;
  list.x = 4;
  list.y = 4;
  list.width = 150;
  list.height = 50;
  definition.controls = {list};
  return definition;
}

// Recreates a focus request made just after another window has closed. On its open event the
// window puts a passing window over itself, waits for that one to end, and then selects its list.
// The test later checks that the focus really arrived.
void TopLevelProcedure(const char* label, bool system_menu) {
  platform::Window window(TopLevel(label, system_menu));
  window.Open();
  while (window.Accept()) {
    if (window.Event() != Event::OpenWindow) continue;
    {
      WindowDefinition passing = TopLevel("PASSING", true);
      // TopLevel supplies a list; the passing window needs no controls.
      passing.controls.clear();
      platform::Window over(passing);
      over.Open();
      // Posted before the loop starts, so the loop finds its own end and no one has to close the
      // window.
      over.Post(Event::CloseWindow);
      while (over.Accept()) {
      }
      over.Close();
    }
    window.Select(1);
  }
}

// Turns each chosen menu item into something the tests can see, usually a new text in section 1.
// Events other than Accepted are skipped. Print Setup and Exit have no case here because their
// menu items carry a standard action.
void FrameProcedure() {
  platform::Window frame(TestFrame());
  // Done before Open, so the item is disabled from the moment the frame is first shown.
  frame.Enable(kNever, false);
  frame.Open();
  // SetUp waits for this word, and the hover tests expect it back once a menu message goes.
  frame.SetStatusText(1, "ready");
  frame.SetStatusText(2, "two");
  while (frame.Accept()) {
    if (frame.Event() != Event::Accepted) continue;
    switch (frame.Field()) {
      case kChoose:
        frame.SetStatusText(1, "chosen");
        break;
      case kBusy:
        busy = true;
        // Spins without accepting events, so nothing else chosen in the frame is handled until the
        // test clears keep_busy.
        while (keep_busy) {
        }  // holds the program lock the whole time
        busy = false;
        frame.SetStatusText(1, "free");
        break;
      case kAsk: {
        // The bar separates the lines of the text, and the last argument names the default button.
        // The call returns only when a button is pressed, so the answer can be shown right after
        // it.
        int answer =
            platform::Message("Line one|Line two", "Box", platform::MessageIcon::Question,
                              platform::Button::Yes | platform::Button::No, platform::Button::No);
        frame.SetStatusText(1, "answer " + std::to_string(answer));
        break;
      }
      case kChild:
        platform::StartProcedure(&ChildProcedure, 0);
        break;
      case kFileDialog: {
        platform::FileDialogRequest request;
        request.mode = platform::FileDialogMode::Save;
        request.caption = "Save \xE9";
        request.filters = {"JSON document (*.json)", "CSV files (*.csv)"};
        const std::optional<platform::FileChoice> choice = platform::ChooseFile(request);
        // The filter index counts from 0: choosing the CSV entry, the second one, shows the path
        // followed by " 1". No choice at all shows "cancelled".
        frame.SetStatusText(1, choice ? choice->path + " " + std::to_string(choice->filter)
                                      : std::string("cancelled"));
        break;
      }
      case kWindows:
        // Each window runs in its own procedure, so both can be open together while the frame goes
        // on accepting events.
        platform::StartProcedure([] { TopLevelProcedure("WELCOMING", true); }, 0);
        platform::StartProcedure([] { TopLevelProcedure("ABOUTING", false); }, 0);
        break;
    }
  }
}

// The visible top-level widget of that kind, once the view has shown one;
// null when none comes.
template <typename Widget>
Widget* Shown() {
  // Stays null when the wait runs out, so callers must check it. Hidden widgets are passed over,
  // which keeps a dialog that has been closed but not yet deleted from being taken for a new one.
  Widget* shown = nullptr;
  ProcessEventsUntil([&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* candidate = qobject_cast<Widget*>(widget); candidate && candidate->isVisible()) {
        shown = candidate;
      }
    }
    return shown != nullptr;
  });
  return shown;
}

// Starts a new view and frame procedure for each test and ends them afterwards. The helpers look
// widgets up through the runtime's window ids on every call, so they can be polled while windows
// come and go.
class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_ = StartQtView();
    ASSERT_TRUE(platform::StartProcedure(&FrameProcedure, 0));
    // The frame opens in its own procedure, so its widget is fetched only once the first status
    // text has appeared.
    ASSERT_TRUE(ProcessEventsUntil([&] { return SectionText(1) == "ready"; }));
    frame_ = view_->FrameWidget();
  }

  void TearDown() override {
    // Must precede the reset: a test that failed halfway may have left the procedure spinning with
    // the program lock held, and it would never end.
    keep_busy = false;
    EndQtView(view_);
  }

  // Gives an empty string while the section has no label yet, so a wait may begin before the frame
  // is open.
  QString SectionText(int section) {
    const platform::WindowId frame = platform::Runtime::Current().Frame();
    QLabel* label = view_->StatusSection(frame, section);
    return label == nullptr ? QString() : label->text();
  }

  // Takes the window's label, not its caption, and asks the runtime for the id behind it.
  QWidget* TopLevelWidget(const char* label) {
    return view_->WindowWidget(platform::Runtime::Current().FindOpenWindow(label));
  }

  QAction* Action(int field) {
    return view_->MenuAction(platform::Runtime::Current().Frame(), field);
  }

  QtView* view_ = nullptr;
  QMainWindow* frame_ = nullptr;
};

TEST_F(ViewTest, TheFrameShowsItsCaptionMenusAndStatusBar) {
  ASSERT_NE(frame_, nullptr);
  EXPECT_EQ(frame_->windowTitle(), QString::fromUtf8("Test Frame \u00e9"));
  EXPECT_TRUE(frame_->isMaximized());
  QStringList menus;
  for (QAction* action : frame_->menuBar()->actions()) menus << action->text();
  // The texts keep their ampersands, which Qt reads as the mnemonic marks.
  EXPECT_EQ(menus, (QStringList{"&File", "&Window"}));
  // Resizable, with the system menu and maximise box it is given; no minimise box.
  const Qt::WindowFlags flags = frame_->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_EQ(SectionText(2), "two");
  EXPECT_TRUE(Action(kChoose)->isEnabled());
  EXPECT_FALSE(Action(kNever)->isEnabled());

  const QImage picture = frame_->grab().toImage();
  ASSERT_FALSE(picture.isNull());
  // The menu bar and the status bar are drawn, not left blank.
  const QColor corner = picture.pixelColor(picture.width() / 2, picture.height() / 2);
  bool drawn = false;
  for (int y = 0; y < picture.height() && !drawn; y += 2) {
    // Walks down a column near the left edge, every second row, and stops at the first pixel that
    // differs from the middle of the picture. A picture of one colour throughout would leave drawn
    // false.
    drawn = picture.pixelColor(4, y) != corner;
  }
  EXPECT_TRUE(drawn);
}

TEST_F(ViewTest, AChosenMenuItemReachesTheProcedure) {
  Action(kChoose)->trigger();
  EXPECT_TRUE(ProcessEventsUntil([&] { return SectionText(1) == "chosen"; }));
  Action(kNever)->trigger();  // disabled: nothing happens
  EXPECT_EQ(SectionText(1), "chosen");
}

TEST_F(ViewTest, AHoveredItemsMessageShowsInSectionOneUntilTheMenuCloses) {
  QMenu* file = frame_->menuBar()->actions()[0]->menu();
  ASSERT_NE(file, nullptr);
  // Emitting the signal stands in for a pointer on the item, so the menu need not be open.
  emit file->hovered(Action(kAsk));
  ASSERT_TRUE(ProcessEventsUntil([&] { return SectionText(1) == "Ask a question"; }));
  emit file->aboutToHide();
  EXPECT_TRUE(ProcessEventsUntil([&] { return SectionText(1) == "ready"; }));
}

TEST_F(ViewTest, ADisabledItemsMessageShowsWhenThePointerIsOnIt) {
  QMenu* file = frame_->menuBar()->actions()[0]->menu();
  file->popup(frame_->mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(ProcessEventsUntil([&] { return file->isVisible(); }));
  // The enabled item comes first, so the disabled one has to replace a message that is already
  // showing.
  for (int field : {kAsk, kNever}) {
    const QPoint on = file->actionGeometry(Action(field)).center();
    for (const QPoint& at : {on - QPoint(1, 0), on}) {  // a move, not a first position
      QMouseEvent move(QEvent::MouseMove, at, file->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                       Qt::NoModifier);
      // Delivered straight to the menu, since the offscreen platform has no pointer to move.
      QApplication::sendEvent(file, &move);
    }
    const QString message = field == kNever ? "Disabled" : "Ask a question";
    EXPECT_TRUE(ProcessEventsUntil([&] { return SectionText(1) == message; }))
        << SectionText(1).toStdString();
  }
  file->hide();
  EXPECT_TRUE(ProcessEventsUntil([&] { return SectionText(1) == "ready"; }));
}

TEST_F(ViewTest, TheMaximisedFrameRestoresToItsOwnSizeCentredOnTheScreen) {
  ASSERT_TRUE(frame_->isMaximized());
  frame_->showNormal();
  ASSERT_TRUE(ProcessEventsUntil([&] { return !frame_->isMaximized(); }));
  // The definition's 400 by 250 are dialog units, so the expected pixels depend on the frame's
  // font.
  const QSize size = DialogUnits(frame_->font()).Size(400, 250);
  EXPECT_EQ(frame_->size(), size);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Two pixels of tolerance absorb the rounding when odd sizes are halved.
  EXPECT_LE(std::abs(frame_->geometry().center().x() - screen.center().x()), 2);
  EXPECT_LE(std::abs(frame_->geometry().center().y() - screen.center().y()), 2);
}

TEST_F(ViewTest, TopLevelWindowsHaveTheButtonsOfTheirDefinitionsAndTheirListsTakeTheFocus) {
  Action(kWindows)->trigger();
  // Waiting for idle as well lets both procedures finish with their passing windows and ask for
  // the focus before anything is checked.
  ASSERT_TRUE(ProcessEventsUntil([&] {
    return TopLevelWidget("WELCOMING") != nullptr && TopLevelWidget("ABOUTING") != nullptr &&
           platform::Runtime::Current().Idle();
  }));
  // One more round handles events that the last step left in the queue.
  QApplication::processEvents();
  struct Case {
    const char* label;
    bool close_box;
    bool maximise_box;
  };
  for (const Case& test : {Case{"WELCOMING", true, true}, Case{"ABOUTING", false, false}}) {
    SCOPED_TRACE(test.label);
    QWidget* window = TopLevelWidget(test.label);
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_EQ(flags.testFlag(Qt::WindowCloseButtonHint), test.close_box);
    EXPECT_EQ(flags.testFlag(Qt::WindowMaximizeButtonHint), test.maximise_box);
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(window->isEnabled());
    // The list asked for the focus while the window was disabled under another.
    QWidget* list =
        view_->ControlWidget(platform::Runtime::Current().FindOpenWindow(test.label), 1);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(window->focusWidget(), nullptr);
    // The focus may rest on a widget inside the list control, so ancestry is tested instead of
    // equality.
    EXPECT_TRUE(list->isAncestorOf(window->focusWidget()));
  }
  // The window manager's close reaches only a window with a system menu.
  TopLevelWidget("ABOUTING")->close();
  // Closed second on purpose. Once this window is gone and the runtime is idle, the earlier close
  // of ABOUTING has had its chance too, and finding that window still open means something.
  TopLevelWidget("WELCOMING")->close();
  EXPECT_TRUE(ProcessEventsUntil(
      [&] { return platform::Runtime::Current().FindOpenWindow("WELCOMING") == 0; }));
  ASSERT_TRUE(ProcessEventsUntil([&] { return platform::Runtime::Current().Idle(); }));
  EXPECT_NE(platform::Runtime::Current().FindOpenWindow("ABOUTING"), 0);
}

TEST_F(ViewTest, PrintSetupChoosesTheProcessWidePrinterWithoutPrinting) {
  Action(kPrintSetup)->trigger();
  QPrintDialog* dialog = nullptr;
  ASSERT_TRUE(ProcessEventsUntil([&] {
    // The dialog is looked up as a child of the frame; the pointer is refreshed each round until
    // it is visible.
    dialog = frame_->findChild<QPrintDialog*>();
    return dialog != nullptr && dialog->isVisible();
  }));
  EXPECT_EQ(dialog->windowTitle(), "Print Setup");
  // Compares addresses: the dialog must work on the shared printer object itself, not on a copy.
  EXPECT_EQ(dialog->printer(), &QtView::CurrentPrinter());
  QStringList buttons;
  for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
    // Hidden buttons do not count, and mnemonic marks are removed so that "&Print" could not slip
    // past the check below.
    if (button->isVisible()) buttons << button->text().remove('&');
  }
  EXPECT_FALSE(buttons.contains("Print")) << buttons.join(",").toStdString();
  EXPECT_TRUE(buttons.contains("OK")) << buttons.join(",").toStdString();
  dialog->reject();
}

TEST_F(ViewTest, AMenuTitlesMessageGoesWhenThePointerLeavesTheMenuBar) {
  QMenuBar* bar = frame_->menuBar();
  // Entry 1 is the Window menu, whose own message is "Arrange".
  emit bar->hovered(bar->actions()[1]);
  ASSERT_TRUE(ProcessEventsUntil([&] { return SectionText(1) == "Arrange"; }));
  // A hand-made leave event, as no real pointer crosses the bar.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(bar, &leave);
  EXPECT_TRUE(ProcessEventsUntil([&] { return SectionText(1) == "ready"; }));
}

TEST_F(ViewTest, TheViewKeepsAnsweringWhileAProcedureIsBusy) {
  // Set before the item is triggered; otherwise the procedure would find the flag false and leave
  // its loop at once.
  keep_busy = true;
  Action(kBusy)->trigger();
  // Continues only when the procedure is known to be inside its loop, so the checks below really
  // run against a held lock.
  ASSERT_TRUE(ProcessEventsUntil([&] { return busy.load(); }));
  // The procedure holds the program lock; the GUI thread must not need it.
  frame_->repaint();
  EXPECT_FALSE(frame_->grab().isNull());
  // The procedure cannot take this choice yet; it has to wait in the queue.
  Action(kChoose)->trigger();
  emit frame_->menuBar()->actions()[0]->menu()->hovered(Action(kAsk));
  // The message must come from the view alone, because the procedure is still spinning, as the
  // next check confirms.
  EXPECT_TRUE(ProcessEventsUntil([&] { return SectionText(1) == "Ask a question"; }));
  EXPECT_TRUE(busy.load());
  // Ends the hover message, so section 1 can show the procedure's own texts again.
  emit frame_->menuBar()->actions()[0]->menu()->aboutToHide();
  keep_busy = false;
  // Busy first, then the choice queued meanwhile.
  EXPECT_TRUE(ProcessEventsUntil([&] { return SectionText(1) == "chosen"; }));
}

TEST_F(ViewTest, AMessageBoxShowsItsLinesAndReturnsThePressedButton) {
  Action(kAsk)->trigger();
  QMessageBox* box = Shown<QMessageBox>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle(), "Box");
  EXPECT_EQ(box->text(), "Line one\nLine two");
  EXPECT_EQ(box->buttons().size(), 2);
  // Matches the default the procedure passed, so pressing Enter would answer No.
  EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
  // Yes is pressed because it is not the default: an answer of 2 can then come only from this
  // click.
  box->button(QMessageBox::Yes)->click();
  EXPECT_TRUE(ProcessEventsUntil([&] { return SectionText(1) == "answer 2"; }));
}

TEST_F(ViewTest, AFileDialogReturnsTheChosenPathAndFilterOrNothingWhenCancelled) {
  Action(kFileDialog)->trigger();
  QFileDialog* dialog = Shown<QFileDialog>();
  ASSERT_NE(dialog, nullptr);
  // C3 A9 is the UTF-8 form of the é that the request gave as the single byte E9.
  EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Save \xC3\xA9"));
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(dialog->nameFilters(), (QStringList{"JSON document (*.json)", "CSV files (*.csv)"}));
  const QString path = QDir::temp().filePath("songloft-view-test.csv");
  dialog->selectNameFilter("CSV files (*.csv)");
  // What a person types into the name field, then Save.
  auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);
  name->setText(path);
  // QFileDialog declares accept as protected, while QDialog has it public. The call is virtual, so
  // the file dialog's own version still runs.
  static_cast<QDialog*>(dialog)->accept();
  EXPECT_TRUE(ProcessEventsUntil([&] { return SectionText(1) == path + " 1"; }))
      << SectionText(1).toStdString();

  Action(kFileDialog)->trigger();
  dialog = Shown<QFileDialog>();
  ASSERT_NE(dialog, nullptr);
  // Rejecting gives the procedure an empty choice.
  dialog->reject();
  EXPECT_TRUE(ProcessEventsUntil([&] { return SectionText(1) == "cancelled"; }));
}

TEST_F(ViewTest, AnMdiChildOpensInsideTheFrameAndItsCloseBoxAsksItsProcedure) {
  Action(kChild)->trigger();
  auto* area = qobject_cast<QMdiArea*>(frame_->centralWidget());
  ASSERT_NE(area, nullptr);
  ASSERT_TRUE(ProcessEventsUntil([&] { return area->subWindowList().size() == 1; }));
  QMdiSubWindow* child = area->subWindowList()[0];
  EXPECT_EQ(child->windowTitle(), "A child");
  // A child larger than the room left scrolls the area; it never asks the
  // frame to grow (off the screen, after Tile).
  EXPECT_LT(area->minimumSizeHint().width(), child->minimumSizeHint().width());
  QMenu* window_menu = frame_->menuBar()->actions()[1]->menu();
  for (int opened = 0; opened < 2; ++opened) {  // filled afresh each time, never twice
    emit window_menu->aboutToShow();
    QStringList items;
    for (QAction* action : window_menu->actions()) {
      // The separator between Tile and the window list is left out of the comparison.
      if (!action->isSeparator()) items << action->text();
    }
    // Each listed child is numbered, with the digit as its mnemonic.
    EXPECT_EQ(items, (QStringList{"T&ile", "&1 A child"}));
  }
  QPushButton* button = child->widget()->findChild<QPushButton*>();
  ASSERT_NE(button, nullptr);
  // Goes round the whole circle: the click reaches the child's procedure as field 1, which sets
  // the caption the test waits for.
  button->click();
  EXPECT_TRUE(ProcessEventsUntil([&] { return child->windowTitle() == "Pressed"; }));

  child->close();
  EXPECT_TRUE(ProcessEventsUntil([&] {
    // Both sides must let go: the runtime forgets the window and the view removes its subwindow.
    return platform::Runtime::Current().FindOpenWindow("CHILD") == 0 &&
           area->subWindowList().isEmpty();
  }));
  // Closing a child must leave the frame open.
  EXPECT_NE(platform::Runtime::Current().Frame(), 0);
}

}  // namespace
}  // namespace songloft::ui
