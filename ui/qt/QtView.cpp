// Building and updating the widgets of the model's windows.
#include "ui/qt/QtView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>

#include "platform/Events.h"
#include "platform/ProgramLock.h"
#include "platform/Runtime.h"
#include "platform/Settings.h"
#include "platform/StretchRule.h"
#include "ui/qt/ControlWidgets.h"
#include "ui/qt/Cp1252.h"
#include "ui/qt/DialogUnits.h"

#include "values/RuntimeTexts.h"

namespace songloft::ui {

using platform::Runtime;
using platform::WindowId;

namespace {

// Builds Qt widgets for the windows of the runtime's model and keeps them in step with it. Calls
// from procedure threads are only queued; the work runs later on the GUI thread in Open, Change,
// Close, Box, Popup or FileDialog. Open records a window's widgets in shown_, and Change reads the
// present state from the runtime and applies it to them. What the person does travels back through
// signals and event filters as calls on runtime_. Queued work carries window ids, and an id that
// is not in shown_ is passed over.
constexpr char kFieldProperty[] = "songloftField";
constexpr char kMessageProperty[] = "songloftMessage";
constexpr char kWindowListProperty[] = "songloftWindowList";

// Moves and sizes a window's controls as its surface grows past the size
// the definition gives, by the window's stretch rule; again when a fitted
// control is shown or hidden, as the fitted ones shown share the room.
class StretchRule : public QObject {
 public:
  // The controls must already stand where the definition puts them, since their geometry now is
  // what later stretching starts from. A null control gets an empty area, which keeps at_ and
  // controls_ in step with the definition's list. Only controls that fit are watched here; the
  // caller installs the filter on the surface.
  StretchRule(QWidget* surface, QSize defined,
              std::shared_ptr<const platform::WindowDefinition> definition,
              std::vector<QWidget*> controls)
      : QObject(surface),
        surface_(surface),
        defined_(defined),
        definition_(std::move(definition)),
        controls_(std::move(controls)) {
    for (std::size_t index = 0; index < controls_.size(); ++index) {
      QWidget* widget = controls_[index];
      const QRect at = widget != nullptr ? widget->geometry() : QRect();
      at_.push_back({at.x(), at.y(), at.width(), at.height()});
      if (widget != nullptr && definition_->controls[index].stretch == platform::Stretch::Fit)
        widget->installEventFilter(this);
    }
  }

 protected:
  // A control's own Resize is not acted on. Place resizes controls, so acting on it would send
  // Place round again. ShowToParent and HideToParent come when a control is itself shown or
  // hidden, even while its window is not on the screen.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool resized = watched == surface_ && event->type() == QEvent::Resize;
    const bool shown = watched != surface_ && (event->type() == QEvent::ShowToParent ||
                                               event->type() == QEvent::HideToParent);
    if (resized || shown) Place();
    return QObject::eventFilter(watched, event);
  }

 private:
  // Works out each area afresh from the places in at_, not from where the controls stand now, so
  // repeated resizing adds up no rounding. With a defined size of 400 by 300 and a surface of 500
  // by 320, the rule is given 100 across and 20 down to share out.
  void Place() {
    const QSize now = surface_->size();
    // A plain bool array, because std::vector<bool> packs its values and cannot be viewed as a
    // span of bool. isHidden is asked rather than isVisible, which would be false for all controls
    // while the window itself is not yet shown.
    const std::unique_ptr<bool[]> visible(new bool[controls_.size()]);
    for (std::size_t index = 0; index < controls_.size(); ++index)
      visible[index] = controls_[index] != nullptr && !controls_[index]->isHidden();
    const std::vector<platform::Area> placed = platform::StretchedAreas(
        *definition_, at_, std::span<const bool>(visible.get(), controls_.size()),
        now.width() - defined_.width(), now.height() - defined_.height());
    for (std::size_t index = 0; index < placed.size(); ++index) {
      const platform::Area& area = placed[index];
      if (controls_[index] != nullptr)
        controls_[index]->setGeometry(area.x, area.y, area.width, area.height);
    }
  }

  QWidget* surface_;
  QSize defined_;
  std::shared_ptr<const platform::WindowDefinition> definition_;
  std::vector<QWidget*> controls_;  // by field - 1
  std::vector<platform::Area> at_;
};

// A close box or system-menu close is a request to the window's procedure,
// which closes the window itself; a window without a system menu has no
// close but its own buttons. An activation may be a regain of focus.
class WindowEvents : public QObject {
 public:
  WindowEvents(Runtime& runtime, WindowId window, bool closes, QObject* parent)
      : QObject(parent), runtime_(runtime), window_(window), closes_(closes) {}

 protected:
  // The close is refused and swallowed in both cases, so the widget stays until the model closes
  // the window and QtView::Close removes it. With closes_ false the request is not even passed on.
  // An activation is reported and then goes on to the widget as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      event->ignore();
      if (closes_) runtime_.RequestClose(window_);
      return true;
    }
    if (event->type() == QEvent::WindowActivate) runtime_.Activated(window_);
    return QObject::eventFilter(watched, event);
  }

 private:
  Runtime& runtime_;
  WindowId window_;
  bool closes_;
};

// Menus highlight disabled items too, so that their status messages show.
class MenuStyle : public QProxyStyle {
 public:
  // Only this one hint is answered here; the rest go to the style underneath.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_Menu_AllowActiveAndDisabled) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

// The pointer leaving the menu bar ends a title's message unless a menu is open.
class MenuBarLeave : public QObject {
 public:
  MenuBarLeave(std::function<void()> left, QObject* parent)
      : QObject(parent), left_(std::move(left)) {}

 protected:
  // The check waits for the next turn of the event loop, since the pointer may have left the bar
  // for a menu that is just opening. The timer is tied to this object, so it does not fire once
  // the menu bar and its filter are gone.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Leave) QTimer::singleShot(0, this, left_);
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> left_;
};

// The focus moving onto or off a control, for its status message.
class ControlFocus : public QObject {
 public:
  ControlFocus(Runtime& runtime, WindowId window, int field, QObject* parent)
      : QObject(parent), runtime_(runtime), window_(window), field_(field) {}

