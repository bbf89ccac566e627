// The view: a key-ordered, filtered cursor over one file, read through the
// file's driver dispatch. Reading a record through the view places it in
// the file's record buffer; records the filter rejects are passed over.
//
// The view keeps its own place (the record it returned last, or where it
// was set or reset), so a read goes on correctly after the driver's
// sequence was ended by an end of the order, or after other opens added or
// deleted records: the view then sets the driver's sequence again from its
// place and passes over that record itself.
//
// REQUIRES: while the view is open, nothing else moves the block's sequence
// (close the view before handing the block to other code, as the browses do
// around an update form).
//
// Position strings (at most 512 bytes; a caller may pad them with blanks):
//   OFFSET SIZE DESCRIPTION
//        0    1 'V'
//        1    3 the order's key number, decimal ("000" for record order)
//        4    3 n, the length of the driver's position, decimal
//        7    n the driver's position: the record number (4 bytes,
//               big-endian), then in key order the key's encoded value
//   Bytes after 7 + n are ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/FileControlBlock.h"
#include "driver/Runtime.h"
#include "platform/FilterExpression.h"

namespace songloft::platform {

inline constexpr int32_t kRecordOrder = 0;
inline constexpr size_t kViewPositionSize = 512;

class FileView {
 public:
  // REQUIRES: file outlives the view and has its dispatcher set.
  explicit FileView(driver::FileControlBlock& file);

  // The next forward read returns the first record of the order, the next
  // backward read the last. key counts from 1 in the block's key list;
  // kRecordOrder reads in record order.
  void SetOrderAtStart(int32_t key);
  // The order of key, placed at the key value the record buffer holds now:
  // the next forward read returns the first record whose key is equal to or
  // after it. In record order this is SetOrderAtStart.
  void SetOrderAtKeyValue(int32_t key);

  // Installs the filter; an empty text means none. A text that does not
  // compile returns false with FilterError() set, and then no record
  // passes until another filter is set.
  bool SetFilter(std::string_view text);
  const std::string& FilterError() const { return filter_error_; }

  // Starts processing with the order, place and filter set. Close ends it;
  // reads fail with 33 while the view is closed.
  void Open();
  void Close();
  bool IsOpen() const { return open_; }

  // 0, or the error posted to the runtime: 33 ("Record Not Available") at
  // either end, leaving the record buffer and memos as they were.
  int32_t Next();
  int32_t Previous();

  // The position of the record the view returned last (kept after a read
  // that found nothing); empty, with 33 posted, when there is none since the
  // order was set or the view reset.
  std::string Position();
  // Places the view on the record of a position: the next read in either
  // direction returns that record itself (or, when it is gone, its
  // neighbour). 0, or 35 for a position the view cannot read.
  int32_t ResetToPosition(std::string_view position);
  // Reads the record of a position into the record buffer without moving
  // the view. 0, or the error (35 when the record is gone).
  int32_t RegetByPosition(std::string_view position);

  // The position, in the view's order, of the file's current record: the
  // one the last operation on the file read or wrote, through the view or
  // not (a form's add or put). Empty, with the error posted, when the file
  // has no current record. Leaves the view where it is.
  std::string CurrentRecordPosition();

  // Whether the reads load the records' memos (they do unless told not
  // to). A list that shows no memo leaves them: a page then costs no memo
  // reads. REQUIRES: no filter of such a view names a memo.
  void SetMemosWanted(bool wanted) { memos_wanted_ = wanted; }

  int32_t order() const { return key_; }

 private:
  enum class Place { kStart, kKeyValue, kAt, kAfter };

  int32_t Read(bool forward);
  int32_t Establish();
  int32_t Call(int32_t code, driver::Arguments arguments = {});
  int32_t CallWithText(int32_t code, const std::string& text, driver::Arguments arguments = {});
  int32_t DriverPosition(std::string* position);
  bool ParsePosition(std::string_view position, std::string* driver_position) const;
  std::string ViewPosition(const std::string& driver_position) const;
  int32_t Fail(int32_t error);
  bool KeyOrder() const { return key_ != kRecordOrder; }

  driver::FileControlBlock& file_;
  int32_t key_ = kRecordOrder;
  Place place_ = Place::kStart;
  std::string place_position_;             // driver position for kAt and kAfter
  std::vector<uint8_t> key_value_record_;  // the buffer when kKeyValue was set
  std::string last_position_;              // driver position of the last record returned
  FilterExpression filter_;
  std::string filter_error_;
  bool open_ = false;
  bool synchronised_ = false;  // the driver's sequence stands at the view's place
  bool memos_wanted_ = true;
};

}  // namespace songloft::platform
