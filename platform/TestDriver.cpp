// The test driver's actions and readings.
#include "platform/TestDriver.h"

#include "platform/Events.h"

namespace songloft::platform {

// Acts for the person and the screen at once: the input methods push an action into the
// process-wide Runtime and then wait, while the View callbacks, called on procedure threads,
// record what the program showed. WaitUntilIdle joins the two by feeding scripted answers to
// pending requests until it finds nothing it can answer. Scripts and records are shared between
// the test's thread and the procedure threads, so mutex_ guards them, and it is released before
// each call into the runtime. Answers are normally queued before the action that needs them,
// because the action itself does the waiting.
TestDriver::TestDriver() {
  Runtime::Current().Reset();
  Runtime::Current().Install(this, TimerMode::Manual);
}

// The reset runs in the body, before the members are destroyed, so mutex_ and the records still
// exist for callbacks made while the procedures end.
TestDriver::~TestDriver() {
  Runtime::Current().Reset();
}

// Each pass answers at most one request, looking at pop-ups first, then file dialogs, then message
// boxes. A request without a scripted answer ends the wait with true and stays pending. With
// answers {1} and two message boxes in a row, the first gets 1, the next pass finds answers_ empty
// and returns true, and the second box stays up until a later script and wait.
bool TestDriver::WaitUntilIdle() {
  Runtime& runtime = Runtime::Current();
  for (;;) {
    if (!runtime.WaitUntilIdle(StuckAfterMs)) return false;
    std::vector<PopupRequest> popups = runtime.PendingPopups();
    if (!popups.empty()) {
      int choice = 0;
      {
        std::lock_guard guard(mutex_);
        if (choices_.empty()) return true;
        choice = choices_.front();
        choices_.pop_front();
      }
      // Answering lets the program run on, so the lists read above are out of date; the loop waits
      // for idle again and reads them afresh. The lock is already released here, since the
      // program's next request calls back into this object.
      runtime.AnswerPopup(popups.front().id, choice);
      continue;
    }
    std::vector<FileDialogRequest> dialogs = runtime.PendingFileDialogs();
    if (!dialogs.empty()) {
      std::optional<FileChoice> choice;
      {
        std::lock_guard guard(mutex_);
        if (file_choices_.empty()) return true;
        // The outer optional says whether a choice was scripted; an empty value inside the queue
        // is itself an answer, a cancelled dialog, and uses up one entry.
        choice = file_choices_.front();
        file_choices_.pop_front();
      }
      runtime.AnswerFileDialog(dialogs.front().id, choice);
      continue;
    }
    std::vector<MessageBoxRequest> pending = runtime.PendingMessageBoxes();
    int answer = 0;
    {
      std::lock_guard guard(mutex_);
      if (pending.empty() || answers_.empty()) return true;
      answer = answers_.front();
      answers_.pop_front();
    }
    runtime.AnswerMessageBox(pending.front().id, answer);
  }
}

// Answers are added behind those not yet used: {1} followed by {2, 4} answers three boxes with 1,
// 2 and 4.
void TestDriver::AnswerMessageBoxes(const std::vector<int>& answers) {
  std::lock_guard guard(mutex_);
  answers_.insert(answers_.end(), answers.begin(), answers.end());
}

void TestDriver::AnswerPopups(const std::vector<int>& choices) {
  std::lock_guard guard(mutex_);
  choices_.insert(choices_.end(), choices.begin(), choices.end());
}

void TestDriver::AnswerFileDialogs(const std::vector<std::optional<FileChoice>>& choices) {
  std::lock_guard guard(mutex_);
  file_choices_.insert(file_choices_.end(), choices.begin(), choices.end());
}

// The text has to reach the model before the press, because Window::Accept stores the control's
// value when it receives the accepted event.
bool TestDriver::TypeInto(WindowId window, int field, const std::string& text) {
  Runtime::Current().ViewSet(window, field, Property::Text, text);
  Runtime::Current().PressControl(window, field);
  return WaitUntilIdle();
}

bool TestDriver::PressKey(WindowId window, int field, int key_code) {
  Runtime::Current().ListKey(window, field, key_code);
  return WaitUntilIdle();
}

bool TestDriver::ScrollList(WindowId window, int field, int scroll_event) {
  // The check relies on the scroll event codes lying in one run from ScrollUp to ScrollBottom. A
  // code outside it sends nothing, though the call still waits and reports whether the program
  // settled.
  if (scroll_event < Event::ScrollUp || scroll_event > Event::ScrollBottom) return WaitUntilIdle();
  Runtime::Current().ControlInput(window, field, scroll_event);
  return WaitUntilIdle();
}

bool TestDriver::ResizeList(WindowId window, int field, int rows) {
  Runtime::Current().ListRowsShown(window, field, rows);
  return WaitUntilIdle();
}

bool TestDriver::TypeInList(WindowId window, int field, const std::string& typed) {
  Runtime::Current().ListTyped(window, field, typed);
  return WaitUntilIdle();
}

bool TestDriver::ReleaseThumb(WindowId window, int field, int position) {
  Runtime::Current().ListThumbReleased(window, field, position);
  return WaitUntilIdle();
}

bool TestDriver::ChooseRow(WindowId window, int field, int row, int key_code) {
  Runtime::Current().ListRowChosen(window, field, row, key_code);
  return WaitUntilIdle();
}

bool TestDriver::ToggleNode(WindowId window, int field, int row) {
  Runtime::Current().TreeToggled(window, field, row);
  return WaitUntilIdle();
}

bool TestDriver::ChooseTab(WindowId window, int sheet, int tab) {
  Runtime::Current().ChooseTab(window, sheet, tab);
  return WaitUntilIdle();
}

bool TestDriver::PressEnter(WindowId window, int field) {
  Runtime::Current().PressEnter(window, field);
  return WaitUntilIdle();
}

bool TestDriver::TurnTab(WindowId window, int field, int step) {
  Runtime::Current().TurnTab(window, field, step);
  return WaitUntilIdle();
}

bool TestDriver::PressMnemonic(WindowId window, int field, char letter) {
  Runtime::Current().PressMnemonic(window, field, letter);
  return WaitUntilIdle();
}

bool TestDriver::ChooseMenuItem(WindowId window, int field) {
  StandardAction action = Runtime::Current().ChooseMenuItem(window, field);
  // An action handed back by the runtime is only recorded, for StandardActionsPerformed to return;
  // nothing here carries it out.
  if (action != StandardAction::None) {
    std::lock_guard guard(mutex_);
    actions_.push_back(action);
  }
  return WaitUntilIdle();
}

namespace {

// Searches depth first, in menu order, and returns the first match, or 0 when there is none. Only
// an entry without items of its own can match, so a key on a submenu's heading is passed over, and
// a key of 0 counts as no shortcut.
int MenuItemOfKey(const std::vector<MenuDefinition>& menus, int key_code) {
  for (const MenuDefinition& menu : menus) {
    if (menu.items.empty() && menu.key != 0 && menu.key == key_code) return menu.field;
    if (int inner = MenuItemOfKey(menu.items, key_code); inner != 0) return inner;
  }
  return 0;
}

}  // namespace

// Menu items come before buttons: a key that belongs to both chooses the menu item. An unknown
// window or one that is not open receives nothing.
bool TestDriver::PressShortcut(WindowId window, int key_code) {
  std::optional<WindowSnapshot> snapshot = Runtime::Current().Snapshot(window);
  if (!snapshot || !snapshot->open) return WaitUntilIdle();
  const int field = MenuItemOfKey(snapshot->definition->menus, key_code);
  if (field != 0) return ChooseMenuItem(window, field);
  const std::vector<ControlDefinition>& controls = snapshot->definition->controls;
  for (std::size_t index = 0; index < controls.size(); ++index) {
    if (ControlKey(controls[index]) == key_code) {
      // Control fields count from 1 in definition order, so the control at index 2 is pressed as
      // field 3. The first control with the key wins.
      return PressButton(window, static_cast<int>(index) + 1);
    }
  }
  return WaitUntilIdle();
}

bool TestDriver::PressButton(WindowId window, int field) {
  Runtime::Current().PressControl(window, field);
  return WaitUntilIdle();
}

bool TestDriver::SendControlEvent(WindowId window, int field, int event, int key_code) {
  Runtime::Current().ControlInput(window, field, event, key_code);
  return WaitUntilIdle();
}

bool TestDriver::ChangeControl(WindowId window, int field, Property property,
                               const PropertyValue& value) {
  Runtime::Current().ViewSet(window, field, property, value);
  return WaitUntilIdle();
}

bool TestDriver::CloseWindow(WindowId window) {
  Runtime::Current().RequestClose(window);
  return WaitUntilIdle();
}

bool TestDriver::Activate(WindowId window) {
  Runtime::Current().Activated(window);
  return WaitUntilIdle();
}

bool TestDriver::FireTimer(WindowId window) {
  Runtime::Current().FireTimer(window);
  return WaitUntilIdle();
}

// An unknown window or item sends an empty message, which is also how LeaveMenus clears it. The
// snapshot is declared at function level so that it outlives the item pointer obtained from it.
bool TestDriver::HighlightMenuItem(WindowId window, int field) {
  const ControlState* item = nullptr;
  std::optional<WindowSnapshot> snapshot = Runtime::Current().Snapshot(window);
  if (snapshot) item = snapshot->MenuItem(field);
  Runtime::Current().SetAttentionMessage(
      window, item == nullptr ? "" : AsText(item->Get(Property::Message)));
  return WaitUntilIdle();
}

bool TestDriver::LeaveMenus(WindowId window) {
  Runtime::Current().SetAttentionMessage(window, "");
  return WaitUntilIdle();
}

bool TestDriver::FocusControl(WindowId window, int field) {
  Runtime::Current().ControlFocused(window, field);
  return WaitUntilIdle();
}

WindowId TestDriver::FindWindow(const std::string& label) {
  return Runtime::Current().FindOpenWindow(label);
}

std::vector<WindowId> TestDriver::OpenWindows(const std::string& label) {
  std::vector<WindowId> found;
  for (WindowId window : Runtime::Current().OpenWindows()) {
    std::optional<WindowSnapshot> snapshot = Runtime::Current().Snapshot(window);
    // A window can go away between the listing and its snapshot, so an empty snapshot is skipped.
    if (snapshot && snapshot->definition->label == label) found.push_back(window);
  }
  return found;
}

WindowSnapshot TestDriver::Read(WindowId window) {
  return Runtime::Current().Snapshot(window).value_or(WindowSnapshot());
}

std::string TestDriver::StatusText(WindowId window, int section) {
  return Read(window).DisplayedStatusText(section);
}

// False also covers an unknown window or item, so it does not by itself prove that a disabled item
// exists.
bool TestDriver::MenuItemEnabled(WindowId window, int field) {
  WindowSnapshot snapshot = Read(window);
  const ControlState* item = snapshot.MenuItem(field);
  return item != nullptr && item->Enabled();
}

// Returns a copy of the whole history, answered boxes included; it does not tell which are still
// pending.
std::vector<MessageBoxRequest> TestDriver::MessageBoxesShown() {
  std::lock_guard guard(mutex_);
  return shown_;
}

std::vector<PopupRequest> TestDriver::PopupsShown() {
  std::lock_guard guard(mutex_);
  return popups_;
}

std::vector<FileDialogRequest> TestDriver::FileDialogsShown() {
  std::lock_guard guard(mutex_);
  return file_dialogs_;
}

void TestDriver::ShowFileDialog(const FileDialogRequest& request) {
  std::lock_guard guard(mutex_);
  file_dialogs_.push_back(request);
}

void TestDriver::ShowPopupMenu(const PopupRequest& request) {
  std::lock_guard guard(mutex_);
  popups_.push_back(request);
}

std::vector<StandardAction> TestDriver::StandardActionsPerformed() {
  std::lock_guard guard(mutex_);
  return actions_;
}

std::optional<int> TestDriver::ProgramEndedWith() {
  std::lock_guard guard(mutex_);
  return ended_with_;
}

int TestDriver::WindowsOpenedCount() {
  std::lock_guard guard(mutex_);
  return windows_opened_;
}

void TestDriver::WindowOpened(WindowId) {
  std::lock_guard guard(mutex_);
  ++windows_opened_;
}

// Keeps a history of texts per control, dropping only repeats in a row: "A", "A", "B", "A" is kept
// as "A", "B", "A". The text is read from the runtime before the lock is taken, so mutex_ is not
// held during that call.
void TestDriver::WindowChanged(WindowId window, Change change, int field) {
  if (change != Change::Control || field <= 0) return;
  const std::optional<std::string> text = Runtime::Current().ControlText(window, field);
  if (!text) return;
  std::lock_guard guard(mutex_);
  std::vector<std::string>& texts = texts_[{window, field}];
  if (texts.empty() || texts.back() != *text) texts.push_back(*text);
}

std::vector<std::string> TestDriver::TextsShown(WindowId window, int field) {
  std::lock_guard guard(mutex_);
  // Uses find rather than the index operator so that asking about a control without texts leaves
  // no empty entry behind.
  auto found = texts_.find({window, field});
  return found == texts_.end() ? std::vector<std::string>() : found->second;
}
// Nothing is erased on closing, so TextsShown still answers for a window that has gone.
void TestDriver::WindowClosed(WindowId) {}

void TestDriver::ShowMessageBox(const MessageBoxRequest& request) {
  std::lock_guard guard(mutex_);
  shown_.push_back(request);
}

void TestDriver::SetBusyCursor(bool) {}

// Only notes the exit code; the test process goes on and reads it through ProgramEndedWith.
void TestDriver::ProgramEnded(int exit_code) {
  std::lock_guard guard(mutex_);
  ended_with_ = exit_code;
}

}  // namespace songloft::platform
