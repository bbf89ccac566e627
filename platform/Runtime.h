// The window runtime's model: every window as data (its definition, state,
// controls, menu items, status bar and event queue), the procedure threads
// and what each is waiting for, and pending message boxes. Procedures reach
// it through Window (Window.h); views and the test driver feed it what a
// person does and read it back through snapshots. One mutex guards the
// model and is never held while waiting for anything but itself, so the GUI
// thread may read it at any time; the program lock is a different lock.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Properties.h"
#include "platform/RowSequence.h"
#include "platform/View.h"
#include "platform/WindowDefinition.h"
#include "values/Value.h"

namespace songloft::platform {

struct EventRecord {
  int event = 0;
  int field = 0;
  int key_code = 0;
};

// A copy of one window's state, taken under the model's mutex.
struct WindowSnapshot {
  WindowId id = 0;
  std::shared_ptr<const WindowDefinition> definition;
  std::string caption;
  bool open = false;
  int timer = 0;
  std::vector<std::string> status_texts;   // index 0 is section 1
  std::string attention_message;           // drawn in section 1 while not empty
  std::vector<ControlState> controls;      // index 0 is field 1
  std::map<int, ControlState> menu_items;  // by (negative) field number
  int focus = 0;
  bool in_accept_all = false;
  int display_count = 0;  // how many redisplays of all controls were asked for
  // A window whose thread has opened another window since: its procedure is
  // inside a call and cannot take the person's input until that returns.
  bool blocked = false;

  // What section (1-based) shows: the attention message replaces section 1.
  std::string DisplayedStatusText(int section) const;
  const ControlState* Control(int field) const;
  const ControlState* MenuItem(int field) const;
  // Shown on the screen: not hidden itself, not inside a hidden control,
  // and not on a tab other than its sheet's chosen one.
  bool Visible(int field) const;
  // The 1-based tab a sheet shows (1 until one is chosen).
  int ChosenTab(int sheet) const;
  // The field numbers of a sheet's tabs, in order.
  std::vector<int> Tabs(int sheet) const;
  // A list's rows as shown: each cell through its column's picture, without
  // trailing blanks (ControlState::CellTexts).
  std::vector<std::vector<std::string>> ListTexts(int field) const;
};

// How a list's or tree's rows changed since the view last took them: the
// view redraws only those rows. Rows count from 0 here.
struct RowChange {
  enum class Kind {
    Reset,    // every row is new: `rows` holds them all
    Insert,   // `rows` come in before row `first`
    Remove,   // `count` rows from `first` are gone
    Replace,  // `rows` take the place of as many rows from `first`
  };
  Kind kind = Kind::Reset;
  int first = 0;
  int count = 0;
  std::vector<ListRow> rows;
};

// One control as the view redraws it, read without its rows.
struct ControlView {
  ControlState state;  // rows left empty
  bool visible = false;
};

enum class TimerMode { Automatic, Manual };

enum class ThreadActivity { Running, WaitingForEvent, WaitingForAnswer, Finished };

class Runtime {
 public:
  static Runtime& Current();

  // The view that draws the model; null draws nothing. Timers run by the
  // clock, or (Manual) only when a test fires them.
  void Install(View* view, TimerMode timers);
  View* InstalledView();