 protected:
  // Field 0 stands for no control. When the focus moves from field 2 to field 5, Qt sends FocusOut
  // first, so the runtime hears 0 and then 5 and ends on the new control.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) runtime_.ControlFocused(window_, field_);
    if (event->type() == QEvent::FocusOut) runtime_.ControlFocused(window_, 0);
    return QObject::eventFilter(watched, event);
  }

 private:
  Runtime& runtime_;
  WindowId window_;
  int field_;
};

// A key code (virtual key plus modifier bits) as Qt's key sequence.
QKeySequence KeySequenceOf(int key_code) {
  // The low byte is the key and the bits above it are the modifiers. Digits and capital letters
  // have the same codes in Qt, so they pass through unchanged. The function keys run on from F1:
  // 0x74 is 4 past 0x70 and gives F5.
  const int key = key_code & 0xFF;
  int qt_key = 0;
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
    qt_key = key;
  } else if (key >= 0x70 && key <= 0x7B) {
    qt_key = Qt::Key_F1 + (key - 0x70);
  } else {
    switch (key) {
      case platform::VirtualKey::Enter:
        qt_key = Qt::Key_Return;
        break;
      case platform::VirtualKey::PageUp:
        qt_key = Qt::Key_PageUp;
        break;
      case platform::VirtualKey::PageDown:
        qt_key = Qt::Key_PageDown;
        break;
      case platform::VirtualKey::End:
        qt_key = Qt::Key_End;
        break;
      case platform::VirtualKey::Home:
        qt_key = Qt::Key_Home;
        break;
      case platform::VirtualKey::Up:
        qt_key = Qt::Key_Up;
        break;
      case platform::VirtualKey::Down:
        qt_key = Qt::Key_Down;
        break;
      case platform::VirtualKey::Insert:
        qt_key = Qt::Key_Insert;
        break;
      case platform::VirtualKey::Delete:
        qt_key = Qt::Key_Delete;
        break;
      default:
        // An unknown key gives an empty sequence, dropping its modifiers too, so that no shortcut
        // answers to it.
        return QKeySequence();
    }
  }
  int modifiers = 0;
  if (key_code & platform::KeyModifier::Shift) modifiers |= Qt::SHIFT;
  if (key_code & platform::KeyModifier::Ctrl) modifiers |= Qt::CTRL;
  if (key_code & platform::KeyModifier::Alt) modifiers |= Qt::ALT;
  return QKeySequence(qt_key | modifiers);
}

// Widgets belong to the GUI thread; a procedure thread reaching here is a fault of the view.
void RequireGuiThread() {
  // Q_ASSERT checks in debug builds only; a release build goes on without stopping.
  Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
}

QColor Grey(const QWidget* widget) {
  return widget->palette().color(QPalette::Button);
}

// Backgrounds other than grey keep what the widget has. The fill must be switched on as well as
// the colour set, since a plain child widget does not paint its palette's window colour by itself.
void PaintBackground(QWidget* widget, platform::Background background) {
  if (background != platform::Background::Grey) return;
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, Grey(widget));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// Ties the bit by which the runtime knows a button to Qt's standard button. Box tests a request's
// bits against each row of kButtons and answers with the bit, so Qt's own values do not reach the
// runtime.
struct ButtonMapping {
  int bit;
  QMessageBox::StandardButton standard;
  int captionIndex;
};

constexpr ButtonMapping kButtons[] = {
    {platform::Button::Ok, QMessageBox::Ok, 0},
    {platform::Button::Yes, QMessageBox::Yes, 1},
    {platform::Button::No, QMessageBox::No, 2},
    {platform::Button::Abort, QMessageBox::Abort, 3},
    {platform::Button::Retry, QMessageBox::Retry, 4},
    {platform::Button::Ignore, QMessageBox::Ignore, 5},
    {platform::Button::Cancel, QMessageBox::Cancel, 6},
    {platform::Button::Help, QMessageBox::Help, 7},
};

