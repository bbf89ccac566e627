// What a person does to menus and controls: presses, typed values, list
// keys, thumbs and rows, tree boxes and tabs, each refused while the control
// or its window cannot take input; and the rows, alerted keys and icons of
// lists.
#include "platform/Runtime.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Events.h"
#include "platform/RuntimeState.h"

namespace songloft::platform {

using detail::MarkChosenRadio;
using detail::WithoutAmpersands;

namespace {

// Searches depth first, each menu before its own items, and returns a pointer into the tree it was
// given, so the result lives as long as the window's definition. Null means no menu or item has
// the field.
const MenuDefinition* FindMenu(const std::vector<MenuDefinition>& menus, int field) {
  for (const MenuDefinition& menu : menus) {
    if (menu.field == field) return &menu;
    if (const MenuDefinition* inner = FindMenu(menu.items, field)) return inner;
  }
  return nullptr;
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
    // A key held with Ctrl arrives as one number, the key's code plus the modifier, so these sums
    // need case labels of their own. Ctrl+PageUp and Home both ask for the top of the list.
    case VirtualKey::PageUp + KeyModifier::Ctrl:
      return Event::ScrollTop;
    case VirtualKey::End:
    case VirtualKey::PageDown + KeyModifier::Ctrl:
      return Event::ScrollBottom;
    default:
      return 0;
  }
}

}  // namespace

// Queues the choice for the window and hands back the standard action still left for the caller to
// carry out. None stands both for a refused choice and for one that needs nothing more.
StandardAction Runtime::ChooseMenuItem(WindowId window, int field) {
  StandardAction action = StandardAction::None;
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || !record->open || BlockedLocked(*record)) return StandardAction::None;
    const MenuDefinition* menu = FindMenu(record->definition->menus, field);
    // An entry that has items of its own is a submenu: it opens, but it cannot be chosen.
    if (menu == nullptr || !menu->items.empty()) return StandardAction::None;
    auto item = record->menu_items.find(field);
    // An item with no record in menu_items has no state of its own and counts as enabled.
    if (item != record->menu_items.end() && !item->second.Enabled()) return StandardAction::None;
    action = menu->action;
    record->attention_message.clear();  // the menu has closed
    record->attention_from = 0;
    record->queue.push_back({Event::Accepted, field, 0});
    // The close goes in behind the item's own Accepted event, so the window hears of the choice
    // before it is told to close.
    if (action == StandardAction::Close) record->queue.push_back({Event::CloseWindow, 0, 0});
  }
  changed_.notify_all();
  Notify(window, Change::Status, 1);
  // Close has already been turned into a queued CloseWindow event, so reporting it as well would
  // have the caller act on it a second time.
  return action == StandardAction::Close ? StandardAction::None : action;
}

void Runtime::PressControl(WindowId window, int field, int key_code) {
  ControlInput(window, field, Event::Accepted, key_code);
}

// Stores what the view now holds for a control. Storing does not depend on the control taking
// input; the event sent for an entry does. The early returns also skip the wake-up, since nothing
// was queued.
void Runtime::ViewSet(WindowId window, int field, Property property, const PropertyValue& value) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || field < 1 || field > static_cast<int>(record->controls.size())) return;
    ControlState& control = record->controls[field - 1];
    // Compared before the next line overwrites the old value; afterwards the two would be equal
    // and an edit could not be told from a repeat.
    const bool changed = control.Get(property) != value;
    control.properties[property] = value;
    // Marked even when the value is the same as before, because the person's entry must still be
    // stored into the bound variable.
    record->edited.insert(field);
    // An entry in immediate mode tells its window of every edit.
    const ControlDefinition& definition = record->definition->controls[field - 1];
    if (!changed || property != Property::Text || definition.kind != ControlKind::Entry ||
        !definition.immediate || !TakesInputLocked(*record, field))
      return;
    record->queue.push_back({Event::NewSelection, field, 0});
  }
  changed_.notify_all();
}

