// The keys a window takes for itself, seen by the view before any widget:
// Ctrl+PageDown and Ctrl+PageUp for its tabs and Alt with a letter for its
// own mnemonics, before its controls and the frame's menus; Return for its
// default button once its controls have passed the key on; and Ctrl+Tab
// among the frame's windows, past those that wait on another. The runtime
// decides what each key does; the view finds the window and the control.
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <algorithm>

#include "platform/Runtime.h"
#include "ui/qt/ControlWidgets.h"
#include "ui/qt/QtView.h"

namespace songloft::ui {

using platform::Runtime;
using platform::WindowId;

namespace {

Qt::KeyboardModifiers ModifiersOf(const QKeyEvent& key) {
  return key.modifiers() & ~Qt::KeypadModifier;
}

bool IsReturn(const QKeyEvent& key) {
  return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
         ModifiersOf(key) == Qt::NoModifier;
}

// +1 for Ctrl+PageDown, -1 for Ctrl+PageUp, 0 for any other key.
int TabStep(const QKeyEvent& key) {
  if (ModifiersOf(key) != Qt::ControlModifier) return 0;
  if (key.key() == Qt::Key_PageDown) return 1;
  if (key.key() == Qt::Key_PageUp) return -1;
  return 0;
}

// The letter or digit of Alt and that key, 0 for any other key.
char MnemonicLetter(const QKeyEvent& key) {
  if (ModifiersOf(key) != Qt::AltModifier) return 0;
  if (key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z) {
    return static_cast<char>('A' + (key.key() - Qt::Key_A));
  }
  if (key.key() >= Qt::Key_0 && key.key() <= Qt::Key_9) {
    return static_cast<char>('0' + (key.key() - Qt::Key_0));
  }
  return 0;
}

bool IsWindowSwitch(const QKeyEvent& key) {
  return (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) &&
         (ModifiersOf(key) & Qt::ControlModifier) && !(ModifiersOf(key) & Qt::AltModifier);
}

}  // namespace

WindowId QtView::WindowHolding(const QWidget* widget) const {
  for (; widget != nullptr; widget = widget->parentWidget()) {
    for (const auto& [id, shown] : shown_) {
      if (widget == shown.window || widget == shown.child || widget == shown.frame) return id;
    }
  }
  return 0;
}

bool QtView::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !watched->isWidgetType()) {
    return QObject::eventFilter(watched, event);
  }
  auto& key = *static_cast<QKeyEvent*>(event);
  QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr) return false;
  if (watched == focus) {
    // The key as it first reaches the focus, before the control has it.
    if (type == QEvent::KeyPress && IsWindowSwitch(key) && focus->window() == FrameWidget()) {
      CycleChildren(key.key() == Qt::Key_Tab && !(ModifiersOf(key) & Qt::ShiftModifier));
      return true;
    }
    const WindowId window = WindowHolding(focus);
    if (window == 0 || shown_.at(window).frame) return false;
    return WindowKey(window, key, false);
  }
  // Return once every control holding the focus has passed it on.
  if (type != QEvent::KeyPress || !IsReturn(key)) return false;
  for (const auto& [id, shown] : shown_) {
    if (shown.window != watched || shown.frame) continue;
    return WindowKey(id, key, true);
  }
  return false;
}

bool QtView::WindowKey(WindowId window, QKeyEvent& key, bool after_controls) {
  if (!after_controls && MnemonicLetter(key) == 0 && TabStep(key) == 0) return false;
  Runtime& runtime = runtime_;
  QWidget* focus = QApplication::focusWidget();
  const ControlAt control = ControlHolding(focus);
  const int field = control.window == window ? control.field : 0;
  const platform::WindowDefinition& definition = *shown_.at(window).definition;
  const auto kind_of = [&definition](int number) {
    return number >= 1 && number <= static_cast<int>(definition.controls.size())
               ? definition.controls[number - 1].kind
               : platform::ControlKind::Prompt;
  };
  if (after_controls) {
    // A list gives the runtime its Return itself, alerted or not.
    if (kind_of(field) == platform::ControlKind::List) return false;
    AcceptTypedText(runtime, focus);
    return runtime.PressEnter(window, field);
  }
  if (key.type() == QEvent::ShortcutOverride) {
    const char letter = MnemonicLetter(key);
    if (letter == 0 || runtime.MnemonicControl(window, letter) == 0) return false;
    key.accept();  // no shortcut, none of the frame's menus among them, takes the key
    return true;
  }
  if (const char letter = MnemonicLetter(key); letter != 0) {
    if (runtime.MnemonicControl(window, letter) == 0) return false;
    AcceptTypedText(runtime, focus);
    return runtime.PressMnemonic(window, field, letter);
  }
  if (const int step = TabStep(key); step != 0) {
    const bool has_sheet =
        std::any_of(definition.controls.begin(), definition.controls.end(),
                    [](const auto& each) { return each.kind == platform::ControlKind::Sheet; });
    if (!has_sheet) return false;
    AcceptTypedText(runtime, focus);  // while its control is still shown
    return runtime.TurnTab(window, field, step);
  }
  return false;
}

void QtView::CycleChildren(bool forward) {
  QMdiArea* area = nullptr;
  for (const auto& [id, shown] : shown_) {
    if (shown.area) area = shown.area;
  }
  if (area == nullptr) return;
  const QList<QMdiSubWindow*> children = area->subWindowList(QMdiArea::CreationOrder);
  const auto count = static_cast<int>(children.size());
  QMdiSubWindow* current = area->activeSubWindow();
  int at = static_cast<int>(children.indexOf(current));
  if (at < 0) at = forward ? -1 : count;
  for (int moved = 1; moved <= count; ++moved) {
    const int index = ((at + (forward ? moved : -moved)) % count + count) % count;
    QMdiSubWindow* candidate = children[index];
    if (candidate == current || candidate->isHidden()) continue;
    const WindowId id = WindowHolding(candidate);
    if (id != 0 && runtime_.WaitingOn(id) != 0) continue;
    area->setActiveSubWindow(candidate);
    return;
  }
}

void QtView::BringForwardWaitedOn(WindowId window) {
  const WindowId waited = runtime_.WaitingOn(window);
  auto found = shown_.find(waited);
  if (found == shown_.end()) return;
  const Shown& shown = found->second;
  if (shown.child) {
    if (QMdiArea* area = shown.child->mdiArea()) area->setActiveSubWindow(shown.child);
  } else if (shown.window) {
    shown.window->raise();
    shown.window->activateWindow();
  }
}

}  // namespace songloft::ui