QMessageBox::Icon BoxIcon(platform::MessageIcon icon) {
  switch (icon) {
    case platform::MessageIcon::Information:
      return QMessageBox::Information;
    case platform::MessageIcon::Question:
      return QMessageBox::Question;
    case platform::MessageIcon::Exclamation:
      return QMessageBox::Warning;
    case platform::MessageIcon::Error:
      return QMessageBox::Critical;
    case platform::MessageIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

// A top-level window's buttons are those its definition gives, and no
// minimise button, which no definition gives.
Qt::WindowFlags TopLevelFlags(const platform::WindowDefinition& definition) {
  // CustomizeWindowHint turns off the title bar buttons a window gets by default, which leaves
  // just those named here.
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (definition.system_menu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (definition.maximise_box) flags |= Qt::WindowMaximizeButtonHint;
  if (definition.frame == platform::FrameKind::Dialog) flags |= Qt::Dialog;
  return flags;
}

// Centres a top-level window of `size` on the screen.
void Centre(QWidget* window, const QSize& size) {
  // Without a screen the window stays where it is. The middle is that of the available area, which
  // leaves out panels and docks: for 1920 by 1080 at the origin it is (959, 539), so a window of
  // 400 by 300 goes to (759, 389).
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect available = screen->availableGeometry();
    window->move(available.center() - QPoint(size.width() / 2, size.height() / 2));
  }
}

// Minimised children in a row along the bottom of the area.
void ArrangeIcons(QMdiArea* area) {
  // x is the left edge for the next minimised child: three of them 160 wide stand at 0, 160 and
  // 320. Children that are not minimised are passed over and leave no gap.
  int x = 0;
  for (QMdiSubWindow* child : area->subWindowList()) {
    if (!child->isMinimized()) continue;
    const QSize size = child->size();
    child->move(x, area->viewport()->height() - size.height());
    x += size.width();
  }
}

}  // namespace

// Must run on the GUI thread with the application object in place: the thread is marked as the
// view's, and the filter goes on the application itself. The menu style gets this object as its
// parent because a menu does not own the style set on it.
QtView::QtView(Runtime& runtime, QObject* parent)
    : QObject(parent), runtime_(runtime), menu_style_(new MenuStyle()) {
  menu_style_->setParent(this);
  platform::MarkViewThread();
  QCoreApplication::instance()->installEventFilter(this);
}

// A child window owns its content, so shown.window is deleted by itself only when there is no
// child around it.
QtView::~QtView() {
  ending_ = true;
  for (auto& [id, shown] : shown_) {
    if (shown.child) delete shown.child;
    if (shown.frame)
      delete shown.frame;
    else if (shown.window && !shown.child)
      delete shown.window;
  }
}

namespace {
QString fallback_pdf_file;  // GUI thread

void SetFallbackFile(QPrinter& printer) {
  // The path is made absolute now, so a later change of the working folder does not move it. It is
  // also kept for PrintsToFallbackFile to compare with.
  fallback_pdf_file = QDir::current().absoluteFilePath(QStringLiteral("songloft.pdf"));
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(fallback_pdf_file);
}
}  // namespace

namespace {
// The frame's place, size and maximised state (QWidget::saveGeometry, in
// base64).
constexpr const char* kFrameGeometrySetting = "frame/geometry";

bool RestoreFrameGeometry(QWidget& frame) {
  // Nothing saved is the normal state of a first run and gives no line on standard error. Either
  // way, false tells Open to show the frame by its definition instead.
  const std::optional<std::string> saved = platform::ReadSetting(kFrameGeometrySetting);
  if (!saved) return false;
  const QByteArray geometry = QByteArray::fromBase64(QByteArray::fromStdString(*saved));
  // Qt takes a place cut short as read and leaves a frame of a few pixels:
  // one shorter than Qt's own writing of a place is not taken.
  if (geometry.size() >= frame.saveGeometry().size() && frame.restoreGeometry(geometry))
    return true;
  std::fprintf(stderr, "songloft: the frame's remembered place cannot be read; it is ignored\n");
  return false;
}
}  // namespace

QPrinter& QtView::CurrentPrinter() {
  // Made on the first call and kept for the rest of the run, so that what Print Setup chooses
  // holds for later jobs. The list of printers is looked at only this once.
  static QPrinter* printer = [] {
    auto* made = new QPrinter(QPrinter::HighResolution);
    // Without a printer the output goes to a PDF file in the data folder.
    if (QPrinterInfo::availablePrinters().isEmpty()) SetFallbackFile(*made);
    return made;
  }();
  return *printer;
}

void QtView::PrintToFallbackFile() {
  // CurrentPrinter makes the printer first if there is none yet, and the fallback then replaces
  // whatever output it had.
  SetFallbackFile(CurrentPrinter());
}

bool QtView::PrintsToFallbackFile() {
  QPrinter& printer = CurrentPrinter();
  // The name must match as well as the format. A person who picks another PDF file in Print Setup
  // has already said where to print, and this then answers false so that they are not asked again.
  return !fallback_pdf_file.isEmpty() && printer.outputFormat() == QPrinter::PdfFormat &&
         printer.outputFileName() == fallback_pdf_file;
}

// --- Called on procedure threads: queue only. ---

void QtView::WindowOpened(WindowId window) {
  QMetaObject::invokeMethod(
      this, [this, window] { Open(window); }, Qt::QueuedConnection);
}

void QtView::WindowChanged(WindowId window, platform::Change change, int field) {
  QMetaObject::invokeMethod(
      this, [this, window, change, field] { Change(window, change, field); }, Qt::QueuedConnection);
}

void QtView::WindowClosed(WindowId window) {
  QMetaObject::invokeMethod(
      this, [this, window] { Close(window); }, Qt::QueuedConnection);
}

// The request is copied into the queued work, because the caller's object may be gone by the time
// the GUI thread gets to it. The answer comes back separately, through the request's id. The popup
// menu and the file dialog go the same way.
void QtView::ShowMessageBox(const platform::MessageBoxRequest& request) {
  QMetaObject::invokeMethod(
      this, [this, request] { Box(request); }, Qt::QueuedConnection);
}

void QtView::ShowPopupMenu(const platform::PopupRequest& request) {
  QMetaObject::invokeMethod(
      this, [this, request] { Popup(request); }, Qt::QueuedConnection);
}

void QtView::ShowFileDialog(const platform::FileDialogRequest& request) {
  QMetaObject::invokeMethod(
      this, [this, request] { FileDialog(request); }, Qt::QueuedConnection);
}

void QtView::SetBusyCursor(bool busy) {
  QMetaObject::invokeMethod(
      this,
      [busy] {
        // Qt keeps override cursors on a stack, so each call with true needs one with false to
        // match it. Two calls with true and one with false leave the wait cursor showing.
        if (busy) {
          QApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
          QApplication::restoreOverrideCursor();
        }
      },
      Qt::QueuedConnection);
}

void QtView::ProgramEnded(int exit_code) {
  // Queued on the same object as the other calls, so what a thread asked for before this is
  // carried out first.
  QMetaObject::invokeMethod(
      this, [exit_code] { QCoreApplication::exit(exit_code); }, Qt::QueuedConnection);
}

// --- GUI thread. ---

QWidget* QtView::WindowWidget(WindowId window) const {
  // The order of the tests matters: an MDI child has both child and window set, and there window
  // is only the content inside. Callers want the outermost widget.
  auto found = shown_.find(window);
  if (found == shown_.end()) return nullptr;
  if (found->second.frame) return found->second.frame;
  if (found->second.child) return found->second.child;
  return found->second.window;
}

QMainWindow* QtView::FrameWidget() const {
  // Null until a frame is open. Dialogs given this as their parent then simply have none.
  for (const auto& [id, shown] : shown_) {
    if (shown.frame) return shown.frame;
  }
  return nullptr;
}

// Sections count from 1, while the vector counts from 0; a number outside the bar gives null.
QLabel* QtView::StatusSection(WindowId window, int section) const {
  auto found = shown_.find(window);
  if (found == shown_.end() || section < 1 ||
      section > static_cast<int>(found->second.sections.size())) {
    return nullptr;
  }
  return found->second.sections[section - 1];
}

QWidget* QtView::ControlWidget(WindowId window, int field) const {
  auto found = shown_.find(window);
  if (found == shown_.end()) return nullptr;
  auto control = found->second.controls.find(field);
  return control == found->second.controls.end() ? nullptr : control->second;
}

QAction* QtView::MenuAction(WindowId window, int field) const {
  auto found = shown_.find(window);
  if (found == shown_.end()) return nullptr;
  auto action = found->second.actions.find(field);
  return action == found->second.actions.end() ? nullptr : action->second;
}

// Builds the window from a snapshot in a fixed order: outer widget, background and caption,
// controls, stretching, first synchronising, showing, focus. The later steps read what the earlier
// ones stored in shown.
void QtView::Open(WindowId window) {
  RequireGuiThread();
  // Without the lists' rows: each list takes them as its changes.
  std::optional<platform::WindowSnapshot> snapshot = runtime_.Snapshot(window, false);
  // The call was queued, so the window may have closed again by now. A window already in shown_ is
  // not built twice, which would lose track of its first widgets.
  if (!snapshot || !snapshot->open || shown_.count(window) != 0) return;
  const platform::WindowDefinition& definition = *snapshot->definition;
  Shown& shown = shown_[window];
  shown.definition = snapshot->definition;
  // The font comes first because dialog units are measured from it, and positions and sizes below
  // are converted through them.
  const QFont font = MatchFont(definition.font, QApplication::font());
  const DialogUnits units(font);
  const QSize size = units.Size(definition.width, definition.height);

  QMdiArea* frame_area = nullptr;
  // Without a frame this stays null, and a window defined as an MDI child is then built as a
  // top-level window by the last branch.
  if (QMainWindow* frame = FrameWidget())
    frame_area = qobject_cast<QMdiArea*>(frame->centralWidget());

  QWidget* content = nullptr;
  QWidget* surface_of_window = nullptr;
  if (definition.kind == platform::WindowKind::AppFrame) {
    auto* frame = new QMainWindow();
    frame->setWindowFlags(TopLevelFlags(definition));
    frame->setFont(font);
    shown.frame = frame;
    shown.area = new QMdiArea(frame);
    // Scrolled rather than grown: without scroll bars the area asks to be as
    // large as its largest child, and Tile would push the frame off the screen.
    shown.area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    shown.area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    frame->setCentralWidget(shown.area);
    QObject::connect(shown.area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* child) {
      // Qt reports null when no child is active any more, and that is told to nobody. The timer
      // lets Qt finish this activation before another window is brought forward.
      for (auto& [id, entry] : shown_) {
        if (child == nullptr || entry.child != child) continue;
        runtime_.Activated(id);
        // A window waiting on another never comes above it: that one comes forward.
        QTimer::singleShot(0, this, [this, id = id] { BringForwardWaitedOn(id); });
      }
    });
    // Before the area's own filter, which would switch to a window that waits on another.
    QCoreApplication::instance()->removeEventFilter(this);
    // Qt runs the filter installed last before the earlier ones. Creating the area put its filter
    // ahead of this one; taking this one off and installing it again puts it first.
    QCoreApplication::instance()->installEventFilter(this);
    BuildBars(window, shown, frame, definition, units);
    content = frame;
    frame->installEventFilter(new WindowEvents(runtime_, window, definition.system_menu, frame));
    // The size and place it has when restored from maximised.
    if (definition.width > 0) {
      frame->resize(size);
      Centre(frame, size);
    }
  } else if (definition.kind == platform::WindowKind::MdiChild && frame_area != nullptr) {
    content = new QWidget();
    content->setFont(font);
    content->resize(size);
    shown.window = content;
    Qt::WindowFlags flags = Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint;
    if (definition.system_menu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (definition.maximise_box) flags |= Qt::WindowMaximizeButtonHint;
    // Controls are placed by hand, so the content has no layout to ask for
    // its size: the child window is made to fit the definition's size.
    content->setMinimumSize(size);
    shown.child = frame_area->addSubWindow(content, flags);
    shown.child->adjustSize();
    shown.child->installEventFilter(
        new WindowEvents(runtime_, window, definition.system_menu, shown.child));
    if (definition.placement == platform::Placement::Centred) {
      const QSize area = frame_area->viewport()->size();
      // The outer size includes the title bar and borders, and is at least the content's size. If
      // the child is larger than the area, the offset is held at 0: an area 600 wide and a child
      // 800 wide would otherwise give -100 and hide the left edge.
      const QSize outer = shown.child->sizeHint().expandedTo(size);
      shown.child->move(std::max(0, (area.width() - outer.width()) / 2),
                        std::max(0, (area.height() - outer.height()) / 2));
    } else if (definition.width > 0) {
      shown.child->move(units.Point(definition.x, definition.y));
    }
  } else {
    // A window with menus or a status bar of its own holds its controls in
    // the middle of a main window.
    QMainWindow* outer = nullptr;
    // The bars go on the outer window and the controls on the middle widget, so the controls'
    // coordinates start below the menu bar.
    if (!definition.menus.empty() || !definition.status_sections.empty()) {
      outer = new QMainWindow(nullptr, Qt::Window);
      outer->setFont(font);
      auto* middle = new QWidget(outer);
      middle->setFont(font);
      outer->setCentralWidget(middle);
      BuildBars(window, shown, outer, definition, units);
      content = outer;
      surface_of_window = middle;
      // The definition's size is what the controls get; the bars come on top.
      middle->setMinimumSize(size);
    } else {
      content = new QWidget(nullptr, Qt::Window);
    }
    content->setFont(font);
    shown.window = content;
    content->setWindowFlags(TopLevelFlags(definition));
    // The bars' heights are added so that the controls keep the full defined height: 300 for the
    // controls with a menu bar of 22 and a status bar of 20 makes a window 342 high.
    QSize outer_size = size;
    if (outer != nullptr) {
      if (!definition.menus.empty()) outer_size.rheight() += outer->menuBar()->sizeHint().height();
      if (!definition.status_sections.empty())
        outer_size.rheight() += outer->statusBar()->sizeHint().height();
    }
    // Only a resizable frame can grow later. For the other frames the size is fixed, so a stretch
    // rule on them has no extra room to share out.
    if (definition.frame == platform::FrameKind::Resizable) {
      content->resize(outer_size);
    } else {
      content->setFixedSize(outer_size);
    }
    if (definition.placement == platform::Placement::Centred) {
      Centre(content, outer_size);
    } else if (definition.width > 0) {
      content->move(units.Point(definition.x, definition.y));
    }
    content->installEventFilter(
        new WindowEvents(runtime_, window, definition.system_menu, content));
  }
  // The area's viewport is painted for a frame, as it covers the area's middle and would hide a
  // colour set on the frame.
  PaintBackground(shown.frame                    ? shown.area->viewport()
                  : surface_of_window != nullptr ? surface_of_window
                                                 : content,
                  definition.background);
  (shown.child ? static_cast<QWidget*>(shown.child) : content)
      ->setWindowTitle(FromWindowsText(snapshot->caption));

  // The widget that controls are children of and are placed in. It is also the one whose growth
  // the stretch rule watches.
  QWidget* surface = shown.frame                    ? static_cast<QWidget*>(shown.area)
                     : surface_of_window != nullptr ? surface_of_window
                                                    : content;
  for (std::size_t index = 0; index < definition.controls.size(); ++index) {
    const platform::ControlDefinition& control = definition.controls[index];
    // Fields are numbered from 1 in the order of the definition's controls, which leaves 0 free to
    // mean no control.
    const int field = static_cast<int>(index) + 1;
    const QFont control_font = MatchFont(control.font, font);
    QWidget* widget =
        MakeControl({runtime_, surface, window, field, control, control_font, &definition});
    // A screen reader says the prompt or text ("TITLE, edit").
    if (const std::string name = platform::AccessibleName(definition, index); !name.empty()) {
      const QString spoken = FromWindowsText(name);
      widget->setAccessibleName(spoken);
      // With a focus proxy the focus lands on the inner widget, and a screen reader reads the name
      // from there, so that one is named too.
      if (widget->focusProxy() != nullptr) widget->focusProxy()->setAccessibleName(spoken);
    }
    // The button's key works wherever the focus is in its window, and only there.
    if (const int key = platform::ControlKey(control); key != 0) {
      // The child window's own menu closes on Ctrl+W too; the button has it.
      if (shown.child != nullptr && shown.child->systemMenu() != nullptr) {
        for (QAction* action : shown.child->systemMenu()->actions()) {
          // If two shortcuts answer to one key in the same place, Qt calls it ambiguous and
          // triggers neither. Only the clashing key is taken from the menu's action; its other
          // shortcuts stay.
          QList<QKeySequence> keys = action->shortcuts();
          if (keys.removeAll(KeySequenceOf(key)) > 0) action->setShortcuts(keys);
        }
      }
      auto* shortcut = new QShortcut(KeySequenceOf(key), content);
      shortcut->setContext(Qt::WidgetWithChildrenShortcut);
      QObject::connect(shortcut, &QShortcut::activated, this,
                       [this, window, field] { runtime_.PressControl(window, field); });
    }
    // The natural size is the size with the control's text in it.
    if (const platform::ControlState* state = snapshot->Control(field)) {
      // Must come before sizeHint below: a control with DefaultSize would otherwise be measured
      // without its text.
      SyncControlOf(window, widget, *state);
    }
    const QSize natural = widget->sizeHint();
    // Each direction is decided by itself, so a control may have a defined width in dialog units
    // and take its height from its content.
    widget->setGeometry(
        QRect(units.Point(control.x, control.y),
              QSize(control.width == platform::DefaultSize ? natural.width()
                                                           : units.Across(control.width),
                    control.height == platform::DefaultSize ? natural.height()
                                                            : units.Down(control.height))));
    if (!control.message.empty()) {
      // Focus events go to the widget that really takes the focus. A filter on an outer widget
      // with a proxy would not see them.
      QWidget* takes_focus = widget->focusProxy() != nullptr ? widget->focusProxy() : widget;
      takes_focus->installEventFilter(new ControlFocus(runtime_, window, field, takes_focus));
    }
    shown.controls[field] = widget;
  }
  // Done after the loop, because StretchRule records each control's geometry when it is made.
  // Entries are placed at field - 1 to match the definition's order, and one without a widget
  // stays null.
  if (platform::Stretches(definition)) {
    std::vector<QWidget*> controls(definition.controls.size(), nullptr);
    for (const auto& [field, widget] : shown.controls) {
      if (field >= 1 && static_cast<std::size_t>(field) <= controls.size())
        controls[static_cast<std::size_t>(field) - 1] = widget;
    }
    surface->installEventFilter(
        new StretchRule(surface, size, snapshot->definition, std::move(controls)));
  }
  // A window blocked by another opens disabled; Change enables it when the block ends. The frame
  // has no shown.window and is not disabled here.
  if (shown.window) shown.window->setEnabled(!snapshot->blocked);
  // The loop above gave each control its state, but its visibility is set only here. Field 0 means
  // all controls.
  SyncControls(*snapshot, shown, 0);
  SyncMenus(*snapshot, shown);
  SyncStatus(*snapshot, shown);

  // For a frame the remembered place goes before the definition's wish to open maximised. The
  // saved geometry holds the maximised state too, so a plain show brings that back.
  if (shown.child) {
    shown.child->show();
  } else if (shown.frame && RestoreFrameGeometry(*shown.frame)) {
    content->show();
  } else if (definition.opens_maximised) {
    content->showMaximized();
  } else {
    content->show();
  }
  // Comes last, when the control is in shown_ and its window has been shown. In a blocked window
  // the disabled control takes no focus, and Change gives it when the window is enabled.
  if (snapshot->focus != 0) Change(window, platform::Change::Focus, snapshot->focus);
}

void QtView::BuildBars(WindowId window, Shown& shown, QMainWindow* main,
                       const platform::WindowDefinition& definition, const DialogUnits& units) {
  if (!definition.menus.empty()) {
    QMenuBar* menu_bar = main->menuBar();
    BuildMenus(window, shown, menu_bar, definition.menus, nullptr);
    // Hovering over a title shows its message. The message is read from the action at that moment,
    // so one that SyncMenus replaced is the one shown.
    QObject::connect(menu_bar, &QMenuBar::hovered, this, [this, window](QAction* action) {
      runtime_.SetAttentionMessage(window,
                                   action->property(kMessageProperty).toString().toStdString());
    });
    menu_bar->installEventFilter(
        new MenuBarLeave([this, window] { MenusClosed(window); }, menu_bar));
  }
  if (definition.status_sections.empty()) return;
  QStatusBar* bar = main->statusBar();
  for (int width : definition.status_sections) {
    auto* label = new QLabel(bar);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    // Sections stand in the order of the definition; the one taking the
    // rest of the bar grows, and shows at least its text.
    if (width < 0) {
      label->setMinimumWidth(units.Across(-width));
      bar->addWidget(label, 1);
    } else {
      label->setFixedWidth(units.Across(width));
      bar->addWidget(label, 0);
    }
    shown.sections.push_back(label);
  }
}

void QtView::BuildMenus(WindowId window, Shown& shown, QWidget* bar,
                        const std::vector<platform::MenuDefinition>& menus, QMenu* into) {
  // Calls itself for a menu with items, passing the new submenu as into. At the top level into is
  // null and entries go on the bar, where separators are dropped.
  for (const platform::MenuDefinition& menu : menus) {
    if (menu.separator) {
      if (into != nullptr) into->addSeparator();
      continue;
    }
    QAction* action = nullptr;
    if (!menu.items.empty()) {
      QMenu* submenu = into != nullptr
                           ? into->addMenu(FromWindowsText(menu.text))
                           : static_cast<QMenuBar*>(bar)->addMenu(FromWindowsText(menu.text));
      action = submenu->menuAction();
      // One style object serves all the menus, and setStyle does not take ownership of it.
      submenu->setStyle(menu_style_);
      QObject::connect(submenu, &QMenu::hovered, this, [this, window](QAction* hovered) {
        runtime_.SetAttentionMessage(window,
                                     hovered->property(kMessageProperty).toString().toStdString());
      });
      QObject::connect(submenu, &QMenu::aboutToHide, this, [this, window] {
        // Another menu may be opening in its place; look once it has.
        QTimer::singleShot(0, this, [this, window] { MenusClosed(window); });
      });
      if (menu.window_list) {
        submenu->setProperty(kWindowListProperty, true);
        QObject::connect(submenu, &QMenu::aboutToShow, this, [this, window, submenu] {
          // The window is looked up by id each time the menu opens, so the list shows the children
          // there are then, and nothing is done for a window that has closed.
          auto found = shown_.find(window);
          if (found != shown_.end()) FillWindowList(submenu, found->second);
        });
      }
      BuildMenus(window, shown, bar, menu.items, submenu);
    } else {
      // An item may stand on the bar itself, with no menu below it.
      action = new QAction(FromWindowsText(menu.text), into != nullptr ? into : bar);
      if (into != nullptr) {
        into->addAction(action);
      } else {
        bar->addAction(action);
      }
      if (menu.key != 0) {
        action->setShortcut(KeySequenceOf(menu.key));
        // The key works while the action's window is the active one, not in the whole application.
        action->setShortcutContext(Qt::WindowShortcut);
      }
      const int field = menu.field;
      QObject::connect(action, &QAction::triggered, this, [this, window, field] {
        // The runtime gets the choice first, and its answer says which standard action, if any, is
        // left for the view to carry out.
        Perform(window, runtime_.ChooseMenuItem(window, field));
      });
    }
    action->setProperty(kFieldProperty, menu.field);
    action->setProperty(kMessageProperty, QString::fromStdString(menu.message));
    // Entries with field 0 cannot be named by the model, so they are left out and keep the text
    // and state they were built with.
    if (menu.field != 0) shown.actions[menu.field] = action;
  }
}

void QtView::MenusClosed(WindowId window) {
  // While a menu is open its own hovered item decides the message. Clearing here would wipe the
  // message of a menu opened in place of the one just closed.
  if (QApplication::activePopupWidget() != nullptr) return;
  runtime_.SetAttentionMessage(window, "");
}

void QtView::FillWindowList(QMenu* menu, Shown& shown) {
  // Takes out what the last opening added, known by the property set on it, and leaves the
  // definition's own items. actions() returns a list of its own, so removing from the menu does
  // not disturb the loop.
  for (QAction* action : menu->actions()) {
    if (action->property(kWindowListProperty).toBool()) {
      menu->removeAction(action);
      action->deleteLater();
    }
  }
  if (!shown.area) return;
  const QList<QMdiSubWindow*> children = shown.area->subWindowList();
  if (children.isEmpty()) return;
  QAction* separator = menu->addSeparator();
  separator->setProperty(kWindowListProperty, true);
  int number = 0;
  for (QMdiSubWindow* child : children) {
    ++number;
    // The ampersand makes the number the key to press: a second child titled "Titles" reads "2
    // Titles" with the 2 underlined.
    QAction* action =
        menu->addAction(QStringLiteral("&%1 %2").arg(number).arg(child->windowTitle()));
    action->setProperty(kWindowListProperty, true);
    action->setCheckable(true);
    action->setChecked(child == shown.area->activeSubWindow());
    // Guarded pointers turn null when their object is deleted. The child may close between the
    // filling of the list and the choice.
    QPointer<QMdiArea> area = shown.area;
    QPointer<QMdiSubWindow> target = child;
    QObject::connect(action, &QAction::triggered, this, [area, target] {
      if (area && target) area->setActiveSubWindow(target);
    });
  }
}

void QtView::Perform(WindowId window, platform::StandardAction action) {
  using platform::StandardAction;
  QMdiArea* area = nullptr;
  auto found = shown_.find(window);
  // Only a frame has an area, so tiling, cascading and arranging do nothing for a menu chosen in
  // another kind of window.
  if (found != shown_.end()) area = found->second.area;
  QWidget* focused = QApplication::focusWidget();
  switch (action) {
    case StandardAction::PrintSetup: {
      // A choice of printer for later printing: it prints nothing itself.
      auto* dialog = new QPrintDialog(&CurrentPrinter(), FrameWidget());
      dialog->setAttribute(Qt::WA_DeleteOnClose);
      dialog->setWindowTitle(QStringLiteral("Print Setup"));
      dialog->setOptions(QAbstractPrintDialog::PrintToFile |
                         QAbstractPrintDialog::PrintShowPageSize);
      for (QDialogButtonBox* buttons : dialog->findChildren<QDialogButtonBox*>()) {
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) ok->setText("OK");
      }
      // open returns at once and leaves the event loop running, so procedures can go on reaching
      // the view. The dialog changes the shared printer itself and is deleted when closed.
      dialog->open();
      break;
    }
    case StandardAction::Cut:
    case StandardAction::Copy:
    case StandardAction::Paste: {
      const char* method = action == StandardAction::Cut    ? "cut"
                           : action == StandardAction::Copy ? "copy"
                                                            : "paste";
      // These three classes have slots of the same names but no common base that declares them, so
      // the slot is called by name. With the focus on anything else the choice has no effect.
      if (qobject_cast<QLineEdit*>(focused) || qobject_cast<QTextEdit*>(focused) ||
          qobject_cast<QPlainTextEdit*>(focused)) {
        QMetaObject::invokeMethod(focused, method);
      }
      break;
    }
    case StandardAction::Tile:
      if (area) area->tileSubWindows();
      break;
    case StandardAction::Cascade:
      if (area) area->cascadeSubWindows();
      break;
    case StandardAction::ArrangeIcons:
      if (area) ArrangeIcons(area);
      break;
    case StandardAction::Help:
    case StandardAction::Close:
    case StandardAction::None:
      break;
  }
}