// Checks and queues under one lock, so the control cannot be disabled or its window blocked
// between the two. The waiting thread is woken once the lock is released.
void Runtime::ControlInput(WindowId window, int field, int event, int key_code) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || !TakesInputLocked(*record, field)) return;
    QueueInputLocked(*record, field, event, key_code);
  }
  changed_.notify_all();
}

// Needs the lock held and a field that TakesInputLocked has accepted, since it indexes the
// controls without a range check of its own.
void Runtime::QueueInputLocked(WindowRecord& record, int field, int event, int key_code) {
  const ControlDefinition& definition = record.definition->controls[field - 1];
  const int option = definition.parent;
  // For example, a radio in field 5 whose parent, field 4, is an option group queues Accepted for
  // field 4, not 5. A radio outside an option group falls to the else branch and is accepted under
  // its own field.
  if (event == Event::Accepted && definition.kind == ControlKind::Radio && option > 0 &&
      record.controls[option - 1].kind == ControlKind::Option) {
    // A radio stores its text in its option group, which is what is accepted.
    record.controls[option - 1].properties[Property::Value] = WithoutAmpersands(definition.text);
    // Runs after the group's Value is stored, since the radios are marked from that value.
    MarkChosenRadio(*record.definition, record.controls, option);
    record.edited.insert(option);
    record.queue.push_back({event, option, key_code});
  } else {
    record.queue.push_back({event, field, key_code});
  }
  // Looks at the action of the control that was pressed, even when the event went to its option
  // group. CloseWindow follows Accepted in the queue, so the accept is handled first.
  if (event == Event::Accepted && definition.action == StandardAction::Close) {
    record.queue.push_back({Event::CloseWindow, 0, 0});
  }
}

// The one test for whether a person may act on a control: the window open and not blocked, the
// field in range, the control enabled and visible. Callers rely on it for the range check before
// they index with field - 1, and must hold the lock.
bool Runtime::TakesInputLocked(const WindowRecord& record, int field) {
  if (!record.open || BlockedLocked(record)) return false;
  if (field < 1 || field > static_cast<int>(record.controls.size())) return false;
  if (!record.controls[field - 1].Enabled()) return false;
  // Read in place: a copy would cost as much as the window's lists hold.
  return detail::ControlVisible(*record.definition, record.controls, field);
}

// Turns a key on a list into at most one kind of event. The order of the tests is the rule:
// alerted keys first, then scrolling in immediate mode, then Enter and the double click.
void Runtime::ListKey(WindowId window, int field, int key_code) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || !TakesInputLocked(*record, field)) return;
    const ControlState& control = record->controls[field - 1];
    const bool alerted = std::find(control.alert_keys.begin(), control.alert_keys.end(),
                                   key_code) != control.alert_keys.end();
    const int scroll = ScrollEventOfKey(key_code);
    // An alerted key loses its usual meaning here: with PageDown alerted, an immediate list gets
    // AlertKey and no PageDown scroll event.
    if (alerted) {
      record->queue.push_back({Event::AlertKey, field, key_code});
    } else if (record->definition->controls[field - 1].immediate && scroll != 0) {
      record->queue.push_back({scroll, field, key_code});
    } else if (key_code == VirtualKey::Enter) {
      // Enter on a list may press the window's default button instead of accepting the list;
      // EnterLocked decides which.
      EnterLocked(*record, field);
    } else if (key_code == MouseKey::LeftDouble) {
      record->queue.push_back({Event::Accepted, field, key_code});
    } else {
      // Other keys queue nothing, so no thread is woken for them.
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
    // Kept within 0 to 100 whatever the view reports: 130 is stored as 100 and -5 as 0. It is
    // stored before the event is queued, so whoever handles ScrollDrag finds the new position.
    record->controls[field - 1].properties[Property::ThumbPosition] =
        std::int64_t{std::clamp(position, 0, 100)};
    record->queue.push_back({Event::ScrollDrag, field, 0});
  }
  changed_.notify_all();
}

