// The runtime's model and the waits of the procedure threads on it.
#include "platform/Runtime.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "platform/Events.h"
#include "platform/ListFormat.h"
#include "platform/ProgramLock.h"
#include "values/PictureFormat.h"
#include "values/TypeCodes.h"

namespace songloft::platform {

using Clock = std::chrono::steady_clock;

struct Runtime::WindowRecord {
  WindowId id = 0;
  std::shared_ptr<const WindowDefinition> definition;
  std::string caption;
  bool open = false;
  bool closing = false;  // a close event was delivered: the next accept ends the loop
  bool activatedBefore = false;
  const void* owner = nullptr;  // the procedure thread that opened it
  std::uint64_t openedAs = 0;   // order of opening, across all windows
  int timer = 0;
  Clock::time_point timerDue;
  std::vector<std::string> status_texts;
  std::string attention_message;
  std::vector<ControlState> controls;
  std::map<int, ControlState> menu_items;
  int focus = 0;
  bool acceptAll = false;
  std::size_t acceptAllNext = 0;
  std::deque<EventRecord> queue;
  int display_count = 0;
  std::map<int, values::ValueDescriptor> bindings;
  // Bound controls the person changed since their variable was last shown;
  // only these store into it, so a value primed by the program survives.
  std::set<int> edited;
};

struct Runtime::ThreadRecord {
  pthread_t handle{};
  ThreadActivity activity = ThreadActivity::Running;
  WindowId waitingOn = 0;
  int answerFor = 0;  // the box or pop-up it waits on
  bool joined = false;
};

namespace {

thread_local Runtime::ThreadRecord* current_thread = nullptr;
std::uint64_t openings = 0;  // guarded by the runtime's mutex

void AddMenuItems(const std::vector<MenuDefinition>& menus, std::map<int, ControlState>& items) {
  for (const MenuDefinition& menu : menus) {
    if (menu.field != 0) {
      ControlState& item = items[menu.field];
      item.field = menu.field;
      item.kind = ControlKind::Button;
      item.properties[Property::Text] = menu.text;
      item.properties[Property::Message] = menu.message;
    }
    AddMenuItems(menu.items, items);
  }
}

const MenuDefinition* FindMenu(const std::vector<MenuDefinition>& menus, int field) {
  for (const MenuDefinition& menu : menus) {
    if (menu.field == field) return &menu;
    if (const MenuDefinition* inner = FindMenu(menu.items, field)) return inner;
  }
  return nullptr;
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

// The accept-all pass re-validates the controls that hold a value.
bool HoldsValue(ControlKind kind) {
  switch (kind) {
    case ControlKind::Entry:
    case ControlKind::TextBox:
    case ControlKind::Check:
    case ControlKind::Option:
    case ControlKind::DropList:
    case ControlKind::Spin:
      return true;
    default:
      return false;
  }
}

// Rows a list shows before the view has measured it: one row is a
// character high (8 dialog units), the header takes one more.
int EstimatedRowsShown(const ControlDefinition& control) {
  constexpr int kRowHeight = 8;
  if (control.height <= 0) return 1;
  const int header = ParseListFormat(control.format).HasHeaders() ? kRowHeight : 0;
  return std::max(1, (control.height - header) / kRowHeight);
}

// The scroll event of a key on a list in immediate mode; 0 for none.
int ScrollEventOfKey(int key_code) {
  switch (key_code) {
    case VirtualKey::Up:
      return Event::ScrollUp;
    case VirtualKey::Down:
      return Event::ScrollDown;
    case VirtualKey::PageUp:
      return Event::PageUp;
    case VirtualKey::PageDown:
      return Event::PageDown;
    case VirtualKey::Home:
    case VirtualKey::PageUp + KeyModifier::Ctrl:
      return Event::ScrollTop;
    case VirtualKey::End:
    case VirtualKey::PageDown + KeyModifier::Ctrl:
      return Event::ScrollBottom;
    default:
      return 0;
  }
}

std::string WithoutAmpersands(const std::string& text) {
  std::string plain;
  for (std::size_t index = 0; index < text.size(); ++index) {
    if (text[index] == '&' && index + 1 < text.size()) ++index;
    plain.push_back(text[index]);
  }
  return plain;
}

std::string WithoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The radios of an option group show which of them holds its value.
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

Clock::duration TimerPeriod(int hundredths) {
  return std::chrono::milliseconds(hundredths * 10);
}

}  // namespace

std::string WindowSnapshot::DisplayedStatusText(int section) const {
  if (section < 1 || section > static_cast<int>(status_texts.size())) return std::string();
  if (section == 1 && !attention_message.empty()) return attention_message;
  return status_texts[section - 1];
}

const ControlState* WindowSnapshot::Control(int field) const {
  if (field < 1 || field > static_cast<int>(controls.size())) return nullptr;
  return &controls[field - 1];
}

const ControlState* WindowSnapshot::MenuItem(int field) const {
  auto found = menu_items.find(field);
  return found == menu_items.end() ? nullptr : &found->second;
}

bool WindowSnapshot::Visible(int field) const {
  // Bounded by the number of controls so a definition whose parents loop
  // still answers.
  for (std::size_t depth = 0; depth <= controls.size(); ++depth) {
    const ControlState* control = Control(field);
    if (control == nullptr) return false;
    if (control->Hidden()) return false;
    const int parent = definition->controls[field - 1].parent;
    if (parent == 0) return true;
    const ControlState* holder = Control(parent);
    if (holder == nullptr) return true;
    if (control->kind == ControlKind::Tab && holder->kind == ControlKind::Sheet) {
      const std::vector<int> tabs = Tabs(parent);
      const int chosen = ChosenTab(parent);
      if (chosen < 1 || chosen > static_cast<int>(tabs.size()) || tabs[chosen - 1] != field) {
        return false;
      }
    }
    field = parent;
  }
  return false;
}

std::vector<int> WindowSnapshot::Tabs(int sheet) const {
  std::vector<int> tabs;
  if (!definition) return tabs;
  for (std::size_t index = 0; index < definition->controls.size(); ++index) {
    const ControlDefinition& control = definition->controls[index];
    if (control.kind == ControlKind::Tab && control.parent == sheet) {
      tabs.push_back(static_cast<int>(index) + 1);
    }
  }
  return tabs;
}

int WindowSnapshot::ChosenTab(int sheet) const {
  const ControlState* control = Control(sheet);
  if (control == nullptr) return 0;
  const std::int64_t chosen = AsInteger(control->Get(Property::Selected));
  return chosen < 1 ? 1 : static_cast<int>(chosen);
}

std::vector<std::vector<std::string>> WindowSnapshot::ListTexts(int field) const {
  std::vector<std::vector<std::string>> texts;
  const ControlState* control = Control(field);
  if (control == nullptr) return texts;
  const ListFormat format = ParseListFormat(definition->controls[field - 1].format);
  for (const ListRow& row : control->rows) {
    std::vector<std::string> cells;
    for (std::size_t column = 0; column < row.cells.size(); ++column) {
      const std::string& cell = row.cells[column];
      if (column < format.columns.size() && !format.columns[column].picture.empty()) {
        cells.push_back(
            values::Format(values::Value::FromText(cell), format.columns[column].picture));
      } else {
        cells.push_back(cell);
      }
    }
    texts.push_back(std::move(cells));
  }
  return texts;
}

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

Runtime::WindowRecord* Runtime::Find(WindowId window) {
  auto found = windows_.find(window);
  return found == windows_.end() ? nullptr : found->second.get();
}

bool Runtime::BlockedLocked(const WindowRecord& record) {
  if (record.owner == nullptr) return false;
  for (const auto& [id, other] : windows_) {
    if (other->open && other->owner == record.owner && other->openedAs > record.openedAs) {
      return true;
    }
  }
  return false;
}

std::vector<WindowId> Runtime::SameThreadWindows(const WindowRecord& record) {
  std::vector<WindowId> same;
  if (record.owner == nullptr) return same;
  for (const auto& [id, other] : windows_) {
    if (id != record.id && other->open && other->owner == record.owner) same.push_back(id);
  }
  return same;
}

void Runtime::Notify(WindowId window, Change change, int field) {
  View* view = InstalledView();
  if (view != nullptr) view->WindowChanged(window, change, field);
}

// The answered thread counts as running from the answer on, so nobody sees
// the program idle before it has acted on it.
void Runtime::WakeAnswered(int answer_for) {
  for (const auto& thread : threads_) {
    if (thread->activity == ThreadActivity::WaitingForAnswer && thread->answerFor == answer_for) {
      thread->activity = ThreadActivity::Running;
      thread->answerFor = 0;
    }
  }
}

void Runtime::SetActivity(ThreadActivity activity, WindowId window) {
  if (current_thread == nullptr) return;
  current_thread->activity = activity;
  current_thread->waitingOn = window;
}

WindowId Runtime::Create(const WindowDefinition& definition) {
  auto record = std::make_unique<WindowRecord>();
  record->definition = std::make_shared<const WindowDefinition>(definition);
  record->caption = definition.caption;
  record->timer = definition.timer;
  record->status_texts.assign(definition.status_sections.size(), std::string());
  for (std::size_t index = 0; index < definition.controls.size(); ++index) {
    const ControlDefinition& control = definition.controls[index];
    ControlState state;
    state.field = static_cast<int>(index) + 1;
    state.kind = control.kind;
    state.properties[Property::Text] = control.text;
    state.properties[Property::Enabled] = std::int64_t{control.disabled ? 0 : 1};
    state.properties[Property::Hidden] = std::int64_t{control.hidden ? 1 : 0};
    state.properties[Property::Tip] = control.tip;
    state.properties[Property::Message] = control.message;
    state.properties[Property::RangeLow] = std::int64_t{control.range_low};
    state.properties[Property::RangeHigh] = std::int64_t{control.range_high};
    state.properties[Property::Step] = std::int64_t{control.step};
    if (control.kind == ControlKind::List || control.kind == ControlKind::Tree) {
      state.properties[Property::VerticalScroll] = std::int64_t{control.vertical_scroll ? 1 : 0};
      state.properties[Property::RowsShown] = std::int64_t{EstimatedRowsShown(control)};
    }
    record->controls.push_back(std::move(state));
  }
  AddMenuItems(definition.menus, record->menu_items);
  std::lock_guard guard(mutex_);
  record->id = next_window_++;
  const WindowId id = record->id;
  windows_[id] = std::move(record);
  return id;
}

void Runtime::Open(WindowId window) {
  ReadBoundValues(window, 0);
  View* view = nullptr;
  std::vector<WindowId> others;
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || record->open) return;
    record->open = true;
    record->closing = false;
    record->activatedBefore = false;
    record->owner = current_thread;
    record->openedAs = ++openings;
    record->queue.push_back({Event::OpenWindow, 0, 0});
    if (ending_) record->queue.push_back({Event::CloseDown, 0, 0});
    record->timerDue = Clock::now() + TimerPeriod(record->timer);
    view = view_;
    others = SameThreadWindows(*record);
  }
  changed_.notify_all();
  if (view != nullptr) view->WindowOpened(window);
  for (WindowId other : others) Notify(other, Change::Window, 0);
}