// Brings the widgets up to date after a change in the model. The notice says only what kind of
// thing changed; the state is read now, so several queued changes may each find the newest state,
// and applying it again does no harm to the result.
void QtView::Change(WindowId window, platform::Change change, int field) {
  RequireGuiThread();
  auto found = shown_.find(window);
  if (found == shown_.end()) return;
  Shown& shown = found->second;
  if (change == platform::Change::Control) {
    // One control: read it alone, not the whole window.
    auto control = shown.controls.find(field);
    // A control without a widget, or one the runtime no longer gives, ends the matter before
    // anything is touched.
    if (control == shown.controls.end()) return;
    std::optional<platform::ControlView> read = runtime_.ReadControl(window, field);
    if (!read) return;
    SyncControlOf(window, control->second, read->state);
    control->second->setVisible(read->visible);
    return;
  }
  std::optional<platform::WindowSnapshot> snapshot = runtime_.Snapshot(window, false);
  if (!snapshot) return;
  switch (change) {
    case platform::Change::Window: {
      // An MDI child carries the caption itself. For the other kinds WindowWidget gives the frame
      // or the top-level window.
      QWidget* titled = shown.child ? static_cast<QWidget*>(shown.child) : WindowWidget(window);
      if (titled) titled->setWindowTitle(FromWindowsText(snapshot->caption));
      if (shown.window) {
        // Remembered before the change, so that the focus is given only on the step from disabled
        // to enabled. A mere new caption must not pull the focus back to the model's control.
        const bool was_enabled = shown.window->isEnabled();
        shown.window->setEnabled(!snapshot->blocked);
        // A disabled control takes no focus: give it now that it can.
        if (!was_enabled && !snapshot->blocked && snapshot->focus != 0) {
          Change(window, platform::Change::Focus, snapshot->focus);
        }
      }
      break;
    }
    case platform::Change::Status:
      SyncStatus(*snapshot, shown);
      break;
    case platform::Change::Menu:
      SyncMenus(*snapshot, shown);
      break;
    case platform::Change::Control:  // above
      break;
    case platform::Change::Controls:
      SyncControls(*snapshot, shown, 0);
      break;
    case platform::Change::Focus: {
      auto control = shown.controls.find(field);
      if (control != shown.controls.end()) control->second->setFocus(Qt::OtherFocusReason);
      break;
    }
  }
}