// Records the row a person picked and queues NewSelection for it. Rows count from 1; row 0 means
// the click fell on no row.
void Runtime::ListRowChosen(WindowId window, int field, int row, int key_code) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || !TakesInputLocked(*record, field)) return;
    ControlState& control = record->controls[field - 1];
    const bool right = key_code == MouseKey::Right || key_code == MouseKey::RightDouble;
    if (row == 0 && right) {
      // A right-click on no row still asks for the list's menu.
      record->queue.push_back({Event::NewSelection, field, key_code});
    } else {
      // Row 0 with a key other than the right button ends here too, so a left click below the last
      // row leaves the selection as it was.
      if (row < 1 || row > RowCountLocked(*record, field)) return;
      control.properties[Property::Selected] = std::int64_t{row};
      // PressedRow follows mouse buttons alone: a row reached with a key moves Selected and leaves
      // PressedRow at the last row clicked.
      if (key_code >= MouseKey::Left && key_code <= MouseKey::MiddleDouble) {
        control.properties[Property::PressedRow] = std::int64_t{row};
      }
      record->queue.push_back({Event::NewSelection, field, key_code});
    }
  }
  changed_.notify_all();
  Notify(window, Change::Control, field);  // the highlight moves where the person put it
}

// Takes the number of rows the view has room for, at least 1. It does not ask TakesInputLocked,
// because a disabled or blocked list can change size as well.
void Runtime::ListRowsShown(WindowId window, int field, int rows) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || field < 1 || field > static_cast<int>(record->controls.size())) return;
    ControlState& control = record->controls[field - 1];
    rows = std::max(1, rows);
    // A repeated report of the same size stops here, so the window does not get a Sized event for
    // each layout that changed nothing.
    if (AsInteger(control.Get(Property::RowsShown)) == rows) return;
    control.properties[Property::RowsShown] = std::int64_t{rows};
    // Before the window opens the number is kept but no event is queued.
    if (!record->open) return;
    record->queue.push_back({Event::Sized, field, 0});
  }
  changed_.notify_all();
}

void Runtime::ListTyped(WindowId window, int field, const std::string& typed) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || typed.empty() || !TakesInputLocked(*record, field)) return;
    // Typing to find a row is answered by the window through Locate, which a list outside
    // immediate mode does not get.
    if (!record->definition->controls[field - 1].immediate) return;
    record->controls[field - 1].properties[Property::Text] = typed;
    record->queue.push_back({Event::Locate, field, 0});
  }
  changed_.notify_all();
}

// Opens or closes a node by flipping the sign of its level: the absolute value is the depth,
// negative means collapsed. A node at level 2 with a level 3 row beneath becomes -2 and queues
// Contracted; toggled again, it becomes 2 and queues Expanded.
void Runtime::TreeToggled(WindowId window, int field, int row) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || !TakesInputLocked(*record, field)) return;
    ControlState& control = record->controls[field - 1];
    RowSequence<ListRow>* rows = ListRowsLocked(*record, field);
    const int count = RowCountLocked(*record, field);
    if (rows == nullptr || row < 1 || row > count) return;
    ListRow& node = (*rows)[static_cast<std::size_t>(row - 1)];
    // Only a node drawn with a box toggles: a collapsed one, or an expanded
    // one with deeper rows beneath it.
    const bool rows_beneath =
        row < count &&
        std::abs((*rows)[static_cast<std::size_t>(row)].level) > std::abs(node.level);
    // The owner finds the toggled node through PressedRow: while it has not
    // taken the last toggle of this tree, another would move that row.
    const bool toggle_waiting =
        std::any_of(record->queue.begin(), record->queue.end(), [field](const EventRecord& e) {
          return e.field == field && (e.event == Event::Expanded || e.event == Event::Contracted);
        });
    // Level 0 has no sign to flip, so such a row is left alone.
    if (node.level != 0 && (node.level < 0 || rows_beneath) && !toggle_waiting) {
      node.level = -node.level;
      control.properties[Property::PressedRow] = std::int64_t{row};
      record->queue.push_back({node.level > 0 ? Event::Expanded : Event::Contracted, field, 0});
    }
    // Journaled even when nothing was toggled: the view then takes the row as the model holds it
    // and undoes a box it drew too early.
    JournalRows(*record, field, {RowChange::Kind::Replace, row - 1, 1, {node}});
  }
  changed_.notify_all();
  // Also when refused: a view that drew the toggle already draws the model again.
  Notify(window, Change::Control, field);
}