void Runtime::Close(WindowId window) {
  View* view = nullptr;
  std::vector<WindowId> others;
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || !record->open) return;
    record->open = false;
    record->queue.clear();
    record->acceptAll = false;
    record->attention_message.clear();
    view = view_;
    others = SameThreadWindows(*record);
  }
  changed_.notify_all();
  if (view != nullptr) view->WindowClosed(window);
  for (WindowId other : others) Notify(other, Change::Window, 0);
}

void Runtime::Dispose(WindowId window) {
  Close(window);
  std::lock_guard guard(mutex_);
  windows_.erase(window);
}

bool Runtime::Accept(WindowId window, EventRecord& event) {
  ProgramLockReleased released;  // taken back after the model's mutex is let go
  std::unique_lock guard(mutex_);
  for (;;) {
    WindowRecord* record = Find(window);
    if (record == nullptr || !record->open || record->closing) {
      SetActivity(ThreadActivity::Running, 0);
      return false;
    }
    if (record->acceptAll) {
      while (record->acceptAllNext < record->controls.size() &&
             !HoldsValue(record->controls[record->acceptAllNext].kind)) {
        ++record->acceptAllNext;
      }
      if (record->acceptAllNext < record->controls.size()) {
        event = {Event::Accepted, static_cast<int>(++record->acceptAllNext), 0};
        SetActivity(ThreadActivity::Running, 0);
        return true;
      }
      record->acceptAll = false;
      record->queue.push_back({Event::Completed, 0, 0});
    }
    if (!record->queue.empty()) {
      event = record->queue.front();
      record->queue.pop_front();
      if (event.event == Event::CloseWindow || event.event == Event::CloseDown) {
        record->closing = true;
      }
      SetActivity(ThreadActivity::Running, 0);
      guard.unlock();
      changed_.notify_all();
      return true;
    }
    const bool timed = timers_ == TimerMode::Automatic && record->timer > 0;
    if (timed && Clock::now() >= record->timerDue) {
      record->timerDue = Clock::now() + TimerPeriod(record->timer);
      event = {Event::Timer, 0, 0};
      SetActivity(ThreadActivity::Running, 0);
      return true;
    }
    SetActivity(ThreadActivity::WaitingForEvent, window);
    changed_.notify_all();
    if (timed) {
      changed_.wait_until(guard, record->timerDue);
    } else {
      changed_.wait(guard);
    }
  }
}

