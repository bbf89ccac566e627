// What the runtime tells a view. The runtime calls these on procedure
// threads without holding any lock; a view must only queue the work (the Qt
// view hands it to the GUI thread) and then read the model through
// Runtime::Snapshot. A view never calls back into program code.
#pragma once

#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/PopupMenu.h"

namespace songloft::platform {

using WindowId = int;

enum class Change {
  Window,    // caption, timer, everything about the window itself
  Status,    // a status-bar section or the attention message
  Menu,      // a menu item's state (field < 0)
  Control,   // one control's properties (field > 0)
  Controls,  // redisplay of every control
  Focus,
};

class View {
 public:
  virtual ~View() = default;
  virtual void WindowOpened(WindowId window) = 0;
  virtual void WindowChanged(WindowId window, Change change, int field) = 0;
  virtual void WindowClosed(WindowId window) = 0;
  virtual void ShowMessageBox(const MessageBoxRequest& request) = 0;
  // A pop-up menu at the mouse; answered through Runtime::AnswerPopup.
  virtual void ShowPopupMenu(const PopupRequest& request) = 0;
  // A file dialog; answered through Runtime::AnswerFileDialog.
  virtual void ShowFileDialog(const FileDialogRequest& request) = 0;
  virtual void SetBusyCursor(bool busy) = 0;
  // The first procedure returned; the view ends the process with this code.
  virtual void ProgramEnded(int exit_code) = 0;
};

}  // namespace songloft::platform