// The sheet must pass TakesInputLocked first, because ChooseTabLocked indexes with it unchecked.
// Focus goes in as the control that has it and comes back as the one to move to, or 0 when it
// stays where it is.
void Runtime::ChooseTab(WindowId window, int sheet, int tab, int focus) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || !TakesInputLocked(*record, sheet)) return;
    if (!ChooseTabLocked(*record, sheet, tab, focus)) return;
  }
  changed_.notify_all();
  Notify(window, Change::Controls, 0);
  if (focus != 0) Notify(window, Change::Focus, focus);
}

// Notes one change for the view's next TakeRowChanges. Once the journal is reset, later changes
// are dropped, since the view will read all the rows in their final state anyway.
void Runtime::JournalRows(WindowRecord& record, int field, RowChange change) {
  // Past this many the view is better off taking every row again.
  constexpr std::size_t kMostChanges = 32;
  RowJournal& journal = record.row_journals[field];
  if (journal.reset) return;
  // With no view attached nobody would take the changes, so they are not piled up. The 33rd change
  // waiting also turns the journal into a reset.
  if (view_ == nullptr || change.kind == RowChange::Kind::Reset ||
      journal.changes.size() >= kMostChanges) {
    journal.reset = true;
    journal.changes.clear();
    return;
  }
  journal.changes.push_back(std::move(change));
}

namespace {

int Depth(const ListRow& row) {
  // The sign is dropped, so a node keeps its depth when it collapses, and level 0 counts as 1, so
  // rows of a plain list match one another.
  return std::max(1, std::abs(row.level));
}

}  // namespace

// Gives the stored rows of a list or tree, making an empty sequence on first use, and null for
// other kinds, whose rows sit in their ControlState. The pointer is for use under the lock only.
RowSequence<ListRow>* Runtime::ListRowsLocked(WindowRecord& record, int field) {
  if (field < 1 || field > static_cast<int>(record.controls.size())) return nullptr;
  const ControlKind kind = record.controls[static_cast<std::size_t>(field - 1)].kind;
  if (kind != ControlKind::List && kind != ControlKind::Tree) return nullptr;
  return &record.list_rows[field];
}

// Counts rows wherever the control keeps them, so that callers need not know which kinds have a
// sequence.
int Runtime::RowCountLocked(WindowRecord& record, int field) {
  if (field < 1 || field > static_cast<int>(record.controls.size())) return 0;
  const RowSequence<ListRow>* rows = ListRowsLocked(record, field);
  return static_cast<int>(rows != nullptr ? rows->size() : record.controls[field - 1].rows.size());
}

void Runtime::SetRows(WindowId window, int field, std::vector<ListRow> rows) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || field < 1 || field > static_cast<int>(record->controls.size())) return;
    RowSequence<ListRow>* shown = ListRowsLocked(*record, field);
    if (shown == nullptr) {
      record->controls[field - 1].rows = std::move(rows);  // a chart: drawn whole
    } else {
      ChangeRowsLocked(*record, field, *shown, std::move(rows));
    }
  }
  Notify(window, Change::Control, field);
}