  // --- Procedure side (called on the window's own thread) ---
  WindowId Create(const WindowDefinition& definition);
  void Open(WindowId window);
  void Close(WindowId window);
  void Dispose(WindowId window);
  // Waits for the next event (giving up the program lock meanwhile). False
  // when the loop has ended: after a close event was delivered, or when the
  // window is closed.
  bool Accept(WindowId window, EventRecord& event);
  void Post(WindowId window, int event, int field = 0, int key_code = 0);
  void Display(WindowId window, int field);  // 0 redisplays every control
  void Select(WindowId window, int field);
  int Timer(WindowId window);
  void SetTimer(WindowId window, int hundredths);
  std::string Caption(WindowId window);
  void SetCaption(WindowId window, const std::string& caption);
  std::string StatusText(WindowId window, int section);
  void SetStatusText(WindowId window, int section, const std::string& text);
  PropertyValue Get(WindowId window, int field, Property property);
  void Set(WindowId window, int field, Property property, const PropertyValue& value);
  void StartAcceptAll(WindowId window);
  void StopAcceptAll(WindowId window);
  bool InAcceptAll(WindowId window);
  int ShowMessage(MessageBoxRequest request);
  int ShowPopup(std::vector<PopupItem> items);
  std::optional<FileChoice> ShowFileDialog(FileDialogRequest request);
  // Lists: the row queue, alerted keys and icon files. New rows for a list
  // or tree reach the view as the range that differs from the rows shown.
  void SetRows(WindowId window, int field, std::vector<ListRow> rows);
  std::vector<ListRow> Rows(WindowId window, int field);
  // Rows changed in place (1-based): the view redraws these rows alone.
  // Rows beyond the list's end are ignored.
  void InsertRows(WindowId window, int field, int before, std::vector<ListRow> rows);
  void RemoveRows(WindowId window, int field, int first, int count);
  void ReplaceRow(WindowId window, int field, int row, ListRow value);
  // Trees: each row's level as the person left it (a toggle flips its sign),
  // and one row's (1-based; 0 beyond the rows).
  std::vector<int> RowLevels(WindowId window, int field);
  int RowLevel(WindowId window, int field, int row);
  void Alert(WindowId window, int field, int key_code);
  void SetIcon(WindowId window, int field, int number, const std::string& file);
  // Ties an entry, text box, check box, option, drop list or spin box to a
  // variable: Display shows it, an accepted event stores what was typed.
  // REQUIRES: the variable outlives the window.
  void Bind(WindowId window, int field, const values::ValueDescriptor& variable);
  // On the procedure's thread after it accepted an event for `field`: the
  // control's contents go into its variable if the person changed them.
  void StoreControlValue(WindowId window, int field);
  // A window whose changes are written when `field` (its OK) is accepted,
  // and whether it holds changes not yet written besides those typed and
  // not yet stored; the frame asks about them before the program ends.
  void SetSaveField(WindowId window, int field);
  void SetUnsaved(WindowId window, bool unsaved);
  // Takes back the close event just delivered: the window's loop goes on.
  void KeepOpen(WindowId window);
  void SetBusyCursor(bool busy);

  // Starts a procedure on a new thread with at least `stack_bytes` of stack
  // (never below MinimumStackBytes). False when the thread cannot start.
  static constexpr std::size_t MinimumStackBytes = 1 << 20;
  bool StartProcedure(std::function<void()> procedure, std::size_t stack_bytes);

