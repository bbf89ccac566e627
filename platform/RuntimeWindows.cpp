// Windows and their event loops: creating, opening and closing windows, the
// event queue and Accept, timers, captions, status bars and properties.
#include "platform/Runtime.h"

#include <algorithm>

#include "platform/Events.h"
#include "platform/ListFormat.h"
#include "platform/ProgramLock.h"
#include "platform/RuntimeState.h"

namespace songloft::platform {

using detail::current_thread;
using detail::HoldsValue;
using detail::MarkChosenRadio;
using detail::TakesFocus;

namespace {

// Raised before it is used, so the first window opened gets 1 and 0 means never opened.
std::uint64_t openings = 0;  // guarded by the runtime's mutex

// Flattens the menu tree into one map by field. Entries with field 0 get no state, but their items
// are still visited. Kind Button lets a menu item use the same ControlState as a control, so Get
// and Set treat both alike.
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

// Chooses, on every sheet that holds the control, the tab it lies on, so a
// control the program selects is one the person can see. True when a
// sheet changed its tab.
bool ChooseTabsHolding(std::vector<ControlState>& controls, const WindowDefinition& definition,
                       int field) {
  const int count = static_cast<int>(definition.controls.size());
  bool changed = false;
  // Bounded by the number of controls so a definition whose parents loop
  // still ends.
  for (int depth = 0; depth < count && field >= 1 && field <= count; ++depth) {
    // Climbs from the control to its parents, so nested sheets are each set to the right tab.
    const int parent = definition.controls[field - 1].parent;
    if (parent < 1 || parent > count) break;
    if (definition.controls[field - 1].kind == ControlKind::Tab &&
        definition.controls[parent - 1].kind == ControlKind::Sheet) {
      // Counts the sheet's tabs up to and including this one. Example: sheet 1 has tabs 2 and 5,
      // and control 6 lies on tab 5. The climb reaches field 5, the count finds fields 2 and 5,
      // and the sheet is set to tab 2.
      std::int64_t tab = 0;
      for (int index = 0; index < field; ++index) {
        const ControlDefinition& control = definition.controls[index];
        if (control.kind == ControlKind::Tab && control.parent == parent) ++tab;
      }
      PropertyValue& chosen = controls[parent - 1].properties[Property::Selected];
      // A selection below 1 counts as the first tab, so a sheet not yet set does not report a
      // change when its first tab is wanted.
      const std::int64_t shown = std::max<std::int64_t>(AsInteger(chosen), 1);
      if (shown != tab) {
        chosen = tab;
        changed = true;
      }
    }
    field = parent;
  }
  return changed;
}

// Rows a list shows before the view has measured it: one row is a
// character high (8 dialog units), the header takes one more.
int EstimatedRowsShown(const ControlDefinition& control, const ListFormat& format) {
  constexpr int kRowHeight = 8;
  if (control.height <= 0) return 1;
  const int header = format.HasHeaders() ? kRowHeight : 0;
  // A height of 80 gives 10 rows, or 9 with a header: (80 - 8) / 8. A list too low for a full row
  // still counts as one.
  return std::max(1, (control.height - header) / kRowHeight);
}

// Timers are given in hundredths of a second: 250 becomes 2500 milliseconds.
Clock::duration TimerPeriod(int hundredths) {
  return std::chrono::milliseconds(hundredths * 10);
}

}  // namespace

// The record is built completely before the mutex is taken; only the id and the entry in windows_
// need it. The window starts closed, and the view hears of it from Open.
WindowId Runtime::Create(const WindowDefinition& definition) {
  auto record = std::make_unique<WindowRecord>();
  // The definition is copied, so the caller may let go of its own. Being const and shared, it can
  // be passed to snapshots without another copy.
  record->definition = std::make_shared<const WindowDefinition>(definition);
  record->caption = definition.caption;
  record->timer = definition.timer;
  record->status_texts.assign(definition.status_sections.size(), std::string());
  for (std::size_t index = 0; index < definition.controls.size(); ++index) {
    const ControlDefinition& control = definition.controls[index];
    ControlState state;
    // Fields count from 1 in the order of the definition, so field n is controls[n - 1] throughout
    // the runtime.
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
      // Has to be set before RowsShown, whose estimate asks the format for headers.
      state.list_format = std::make_shared<const ListFormat>(ParseListFormat(control.format));
      state.properties[Property::RowsShown] =
          std::int64_t{EstimatedRowsShown(control, *state.list_format)};
    }
    record->controls.push_back(std::move(state));
  }
  AddMenuItems(definition.menus, record->menu_items);
  std::lock_guard guard(mutex_);
  record->id = next_window_++;
  // Read before the record is moved into the map, after which the pointer is empty.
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
    record->activated_before = false;
    record->owner = current_thread;
    record->opened_as = ++openings;
    record->row_journals.clear();  // the view takes every row of the window it draws anew
    record->queue.push_back({Event::OpenWindow, 0, 0});
    if (ending_) record->queue.push_back({Event::CloseDown, 0, 0});
    record->timer_due = Clock::now() + TimerPeriod(record->timer);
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
  std::vector<WindowId> messages_gone;  // windows showing a message of this one's
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || !record->open) return;
    record->open = false;
    record->queue.clear();
    record->accept_all = false;
    record->attention_message.clear();
    record->attention_from = 0;
    for (const auto& [id, other] : windows_) {
      if (other->attention_from != window) continue;
      other->attention_message.clear();
      other->attention_from = 0;
      messages_gone.push_back(id);
    }
    view = view_;
    others = SameThreadWindows(*record);
  }
  changed_.notify_all();
  if (view != nullptr) view->WindowClosed(window);
  for (WindowId other : others) Notify(other, Change::Window, 0);
  for (WindowId shown : messages_gone) Notify(shown, Change::Status, 1);
}

