// A stand-in for the person at the screen, for tests that drive the runtime
// without Qt. It installs itself as the view (timers fire only when it says
// so), does what a person does, waits until every procedure thread is idle
// in its event loop, answers message boxes from a script, and reads the
// model back. Destroying it ends every procedure and resets the runtime.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Runtime.h"
#include "platform/View.h"

namespace songloft::platform {

class TestDriver : public View {
 public:
  // How long a wait may take before the driver reports the program stuck.
  static constexpr int StuckAfterMs = 30000;

  TestDriver();
  ~TestDriver() override;
  TestDriver(const TestDriver&) = delete;
  TestDriver& operator=(const TestDriver&) = delete;

  // Waits until idle, answering pending message boxes from the script. False
  // when the program did not settle.
  bool WaitUntilIdle();
  // Answers for the coming message boxes, in order (Button bits).
  void AnswerMessageBoxes(const std::vector<int>& answers);
  // Choices for the coming pop-up menus, in order (item numbers, 0 none).
  void AnswerPopups(const std::vector<int>& choices);
  // Choices for the coming file dialogs, in order (nothing: cancelled).
  void AnswerFileDialogs(const std::vector<std::optional<FileChoice>>& choices);

  // What a person does; each waits until idle afterwards.
  bool ChooseMenuItem(WindowId window, int field);
  bool PressButton(WindowId window, int field);
  // A key on the window that chooses the menu item it is the shortcut of, or
  // presses the button it is the key of.
  bool PressShortcut(WindowId window, int key_code);
  // Any other event the person causes on a control, and a value they give it.
  bool SendControlEvent(WindowId window, int field, int event, int key_code = 0);
  bool ChangeControl(WindowId window, int field, Property property, const PropertyValue& value);
  bool CloseWindow(WindowId window);
  bool Activate(WindowId window);
  bool FireTimer(WindowId window);
  // Resting on a menu item shows its message; leaving the menus removes it.
  bool HighlightMenuItem(WindowId window, int field);
  bool LeaveMenus(WindowId window);
  // Moving the focus onto a control (0: away from the window's controls).
  bool FocusControl(WindowId window, int field);
  // Typing into an entry (or text box) and leaving it: the text, then the
  // accepted event.
  bool TypeInto(WindowId window, int field, const std::string& text);
  // Lists, trees and sheets.
  bool PressKey(WindowId window, int field, int key_code);
  bool ScrollList(WindowId window, int field,
                  int scroll_event);  // the scroll bar's arrows and page areas
  bool ReleaseThumb(WindowId window, int field, int position);
  // Row 0 with the right button: a click below the last row, or on an
  // empty list.
  bool ChooseRow(WindowId window, int field, int row, int key_code = 1);
  // The list grew or shrank so that it shows `rows` rows.
  bool ResizeList(WindowId window, int field, int rows);
  // Letters typed in a run on a list in immediate mode.
  bool TypeInList(WindowId window, int field, const std::string& typed);
  bool ToggleNode(WindowId window, int field, int row);
  bool ChooseTab(WindowId window, int sheet, int tab);
  // Keys the window takes for itself, `field` having the focus: Return,
  // Ctrl+PageDown (+1) or Ctrl+PageUp (-1), and Alt with a letter.
  bool PressEnter(WindowId window, int field);
  bool TurnTab(WindowId window, int field, int step);
  bool PressMnemonic(WindowId window, int field, char letter);

  // Reading the model.
  WindowId FindWindow(const std::string& label);
  std::vector<WindowId> OpenWindows(const std::string& label);
  WindowSnapshot Read(WindowId window);
  std::string StatusText(WindowId window, int section);  // as drawn
  bool MenuItemEnabled(WindowId window, int field);
  std::vector<MessageBoxRequest> MessageBoxesShown();
  std::vector<PopupRequest> PopupsShown();
  std::vector<FileDialogRequest> FileDialogsShown();
  // Every text a control was given while its window was open, in order.
  std::vector<std::string> TextsShown(WindowId window, int field);
  std::vector<StandardAction> StandardActionsPerformed();
  std::optional<int> ProgramEndedWith();
  int WindowsOpenedCount();

  // View.
  void WindowOpened(WindowId window) override;
  void WindowChanged(WindowId window, Change change, int field) override;
  void WindowClosed(WindowId window) override;
  void ShowMessageBox(const MessageBoxRequest& request) override;
  void ShowPopupMenu(const PopupRequest& request) override;
  void ShowFileDialog(const FileDialogRequest& request) override;
  void SetBusyCursor(bool busy) override;
  void ProgramEnded(int exit_code) override;

 private:
  std::mutex mutex_;
  std::deque<int> answers_;
  std::deque<int> choices_;
  std::vector<PopupRequest> popups_;
  std::deque<std::optional<FileChoice>> file_choices_;
  std::vector<FileDialogRequest> file_dialogs_;
  std::map<std::pair<WindowId, int>, std::vector<std::string>> texts_;
  std::vector<MessageBoxRequest> shown_;
  std::vector<StandardAction> actions_;
  std::optional<int> ended_with_;
  int windows_opened_ = 0;
};

}  // namespace songloft::platform
