// The runtime's model and the waits of the procedure threads on it.
#include "platform/Runtime.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/Events.h"
#include "platform/ProgramLock.h"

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
  std::vector<std::string> statusTexts;
  std::string attentionMessage;
  std::vector<ControlState> controls;
  std::map<int, ControlState> menuItems;
  int focus = 0;
  bool acceptAll = false;
  std::size_t acceptAllNext = 0;
  std::deque<EventRecord> queue;
  int displayCount = 0;
};

struct Runtime::ThreadRecord {
  pthread_t handle{};
  ThreadActivity activity = ThreadActivity::Running;
  WindowId waitingOn = 0;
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

Clock::duration TimerPeriod(int hundredths) {
  return std::chrono::milliseconds(hundredths * 10);
}

}  // namespace

std::string WindowSnapshot::DisplayedStatusText(int section) const {
  if (section < 1 || section > static_cast<int>(statusTexts.size())) return std::string();
  if (section == 1 && !attentionMessage.empty()) return attentionMessage;
  return statusTexts[section - 1];
}

const ControlState* WindowSnapshot::Control(int field) const {
  if (field < 1 || field > static_cast<int>(controls.size())) return nullptr;
  return &controls[field - 1];
}

const ControlState* WindowSnapshot::MenuItem(int field) const {
  auto found = menuItems.find(field);
  return found == menuItems.end() ? nullptr : &found->second;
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
  record->statusTexts.assign(definition.statusSections.size(), std::string());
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
    state.properties[Property::RangeLow] = std::int64_t{control.rangeLow};
    state.properties[Property::RangeHigh] = std::int64_t{control.rangeHigh};
    record->controls.push_back(std::move(state));
  }
  AddMenuItems(definition.menus, record->menuItems);
  std::lock_guard guard(mutex_);
  record->id = next_window_++;
  const WindowId id = record->id;
  windows_[id] = std::move(record);
  return id;
}

void Runtime::Open(WindowId window) {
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
    record->attentionMessage.clear();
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
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr) return;
    if (field == 0) ++record->displayCount;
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
  if (record == nullptr || section < 1 || section > static_cast<int>(record->statusTexts.size())) {
    return std::string();
  }
  return record->statusTexts[section - 1];
}

void Runtime::SetStatusText(WindowId window, int section, const std::string& text) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || section < 1 ||
        section > static_cast<int>(record->statusTexts.size())) {
      return;
    }
    record->statusTexts[section - 1] = text;
  }
  Notify(window, Change::Status, section);
}

PropertyValue Runtime::Get(WindowId window, int field, Property property) {
  std::lock_guard guard(mutex_);
  WindowRecord* record = Find(window);
  if (record == nullptr) return ControlState().Get(property);
  if (field == 0 && property == Property::Text) return record->caption;
  if (field < 0) {
    auto found = record->menuItems.find(field);
    if (found != record->menuItems.end()) return found->second.Get(property);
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
      auto found = record->menuItems.find(field);
      if (found == record->menuItems.end()) return;
      found->second.properties[property] = value;
      change = Change::Menu;
    } else if (field > 0 && field <= static_cast<int>(record->controls.size())) {
      record->controls[field - 1].properties[property] = value;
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
    if (view_ == nullptr || ending_) return FallbackAnswer(request.buttons, request.defaultButton);
    request.id = next_box_++;
    pending_boxes_[request.id] = request;
    view = view_;
  }
  view->ShowMessageBox(request);
  std::unique_lock guard(mutex_);
  // Idle only once the view knows of the box.
  SetActivity(ThreadActivity::WaitingForAnswer, 0);
  changed_.notify_all();
  changed_.wait(guard, [&] { return answers_.count(request.id) != 0 || ending_; });
  auto found = answers_.find(request.id);
  const int answer = found != answers_.end()
                         ? found->second
                         : FallbackAnswer(request.buttons, request.defaultButton);
  if (found != answers_.end()) answers_.erase(found);
  pending_boxes_.erase(request.id);
  SetActivity(ThreadActivity::Running, 0);
  guard.unlock();
  changed_.notify_all();
  return answer;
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
    auto item = record->menuItems.find(field);
    if (item != record->menuItems.end() && !item->second.Enabled()) return StandardAction::None;
    action = menu->action;
    record->attentionMessage.clear();  // the menu has closed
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
}

void Runtime::ControlInput(WindowId window, int field, int event, int key_code) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || !record->open || BlockedLocked(*record)) return;
    if (field < 1 || field > static_cast<int>(record->controls.size())) return;
    const ControlState& control = record->controls[field - 1];
    if (!control.Enabled() || control.Hidden()) return;
    record->queue.push_back({event, field, key_code});
  }
  changed_.notify_all();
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
    if (record == nullptr || record->attentionMessage == message) return;
    record->attentionMessage = message;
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
    if (record->definition->statusSections.empty()) {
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
  snapshot.statusTexts = record->statusTexts;
  snapshot.attentionMessage = record->attentionMessage;
  snapshot.controls = record->controls;
  snapshot.menuItems = record->menuItems;
  snapshot.focus = record->focus;
  snapshot.inAcceptAll = record->acceptAll;
  snapshot.displayCount = record->displayCount;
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