void Runtime::Post(WindowId window, int event, int field, int key_code) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || !record->open) return;
    record->queue.push_back({event, field, key_code});
  }
  changed_.notify_all();
}

void Runtime::Display(WindowId window, int field) {
  ReadBoundValues(window, field);
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr) return;
    if (field == 0) ++record->display_count;
  }
  Notify(window, field == 0 ? Change::Controls : Change::Control, field);
}

void Runtime::Select(WindowId window, int field) {
  int focus = 0;
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr) return;
    // A control that cannot take the focus passes it on to the next one.
    for (std::size_t index = field > 0 ? field - 1 : 0; index < record->controls.size(); ++index) {
      const ControlState& control = record->controls[index];
      if (TakesFocus(control.kind) && control.Enabled() && !control.Hidden()) {
        focus = control.field;
        break;
      }
    }
    if (focus == 0) return;
    record->focus = focus;
    if (record->open) record->queue.push_back({Event::Selected, focus, 0});
  }
  changed_.notify_all();
  Notify(window, Change::Focus, focus);
}

int Runtime::Timer(WindowId window) {
  std::lock_guard guard(mutex_);
  WindowRecord* record = Find(window);
  return record == nullptr ? 0 : record->timer;
}

void Runtime::SetTimer(WindowId window, int hundredths) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr) return;
    record->timer = std::max(hundredths, 0);
    record->timerDue = Clock::now() + TimerPeriod(record->timer);
  }
  changed_.notify_all();  // a waiting accept picks up the new deadline
  Notify(window, Change::Window, 0);
}

