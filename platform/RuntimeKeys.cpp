// Tabs chosen, and the keys a window takes for itself before its controls:
// Return and Enter for the default button, Ctrl+PageDown and Ctrl+PageUp
// for the tabs of a sheet, Alt and a letter for the window's own mnemonics;
// and the window a blocked one waits on.
#include <cctype>

#include "platform/Events.h"
#include "platform/Runtime.h"
#include "platform/RuntimeState.h"

namespace songloft::platform {

using detail::TakesFocus;

namespace {

// The letter a text marks with "&" ("&&" stands for an ampersand), upper
// case; 0 for none.
char MnemonicOf(const std::string& text) {
  // In "Save && E&xit" the double ampersand is stepped over and X is found. Stopping one short of
  // the end means a lone "&" as the last character marks nothing.
  for (std::size_t index = 0; index + 1 < text.size(); ++index) {
    if (text[index] != '&') continue;
    if (text[index + 1] == '&') {
      ++index;
      continue;
    }
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // letters outside ASCII can have in a plain char.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(text[index + 1])));
  }
  return 0;
}

// Whether `holder` is the control or holds it, through its parents.
bool Holds(const WindowDefinition& definition, int holder, int field) {
  const int count = static_cast<int>(definition.controls.size());
  // Bounded by the number of controls so a definition whose parents loop still ends.
  for (int depth = 0; depth <= count && field >= 1 && field <= count; ++depth) {
    if (field == holder) return true;
    field = definition.controls[field - 1].parent;
  }
  return false;
}

// The innermost sheet that holds the control, 0 for none.
int SheetHolding(const WindowDefinition& definition, int field) {
  const int count = static_cast<int>(definition.controls.size());
  for (int depth = 0; depth <= count && field >= 1 && field <= count; ++depth) {
    if (definition.controls[field - 1].kind == ControlKind::Sheet) return field;
    field = definition.controls[field - 1].parent;
  }
  return 0;
}

}  // namespace

// Focus is passed both ways: the control that has it on entry, the one it must move to on return,
// 0 for no move. False means nothing was changed or queued. The caller holds the lock and has
// checked the sheet's range.
bool Runtime::ChooseTabLocked(WindowRecord& record, int sheet, int tab, int& focus) {
  const int had_focus = focus;
  focus = 0;
  if (record.controls[sheet - 1].kind != ControlKind::Sheet) return false;
  const std::vector<int> tabs = detail::SheetTabs(*record.definition, sheet);
  if (tab < 1 || tab > static_cast<int>(tabs.size()) ||
      tab == detail::ChosenTabOf(record.controls[sheet - 1])) {
    return false;
  }
  const int chosen = tabs[tab - 1];
  if (!record.controls[chosen - 1].Enabled()) return false;
  record.queue.push_back({Event::TabChanging, sheet, 0});
  // Must be set before the search below, which asks TakesInputLocked whether controls of the new
  // tab are visible.
  record.controls[sheet - 1].properties[Property::Selected] = std::int64_t{tab};
  record.queue.push_back({Event::NewSelection, sheet, 0});
  const WindowDefinition& definition = *record.definition;
  // Focus on the sheet itself, or on a control outside it, is not lost by the change of tab and
  // stays put.
  if (had_focus == sheet || !Holds(definition, sheet, had_focus)) return true;
  // The focus was on the tab left: it goes to the new tab.
  for (std::size_t index = 0; index < definition.controls.size() && focus == 0; ++index) {
    const int field = static_cast<int>(index) + 1;
    const ControlKind kind = definition.controls[index].kind;
    if (TakesFocus(kind) && kind != ControlKind::Option && Holds(definition, chosen, field) &&
        TakesInputLocked(record, field)) {
      focus = field;
    }
  }
  // When the new tab has no control that can take the focus, the record keeps the old one.
  if (focus != 0) record.focus = focus;
  return true;
}

// Decides what Enter does and returns whether the key was used up. The order is a text box, which
// keeps the key for itself, then the focused button, the default button, and last the focused
// entry or list.
bool Runtime::EnterLocked(WindowRecord& record, int field) {
  const std::vector<ControlDefinition>& controls = record.definition->controls;
  const bool known = field >= 1 && field <= static_cast<int>(controls.size());
  // An unknown field, such as 0 for no focus, is treated as a prompt, which leaves the default
  // button as the one thing Enter can reach.
  const ControlKind kind = known ? controls[field - 1].kind : ControlKind::Prompt;
  if (known && kind == ControlKind::TextBox) return false;
  if (known && kind == ControlKind::Button) {
    if (TakesInputLocked(record, field)) {
      QueueInputLocked(record, field, Event::Accepted, VirtualKey::Enter);
    }
    // True even when the button is disabled: the key must not go on to press the default button in
    // its place.
    return true;
  }
  bool has_default = false;
  for (std::size_t index = 0; index < controls.size(); ++index) {
    if (controls[index].kind != ControlKind::Button || !controls[index].is_default) continue;
    has_default = true;
    const int button = static_cast<int>(index) + 1;
    // With several default buttons, say one on each tab, the first that can take input is pressed
    // and the rest are passed over.
    if (TakesInputLocked(record, button)) {
      QueueInputLocked(record, button, Event::Accepted, VirtualKey::Enter);
      return true;
    }
  }
  if (has_default) return true;  // a disabled default button: nothing happens
  if (known && (kind == ControlKind::Entry || kind == ControlKind::List) &&
      TakesInputLocked(record, field)) {
    QueueInputLocked(record, field, Event::Accepted, VirtualKey::Enter);
    return true;
  }
  return false;
}

bool Runtime::PressEnter(WindowId window, int field) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || !record->open || BlockedLocked(*record)) return false;
    // False leaves the key to the caller, and no thread is woken because nothing was queued.
    if (!EnterLocked(*record, field)) return false;
  }
  changed_.notify_all();
  return true;
}

