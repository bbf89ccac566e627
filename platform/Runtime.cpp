// The runtime's model as a whole: the installed view, finding windows,
// reading the model back, and the helpers its parts share. The parts:
// RuntimeWindows.cpp (windows and their event loops), RuntimeThreads.cpp
// (procedure threads, the program lock, idle detection), RuntimeDialogs.cpp
// (message boxes and pop-up menus), RuntimeInput.cpp (menu, list, tree and
// tab input), RuntimeKeys.cpp (the keys a window takes for itself),
// RuntimeBinding.cpp (bound variables and the accept-all pass).
#include "platform/Runtime.h"

#include <algorithm>

#include "platform/RuntimeState.h"

namespace songloft::platform {

namespace detail {

// The character after an ampersand is copied without being examined, so "&File" gives "File" and
// "A && B" gives "A & B". A lone ampersand at the very end is kept.
std::string WithoutAmpersands(const std::string& text) {
  std::string plain;
  for (std::size_t index = 0; index < text.size(); ++index) {
    if (text[index] == '&' && index + 1 < text.size()) ++index;
    plain.push_back(text[index]);
  }
  return plain;
}

bool TakesFocus(ControlKind kind) {
  switch (kind) {
    case ControlKind::Prompt:
    case ControlKind::Text:
    case ControlKind::Line:
    case ControlKind::Box:
    case ControlKind::Group:
    case ControlKind::Image:
    case ControlKind::Region:
    case ControlKind::Progress:
    case ControlKind::Tab:
      return false;
    default:
      return true;
  }
}

std::string WithoutTrailingBlanks(std::string text) {
  // For a text of blanks only, find_last_not_of returns npos, and npos + 1 wraps to 0, so the
  // whole text is erased. Tabs and line ends are not blanks here.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Ticks the radios inside an option whose caption, without ampersands, equals the option's Value,
// and clears its other radios. When no caption matches, none stays ticked. The option is a 1-based
// field number that must exist, and controls must run parallel to the definition's controls. Set
// the Value before calling.
void MarkChosenRadio(const WindowDefinition& definition, std::vector<ControlState>& controls,
                     int option) {
  const std::string chosen = AsText(controls[option - 1].Get(Property::Value));
  for (std::size_t index = 0; index < controls.size(); ++index) {
    const ControlDefinition& control = definition.controls[index];
    if (control.kind != ControlKind::Radio || control.parent != option) continue;
    controls[index].properties[Property::Checked] =
        std::int64_t{WithoutAmpersands(control.text) == chosen};
  }
}

}  // namespace detail

Runtime& Runtime::Current() {
  static Runtime* runtime = new Runtime();  // outlives every thread that may still call it
  return *runtime;
}

void Runtime::Install(View* view, TimerMode timers) {
  std::lock_guard guard(mutex_);
  view_ = view;
  timers_ = timers;
}

View* Runtime::InstalledView() {
  std::lock_guard guard(mutex_);
  return view_;
}

// The record belongs to windows_ and Reset frees it, so do not keep the pointer after releasing
// the lock.
Runtime::WindowRecord* Runtime::Find(WindowId window) {
  auto found = windows_.find(window);
  return found == windows_.end() ? nullptr : found->second.get();
}

// Compares opening order among open windows of one thread. If a thread opened windows as 3 and
// then 5, the first is blocked until the second closes. The strict comparison keeps a window from
// blocking itself, and a window without an owner is never blocked.
bool Runtime::BlockedLocked(const WindowRecord& record) {
  if (record.owner == nullptr) return false;
  for (const auto& [id, other] : windows_) {
    if (other->open && other->owner == record.owner && other->opened_as > record.opened_as) {
      return true;
    }
  }
  return false;
}

// Other open windows of the same thread, in id order. The window itself is left out, and without
// an owner the result is empty.
std::vector<WindowId> Runtime::SameThreadWindows(const WindowRecord& record) {
  std::vector<WindowId> same;
  if (record.owner == nullptr) return same;
  for (const auto& [id, other] : windows_) {
    if (id != record.id && other->open && other->owner == record.owner) same.push_back(id);
  }
  return same;
}

void Runtime::Notify(WindowId window, Change change, int field) {
  // InstalledView takes mutex_ and releases it before the view is called, so the view may read the
  // model from inside WindowChanged. The mutex is not recursive: a caller that still holds it
  // would deadlock here.
  View* view = InstalledView();
  if (view != nullptr) view->WindowChanged(window, change, field);
}

std::optional<WindowSnapshot> Runtime::Snapshot(WindowId window, bool with_rows) {
  std::lock_guard guard(mutex_);
  WindowRecord* record = Find(window);
  if (record == nullptr) return std::nullopt;
  WindowSnapshot snapshot;
  snapshot.id = record->id;
  snapshot.definition = record->definition;
  snapshot.caption = record->caption;
  snapshot.open = record->open;
  snapshot.timer = record->timer;
  snapshot.status_texts = record->status_texts;
  snapshot.attention_message = record->attention_message;
  // Lists and trees keep their rows apart (every other kind, a chart, keeps
  // its figures in its state); the view takes them through TakeRowChanges.
  snapshot.controls = record->controls;
  if (with_rows) {
    for (const auto& [field, rows] : record->list_rows) {
      snapshot.controls[static_cast<std::size_t>(field - 1)].rows = rows.ToVector();
    }
  }
  snapshot.menu_items = record->menu_items;
  snapshot.focus = record->focus;
  snapshot.in_accept_all = record->accept_all;
  snapshot.display_count = record->display_count;
  snapshot.blocked = BlockedLocked(*record);
  return snapshot;
}

std::optional<ControlView> Runtime::ReadControl(WindowId window, int field) {
  std::lock_guard guard(mutex_);
  WindowRecord* record = Find(window);
  if (record == nullptr || field < 1 || field > static_cast<int>(record->controls.size())) {
    return std::nullopt;
  }
  return ControlView{record->controls[field - 1],
                     detail::ControlVisible(*record->definition, record->controls, field)};
}

std::optional<std::string> Runtime::ControlText(WindowId window, int field) {
  std::lock_guard guard(mutex_);
  WindowRecord* record = Find(window);
  // Fields count from 1, so 0 and the negative menu item numbers give nothing.
  if (record == nullptr || !record->open || field < 1 ||
      field > static_cast<int>(record->controls.size())) {
    return std::nullopt;
  }
  return record->controls[field - 1].Text();
}

std::vector<WindowId> Runtime::OpenWindows() {
  std::lock_guard guard(mutex_);
  std::vector<WindowId> open;
  for (const auto& [id, record] : windows_) {
    if (record->open) open.push_back(id);
  }
  return open;
}

std::vector<std::pair<WindowId, int>> Runtime::UnsavedWindows() {
  std::lock_guard guard(mutex_);
  std::vector<std::pair<std::uint64_t, std::pair<WindowId, int>>> unsaved;
  for (const auto& [id, record] : windows_) {
    if (record->open && !record->closing && record->save_field != 0 &&
        (record->unsaved || !record->edited.empty())) {
      unsaved.push_back({record->opened_as, {id, record->save_field}});
    }
  }
  std::sort(unsaved.begin(), unsaved.end());
  std::vector<std::pair<WindowId, int>> windows;
  for (const auto& [order, window] : unsaved) windows.push_back(window);
  return windows;
}

bool Runtime::WaitsForPerson(WindowId window) {
  std::lock_guard guard(mutex_);
  const WindowRecord* record = Find(window);
  if (record == nullptr || !record->open || record->closing || !record->queue.empty() ||
      record->accept_all) {
    return false;
  }
  return std::any_of(threads_.begin(), threads_.end(), [&](const auto& thread) {
    return thread.get() == record->owner && thread->activity == ThreadActivity::WaitingForEvent &&
           thread->waiting_on == window;
  });
}

// If several open windows share the label, the lowest id wins; 0 means none.
WindowId Runtime::FindOpenWindow(const std::string& label) {
  std::lock_guard guard(mutex_);
  for (const auto& [id, record] : windows_) {
    if (record->open && record->definition->label == label) return id;
  }
  return 0;
}

WindowId Runtime::Frame() {
  std::lock_guard guard(mutex_);
  WindowId frame = 0;
  for (const auto& [id, record] : windows_) {
    // The loop does not stop at a match, so with several open frames the highest id wins.
    if (record->open && record->definition->kind == WindowKind::AppFrame) frame = id;
  }
  return frame;
}

// Requests nest, and the view hears only of the first start and the last end. Two starts and two
// ends count 1, 2, 1, 0, and the view is called at the first and the fourth. An end without a
// start leaves the count at 0.
void Runtime::SetBusyCursor(bool busy) {
  bool changed = false;
  View* view = nullptr;
  {
    std::lock_guard guard(mutex_);
    const int before = busy_cursor_;
    busy_cursor_ = busy ? busy_cursor_ + 1 : std::max(busy_cursor_ - 1, 0);
    changed = (before == 0) != (busy_cursor_ == 0);
    view = view_;
  }
  // Called after the lock is released, so that the view can call back into the runtime.
  if (changed && view != nullptr) view->SetBusyCursor(busy);
}

bool Runtime::BusyCursor() {
  std::lock_guard guard(mutex_);
  return busy_cursor_ > 0;
}

void Runtime::Reset() {
  // This must come first and outside the lock. Procedure threads still use the window records
  // cleared below, and a thread waiting for mutex_ could not be joined while this one held it.
  Shutdown();
  std::lock_guard guard(mutex_);
  windows_.clear();
  pending_boxes_.clear();
  answers_.clear();
  pending_popups_.clear();
  popup_answers_.clear();
  pending_file_dialogs_.clear();
  file_answers_.clear();
  // next_window_ and next_box_ are not touched, so numbering carries on across a reset.
  started_procedures_ = 0;
  busy_cursor_ = 0;
  ending_ = false;
  // A view must be installed again before anything is drawn.
  view_ = nullptr;
  timers_ = TimerMode::Automatic;
}

void Runtime::EndProgram(int exit_code) {
  // Without a view the call does nothing and simply returns.
  View* view = InstalledView();
  if (view != nullptr) view->ProgramEnded(exit_code);
}

}  // namespace songloft::platform