std::string Runtime::Caption(WindowId window) {
  std::lock_guard guard(mutex_);
  WindowRecord* record = Find(window);
  return record == nullptr ? std::string() : record->caption;
}

void Runtime::SetCaption(WindowId window, const std::string& caption) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr) return;
    record->caption = caption;
  }
  Notify(window, Change::Window, 0);
}

std::string Runtime::StatusText(WindowId window, int section) {
  std::lock_guard guard(mutex_);
  WindowRecord* record = Find(window);
  if (record == nullptr || section < 1 || section > static_cast<int>(record->status_texts.size())) {
    return std::string();
  }
  return record->status_texts[section - 1];
}

void Runtime::SetStatusText(WindowId window, int section, const std::string& text) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || section < 1 ||
        section > static_cast<int>(record->status_texts.size())) {
      return;
    }
    record->status_texts[section - 1] = text;
  }
  Notify(window, Change::Status, section);
}

PropertyValue Runtime::Get(WindowId window, int field, Property property) {
  std::lock_guard guard(mutex_);
  WindowRecord* record = Find(window);
  if (record == nullptr) return ControlState().Get(property);
  if (field == 0 && property == Property::Text) return record->caption;
  if (field < 0) {
    auto found = record->menu_items.find(field);
    if (found != record->menu_items.end()) return found->second.Get(property);
  } else if (field > 0 && field <= static_cast<int>(record->controls.size())) {
    return record->controls[field - 1].Get(property);
  }
  return ControlState().Get(property);
}

void Runtime::Set(WindowId window, int field, Property property, const PropertyValue& value) {
  if (field == 0 && property == Property::Text) {
    SetCaption(window, AsText(value));
    return;
  }
  Change change = Change::Control;
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr) return;
    if (field < 0) {
      auto found = record->menu_items.find(field);
      if (found == record->menu_items.end()) return;
      found->second.properties[property] = value;
      change = Change::Menu;
    } else if (field > 0 && field <= static_cast<int>(record->controls.size())) {
      ControlState& control = record->controls[field - 1];
      control.properties[property] = value;
      if (control.kind == ControlKind::Option && property == Property::Value) {
        MarkChosenRadio(*record->definition, record->controls, field);
        change = Change::Controls;
      }
      // Choosing a sheet's tab shows and hides the controls on its tabs.
      if (control.kind == ControlKind::Sheet && property == Property::Selected) {
        change = Change::Controls;
      }
      if (property == Property::Hidden) change = Change::Controls;
    } else {
      return;
    }
  }
  Notify(window, change, field);
}

void Runtime::StartAcceptAll(WindowId window) {
  std::lock_guard guard(mutex_);
  WindowRecord* record = Find(window);
  if (record == nullptr || !record->open) return;
  record->acceptAll = true;
  record->acceptAllNext = 0;
}

void Runtime::StopAcceptAll(WindowId window) {
  std::lock_guard guard(mutex_);
  WindowRecord* record = Find(window);
  if (record != nullptr) record->acceptAll = false;
}

bool Runtime::InAcceptAll(WindowId window) {
  std::lock_guard guard(mutex_);
  WindowRecord* record = Find(window);
  return record != nullptr && record->acceptAll;
}

int Runtime::ShowMessage(MessageBoxRequest request) {
  ProgramLockReleased released;
  View* view = nullptr;
  {
    std::lock_guard guard(mutex_);
    if (view_ == nullptr || ending_) return FallbackAnswer(request.buttons, request.default_button);
    request.id = next_box_++;
    pending_boxes_[request.id] = request;
    view = view_;
  }
  view->ShowMessageBox(request);
  std::unique_lock guard(mutex_);
  // Idle only once the view knows of the box.
  SetActivity(ThreadActivity::WaitingForAnswer, 0);
  if (current_thread != nullptr) current_thread->answerFor = request.id;
  changed_.notify_all();
  changed_.wait(guard, [&] { return answers_.count(request.id) != 0 || ending_; });
  auto found = answers_.find(request.id);
  const int answer = found != answers_.end()
                         ? found->second
                         : FallbackAnswer(request.buttons, request.default_button);
  if (found != answers_.end()) answers_.erase(found);
  pending_boxes_.erase(request.id);
  SetActivity(ThreadActivity::Running, 0);
  guard.unlock();
  changed_.notify_all();
  return answer;
}

int Runtime::ShowPopup(std::vector<PopupItem> items) {
  ProgramLockReleased released;
  View* view = nullptr;
  PopupRequest request;
  {
    std::lock_guard guard(mutex_);
    if (view_ == nullptr || ending_) return 0;
    request.id = next_box_++;
    request.items = std::move(items);
    pending_popups_[request.id] = request;
    view = view_;
  }
  view->ShowPopupMenu(request);
  std::unique_lock guard(mutex_);
  SetActivity(ThreadActivity::WaitingForAnswer, 0);
  if (current_thread != nullptr) current_thread->answerFor = request.id;
  changed_.notify_all();
  changed_.wait(guard, [&] { return popup_answers_.count(request.id) != 0 || ending_; });
  auto found = popup_answers_.find(request.id);
  const int answer = found != popup_answers_.end() ? found->second : 0;
  if (found != popup_answers_.end()) popup_answers_.erase(found);
  pending_popups_.erase(request.id);
  SetActivity(ThreadActivity::Running, 0);
  guard.unlock();
  changed_.notify_all();
  return answer;
}