  // --- View side: what a person does ---
  // Performs the item's runtime part (Close posts the close event) and posts
  // its accepted event; returns the standard action the view must carry out
  // itself (printer set-up, clipboard, MDI arrangement), None otherwise.
  // A disabled or unknown item does nothing.
  StandardAction ChooseMenuItem(WindowId window, int field);
  void PressControl(WindowId window, int field, int key_code = 0);
  // Any event the person causes on a control (a scroll key on a list, a
  // tab chosen): refused like a press when the control or window cannot
  // take input.
  void ControlInput(WindowId window, int field, int event, int key_code = 0);
  // The person changed a control's state (typed text, moved a thumb,
  // highlighted a row): the model takes the value without redrawing it.
  void ViewSet(WindowId window, int field, Property property, const PropertyValue& value);
  void RequestClose(WindowId window);
  void Activated(WindowId window);  // the window became the active one again
  void SetAttentionMessage(WindowId window, const std::string& message);
  // The person moved the focus onto a control (0: off the window's
  // controls): its message shows in section 1 of the window's own status
  // bar, or of the frame's when the window has none.
  void ControlFocused(WindowId window, int field);
  void AnswerMessageBox(int box, int button);
  void AnswerPopup(int popup, int choice);
  // Nothing for a cancelled dialog.
  void AnswerFileDialog(int dialog, std::optional<FileChoice> choice);
  // Lists: a key pressed on it (alerted keys, and in immediate mode the
  // scroll keys, become events; others do nothing), the thumb released at
  // 0 … 100, a row highlighted by a mouse button or key (key code given).
  void ListKey(WindowId window, int field, int key_code);
  void ListThumbReleased(WindowId window, int field, int position);
  // Row 0 with the right button (6 too) stands for a click on no row: the
  // owner gets the new-selection event and the highlight stays.
  void ListRowChosen(WindowId window, int field, int row, int key_code);
  // The view measured how many rows the list can show; when that changed,
  // EVENT:Sized tells the list's owner.
  void ListRowsShown(WindowId window, int field, int rows);
  // Letters typed on a list in immediate mode, all those typed in a run:
  // they become the list's text and EVENT:Locate tells its owner.
  void ListTyped(WindowId window, int field, const std::string& typed);
  // Trees: the box of a row clicked; the level's sign flips, the row
  // becomes the pressed row, then EVENT:Expanded or EVENT:Contracted. A row
  // without a box, or a toggle while the owner has not taken the last one,
  // changes nothing.
  void TreeToggled(WindowId window, int field, int row);
  // Sheets: a tab (1-based) chosen by the person. When `focus`, the control
  // with the focus, lies on the tab left, the focus goes on to the first
  // control of the new tab that can have it.
  void ChooseTab(WindowId window, int sheet, int tab, int focus = 0);
  // Keys the window takes for itself, `field` being the control with the
  // focus (0 for none). Each is refused while the window cannot take input
  // and says whether the window took the key.
  // Return or Enter: a button with the focus is pressed; otherwise the
  // window's default button, where it has one (none happens while it is
  // disabled); without one an entry or a list is accepted. A text box keeps
  // the key for its lines.
  bool PressEnter(WindowId window, int field);
  // Ctrl+PageDown (+1) and Ctrl+PageUp (-1): the next or previous enabled
  // tab, round the ends, of the sheet holding `field`, else of the window's
  // first shown sheet; the focus moves as when the tab is chosen.
  bool TurnTab(WindowId window, int field, int step);
  // Alt and a letter: the window's own shown and enabled control whose text
  // marks that letter with "&": a button is pressed, a check box or radio
  // pressed and given the focus, a tab chosen, and a prompt or group passes
  // the focus on to the next control that can have it.
  bool PressMnemonic(WindowId window, int field, char letter);
  // That control's field number, 0 when the window has none for the letter.
  int MnemonicControl(WindowId window, char letter);
  // The window a blocked window waits on (the newest its thread opened
  // since); 0 when it is not blocked.
  WindowId WaitingOn(WindowId window);
  void FireTimer(WindowId window);  // Manual timers: one timer event

  // --- Reading the model ---
  // `with_rows` false leaves every list's rows out; a view takes them
  // through TakeRowChanges.
  std::optional<WindowSnapshot> Snapshot(WindowId window, bool with_rows = true);
  // One control without its rows, for a change to that control alone.
  std::optional<ControlView> ReadControl(WindowId window, int field);
  // What became of a list's rows since the last call (for the one view):
  // the first call for a window, and any after many changes, get a Reset.
  std::vector<RowChange> TakeRowChanges(WindowId window, int field);
  // One control's text while its window is open; none otherwise. Cheaper
  // than a snapshot, which copies every list's rows.
  std::optional<std::string> ControlText(WindowId window, int field);
  std::vector<WindowId> OpenWindows();
  // Open windows with a save field that hold changes not yet written, each
  // with that field, in the order they were opened.
  std::vector<std::pair<WindowId, int>> UnsavedWindows();
  // The window is open and its procedure waits for the person: nothing
  // queued for it, no validation pass running, its thread waiting on it.
  bool WaitsForPerson(WindowId window);
  WindowId FindOpenWindow(const std::string& label);
  WindowId Frame();  // the open application frame, 0 when none
  std::vector<MessageBoxRequest> PendingMessageBoxes();
  std::vector<PopupRequest> PendingPopups();
  std::vector<FileDialogRequest> PendingFileDialogs();
  int LiveProcedures();
  int StartedProcedures();
  bool BusyCursor();