bool Runtime::TurnTab(WindowId window, int field, int step) {
  int focus = 0;
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || !record->open || BlockedLocked(*record)) return false;
    const WindowDefinition& definition = *record->definition;
    int sheet = SheetHolding(definition, field);
    // When the focus is in no sheet, the first visible one in field order is turned.
    for (std::size_t index = 0; sheet == 0 && index < definition.controls.size(); ++index) {
      const int candidate = static_cast<int>(index) + 1;
      if (definition.controls[index].kind == ControlKind::Sheet &&
          detail::ControlVisible(definition, record->controls, candidate)) {
        sheet = candidate;
      }
    }
    if (sheet == 0 || !TakesInputLocked(*record, sheet)) return false;
    const std::vector<int> tabs = detail::SheetTabs(definition, sheet);
    const int count = static_cast<int>(tabs.size());
    const int chosen = detail::ChosenTabOf(record->controls[sheet - 1]);
    bool turned = false;
    // Tries the other tabs in turn until ChooseTabLocked accepts one, so disabled tabs are
    // skipped. Starting at 1 and stopping below count leaves out the present tab, and with no tabs
    // the division by count is not reached.
    for (int moved = 1; moved < count && !turned; ++moved) {
      // The remainder can be negative in C++, so count is added before the second one. With 3
      // tabs, tab 1 and step -1, it gives -1, then 2, then tab 3; from tab 3 with step 1 it gives
      // tab 1.
      const int tab = ((chosen - 1 + step * moved) % count + count) % count + 1;
      // Set again for each try, because a refused tab leaves focus at 0.
      focus = field;
      turned = ChooseTabLocked(*record, sheet, tab, focus);
    }
    if (!turned) return true;  // no other tab to turn to
  }
  changed_.notify_all();
  Notify(window, Change::Controls, 0);
  if (focus != 0) Notify(window, Change::Focus, focus);
  return true;
}

