// The page-loaded browse list: one file shown in the order of one of its
// keys through a list control that never holds more rows than it shows and
// never counts the file. The page is refilled from the file around a
// position whenever the person scrolls past its edge, changes the order,
// releases the thumb or comes back from an update form; the thumb is placed
// against a table of 100 key values spread between the first and the last
// record of the order.
//
// One object per list, owned by the procedure of the window that shows it
// and touched only on that window's thread. The procedure's event loop
// hands each accepted event to a BrowseWindowLoop (BrowseWindowLoop.h)
// over its lists, which
// gives a list the events of its list control and of its Insert, Change
// and Delete buttons, and refreshes the window at the first open, on
// regaining the focus and when the order selector changes.
//
// A ranged list shows only the children of the recording in this thread's
// RECORDINGS record buffer: give it the child's link field and the filter
// that keeps to it, for example "PER:REFERENCE_NUMBER" and
// "PER:REFERENCE_NUMBER = REC:REFERENCE_NUMBER", and one order. It is
// rebuilt from the first child whenever that recording changes.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/browse/ThumbTable.h"
#include "app/catalogue/CatalogueFileId.h"
#include "platform/FileView.h"
#include "platform/GlobalRequest.h"
#include "platform/Window.h"

namespace songloft::app {

struct BrowseOrder {
  int32_t key = 0;               // the file's key number, from 1
  std::string_view thumb_field;  // a field of the file; empty with kNone
  ThumbSpread spread = ThumbSpread::kNone;
};

struct BrowseListSetup {
  CatalogueFileId file = CatalogueFileId::kRecordings;
  int list = 0;  // field numbers in the window
  int insert_button = 0;
  int change_button = 0;
  int delete_button = 0;
  std::vector<std::string_view> row_fields;  // in column order
  std::vector<BrowseOrder> orders;           // SortOrder n is orders[n - 1]
  // Picks SortOrder (1 … orders.size()); none: always 1.
  std::function<int()> order_selector;
  // A ranged list: the child's 16-bit link field and the filter keeping the
  // page to the current recording's children.
  std::string_view range_field;
  std::string filter;
  // The right-click menu, with rows and with an empty page; items 1, 2, 3
  // press Insert, Change and Delete.
  std::string popup_text;
  std::string empty_popup_text;
  // The scroll bar and the thumb; lists without them keep the bar hidden.
  bool thumb = true;
  // A window called to select a record starts at the buffer's key value.
  bool select_request = false;
};

class BrowseList {
 public:
  // REQUIRES: window and the file's block outlive the list; the file is in
  // use on this thread.
  BrowseList(platform::Window& window, BrowseListSetup setup);
  ~BrowseList();
  BrowseList(const BrowseList&) = delete;
  BrowseList& operator=(const BrowseList&) = delete;

  // After the window opened: the scroll bar hidden, the alerted keys given.
  void Open();
  // Takes the event if it is the list's (its list control or its three
  // buttons); true then.
  bool HandleEvent(int event, int field, int key_code);
  // The request field's button makes (Request::Insert …); 0 for no button of
  // this list.
  int RequestOfButton(int field) const;
  // The response of the update form the last event called; 0 when it
  // called none.
  int FormResponse() const { return form_response_; }

  // The window's part of a redisplay: the order check, the thumb, every
  // control redisplayed; where a BrowseWindowLoop serves the window, the
  // loop's refresh of all its lists.
  void RefreshWindow();
  // The refresh of a window that shows several lists: each list's order
  // check in turn, then their thumbs, one redisplay.
  static void RefreshLists(platform::Window& window, std::span<BrowseList* const> lists);
  // The order check alone.
  void ChooseOrder();
  void SetForceRefresh() { force_refresh_ = true; }
  // The highlighted row's record into the buffer, read whole. False when it
  // could not be read again (the page is rebuilt then) or the page is empty.
  bool FetchSelected();

  // What the page shows; for the owner and for tests.
  int RowCount() const { return row_count_; }
  int CurrentRow() const { return current_row_; }
  int SortOrder() const { return sort_order_; }
  int ThumbPosition() const { return thumb_position_; }
  int32_t RangeValue() const { return range_value_; }

 private:
  struct Row {
    std::vector<uint8_t> fields;  // the row fields' bytes, in column order
    std::string position;         // RowPosition
  };
  enum Direction : uint8_t { kBackward = 1, kForward = 2 };

  // Never cuts the page below the rows asked for, nor below page_at_least.
  void LoadRows(int page_at_least = 0);
  void StepOne();
  void TurnPage();
  void JumpToEnd();
  void ThumbJump();
  // The first row whose value in the order starts with the letters typed.
  void TypeAhead();
  void ResetView();
  void LocateAndLoad();
  void RebuildPage();
  void NewSelection(int key_code);
  void PlaceThumb();
  void BuildThumbTable();
  void QueueSelectionEvent();
  void AlertKey(int key_code);
  void ScrollEvent(int event);
  void RowsShownChanged();
  void CallUpdateForm(int request);
  friend class BrowseWindowLoop;

  void RecordToRow();
  void RowToRecord(int row);
  // The end of a rebuild: the highlight, the buffer and the buttons.
  void FinishPage(int highlight);
  void ShowRows();
  void SetChangeButtons(bool rows);
  void EmptyPage();
  void RetrievalError();
  int RowsShown() const;
  int HighlightedRow() const;  // the list's, clamped to 1 … RowCount
  int Clamped(int row) const;
  const BrowseOrder& Order() const;
  // The file's field of that name; nullptr when it has none.
  const FieldDeclaration* Field(std::string_view name) const;
  void SetRangeField();
  int64_t ThumbNumber() const;
  std::string ThumbText() const;
  bool FormAvailable() const;

  platform::Window& window_;
  BrowseListSetup setup_;
  driver::FileControlBlock& block_;
  platform::FileView view_;
  std::vector<const FieldDeclaration*> row_fields_;
  std::size_t row_bytes_ = 0;
  std::vector<ThumbTable> thumb_tables_;

  std::deque<Row> row_queue_;  // RowQueue
  int row_count_ = 0;
  int current_row_ = 0;
  int sort_order_ = 0;
  int previous_sort_order_ = 0;
  int scroll_event_ = 0;
  int rows_wanted_ = 0;
  Direction fill_direction_ = kForward;
  bool add_to_page_ = true;
  int locate_mode_ = 3;
  int rebuild_mode_ = 2;
  std::string saved_position_;
  // A position LocateAndLoad's mode 1 starts from in place of the view's
  // own: the record an update form just wrote.
  std::string locate_position_;
  int thumb_position_ = 0;
  bool force_refresh_ = false;
  bool selection_event_pending_ = false;
  int32_t range_value_ = 0;
  bool failed_ = false;  // a read failed; the window is closing
  int form_response_ = 0;
  std::function<void()> window_refresh_;  // set by the loop serving the window
};

}  // namespace songloft::app