void Runtime::AnswerPopup(int popup, int choice) {
  {
    std::lock_guard guard(mutex_);
    auto found = pending_popups_.find(popup);
    if (found == pending_popups_.end()) return;
    // Only an enabled item's number is a choice; anything else is none.
    int answer = 0;
    for (const PopupItem& item : found->second.items) {
      if (!item.separator && item.enabled && item.number == choice) answer = choice;
    }
    popup_answers_[popup] = answer;
    pending_popups_.erase(found);
    WakeAnswered(popup);
  }
  changed_.notify_all();
}

std::vector<PopupRequest> Runtime::PendingPopups() {
  std::lock_guard guard(mutex_);
  std::vector<PopupRequest> popups;
  for (const auto& [id, popup] : pending_popups_) popups.push_back(popup);
  return popups;
}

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
  if (changed && view != nullptr) view->SetBusyCursor(busy);
}

bool Runtime::BusyCursor() {
  std::lock_guard guard(mutex_);
  return busy_cursor_ > 0;
}

namespace {

struct ThreadStart {
  Runtime* runtime;
  std::shared_ptr<Runtime::ThreadRecord> record;
  std::function<void()> procedure;
};

}  // namespace

bool Runtime::StartProcedure(std::function<void()> procedure, std::size_t stack_bytes) {
  auto record = std::make_shared<ThreadRecord>();
  {
    std::unique_lock guard(mutex_);
    JoinFinished(guard);
    threads_.push_back(record);
    ++started_procedures_;
  }
  const long page = sysconf(_SC_PAGESIZE);
  const std::size_t page_bytes = page > 0 ? static_cast<std::size_t>(page) : 4096;
  std::size_t stack = std::max(stack_bytes, MinimumStackBytes);
  stack = (stack + page_bytes - 1) / page_bytes * page_bytes;

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stack);
  auto* start = new ThreadStart{this, record, std::move(procedure)};
  const int failed = pthread_create(
      &record->handle, &attributes,
      [](void* argument) -> void* {
        auto* start = static_cast<ThreadStart*>(argument);
        Runtime* runtime = start->runtime;
        std::shared_ptr<ThreadRecord> record = start->record;
        current_thread = record.get();
        AcquireProgramLock();
        start->procedure();
        delete start;  // the procedure's captures go while the lock is still held
        ReleaseProgramLock();
        {
          std::lock_guard guard(runtime->mutex_);
          record->activity = ThreadActivity::Finished;
          current_thread = nullptr;
        }
        runtime->changed_.notify_all();
        return nullptr;
      },
      start);
  pthread_attr_destroy(&attributes);
  if (failed != 0) {
    delete start;
    std::lock_guard guard(mutex_);
    record->activity = ThreadActivity::Finished;
    record->joined = true;
    --started_procedures_;
    return false;
  }
  return true;
}

void Runtime::JoinFinished(std::unique_lock<std::mutex>&) {
  for (auto& record : threads_) {
    if (record->activity == ThreadActivity::Finished && !record->joined) {
      pthread_join(record->handle, nullptr);  // it has let go of the mutex already
      record->joined = true;
    }
  }
  std::erase_if(threads_, [](const auto& record) { return record->joined; });
}

StandardAction Runtime::ChooseMenuItem(WindowId window, int field) {
  StandardAction action = StandardAction::None;
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || !record->open || BlockedLocked(*record)) return StandardAction::None;
    const MenuDefinition* menu = FindMenu(record->definition->menus, field);
    if (menu == nullptr || !menu->items.empty()) return StandardAction::None;
    auto item = record->menu_items.find(field);
    if (item != record->menu_items.end() && !item->second.Enabled()) return StandardAction::None;
    action = menu->action;
    record->attention_message.clear();  // the menu has closed
    record->queue.push_back({Event::Accepted, field, 0});
    if (action == StandardAction::Close) record->queue.push_back({Event::CloseWindow, 0, 0});
  }
  changed_.notify_all();
  Notify(window, Change::Status, 1);
  return action == StandardAction::Close ? StandardAction::None : action;
}

void Runtime::PressControl(WindowId window, int field, int key_code) {
  ControlInput(window, field, Event::Accepted, key_code);
}

void Runtime::ViewSet(WindowId window, int field, Property property, const PropertyValue& value) {
  std::lock_guard guard(mutex_);
  WindowRecord* record = Find(window);
  if (record == nullptr || field < 1 || field > static_cast<int>(record->controls.size())) return;
  record->controls[field - 1].properties[property] = value;
  record->edited.insert(field);
}