  // True when every procedure thread waits for an event with nothing
  // queued for its window, or for a message box answer.
  bool Idle();
  // Waits until Idle() or until `give_up_after_ms` passes; false then.
  bool WaitUntilIdle(int give_up_after_ms);
  // Waits until no procedure thread is alive.
  bool WaitUntilNoProcedures(int give_up_after_ms);

  // Ends everything: every window gets the close-down event, every box its
  // fallback answer, and every procedure thread is joined. Used when the
  // first procedure has returned and by tests between cases.
  void Shutdown();
  // Shutdown, then forget every window and counter. REQUIRES: no view call
  // is still being delivered.
  void Reset();

  // Asks the view to end the process with this exit code.
  void EndProgram(int exit_code);

  struct WindowRecord;
  struct ThreadRecord;

 private:
  Runtime() = default;
  WindowRecord* Find(WindowId window);  // REQUIRES: mutex_ held
  void Notify(WindowId window, Change change, int field);
  void JoinFinished(std::unique_lock<std::mutex>& guard);
  bool IdleLocked();
  bool BlockedLocked(const WindowRecord& record);
  std::vector<WindowId> SameThreadWindows(const WindowRecord& record);
  void SetActivity(ThreadActivity activity, WindowId window);
  void WakeAnswered(int answer_for);  // REQUIRES: mutex_ held
  bool TakesInputLocked(const WindowRecord& record, int field);
  // What a press, a typed key or a chosen tab puts on the queue; REQUIRE:
  // mutex_ held and the control takes input.
  void QueueInputLocked(WindowRecord& record, int field, int event, int key_code);
  // Sets `focus` to the control the focus moves to, 0 when it stays.
  bool ChooseTabLocked(WindowRecord& record, int sheet, int tab, int& focus);
  int MnemonicLocked(WindowRecord& record, char letter);
  bool EnterLocked(WindowRecord& record, int field);
  void ReadBoundValues(WindowId window, int field);
  // REQUIRES: mutex_ held; the change already made to the control's rows.
  void JournalRows(WindowRecord& record, int field, RowChange change);
  // The rows of a list or tree (null for other kinds or no such field),
  // and how many rows any control has; REQUIRE: mutex_ held.
  RowSequence<ListRow>* ListRowsLocked(WindowRecord& record, int field);
  int RowCountLocked(WindowRecord& record, int field);
  void ChangeRowsLocked(WindowRecord& record, int field, RowSequence<ListRow>& shown,
                        std::vector<ListRow> rows);

  std::mutex mutex_;
  std::condition_variable changed_;
  View* view_ = nullptr;
  TimerMode timers_ = TimerMode::Automatic;
  WindowId next_window_ = 1;
  int next_box_ = 1;
  std::map<WindowId, std::unique_ptr<WindowRecord>> windows_;
  std::map<int, MessageBoxRequest> pending_boxes_;
  std::map<int, int> answers_;
  std::map<int, PopupRequest> pending_popups_;
  std::map<int, int> popup_answers_;
  std::map<int, FileDialogRequest> pending_file_dialogs_;
  std::map<int, std::optional<FileChoice>> file_answers_;
  std::vector<std::shared_ptr<ThreadRecord>> threads_;
  int started_procedures_ = 0;
  int busy_cursor_ = 0;
  bool ending_ = false;
};

}  // namespace songloft::platform