// The new rows against the shown ones: the rows before and after the first
// and last that differ stay; between them, rows replace as many of the same
// depth (so that a tree's nesting holds), and the rest are removed or put
// in. The view is told just that, or every row when most of them changed.
void Runtime::ChangeRowsLocked(WindowRecord& record, int field, RowSequence<ListRow>& shown,
                               std::vector<ListRow> rows) {
  const std::size_t old_count = shown.size();
  const std::size_t new_count = rows.size();
  std::size_t same_before = 0;
  while (same_before < old_count && same_before < new_count &&
         shown[same_before] == rows[same_before]) {
    ++same_before;
  }
  std::size_t same_after = 0;
  // The rows already matched at the front are taken off both counts so that none is matched twice.
  // When A A becomes A, the front takes the one new row, nothing is left for the back, and one row
  // is removed.
  while (same_after < old_count - same_before && same_after < new_count - same_before &&
         shown[old_count - 1 - same_after] == rows[new_count - 1 - same_after]) {
    ++same_after;
  }
  const std::size_t old_middle = old_count - same_before - same_after;
  const std::size_t new_middle = new_count - same_before - same_after;
  std::size_t replaced = 0;
  // Stops at the first pair whose depths differ; the rows from there on are removed and put in
  // anew, even if a later pair would match.
  while (replaced < old_middle && replaced < new_middle &&
         Depth(shown[same_before + replaced]) == Depth(rows[same_before + replaced])) {
    ++replaced;
  }
  // Past this many changed rows the view is better off taking them all.
  constexpr std::size_t kFewRows = 64;
  const std::size_t told = std::max(old_middle, new_middle);
  // Both limits must be passed: 100 changed rows out of 150 send everything again, 100 out of 1000
  // are told as ranges, and 60 out of 60 are too few to matter.
  if (told > kFewRows && told > new_count / 2) {
    shown.Assign(std::move(rows));
    JournalRows(record, field, {});
    return;
  }
  const auto at = static_cast<std::ptrdiff_t>(same_before);
  if (replaced > 0) {
    // Copied out because the rows are needed twice, once for the shown sequence and once for the
    // journal, which takes the copy over.
    std::vector<ListRow> changed(rows.begin() + at,
                                 rows.begin() + at + static_cast<std::ptrdiff_t>(replaced));
    for (std::size_t index = 0; index < replaced; ++index) {
      shown[same_before + index] = changed[index];
    }
    JournalRows(record, field,
                {RowChange::Kind::Replace, static_cast<int>(same_before),
                 static_cast<int>(replaced), std::move(changed)});
  }
  // This index is the same in the old and the new rows, since replacing does not shift anything.
  // The Remove and the Insert below both start here, and the view must apply them in the order
  // journaled.
  const std::size_t rest = same_before + replaced;
  if (old_middle > replaced) {
    const std::size_t removed = old_middle - replaced;
    shown.Erase(rest, removed);
    JournalRows(record, field,
                {RowChange::Kind::Remove, static_cast<int>(rest), static_cast<int>(removed), {}});
  }
  if (new_middle > replaced) {
    const auto from = rows.begin() + static_cast<std::ptrdiff_t>(rest);
    std::vector<ListRow> added(from, from + static_cast<std::ptrdiff_t>(new_middle - replaced));
    shown.Insert(rest, added);
    JournalRows(record, field,
                {RowChange::Kind::Insert, static_cast<int>(rest), static_cast<int>(added.size()),
                 std::move(added)});
  }
}

// Puts rows in ahead of row number before, counted from 1. One past the last row is allowed and
// appends: with 10 rows, 11 is the highest accepted. A refused call does not notify the view.
void Runtime::InsertRows(WindowId window, int field, int before, std::vector<ListRow> rows) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr) return;
    RowSequence<ListRow>* shown = ListRowsLocked(*record, field);
    if (shown == nullptr || before < 1 || before > static_cast<int>(shown->size()) + 1 ||
        rows.empty()) {
      return;
    }
    shown->Insert(static_cast<std::size_t>(before - 1), rows);
    // The count is read here because the next line moves the rows away.
    const auto count = static_cast<int>(rows.size());
    JournalRows(*record, field, {RowChange::Kind::Insert, before - 1, count, std::move(rows)});
  }
  Notify(window, Change::Control, field);
}