void QtView::SyncControlOf(WindowId window, QWidget* widget, const platform::ControlState& state) {
  // Rows go in first, so that SyncControl then works on a list that already holds the rows the
  // state may speak of. Only lists and trees have row changes to take.
  if (state.kind == platform::ControlKind::List || state.kind == platform::ControlKind::Tree) {
    ApplyRowChanges(widget, runtime_.TakeRowChanges(window, state.field));
  }
  SyncControl(widget, state);
}

void QtView::SyncStatus(const platform::WindowSnapshot& snapshot, Shown& shown) {
  const std::vector<int>& widths = snapshot.definition->status_sections;
  // The label's index counts from 0 and the section asked for from 1. The minimum width only
  // grows: from 120, a text needing 180 raises it to 180, and a shorter one needing 90 leaves it
  // there. A frame is left out, so a long message does not widen it.
  for (std::size_t index = 0; index < shown.sections.size(); ++index) {
    QLabel* label = shown.sections[index];
    label->setText(FromWindowsText(snapshot.DisplayedStatusText(static_cast<int>(index) + 1)));
    // The section that takes the rest of the bar shows at least its text,
    // widening the window when it must.
    if (index < widths.size() && widths[index] < 0 && shown.frame == nullptr)
      label->setMinimumWidth(std::max(label->minimumWidth(), label->sizeHint().width()));
  }
}