// Finds the first control in field order that carries the letter and can act on it. A control that
// cannot take input is passed over, so two tabs may use the same letter for different controls.
int Runtime::MnemonicLocked(WindowRecord& record, char letter) {
  const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  // A zero letter must stop here: MnemonicOf returns 0 for texts with no mark, and all of those
  // would match.
  if (wanted == 0 || !record.open || BlockedLocked(record)) return 0;
  const std::vector<ControlDefinition>& controls = record.definition->controls;
  const int count = static_cast<int>(controls.size());
  for (int field = 1; field <= count; ++field) {
    const ControlState& control = record.controls[field - 1];
    if (MnemonicOf(control.Text()) != wanted) continue;
    if (control.kind == ControlKind::Tab) {
      // A tab is shown while its sheet is, whichever of them is chosen.
      const int sheet = controls[field - 1].parent;
      if (control.Enabled() && !control.Hidden() && sheet >= 1 && sheet <= count &&
          TakesInputLocked(record, sheet)) {
        return field;
      }
    } else if (TakesInputLocked(record, field)) {
      return field;
    }
  }
  return 0;
}

int Runtime::MnemonicControl(WindowId window, char letter) {
  std::lock_guard guard(mutex_);
  WindowRecord* record = Find(window);
  return record == nullptr ? 0 : MnemonicLocked(*record, letter);
}

// Looks the letter up and acts by the kind of control found, all under one lock. The locals gather
// what changed so that the view is told after it is released. True means the key was used, even if
// nothing could be pressed or focused.
bool Runtime::PressMnemonic(WindowId window, int field, char letter) {
  int focus = 0;
  bool tab_changed = false;
  int toggled = 0;
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr) return false;
    const int found = MnemonicLocked(*record, letter);
    if (found == 0) return false;
    const std::vector<ControlDefinition>& controls = record->definition->controls;
    const int count = static_cast<int>(controls.size());
    switch (record->controls[found - 1].kind) {
      case ControlKind::Tab: {
        const int sheet = controls[found - 1].parent;
        const std::vector<int> tabs = detail::SheetTabs(*record->definition, sheet);
        for (std::size_t index = 0; index < tabs.size(); ++index) {
          if (tabs[index] != found) continue;
          // Tells ChooseTabLocked where the focus is now; it comes back as the control to move to,
          // or 0.
          focus = field;
          tab_changed = ChooseTabLocked(*record, sheet, static_cast<int>(index) + 1, focus);
        }
        break;
      }
      case ControlKind::Button:
        QueueInputLocked(*record, found, Event::Accepted, 0);
        break;
      case ControlKind::Check: {
        PropertyValue& checked = record->controls[found - 1].properties[Property::Checked];
        // Flips the box: 0 becomes 1, any other number becomes 0. This comes before the event is
        // queued, so the accept is handled with the new state.
        checked = std::int64_t{AsInteger(checked) == 0};
        record->edited.insert(found);
        QueueInputLocked(*record, found, Event::Accepted, 0);
        toggled = found;
        focus = found;
        break;
      }
      case ControlKind::Radio:
        QueueInputLocked(*record, found, Event::Accepted, 0);
        focus = found;
        break;
      default:
        // A prompt or group: the next control that can have the focus.
        for (int next = found + 1; next <= count && focus == 0; ++next) {
          const ControlKind kind = record->controls[next - 1].kind;
          if (TakesFocus(kind) && kind != ControlKind::Option && TakesInputLocked(*record, next)) {
            focus = next;
          }
        }
        break;
    }
    if (focus != 0) record->focus = focus;
  }
  changed_.notify_all();
  if (tab_changed) Notify(window, Change::Controls, 0);
  if (toggled != 0) Notify(window, Change::Control, toggled);
  if (focus != 0) Notify(window, Change::Focus, focus);
  return true;
}

// Among the open windows of the same owner, finds the one opened last, if that was after this one.
// With this window opened as 3 and others as 5 and 8, the answer is the one opened as 8.
WindowId Runtime::WaitingOn(WindowId window) {
  std::lock_guard guard(mutex_);
  WindowRecord* record = Find(window);
  // Without this, windows that have no owner would match one another as if they shared one.
  if (record == nullptr || record->owner == nullptr) return 0;
  WindowId newest = 0;
  // Starting from this window's own number rules out the window itself and those opened before it,
  // so the newest window gets 0.
  std::uint64_t newest_opened = record->opened_as;
  for (const auto& [id, other] : windows_) {
    if (other->open && other->owner == record->owner && other->opened_as > newest_opened) {
      newest = id;
      newest_opened = other->opened_as;
    }
  }
  return newest;
}

}  // namespace songloft::platform
