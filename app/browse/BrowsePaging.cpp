// The browse list's page (see BrowseList.h): rows loaded from the view
// and slid along it, the steps and pages of scrolling, the letters typed,
// and the rebuilds around a position.
#include <algorithm>
#include <cstring>
#include <utility>

#include "app/browse/BrowseList.h"
#include "app/catalogue/CatalogueFileId.h"
#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/StandardMessages.h"
#include "driver/ErrorCodes.h"
#include "platform/Events.h"
#include "values/RecordIntegers.h"

namespace songloft::app {
namespace {

namespace Event = platform::Event;
using platform::Property;

}  // namespace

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

void BrowseList::TypeAhead() {
  const std::string typed = platform::AsText(window_.Get(setup_.list, Property::Text));
  const BrowseOrder& order = Order();
  if (typed.empty() || order.thumb_field.empty()) return;
  const FileDeclaration& declaration = DeclarationOf(setup_.file);
  const FieldDeclaration* field = Field(order.thumb_field);
  if (field == nullptr) return;
  std::int64_t number = 0;
  if (!IsTextField(*field)) {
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
  BlankRecord(declaration, block_.record);
  uint8_t* at = block_.record + field->offset;
  if (IsTextField(*field)) {
    AssignText({reinterpret_cast<char*>(at), field->size}, typed);
  } else {
    values::WriteIntegerField(field->type, at, number);
  }
  locate_mode_ = 2;
  LocateAndLoad();
}

void BrowseList::SetRangeField() {
  if (setup_.range_field.empty()) return;
  const FieldDeclaration* field = Field(setup_.range_field);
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
    ClearThreadRecord(setup_.file);
    current_row_ = 0;
    ShowRows();
    SetChangeButtons(false);
  }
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

}  // namespace songloft::app
