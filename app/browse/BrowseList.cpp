// The page-loaded browse list (see BrowseList.h): the list object, its
// events, the order check, the selection, keys and menu, and the page as
// the list control shows it. The paging is BrowsePaging.cpp, the thumb
// BrowseThumb.cpp, the update forms BrowseFormCalls.cpp.
#include "app/browse/BrowseList.h"

#include <algorithm>
#include <utility>

#include "app/browse/UpdateFormSeam.h"
#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/StoredTime.h"
#include "platform/Events.h"
#include "platform/GlobalRequest.h"
#include "platform/PopupMenu.h"
#include "values/RecordIntegers.h"

namespace songloft::app {
namespace {

namespace Event = platform::Event;
using platform::Property;

// The keys every list alerts, in alert slots 255, 254, 253 and 252.
constexpr int kInsertKey = platform::VirtualKey::Insert;
constexpr int kDeleteKey = platform::VirtualKey::Delete;
constexpr int kCtrlEnterKey = platform::KeyModifier::Ctrl + platform::VirtualKey::Enter;
constexpr int kDoubleClick = platform::MouseKey::LeftDouble;
constexpr int kAlertedKeys[] = {kInsertKey, kDeleteKey, kCtrlEnterKey, kDoubleClick};

// Reads one field out of a row's packed copy. The bytes must hold at least field.size bytes from
// that field's start, which ShowRows ensures by walking the copy in the column order RecordToRow
// wrote it in.
std::string CellText(const FieldDeclaration& field, const uint8_t* bytes) {
  if (IsTextField(field)) {
    return std::string(FieldText({reinterpret_cast<const char*>(bytes), field.size}));
  }
  const int64_t value = values::ReadIntegerField(field.type, bytes);
  // The time fields hold whole seconds; their column's picture shows a
  // time value.
  if (HoldsStoredSeconds(field.name)) {
    return std::to_string(TimeValueOfStoredSeconds(static_cast<int32_t>(value)));
  }
  return std::to_string(value);
}

}  // namespace

// The initialisers of block_, view_ and thumb_tables_ read setup_, so setup_ must stay declared
// before them in the class. The setup is moved in, and only the member copy may be used here.
BrowseList::BrowseList(platform::Window& window, BrowseListSetup setup)
    : window_(window),
      setup_(std::move(setup)),
      block_(ThreadBlock(setup_.file)),
      view_(block_),
      thumb_tables_(setup_.orders.size()) {
  // A name the file doesn't have is skipped, and the columns after it move one to the left.
  // row_bytes_ is the size of one packed row, which RecordToRow reserves.
  for (std::string_view name : setup_.row_fields) {
    if (const FieldDeclaration* field = Field(name)) {
      row_fields_.push_back(field);
      row_bytes_ += field->size;
    }
  }
  // No list shows a memo, and a page of a large file must not load them.
  view_.SetMemosWanted(false);
}

BrowseList::~BrowseList() {
  view_.Close();
  row_queue_.clear();
}

// No row is read here. The first ChooseOrder loads the page, and Change and Delete stay disabled
// until FinishPage finds rows.
void BrowseList::Open() {
  row_count_ = 0;
  add_to_page_ = true;
  window_.Set(setup_.list, Property::VerticalScroll, std::int64_t{0});
  for (int key : kAlertedKeys) window_.Alert(setup_.list, key);
  SetChangeButtons(false);
  window_.Enable(setup_.insert_button, FormAvailable());
}

bool BrowseList::FormAvailable() const {
  return HasUpdateForm(setup_.file);
}

// At least 1, because the page fills ask LoadRows for this many rows and a count of 0 would read
// nothing.
int BrowseList::RowsShown() const {
  return std::max<int>(
      1, static_cast<int>(platform::AsInteger(window_.Get(setup_.list, Property::RowsShown))));
}

// 0 is the row of an empty page, which also keeps std::clamp from a range whose end lies below its
// start. On a page of 5 rows, 9 gives 5 and 0 gives 1.
int BrowseList::Clamped(int row) const {
  if (row_count_ == 0) return 0;
  return std::clamp(row, 1, row_count_);
}

int BrowseList::HighlightedRow() const {
  return Clamped(
      static_cast<int>(platform::AsInteger(window_.Get(setup_.list, Property::Selected))));
}

// sort_order_ is 0 until the first ChooseOrder and then reads as order 1; a number past the end
// gives the last order. The setup must hold at least one order, or size() - 1 wraps round.
const BrowseOrder& BrowseList::Order() const {
  const std::size_t index = static_cast<std::size_t>(std::max(sort_order_, 1) - 1);
  return setup_.orders[std::min(index, setup_.orders.size() - 1)];
}

const FieldDeclaration* BrowseList::Field(std::string_view name) const {
  return FindField(DeclarationOf(setup_.file), name);
}

int BrowseList::RequestOfButton(int field) const {
  // A button the setup leaves out keeps the number 0, so an event without a field would otherwise
  // match it.
  if (field == 0) return 0;
  if (field == setup_.insert_button) return platform::Request::Insert;
  if (field == setup_.change_button) return platform::Request::Change;
  if (field == setup_.delete_button) return platform::Request::Delete;
  return 0;
}

bool BrowseList::HandleEvent(int event, int field, int key_code) {
  form_response_ = 0;
  // After a failed read the window is closing: an event of any control is taken and dropped, and
  // only the two closing events go on.
  if (failed_ && event != Event::CloseWindow && event != Event::CloseDown) return field != 0;
  if (field == setup_.list) {
    switch (event) {
      case Event::NewSelection:
        NewSelection(key_code);
        return true;
      case Event::ScrollUp:
      case Event::ScrollDown:
      case Event::PageUp:
      case Event::PageDown:
      case Event::ScrollTop:
      case Event::ScrollBottom:
        ScrollEvent(event);
        return true;
      case Event::ScrollDrag:
        ThumbJump();
        return true;
      case Event::Locate:
        TypeAhead();
        return true;
      case Event::AlertKey:
        AlertKey(key_code);
        return true;
      case Event::Sized:
        RowsShownChanged();
        return true;
      default:
        return true;
    }
  }
  if (event != Event::Accepted || field == 0) return false;
  if (field == setup_.insert_button) {
    // FetchSelected is false for an empty page as well as for a record that has gone; an insert
    // needs no record, so the empty page still allows it.
    if (FetchSelected() || row_count_ == 0) CallUpdateForm(platform::Request::Insert);
    return true;
  }
  if (field == setup_.change_button || field == setup_.delete_button) {
    // The rows keep only the row fields, so the whole record must be read again before a form
    // works on it.
    if (FetchSelected()) {
      CallUpdateForm(field == setup_.change_button ? platform::Request::Change
                                                   : platform::Request::Delete);
    }
    return true;
  }
  return false;
}

// Runs at every refresh and returns early when order, parent and force flag ask for nothing. A
// previous_sort_order_ of 0 marks the first call.
void BrowseList::ChooseOrder() {
  previous_sort_order_ = sort_order_;
  sort_order_ = setup_.order_selector ? setup_.order_selector() : 1;
  sort_order_ = std::clamp(sort_order_, 1, static_cast<int>(setup_.orders.size()));
  const bool ranged = !setup_.range_field.empty();
  const bool parent_changed = ranged && Recordings().record.reference_number != range_value_;
  if (sort_order_ == previous_sort_order_ && !force_refresh_ && !parent_changed) return;
  // The highlighted record, read whole; its place in the new order is
  // found by its own position, so that a duplicate key value cannot put
  // another record at the top.
  std::string position;
  // The record must be fetched before ResetView reopens the view in the new order; its position is
  // then taken from that new view.
  if (row_count_ > 0 && previous_sort_order_ != 0 && FetchSelected()) {
    ResetView();
    position = view_.CurrentRecordPosition();
  } else {
    ResetView();
  }
  // Mode 1 starts at a position, 2 at the buffer's key value, 3 at the start of the order. Going
  // from order 1 to 3 with a row highlighted gives mode 1; a new parent gives 3, since the old
  // position belongs to another recording's children.
  if (previous_sort_order_ == 0) {
    locate_mode_ = setup_.select_request ? 2 : 3;
  } else if (parent_changed) {
    locate_mode_ = 3;
  } else if (!position.empty()) {
    locate_mode_ = 1;
    locate_position_ = std::move(position);
  } else {
    locate_mode_ = 2;
  }
  LocateAndLoad();
  if (failed_) return;
  if (row_count_ > 0) RowToRecord(current_row_);
  BuildThumbTable();
}

void BrowseList::RefreshWindow() {
  if (window_refresh_) {
    window_refresh_();
    return;
  }
  BrowseList* const self[] = {this};
  RefreshLists(window_, self);
}

// The order of the lists counts: a ranged list's check compares with the RECORDINGS buffer, so a
// list that fills that buffer comes before it. After a failure nothing is displayed and the force
// flags stay set.
void BrowseList::RefreshLists(platform::Window& window, std::span<BrowseList* const> lists) {
  if (window.InAcceptAll()) return;
  for (BrowseList* list : lists) {
    if (list->failed_) return;
    list->ChooseOrder();
    if (list->failed_) return;
  }
  for (BrowseList* list : lists) {
    window.Set(list->setup_.list, Property::ThumbPosition, std::int64_t{list->thumb_position_});
  }
  window.Display();
  for (BrowseList* list : lists) list->force_refresh_ = false;
}

void BrowseList::NewSelection(int key_code) {
  // Cleared before anything else, so that a selection change made while this one is handled can
  // queue its own event.
  selection_event_pending_ = false;
  if (key_code == platform::MouseKey::Right) {
    std::string text = row_count_ > 0 ? setup_.popup_text : setup_.empty_popup_text;
    if (!FormAvailable()) {
      // Without a form every item is shown, none can be chosen.
      std::string disabled;
      std::size_t start = 0;
      // Splits at each '|' and marks the items with '~'. "|&Insert|-|~&Delete" becomes
      // "|~&Insert|-|~&Delete": empty items, separators and items already marked stay as they are.
      // The <= lets an empty last item through, and start then passes the size and ends the loop.
      while (start <= text.size()) {
        const std::size_t end = std::min(text.find('|', start), text.size());
        std::string item = text.substr(start, end - start);
        if (!item.empty() && item != "-" && item[0] != '~') disabled += '~';
        disabled += item;
        if (end < text.size()) disabled += '|';
        start = end + 1;
      }
      text = disabled;
    }
    const int buttons[] = {setup_.insert_button, setup_.change_button, setup_.delete_button};
    const int choice = platform::Popup(text);
    // The choice is posted as a press of the button, so it takes the same path through
    // HandleEvent, with its fetch of the record. Other results choose nothing.
    if (choice >= 1 && choice <= 3) window_.Post(Event::Accepted, buttons[choice - 1]);
    return;
  }
  if (row_count_ == 0) return;
  current_row_ = HighlightedRow();
  // The buffer must hold the new row before RefreshWindow, whose order checks compare ranged lists
  // with the RECORDINGS buffer.
  RowToRecord(current_row_);
  PlaceThumb();
  RefreshWindow();
}

// The keys post button presses and never call a form directly. Insert works on an empty page; the
// others need a row.
void BrowseList::AlertKey(int key_code) {
  const bool rows = row_count_ > 0;
  switch (key_code) {
    case kDoubleClick:
      if (rows) {
        window_.Post(Event::Accepted, setup_.change_button);
        RowToRecord(HighlightedRow());
      }
      break;
    case kInsertKey:
      window_.Post(Event::Accepted, setup_.insert_button);
      break;
    case kDeleteKey:
      if (rows) window_.Post(Event::Accepted, setup_.delete_button);
      break;
    case kCtrlEnterKey:
      if (rows) window_.Post(Event::Accepted, setup_.change_button);
      break;
    default:
      break;
  }
  QueueSelectionEvent();
}

// Several requests before NewSelection runs give one event: after an insert both LocateAndLoad and
// CallUpdateForm ask, and the second finds the flag set.
void BrowseList::QueueSelectionEvent() {
  if (selection_event_pending_) return;
  selection_event_pending_ = true;
  window_.Post(Event::NewSelection, setup_.list);
}

// Hands the control the whole page each time. The highlight is set after the rows it refers to.
void BrowseList::ShowRows() {
  std::vector<platform::ListRow> rows;
  rows.reserve(row_queue_.size());
  for (const Row& row : row_queue_) {
    platform::ListRow shown;
    std::size_t at = 0;
    for (const FieldDeclaration* field : row_fields_) {
      shown.cells.push_back(CellText(*field, row.fields.data() + at));
      at += field->size;
    }
    rows.push_back(std::move(shown));
  }
  window_.SetRows(setup_.list, std::move(rows));
  window_.Set(setup_.list, Property::Selected, std::int64_t{current_row_});
}

void BrowseList::SetChangeButtons(bool rows) {
  const bool enabled = rows && FormAvailable();
  window_.Enable(setup_.change_button, enabled);
  window_.Enable(setup_.delete_button, enabled);
}

}  // namespace songloft::app