// Removes a range counted from 1; the journal entry counts from 0.
void Runtime::RemoveRows(WindowId window, int field, int first, int count) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr) return;
    RowSequence<ListRow>* shown = ListRowsLocked(*record, field);
    if (shown == nullptr) return;
    const int size = static_cast<int>(shown->size());
    if (first < 1 || first > size || count < 1) return;
    // A range running past the end is cut short: with 10 rows, 5 rows from row 8 become 3. The
    // bounds check above makes sure at least one is left.
    count = std::min(count, size - first + 1);
    shown->Erase(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(count));
    JournalRows(*record, field, {RowChange::Kind::Remove, first - 1, count, {}});
  }
  Notify(window, Change::Control, field);
}

void Runtime::ReplaceRow(WindowId window, int field, int row, ListRow value) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr) return;
    RowSequence<ListRow>* shown = ListRowsLocked(*record, field);
    if (shown == nullptr || row < 1 || row > static_cast<int>(shown->size())) return;
    (*shown)[static_cast<std::size_t>(row - 1)] = value;
    JournalRows(*record, field, {RowChange::Kind::Replace, row - 1, 1, {std::move(value)}});
  }
  Notify(window, Change::Control, field);
}

// Hands the waiting changes over once: a second call with no change between them returns an empty
// vector. After a reset, the single change returned carries all the rows.
std::vector<RowChange> Runtime::TakeRowChanges(WindowId window, int field) {
  std::lock_guard guard(mutex_);
  WindowRecord* record = Find(window);
  if (record == nullptr) return {};
  const RowSequence<ListRow>* shown = ListRowsLocked(*record, field);
  if (shown == nullptr) return {};
  RowJournal& journal = record->row_journals[field];
  std::vector<RowChange> changes;
  if (journal.reset) {
    RowChange all;
    all.count = static_cast<int>(shown->size());
    all.rows = shown->ToVector();
    changes.push_back(std::move(all));
  } else {
    changes = std::move(journal.changes);
  }
  // From here on changes are noted one by one again. The whole journal is assigned because the
  // vector just moved from holds no dependable content.
  journal = RowJournal{false, {}};
  return changes;
}

std::vector<ListRow> Runtime::Rows(WindowId window, int field) {
  std::lock_guard guard(mutex_);
  WindowRecord* record = Find(window);
  if (record == nullptr || field < 1 || field > static_cast<int>(record->controls.size()))
    return {};
  const RowSequence<ListRow>* shown = ListRowsLocked(*record, field);
  return shown != nullptr ? shown->ToVector() : record->controls[field - 1].rows;
}

// Copies the levels alone, which spares the caller a copy of each row's contents. Signs are kept,
// so collapsed nodes read as negative.
std::vector<int> Runtime::RowLevels(WindowId window, int field) {
  std::lock_guard guard(mutex_);
  WindowRecord* record = Find(window);
  if (record == nullptr) return {};
  const RowSequence<ListRow>* shown = ListRowsLocked(*record, field);
  if (shown == nullptr) return {};
  std::vector<int> levels;
  levels.reserve(shown->size());
  shown->Visit([&levels](const ListRow& row) {
    levels.push_back(row.level);
    return true;
  });
  return levels;
}

// Returns 0 for a row that does not exist, the same answer as for a row at level 0.
int Runtime::RowLevel(WindowId window, int field, int row) {
  std::lock_guard guard(mutex_);
  WindowRecord* record = Find(window);
  if (record == nullptr) return 0;
  const RowSequence<ListRow>* shown = ListRowsLocked(*record, field);
  if (shown == nullptr || row < 1 || row > static_cast<int>(shown->size())) return 0;
  return (*shown)[static_cast<std::size_t>(row - 1)].level;
}

// Adds a key that ListKey will report as AlertKey. A key already present is ignored, and so is a
// new one when the list of keys is full.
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
    // Grows to reach the number and does not shrink: icon 3 on an empty list makes three entries,
    // the first two of them empty names.
    if (static_cast<int>(icons.size()) < number) icons.resize(number);
    icons[number - 1] = file;
  }
  Notify(window, Change::Control, field);
}

}  // namespace songloft::platform