void Runtime::Dispose(WindowId window) {
  // Closes first so that the view is told while the record still exists. For a window not open
  // this does nothing.
  Close(window);
  std::lock_guard guard(mutex_);
  windows_.erase(window);
}

bool Runtime::Accept(WindowId window, EventRecord& event) {
  ProgramLockReleased released;  // taken back after the model's mutex is let go
  std::unique_lock guard(mutex_);
  bool waiting = false;
  for (;;) {
    WindowRecord* record = Find(window);
    if (record == nullptr || !record->open || record->closing) {
      SetActivity(ThreadActivity::Running, 0);
      return false;
    }
    if (record->accept_all) {
      while (record->accept_all_next < record->controls.size() &&
             !HoldsValue(record->controls[record->accept_all_next].kind)) {
        ++record->accept_all_next;
      }
      if (record->accept_all_next < record->controls.size()) {
        event = {Event::Accepted, static_cast<int>(++record->accept_all_next), 0};
        SetActivity(ThreadActivity::Running, 0);
        return true;
      }
      record->accept_all = false;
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
    if (timed && Clock::now() >= record->timer_due) {
      record->timer_due = Clock::now() + TimerPeriod(record->timer);
      event = {Event::Timer, 0, 0};
      SetActivity(ThreadActivity::Running, 0);
      return true;
    }
    // Those waiting for the program to be idle learn once that this thread
    // waits; telling them at every wake-up would wake the other waiting
    // threads too, and they this one, without end.
    if (!waiting) {
      waiting = true;
      SetActivity(ThreadActivity::WaitingForEvent, window);
      changed_.notify_all();
    }
    if (timed) {
      changed_.wait_until(guard, record->timer_due);
    } else {
      changed_.wait(guard);
    }
  }
}

// Events for a closed window are dropped, so they cannot turn up at its next opening.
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
    // Counts displays of the whole window; showing a single field leaves the count as it is.
    if (field == 0) ++record->display_count;
  }
  Notify(window, field == 0 ? Change::Controls : Change::Control, field);
}

void Runtime::Select(WindowId window, int field) {
  int focus = 0;
  bool tab_changed = false;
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
    tab_changed = ChooseTabsHolding(record->controls, *record->definition, focus);
    // On a closed window the focus is only remembered, without an event.
    if (record->open) record->queue.push_back({Event::Selected, focus, 0});
  }
  changed_.notify_all();
  // The tab change is announced first, so the control can already be seen when the view moves the
  // focus to it.
  if (tab_changed) Notify(window, Change::Controls, 0);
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
    // A negative time counts as 0, which turns the timer off: Accept and FireTimer both ask for
    // more than 0. Setting the timer starts the period again from now.
    record->timer = std::max(hundredths, 0);
    record->timer_due = Clock::now() + TimerPeriod(record->timer);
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

// Sections count from 1; an unknown window or section gives an empty text.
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

// The sign of the field selects the place: negative for menu items, positive for controls, and 0
// with Text for the caption. Anything unknown is answered by an empty ControlState, so the caller
// gets that property's default and not an error.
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
  // Handled before locking, since SetCaption takes the mutex itself.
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
      // The field is not marked as edited: this value comes from the program and must not be
      // stored into the bound variable as if the person had entered it.
      control.properties[property] = value;
      // The radios are separate controls that show the group's value, so the whole set is drawn
      // again and not just this field.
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

// Only asks: the event is queued and the window stays open until Close is called. A blocked window
// refuses.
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
    if (!record->activated_before) {
      record->activated_before = true;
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
    if (record == nullptr) return;
    record->attention_from = 0;
    if (record->attention_message == message) return;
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
    WindowRecord* shown = Find(target);
    shown->attention_from = message.empty() ? 0 : window;
    if (shown->attention_message == message) return;
    shown->attention_message = message;
  }
  Notify(target, Change::Status, 1);
}

// Queues a timer event without regard to the clock or the timer mode and leaves timer_due alone. A
// window whose timer is off gets none.
void Runtime::FireTimer(WindowId window) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || !record->open || record->timer <= 0) return;
    record->queue.push_back({Event::Timer, 0, 0});
  }
  changed_.notify_all();
}

}  // namespace songloft::platform