void Runtime::ControlInput(WindowId window, int field, int event, int key_code) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || !TakesInputLocked(*record, field)) return;
    const ControlDefinition& definition = record->definition->controls[field - 1];
    const int option = definition.parent;
    if (event == Event::Accepted && definition.kind == ControlKind::Radio && option > 0 &&
        record->controls[option - 1].kind == ControlKind::Option) {
      // A radio stores its text in its option group, which is what is accepted.
      record->controls[option - 1].properties[Property::Value] = WithoutAmpersands(definition.text);
      MarkChosenRadio(*record->definition, record->controls, option);
      record->edited.insert(option);
      record->queue.push_back({event, option, key_code});
    } else {
      record->queue.push_back({event, field, key_code});
    }
    if (event == Event::Accepted && definition.action == StandardAction::Close) {
      record->queue.push_back({Event::CloseWindow, 0, 0});
    }
  }
  changed_.notify_all();
}

bool Runtime::TakesInputLocked(const WindowRecord& record, int field) {
  if (!record.open || BlockedLocked(record)) return false;
  if (field < 1 || field > static_cast<int>(record.controls.size())) return false;
  if (!record.controls[field - 1].Enabled()) return false;
  WindowSnapshot view_of;
  view_of.definition = record.definition;
  view_of.controls = record.controls;
  return view_of.Visible(field);
}

void Runtime::ListKey(WindowId window, int field, int key_code) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || !TakesInputLocked(*record, field)) return;
    const ControlState& control = record->controls[field - 1];
    const bool alerted = std::find(control.alert_keys.begin(), control.alert_keys.end(),
                                   key_code) != control.alert_keys.end();
    const int scroll = ScrollEventOfKey(key_code);
    if (alerted) {
      record->queue.push_back({Event::AlertKey, field, key_code});
    } else if (record->definition->controls[field - 1].immediate && scroll != 0) {
      record->queue.push_back({scroll, field, key_code});
    } else if (key_code == MouseKey::LeftDouble || key_code == VirtualKey::Enter) {
      record->queue.push_back({Event::Accepted, field, key_code});
    } else {
      return;
    }
  }
  changed_.notify_all();
}

void Runtime::ListThumbReleased(WindowId window, int field, int position) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || !TakesInputLocked(*record, field)) return;
    record->controls[field - 1].properties[Property::ThumbPosition] =
        std::int64_t{std::clamp(position, 0, 100)};
    record->queue.push_back({Event::ScrollDrag, field, 0});
  }
  changed_.notify_all();
}

void Runtime::ListRowChosen(WindowId window, int field, int row, int key_code) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || !TakesInputLocked(*record, field)) return;
    ControlState& control = record->controls[field - 1];
    if (row < 1 || row > static_cast<int>(control.rows.size())) return;
    control.properties[Property::Selected] = std::int64_t{row};
    if (key_code >= MouseKey::Left && key_code <= MouseKey::MiddleDouble) {
      control.properties[Property::PressedRow] = std::int64_t{row};
    }
    record->queue.push_back({Event::NewSelection, field, key_code});
  }
  changed_.notify_all();
  Notify(window, Change::Control, field);  // the highlight moves where the person put it
}

void Runtime::TreeToggled(WindowId window, int field, int row) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || !TakesInputLocked(*record, field)) return;
    ControlState& control = record->controls[field - 1];
    if (row < 1 || row > static_cast<int>(control.rows.size())) return;
    ListRow& node = control.rows[row - 1];
    if (node.level == 0) return;
    node.level = -node.level;
    control.properties[Property::PressedRow] = std::int64_t{row};
    record->queue.push_back({node.level > 0 ? Event::Expanded : Event::Contracted, field, 0});
  }
  changed_.notify_all();
  Notify(window, Change::Control, field);
}

void Runtime::ChooseTab(WindowId window, int sheet, int tab) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || !TakesInputLocked(*record, sheet)) return;
    if (record->controls[sheet - 1].kind != ControlKind::Sheet) return;
    WindowSnapshot view_of;
    view_of.definition = record->definition;
    view_of.controls = record->controls;
    const std::vector<int> tabs = view_of.Tabs(sheet);
    if (tab < 1 || tab > static_cast<int>(tabs.size()) || tab == view_of.ChosenTab(sheet)) return;
    if (!record->controls[tabs[tab - 1] - 1].Enabled()) return;
    record->queue.push_back({Event::TabChanging, sheet, 0});
    record->controls[sheet - 1].properties[Property::Selected] = std::int64_t{tab};
    record->queue.push_back({Event::NewSelection, sheet, 0});
  }
  changed_.notify_all();
  Notify(window, Change::Controls, 0);
}

void Runtime::SetRows(WindowId window, int field, std::vector<ListRow> rows) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || field < 1 || field > static_cast<int>(record->controls.size())) return;
    record->controls[field - 1].rows = std::move(rows);
  }
  Notify(window, Change::Control, field);
}

std::vector<ListRow> Runtime::Rows(WindowId window, int field) {
  std::lock_guard guard(mutex_);
  WindowRecord* record = Find(window);
  if (record == nullptr || field < 1 || field > static_cast<int>(record->controls.size()))
    return {};
  return record->controls[field - 1].rows;
}

