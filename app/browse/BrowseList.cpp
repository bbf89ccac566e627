// The page-loaded browse list (see BrowseList.h): the page, its loading and
// sliding, the rebuilds around a position, the order check and the calls of
// the update forms.
#include "app/browse/BrowseList.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "app/browse/ThumbTable.h"
#include "app/browse/UpdateFormSeam.h"
#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/StandardMessages.h"
#include "app/catalogue/StoredTime.h"
#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "platform/Events.h"
#include "platform/GlobalRequest.h"
#include "platform/PopupMenu.h"
#include "values/CharacterTables.h"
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

const FieldDeclaration* FindField(const FileDeclaration& declaration, std::string_view name) {
  for (const FieldDeclaration& field : declaration.fields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

bool IsText(const FieldDeclaration& field) {
  return field.type == driver::field_type::kString;
}

std::string CellText(const FieldDeclaration& field, const uint8_t* bytes) {
  if (IsText(field)) {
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

BrowseList::BrowseList(platform::Window& window, BrowseListSetup setup)
    : window_(window),
      setup_(std::move(setup)),
      block_(ThreadBlock(setup_.file)),
      view_(block_),
      thumb_tables_(setup_.orders.size()) {
  const FileDeclaration& declaration = DeclarationOf(setup_.file);
  for (std::string_view name : setup_.row_fields) {
    if (const FieldDeclaration* field = FindField(declaration, name)) {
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

int BrowseList::RowsShown() const {
  return std::max<int>(
      1, static_cast<int>(platform::AsInteger(window_.Get(setup_.list, Property::RowsShown))));
}

int BrowseList::Clamped(int row) const {
  if (row_count_ == 0) return 0;
  return std::clamp(row, 1, row_count_);
}

int BrowseList::HighlightedRow() const {
  return Clamped(
      static_cast<int>(platform::AsInteger(window_.Get(setup_.list, Property::Selected))));
}

const BrowseOrder& BrowseList::Order() const {
  const std::size_t index = static_cast<std::size_t>(std::max(sort_order_, 1) - 1);
  return setup_.orders[std::min(index, setup_.orders.size() - 1)];
}

int BrowseList::RequestOfButton(int field) const {
  if (field == 0) return 0;
  if (field == setup_.insert_button) return platform::Request::Insert;
  if (field == setup_.change_button) return platform::Request::Change;
  if (field == setup_.delete_button) return platform::Request::Delete;
  return 0;
}

bool BrowseList::HandleEvent(int event, int field, int key_code) {
  form_response_ = 0;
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
    if (FetchSelected() || row_count_ == 0) CallUpdateForm(platform::Request::Insert);
    return true;
  }
  if (field == setup_.change_button || field == setup_.delete_button) {
    if (FetchSelected()) {
      CallUpdateForm(field == setup_.change_button ? platform::Request::Change
                                                   : platform::Request::Delete);
    }
    return true;
  }
  return false;
}

// --- Loading rows ---

void BrowseList::RecordToRow() {
  Row row;
  row.fields.reserve(row_bytes_);
  for (const FieldDeclaration* field : row_fields_) {
    row.fields.insert(row.fields.end(), block_.record + field->offset,
                      block_.record + field->offset + field->size);
  }
  row.position = view_.Position();
  if (fill_direction_ == kForward) {
    row_queue_.push_back(std::move(row));
  } else {
    row_queue_.push_front(std::move(row));
  }
  ++row_count_;
}

void BrowseList::RowToRecord(int row) {
  if (row < 1 || row > row_count_) return;
  const Row& source = row_queue_[static_cast<std::size_t>(row - 1)];
  std::size_t at = 0;
  for (const FieldDeclaration* field : row_fields_) {
    std::memcpy(block_.record + field->offset, source.fields.data() + at, field->size);
    at += field->size;
  }
}

void BrowseList::LoadRows(int page_at_least) {
  const bool forward = fill_direction_ == kForward;
  // The view measures the list on its own thread: a page asked for at one
  // size is not cut to a smaller one while it is read, which would drop the
  // rows it was read around; the shrink's own event reshapes it after.
  const int least = std::max(rows_wanted_, page_at_least);
  auto page_size = [&] { return std::max(RowsShown(), least); };
  if (row_count_ > 0) {
    const std::string edge = forward ? row_queue_.back().position : row_queue_.front().position;
    view_.ResetToPosition(edge);
    const int32_t result = view_.Next();
    if (result != 0 && result != driver::error::kRecordNotAvailable) {
      RetrievalError();
      return;
    }
    // The edge row's record is gone when the read gave another record: its
    // neighbour after it, which filling forward is the first new row.
    if (result == 0 && forward && rows_wanted_ > 0 && view_.Position() != edge) {
      if (add_to_page_) {
        while (row_count_ >= page_size()) {
          row_queue_.pop_front();
          --row_count_;
        }
        RecordToRow();
      }
      --rows_wanted_;
    }
  }
  while (rows_wanted_ != 0) {
    const int32_t result = forward ? view_.Next() : view_.Previous();
    if (result == driver::error::kRecordNotAvailable) break;
    if (result != 0) {
      RetrievalError();
      return;
    }
    if (add_to_page_) {
      // The rows shown are read afresh: a list that shrank drops more.
      while (row_count_ > 0 && row_count_ >= page_size()) {
        if (forward) {
          row_queue_.pop_front();
        } else {
          row_queue_.pop_back();
        }
        --row_count_;
      }
      RecordToRow();
    }
    --rows_wanted_;
  }
  add_to_page_ = true;
}

void BrowseList::RetrievalError() {
  failed_ = true;
  ShowStandardMessage(message::kRecordRetrievalError, DeclarationOf(setup_.file).label);
  window_.Post(Event::CloseWindow);
}

void BrowseList::EmptyPage() {
  row_queue_.clear();
  row_count_ = 0;
}

// --- Scrolling ---

void BrowseList::StepOne() {
  current_row_ = Clamped(current_row_);
  if (scroll_event_ == Event::ScrollUp && current_row_ > 1) {
    --current_row_;
  } else if (scroll_event_ == Event::ScrollDown && current_row_ < row_count_) {
    ++current_row_;
  } else {
    rows_wanted_ = 1;
    fill_direction_ = scroll_event_ == Event::ScrollUp ? kBackward : kForward;
    LoadRows();
  }
  current_row_ = Clamped(current_row_);
}

void BrowseList::TurnPage() {
  rows_wanted_ = RowsShown();
  fill_direction_ = scroll_event_ == Event::PageUp ? kBackward : kForward;
  LoadRows();
  current_row_ = Clamped(current_row_);
  if (rows_wanted_ > 0) {
    current_row_ = Clamped(scroll_event_ == Event::PageUp ? current_row_ - rows_wanted_
                                                          : current_row_ + rows_wanted_);
  }
}

void BrowseList::JumpToEnd() {
  EmptyPage();
  ResetView();
  rows_wanted_ = RowsShown();
  fill_direction_ = scroll_event_ == Event::ScrollTop ? kForward : kBackward;
  LoadRows();
  current_row_ = scroll_event_ == Event::ScrollTop ? Clamped(1) : row_count_;
}

void BrowseList::ScrollEvent(int event) {
  if (row_count_ == 0) return;
  scroll_event_ = event;
  if (event == Event::ScrollUp || event == Event::ScrollDown) {
    StepOne();
  } else if (event == Event::PageUp || event == Event::PageDown) {
    TurnPage();
  } else {
    JumpToEnd();
  }
  if (failed_) return;
  ShowRows();
  if (row_count_ == 0) FinishPage(0);  // another program emptied the file
  QueueSelectionEvent();
}

void BrowseList::ThumbJump() {
  if (!setup_.thumb || row_count_ == 0) return;
  const int t =
      static_cast<int>(platform::AsInteger(window_.Get(setup_.list, Property::ThumbPosition)));
  if (t <= 1) {
    window_.Post(Event::ScrollTop, setup_.list);
    return;
  }
  if (t >= kThumbEntries) {
    window_.Post(Event::ScrollBottom, setup_.list);
    return;
  }
  const BrowseOrder& order = Order();
  const FieldDeclaration* field = FindField(DeclarationOf(setup_.file), order.thumb_field);
  if (field == nullptr) return;
  const ThumbTable& table = thumb_tables_[static_cast<std::size_t>(sort_order_ - 1)];
  uint8_t* at = block_.record + field->offset;
  if (IsText(*field)) {
    AssignText({reinterpret_cast<char*>(at), field->size},
               table.strings[static_cast<std::size_t>(t - 1)]);
  } else {
    values::WriteIntegerField(field->type, at, table.numbers[static_cast<std::size_t>(t - 1)]);
  }
  locate_mode_ = 2;
  LocateAndLoad();
}

void BrowseList::TypeAhead() {
  const std::string typed = platform::AsText(window_.Get(setup_.list, Property::Text));
  const BrowseOrder& order = Order();
  if (typed.empty() || order.thumb_field.empty()) return;
  const FileDeclaration& declaration = DeclarationOf(setup_.file);
  const FieldDeclaration* field = FindField(declaration, order.thumb_field);
  if (field == nullptr) return;
  std::int64_t number = 0;
  if (!IsText(*field)) {
    // A number is typed as its digits; anything else finds nothing.
    constexpr std::size_t kDigits = 18;
    if (typed.size() > kDigits ||
        !std::all_of(typed.begin(), typed.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return;
    }
    number = std::stoll(typed);
  }
  // The rest of the key at its lowest, so that the located row is the
  // first of those that start with the letters.
  std::memset(block_.record, 0, declaration.record_length);
  for (const FieldDeclaration& each : declaration.fields) {
    if (IsText(each)) std::memset(block_.record + each.offset, ' ', each.size);
  }
  uint8_t* at = block_.record + field->offset;
  if (IsText(*field)) {
    AssignText({reinterpret_cast<char*>(at), field->size}, typed);
  } else {
    values::WriteIntegerField(field->type, at, number);
  }
  locate_mode_ = 2;
  LocateAndLoad();
}

void BrowseList::QueueSelectionEvent() {
  if (selection_event_pending_) return;
  selection_event_pending_ = true;
  window_.Post(Event::NewSelection, setup_.list);
}

// --- Positioning and rebuilding ---

void BrowseList::SetRangeField() {
  if (setup_.range_field.empty()) return;
  const FieldDeclaration* field = FindField(DeclarationOf(setup_.file), setup_.range_field);
  if (field == nullptr) return;
  // The link field keeps the low 16 bits of the recording's number.
  values::WriteIntegerField(field->type, block_.record + field->offset,
                            Recordings().record.reference_number);
}

void BrowseList::ResetView() {
  view_.Close();
  SetRangeField();
  view_.SetOrderAtStart(Order().key);
  view_.SetFilter(setup_.filter);
  view_.Open();
  if (!setup_.range_field.empty()) range_value_ = Recordings().record.reference_number;
}

void BrowseList::LocateAndLoad() {
  if (locate_mode_ == 1) {
    saved_position_ =
        locate_position_.empty() ? view_.Position() : std::exchange(locate_position_, {});
    view_.ResetToPosition(saved_position_);
  } else {
    view_.Close();
    SetRangeField();
    if (locate_mode_ == 2) {
      view_.SetOrderAtKeyValue(Order().key);
    } else {
      view_.SetOrderAtStart(Order().key);
    }
    view_.SetFilter(setup_.filter);
    if (!setup_.range_field.empty()) range_value_ = Recordings().record.reference_number;
    view_.Open();
  }
  EmptyPage();
  rows_wanted_ = 1;
  fill_direction_ = kForward;
  add_to_page_ = false;
  LoadRows();
  if (failed_) return;
  if (rows_wanted_ != 0) {
    // Nothing from the position on: the first page of the order.
    scroll_event_ = Event::ScrollTop;
    JumpToEnd();
    if (failed_) return;
    FinishPage(1);
  } else {
    rebuild_mode_ = 1;
    RebuildPage();
  }
  QueueSelectionEvent();
}

void BrowseList::RebuildPage() {
  platform::BusyCursor busy;
  int fallback = 1;  // the row to highlight when the saved one is gone
  if (rebuild_mode_ == 1) {
    saved_position_ = view_.Position();
    view_.ResetToPosition(saved_position_);
    rebuild_mode_ = 3;
  } else if (row_count_ > 0) {
    fallback = current_row_ >= 1 && current_row_ <= row_count_ ? current_row_ : row_count_;
    saved_position_ = row_queue_[static_cast<std::size_t>(fallback - 1)].position;
    view_.ResetToPosition(row_queue_.front().position);
    rebuild_mode_ = 3;
  } else {
    saved_position_.clear();
    ResetView();
  }
  EmptyPage();
  rows_wanted_ = RowsShown();
  fill_direction_ = rebuild_mode_ == 3 ? kForward : kBackward;
  LoadRows();
  if (failed_) return;
  if (!saved_position_.empty() && rows_wanted_ > 0) {
    if (row_count_ == 0) ResetView();
    fill_direction_ = fill_direction_ == kForward ? kBackward : kForward;
    LoadRows(row_count_ + rows_wanted_);
    if (failed_) return;
  }
  int highlight = 1;
  if (!saved_position_.empty()) {
    highlight = fallback;
    for (int row = 1; row <= row_count_; ++row) {
      if (row_queue_[static_cast<std::size_t>(row - 1)].position == saved_position_) {
        highlight = row;
        break;
      }
    }
  }
  FinishPage(highlight);
}

void BrowseList::FinishPage(int highlight) {
  if (row_count_ > 0) {
    current_row_ = Clamped(highlight);
    ShowRows();
    RowToRecord(current_row_);
    SetChangeButtons(true);
  } else {
    ClearRecord();
    current_row_ = 0;
    ShowRows();
    SetChangeButtons(false);
  }
}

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
  if (row_count_ > 0 && previous_sort_order_ != 0 && FetchSelected()) {
    ResetView();
    position = view_.CurrentRecordPosition();
  } else {
    ResetView();
  }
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

bool BrowseList::FetchSelected() {
  if (row_count_ == 0) return false;
  current_row_ = HighlightedRow();
  const Row& row = row_queue_[static_cast<std::size_t>(current_row_ - 1)];
  if (view_.RegetByPosition(row.position) == 0) return true;
  // Gone since the page was read: show what is there now, act on nothing.
  rebuild_mode_ = 2;
  RebuildPage();
  if (!failed_) QueueSelectionEvent();
  return false;
}

void BrowseList::RowsShownChanged() {
  if (row_count_ == 0 || failed_) return;
  const int shown = RowsShown();
  if (row_count_ == shown) return;
  // Keep the highlighted row on the page: when it would fall below a page
  // that shrank, the page starts further down.
  current_row_ = HighlightedRow();
  while (row_count_ > shown && current_row_ > shown) {
    row_queue_.pop_front();
    --row_count_;
    --current_row_;
  }
  rebuild_mode_ = 2;
  RebuildPage();
  if (!failed_) QueueSelectionEvent();
}

// --- Selection, thumb, keys and menu ---

void BrowseList::NewSelection(int key_code) {
  selection_event_pending_ = false;
  if (key_code == platform::MouseKey::Right) {
    std::string text = row_count_ > 0 ? setup_.popup_text : setup_.empty_popup_text;
    if (!FormAvailable()) {
      // Without a form every item is shown, none can be chosen.
      std::string disabled;
      std::size_t start = 0;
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
    if (choice >= 1 && choice <= 3) window_.Post(Event::Accepted, buttons[choice - 1]);
    return;
  }
  if (row_count_ == 0) return;
  current_row_ = HighlightedRow();
  RowToRecord(current_row_);
  PlaceThumb();
  RefreshWindow();
}

int64_t BrowseList::ThumbNumber() const {
  const FieldDeclaration* field = FindField(DeclarationOf(setup_.file), Order().thumb_field);
  return field == nullptr ? 0
                          : values::ReadIntegerField(field->type, block_.record + field->offset);
}

std::string BrowseList::ThumbText() const {
  const FieldDeclaration* field = FindField(DeclarationOf(setup_.file), Order().thumb_field);
  if (field == nullptr) return {};
  return values::CurrentCharacterTables().ToUpper(
      std::string_view(reinterpret_cast<const char*>(block_.record + field->offset), field->size));
}

void BrowseList::PlaceThumb() {
  if (!setup_.thumb || Order().spread == ThumbSpread::kNone) return;
  if (row_count_ >= RowsShown()) {
    window_.Set(setup_.list, Property::VerticalScroll, std::int64_t{1});
    const ThumbTable& table = thumb_tables_[static_cast<std::size_t>(sort_order_ - 1)];
    thumb_position_ = Order().spread == ThumbSpread::kNumber ? table.PositionOf(ThumbNumber())
                                                             : table.PositionOf(ThumbText());
  } else {
    window_.Set(setup_.list, Property::VerticalScroll, std::int64_t{0});
  }
}

void BrowseList::BuildThumbTable() {
  if (!setup_.thumb || Order().spread == ThumbSpread::kNone) return;
  const FieldDeclaration* field = FindField(DeclarationOf(setup_.file), Order().thumb_field);
  if (field == nullptr) return;
  // The two reads go through the record buffer; what it held is the
  // highlighted row's, which the page's owner still needs.
  const std::vector<uint8_t> kept(block_.record, block_.record + block_.record_length);
  ResetView();
  view_.Previous();
  const int64_t high_number = ThumbNumber();
  const std::string high_text = ThumbText();
  ResetView();
  view_.Next();
  const int64_t low_number = ThumbNumber();
  const std::string low_text = ThumbText();
  std::memcpy(block_.record, kept.data(), kept.size());
  driver::ClearError();
  ThumbTable& table = thumb_tables_[static_cast<std::size_t>(sort_order_ - 1)];
  if (Order().spread == ThumbSpread::kNumber) {
    thumb_low_number_ = low_number;
    thumb_high_number_ = high_number;
    table.numbers = NumberSpread(low_number, high_number);
  } else {
    thumb_low_text_ = low_text;
    thumb_high_text_ = high_text;
    table.strings = StringSpread(low_text, high_text, field->size, UpperCaseAlphabet());
  }
}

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

// --- The page on the screen ---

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

void BrowseList::ClearRecord() {
  for (const FieldDeclaration& field : DeclarationOf(setup_.file).fields) {
    std::memset(block_.record + field.offset, IsText(field) ? ' ' : 0, field.size);
  }
  for (driver::MemoBlock& memo : block_.memos)
    std::fill(memo.buffer.begin(), memo.buffer.end(), ' ');
}

// --- The update forms ---

void BrowseList::CallUpdateForm(int request) {
  if (!FormAvailable()) return;
  view_.Close();
  if (request == platform::Request::Insert) {
    // The file has no current record, and the buffer starts blank.
    driver::Perform(block_, driver::op::kGetByPointer, {0});
    driver::ClearError();
    ClearRecord();
    if (!setup_.range_field.empty()) {
      const FieldDeclaration* field = FindField(DeclarationOf(setup_.file), setup_.range_field);
      if (field != nullptr)
        values::WriteIntegerField(field->type, block_.record + field->offset, range_value_);
    }
  }
  platform::SetGlobalRequest(request);
  RunUpdateForm(setup_.file);
  const int response = platform::GlobalResponse();
  form_response_ = response;
  view_.Open();
  if (response == platform::Response::Completed) {
    if (request == platform::Request::Delete) {
      if (current_row_ >= 1 && current_row_ <= row_count_) {
        row_queue_.erase(row_queue_.begin() + (current_row_ - 1));
        --row_count_;
      }
      rebuild_mode_ = 2;
      ResetView();
      RebuildPage();
    } else {
      // The record just written, found by its own position: its key value
      // would find the first of its duplicates.
      locate_position_ = view_.CurrentRecordPosition();
      locate_mode_ = locate_position_.empty() ? 2 : 1;
      LocateAndLoad();
    }
    if (failed_) return;
    BuildThumbTable();
    QueueSelectionEvent();
  }
  window_.Select(setup_.list);
  RefreshWindow();
}

// --- The window's event loop ---

BrowseWindowLoop::BrowseWindowLoop(platform::Window& window, std::vector<BrowseList*> lists,
                                   BrowseWindowFields fields, platform::ProcedureCall& call)
    : window_(window), lists_(std::move(lists)), fields_(fields), call_(call) {
  for (BrowseList* list : lists_) list->window_refresh_ = [this] { Refresh(); };
}

BrowseWindowLoop::~BrowseWindowLoop() {
  for (BrowseList* list : lists_) list->window_refresh_ = nullptr;
}

void BrowseWindowLoop::Refresh() {
  BrowseList::RefreshLists(window_, lists_);
}

bool BrowseWindowLoop::Step() {
  const int event = window_.Event();
  const int field = window_.Field();
  if (field == 0) {
    if (event == Event::OpenWindow) {
      if (!opened_before_) {
        opened_before_ = true;
        Refresh();
      }
      window_.Select(fields_.first_control);
      return true;
    }
    if (event == Event::GainFocus) {
      for (BrowseList* list : lists_) list->SetForceRefresh();
      Refresh();
      return true;
    }
    return false;
  }
  for (BrowseList* list : lists_) {
    const int request = event == Event::Accepted ? list->RequestOfButton(field) : 0;
    if (request != 0) {
      for (BrowseList* other : lists_) {
        if (other != list) other->FetchSelected();
      }
      call_.request = request;
    }
    if (!list->HandleEvent(event, field, window_.KeyCode())) continue;
    if (request != 0) {
      call_.RestoreRequest();
      if (fields_.adopts_response && list->FormResponse() != 0) {
        call_.response = list->FormResponse();
      }
    }
    return true;
  }
  if (field == fields_.sheet && fields_.sheet != 0) {
    if (event == Event::Accepted || event == Event::NewSelection || event == Event::TabChanging ||
        event == Event::Selected) {
      Refresh();
    }
    return true;
  }
  return false;
}

}  // namespace songloft::app