void QtView::SyncMenus(const platform::WindowSnapshot& snapshot, Shown& shown) {
  for (auto& [field, action] : shown.actions) {
    const platform::ControlState* item = snapshot.MenuItem(field);
    // An item the snapshot does not hold keeps the text and state it has.
    if (item == nullptr) continue;
    action->setEnabled(item->Enabled());
    action->setText(FromWindowsText(item->Text()));
    action->setProperty(
        kMessageProperty,
        QString::fromStdString(platform::AsText(item->Get(platform::Property::Message))));
  }
}

void QtView::SyncControls(const platform::WindowSnapshot& snapshot, Shown& shown, int field) {
  for (auto& [number, widget] : shown.controls) {
    // Field 0 passes every control; another number lets just that one through.
    if (field != 0 && number != field) continue;
    if (const platform::ControlState* state = snapshot.Control(number)) {
      SyncControlOf(snapshot.id, widget, *state);
      // Hidden with what holds it, or on a tab not shown.
      widget->setVisible(snapshot.Visible(number));
    }
  }
}

void QtView::Close(WindowId window) {
  RequireGuiThread();
  auto found = shown_.find(window);
  if (found == shown_.end()) return;
  // The entry is copied out and erased before any widget goes, so that a later change or lookup
  // for this id finds nothing instead of a widget about to be deleted.
  Shown shown = found->second;
  shown_.erase(found);
  if (shown.child) {
    shown.child->deleteLater();
  } else if (shown.frame) {
    // The next run opens the frame where the person left it.
    platform::WriteSetting(kFrameGeometrySetting,
                           shown.frame->saveGeometry().toBase64().toStdString());
    // deleteLater leaves the deletion to the event loop, after events now being handled are done.
    // The geometry has to be saved above while the frame still exists.
    shown.frame->deleteLater();
  } else if (shown.window) {
    shown.window->deleteLater();
  }
}