void Runtime::Alert(WindowId window, int field, int key_code) {
  std::lock_guard guard(mutex_);
  WindowRecord* record = Find(window);
  if (record == nullptr || field < 1 || field > static_cast<int>(record->controls.size())) return;
  std::vector<int>& keys = record->controls[field - 1].alert_keys;
  if (std::find(keys.begin(), keys.end(), key_code) != keys.end()) return;
  if (static_cast<int>(keys.size()) >= MaximumAlertKeys) return;
  keys.push_back(key_code);
}

void Runtime::SetIcon(WindowId window, int field, int number, const std::string& file) {
  // Icon lists are small; a number beyond this is a fault of the caller.
  constexpr int kMostIcons = 255;
  if (number < 1 || number > kMostIcons) return;
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || field < 1 || field > static_cast<int>(record->controls.size())) return;
    std::vector<std::string>& icons = record->controls[field - 1].icons;
    if (static_cast<int>(icons.size()) < number) icons.resize(number);
    icons[number - 1] = file;
  }
  Notify(window, Change::Control, field);
}

void Runtime::Bind(WindowId window, int field, const values::ValueDescriptor& variable) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || field < 1 || field > static_cast<int>(record->controls.size())) return;
    record->bindings[field] = variable;
  }
  ReadBoundValues(window, field);
  Notify(window, Change::Control, field);
}

// On the procedure's thread: the variables are the procedure's, read here
// and never by the view.
void Runtime::ReadBoundValues(WindowId window, int field) {
  std::map<int, values::ValueDescriptor> bindings;
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr) return;
    for (const auto& [bound, variable] : record->bindings) {
      if (field == 0 || bound == field) bindings[bound] = variable;
    }
  }
  for (const auto& [bound, variable] : bindings) {
    const values::Value value = values::ReadVariable(variable);
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr) return;
    record->edited.erase(bound);
    ControlState& control = record->controls[bound - 1];
    const ControlDefinition& definition = record->definition->controls[bound - 1];
    switch (control.kind) {
      case ControlKind::Entry:
      case ControlKind::TextBox:
        control.properties[Property::Text] = definition.format.empty()
                                                 ? WithoutTrailingBlanks(value.ToText())
                                                 : values::Format(value, definition.format);
        break;
      case ControlKind::Check:
        control.properties[Property::Checked] = std::int64_t{
            WithoutTrailingBlanks(value.ToText()) == WithoutTrailingBlanks(definition.true_value)};
        break;
      case ControlKind::Spin:
        control.properties[Property::Value] = value.ToInteger();
        break;
      default:
        control.properties[Property::Value] = WithoutTrailingBlanks(value.ToText());
        if (control.kind == ControlKind::Option) {
          MarkChosenRadio(*record->definition, record->controls, bound);
        }
        break;
    }
  }
}

void Runtime::StoreControlValue(WindowId window, int field) {
  values::ValueDescriptor variable;
  values::Value value;
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr) return;
    auto bound = record->bindings.find(field);
    if (bound == record->bindings.end() || record->edited.erase(field) == 0) return;
    variable = bound->second;
    const ControlState& control = record->controls[field - 1];
    const ControlDefinition& definition = record->definition->controls[field - 1];
    switch (control.kind) {
      case ControlKind::Entry:
      case ControlKind::TextBox: {
        const std::string text = control.Text();
        const bool numeric =
            variable.type != values::kTypeString && variable.type != values::kTypeZeroString &&
            variable.type != values::kTypeLengthString && variable.type != values::kTypeGroup;
        if (definition.format.empty()) {
          value = values::Value::FromText(text);
        } else if (numeric) {
          value = values::Value::FromText(values::DeformatText(text, definition.format));
        } else {
          value = values::Value::FromText(text);
        }
        break;
      }
      case ControlKind::Check:
        value = values::Value::FromText(AsInteger(control.Get(Property::Checked)) != 0
                                            ? definition.true_value
                                            : definition.false_value);
        break;
      case ControlKind::Spin:
        value = values::Value::FromInteger(AsInteger(control.Get(Property::Value)));
        break;
      default:
        value = values::Value::FromText(AsText(control.Get(Property::Value)));
        break;
    }
  }
  values::AssignVariable(variable, value);
}

void Runtime::RequestClose(WindowId window) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || !record->open || BlockedLocked(*record)) return;
    record->queue.push_back({Event::CloseWindow, 0, 0});
  }
  changed_.notify_all();
}

void Runtime::Activated(WindowId window) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || !record->open) return;
    // The activation that follows opening is not a regain of the focus.
    if (!record->activatedBefore) {
      record->activatedBefore = true;
      return;
    }
    record->queue.push_back({Event::GainFocus, 0, 0});
  }
  changed_.notify_all();
}

void Runtime::SetAttentionMessage(WindowId window, const std::string& message) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || record->attention_message == message) return;
    record->attention_message = message;
  }
  Notify(window, Change::Status, 1);
}

