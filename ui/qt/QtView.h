// The Qt view of the runtime: draws every open window of the model as
// widgets (the application frame as a QMainWindow around a QMdiArea, MDI
// children inside it, other windows on the desktop) and turns what the
// person does into the runtime's events. It lives on the GUI thread; the
// runtime's calls arrive on procedure threads and are queued to it. It
// never takes the program lock and never runs program code.
#pragma once

#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <vector>

#include "platform/Runtime.h"
#include "platform/View.h"

class QAction;
class QKeyEvent;
class QLabel;
class QMainWindow;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPrinter;
class QStyle;
class QWidget;

namespace songloft::ui {

class DialogUnits;

class QtView : public QObject, public platform::View {
  Q_OBJECT

 public:
  // The view draws `runtime`'s windows and tells it what the person does;
  // the runtime outlives the view.
  explicit QtView(platform::Runtime& runtime, QObject* parent = nullptr);
  ~QtView() override;

  // The widgets of a window, or null (GUI thread only).
  QWidget* WindowWidget(platform::WindowId window) const;
  QMainWindow* FrameWidget() const;
  QLabel* StatusSection(platform::WindowId window, int section) const;  // 1-based
  QWidget* ControlWidget(platform::WindowId window, int field) const;
  QAction* MenuAction(platform::WindowId window, int field) const;
  // How many message boxes are up (GUI thread only).
  int MessageBoxesShown() const { return boxes_shown_; }

  // The process-wide printer the printer set-up works on.
  static QPrinter& CurrentPrinter();
  // Whether the current printer is still the PDF file it falls back to on a
  // machine without printers (nobody chose another in the set-up).
  static bool PrintsToFallbackFile();
  // Makes the current printer that PDF file, as on a machine without
  // printers, whatever printer the machine has.
  static void PrintToFallbackFile();

  void WindowOpened(platform::WindowId window) override;
  void WindowChanged(platform::WindowId window, platform::Change change, int field) override;
  void WindowClosed(platform::WindowId window) override;
  void ShowMessageBox(const platform::MessageBoxRequest& request) override;
  void ShowPopupMenu(const platform::PopupRequest& request) override;
  void ShowFileDialog(const platform::FileDialogRequest& request) override;
  void SetBusyCursor(bool busy) override;
  void ProgramEnded(int exit_code) override;

 protected:
  // The keys a window takes for itself before, or after, its controls
  // (QtViewKeys.cpp); installed on the application.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Shown {
    QPointer<QWidget> window;       // the top-level widget or the MDI child's content
    QPointer<QMdiSubWindow> child;  // set for MDI children
    QPointer<QMainWindow> frame;    // set for the application frame
    QPointer<QMdiArea> area;
    std::vector<QLabel*> sections;
    std::map<int, QWidget*> controls;
    std::map<int, QAction*> actions;
    std::shared_ptr<const platform::WindowDefinition> definition;
  };

  void Open(platform::WindowId window);
  void Change(platform::WindowId window, platform::Change change, int field);
  void Close(platform::WindowId window);
  void Box(const platform::MessageBoxRequest& request);
  void Popup(const platform::PopupRequest& request);
  void FileDialog(const platform::FileDialogRequest& request);
  // The menu bar and status bar of a window that has them.
  void BuildBars(platform::WindowId window, Shown& shown, QMainWindow* main,
                 const platform::WindowDefinition& definition, const DialogUnits& units);
  void BuildMenus(platform::WindowId window, Shown& shown, QWidget* bar,
                  const std::vector<platform::MenuDefinition>& menus, QMenu* into);
  void FillWindowList(QMenu* menu, Shown& shown);
  void Perform(platform::WindowId window, platform::StandardAction action);
  void SyncStatus(const platform::WindowSnapshot& snapshot, Shown& shown);
  void SyncMenus(const platform::WindowSnapshot& snapshot, Shown& shown);
  void SyncControls(const platform::WindowSnapshot& snapshot, Shown& shown, int field);
  // A control's rows as changed since last drawn (lists, trees), then its state.
  void SyncControlOf(platform::WindowId window, QWidget* widget,
                     const platform::ControlState& state);
  void MenusClosed(platform::WindowId window);
  // Keys (QtViewKeys.cpp): the window that is or holds a widget, 0 for none;
  // Ctrl+Tab and Ctrl+Shift+Tab among the frame's windows that can take
  // input; a window that waits on another brings that one forward instead.
  platform::WindowId WindowHolding(const QWidget* widget) const;
  bool WindowKey(platform::WindowId window, QKeyEvent& key, bool after_controls);
  void CycleChildren(bool forward);
  void BringForwardWaitedOn(platform::WindowId window);

  platform::Runtime& runtime_;
  std::map<platform::WindowId, Shown> shown_;
  QStyle* menu_style_;  // shared by every menu; owned by the view
  int boxes_shown_ = 0;
  bool ending_ = false;
};

}  // namespace songloft::ui