// Shows the box without waiting for it; the answer goes to the runtime when the box finishes. The
// box is modal for the application, so other windows take no input meanwhile.
void QtView::Box(const platform::MessageBoxRequest& request) {
  RequireGuiThread();
  auto* box = new QMessageBox(BoxIcon(request.icon), FromWindowsText(request.caption),
                              FromWindowsText(platform::MessageLines(request.text)),
                              QMessageBox::NoButton, FrameWidget());
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::ApplicationModal);
  std::map<QAbstractButton*, int> bits;
  for (const ButtonMapping& mapping : kButtons) {
    if ((request.buttons & mapping.bit) == 0) continue;
    QPushButton* button = box->addButton(mapping.standard);
    // The runtime's caption replaces Qt's where there is one; an empty caption leaves the standard
    // text.
    const std::string caption = values::ButtonCaptionForValue(mapping.bit);
    if (!caption.empty()) button->setText(FromWindowsText(caption));
    bits[button] = mapping.bit;
    if (mapping.bit == request.default_button) box->setDefaultButton(button);
  }
  const int id = request.id;
  // Worked out now, while the request is at hand, for a box that ends without one of its listed
  // buttons.
  const int fallback = platform::FallbackAnswer(request.buttons, request.default_button);
  ++boxes_shown_;
  QObject::connect(box, &QMessageBox::finished, this, [this, box, bits, id, fallback] {
    // clickedButton is null when no button was used. That is not in the map, so the fallback is
    // answered and each finished box gives one answer.
    auto pressed = bits.find(box->clickedButton());
    runtime_.AnswerMessageBox(id, pressed == bits.end() ? fallback : pressed->second);
    --boxes_shown_;
  });
  box->show();
}