void Runtime::ControlFocused(WindowId window, int field) {
  WindowId target = 0;
  std::string message;
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || !record->open) return;
    if (field > 0 && field <= static_cast<int>(record->controls.size())) {
      record->focus = field;
      message = AsText(record->controls[field - 1].Get(Property::Message));
    }
    target = window;
    if (record->definition->status_sections.empty()) {
      for (const auto& [id, other] : windows_) {
        if (other->open && other->definition->kind == WindowKind::AppFrame) target = id;
      }
    }
  }
  SetAttentionMessage(target, message);
}

void Runtime::AnswerMessageBox(int box, int button) {
  {
    std::lock_guard guard(mutex_);
    auto found = pending_boxes_.find(box);
    if (found == pending_boxes_.end() || (found->second.buttons & button) == 0) return;
    if (std::find(std::begin(Button::All), std::end(Button::All), button) ==
        std::end(Button::All)) {
      return;
    }
    answers_[box] = button;
    pending_boxes_.erase(found);
    WakeAnswered(box);
  }
  changed_.notify_all();
}

void Runtime::FireTimer(WindowId window) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || !record->open || record->timer <= 0) return;
    record->queue.push_back({Event::Timer, 0, 0});
  }
  changed_.notify_all();
}

std::optional<WindowSnapshot> Runtime::Snapshot(WindowId window) {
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
  snapshot.controls = record->controls;
  snapshot.menu_items = record->menu_items;
  snapshot.focus = record->focus;
  snapshot.in_accept_all = record->acceptAll;
  snapshot.display_count = record->display_count;
  snapshot.blocked = BlockedLocked(*record);
  return snapshot;
}

std::vector<WindowId> Runtime::OpenWindows() {
  std::lock_guard guard(mutex_);
  std::vector<WindowId> open;
  for (const auto& [id, record] : windows_) {
    if (record->open) open.push_back(id);
  }
  return open;
}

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
    if (record->open && record->definition->kind == WindowKind::AppFrame) frame = id;
  }
  return frame;
}

std::vector<MessageBoxRequest> Runtime::PendingMessageBoxes() {
  std::lock_guard guard(mutex_);
  std::vector<MessageBoxRequest> boxes;
  for (const auto& [id, box] : pending_boxes_) boxes.push_back(box);
  return boxes;
}

int Runtime::LiveProcedures() {
  std::lock_guard guard(mutex_);
  return static_cast<int>(std::count_if(threads_.begin(), threads_.end(), [](const auto& record) {
    return record->activity != ThreadActivity::Finished;
  }));
}

int Runtime::StartedProcedures() {
  std::lock_guard guard(mutex_);
  return started_procedures_;
}

bool Runtime::IdleLocked() {
  for (const auto& thread : threads_) {
    switch (thread->activity) {
      case ThreadActivity::Finished:
      case ThreadActivity::WaitingForAnswer:
        break;
      case ThreadActivity::Running:
        return false;
      case ThreadActivity::WaitingForEvent: {
        WindowRecord* record = Find(thread->waitingOn);
        if (record != nullptr && record->open && (!record->queue.empty() || record->acceptAll)) {
          return false;
        }
        break;
      }
    }
  }
  return true;
}

bool Runtime::Idle() {
  std::lock_guard guard(mutex_);
  return IdleLocked();
}

bool Runtime::WaitUntilIdle(int give_up_after_ms) {
  std::unique_lock guard(mutex_);
  return changed_.wait_for(guard, std::chrono::milliseconds(give_up_after_ms),
                           [&] { return IdleLocked(); });
}

bool Runtime::WaitUntilNoProcedures(int give_up_after_ms) {
  std::unique_lock guard(mutex_);
  return changed_.wait_for(guard, std::chrono::milliseconds(give_up_after_ms), [&] {
    return std::all_of(threads_.begin(), threads_.end(), [](const auto& record) {
      return record->activity == ThreadActivity::Finished;
    });
  });
}

void Runtime::Shutdown() {
  ProgramLockReleased released;
  std::unique_lock guard(mutex_);
  ending_ = true;
  for (auto& [id, record] : windows_) {
    if (!record->open) continue;
    record->queue.clear();
    record->acceptAll = false;
    if (!record->closing) record->queue.push_back({Event::CloseDown, 0, 0});
  }
  changed_.notify_all();
  changed_.wait(guard, [&] {
    return std::all_of(threads_.begin(), threads_.end(), [](const auto& record) {
      return record->activity == ThreadActivity::Finished;
    });
  });
  JoinFinished(guard);
}

void Runtime::Reset() {
  Shutdown();
  std::lock_guard guard(mutex_);
  windows_.clear();
  pending_boxes_.clear();
  answers_.clear();
  pending_popups_.clear();
  popup_answers_.clear();
  started_procedures_ = 0;
  busy_cursor_ = 0;
  ending_ = false;
  view_ = nullptr;
  timers_ = TimerMode::Automatic;
}

void Runtime::EndProgram(int exit_code) {
  View* view = InstalledView();
  if (view != nullptr) view->ProgramEnded(exit_code);
}

}  // namespace songloft::platform