void QtView::Popup(const platform::PopupRequest& request) {
  RequireGuiThread();
  auto* menu = new QMenu(FrameWidget());
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const int id = request.id;
  // Shared by all the handlers of this menu, as they outlive this method. It lets the hiding of
  // the menu be told apart from a choice, so that one popup gets one answer.
  auto answered = std::make_shared<bool>(false);
  for (const platform::PopupItem& item : request.items) {
    if (item.separator) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(FromWindowsText(item.text));
    action->setEnabled(item.enabled);
    const int number = item.number;
    QObject::connect(action, &QAction::triggered, this, [this, id, number, answered] {
      *answered = true;
      runtime_.AnswerPopup(id, number);
    });
  }
  QObject::connect(menu, &QMenu::aboutToHide, this, [this, id, answered] {
    // A triggered action arrives after the menu hides; look once it has.
    QTimer::singleShot(0, this, [this, id, answered] {
      if (!*answered) runtime_.AnswerPopup(id, 0);
    });
  });
  menu->popup(QCursor::pos());
}

// Qt's own dialog rather than the desktop's, so that it looks and behaves
// the same under every window manager. Paths are the system's (UTF-8), not
// program texts.
void QtView::FileDialog(const platform::FileDialogRequest& request) {
  RequireGuiThread();
  QString folder = QString::fromStdString(request.folder);
  if (request.start != platform::StartFolder::Given) {
    const QStandardPaths::StandardLocation location =
        request.start == platform::StartFolder::Music      ? QStandardPaths::MusicLocation
        : request.start == platform::StartFolder::Pictures ? QStandardPaths::PicturesLocation
                                                           : QStandardPaths::DocumentsLocation;
    // A start folder other than Given replaces the request's own folder, and is created if it is
    // not there yet, so that the dialog can open in it.
    folder = QStandardPaths::writableLocation(location);
    QDir().mkpath(folder);
  }
  auto* dialog = new QFileDialog(FrameWidget(), FromWindowsText(request.caption), folder);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setWindowModality(Qt::ApplicationModal);
  const bool saving = request.mode == platform::FileDialogMode::Save;
  dialog->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog->setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // Comes after the general setting, which for a folder request has just chosen ExistingFile, and
  // replaces it with Directory.
  if (request.mode == platform::FileDialogMode::Folder) {
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
  }
  QStringList filters;
  for (const std::string& filter : request.filters) filters << FromWindowsText(filter);
  if (!filters.isEmpty()) dialog->setNameFilters(filters);
  if (!request.file_name.empty()) {
    dialog->selectFile(QString::fromStdString(request.file_name));
    // A name typed without its extension gets the offered one's.
    dialog->setDefaultSuffix(QFileInfo(QString::fromStdString(request.file_name)).suffix());
  }
  const int id = request.id;
  QObject::connect(dialog, &QFileDialog::finished, this, [this, dialog, filters, id](int result) {
    // Stays empty when the person cancels, and the runtime is still answered, so that the asking
    // procedure does not wait for ever.
    std::optional<platform::FileChoice> choice;
    const QStringList chosen = dialog->selectedFiles();
    if (result == QDialog::Accepted && !chosen.isEmpty()) {
      choice =
          platform::FileChoice{chosen.front().toStdString(),
                               std::max<int>(0, filters.indexOf(dialog->selectedNameFilter()))};
    }
    runtime_.AnswerFileDialog(id, choice);
  });
  dialog->show();
}

}  // namespace songloft::ui
