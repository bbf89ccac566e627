// OpenTable: the state of one open of one table, one per file control block
// (per thread for a block declared threaded). Built from the declaration on
// the block's first operation; lives until close or a failed open.
#pragma once

#include "storage/tables/Layer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/FileControlBlock.h"
#include "storage/PageFile.h"
#include "storage/format/Items.h"
#include "storage/pager/Cursor.h"

namespace songloft::storage {

class PhysicalFile;

// One entry of the table's field list, as the definition stream stores it.
struct Field {
  uint8_t type = 0;     // value type code; 22 for a group
  uint32_t offset = 0;  // in the record
  std::string name;
  uint32_t elements = 1;       // product of the array dimensions
  uint32_t size = 0;           // elements x element size
  bool overlay = false;        // overlays space declared before it
  uint16_t number = 0;         // position in the declaration, from 0 (the record group)
  uint8_t places = 0;          // packed decimals: digits after the point
  uint8_t decimal_size = 0;    // packed decimals: bytes of one element
  uint32_t string_length = 0;  // strings: the declared length
  std::string picture;         // strings: the display picture
  uint32_t member_count = 0;   // groups: direct members that follow
  uint32_t dimension_count = 0;
};

struct KeyComponent {
  uint32_t field = 0;  // index into OpenTable::fields
  bool descending = false;
};

struct KeyDescriptor {
  std::string name;
  std::string external_name;
  uint8_t flags = 0;   // stored flags
  uint8_t number = 0;  // position in the declaration, from 0: the key number in entries
  std::vector<KeyComponent> components;
  // The tree the entries live in: the table's own file, or for a dynamic
  // index a file of its own in memory.
  std::shared_ptr<PhysicalFile> file;
  std::shared_ptr<Cursor> count_cursor;  // on the key's CountItem
  std::shared_ptr<Cursor> cursor;        // for the key layer's own use

  bool duplicates() const { return flags & kStoredKeyDuplicates; }
  bool optional() const { return flags & kStoredKeyOptional; }
  bool no_case() const { return flags & kStoredKeyNoCase; }
  bool index() const { return flags & kStoredKeyIndex; }
  bool dynamic() const { return flags & kStoredKeyDynamic; }
};

struct MemoDescriptor {
  std::string name;
  std::string external_name;
  uint32_t maximum_size = 0;
  uint8_t flags = 0;  // driver::kMemoBinary, driver::kMemoLargeObject
  // The text buffer lives in the control block's memo block so that the
  // program reads it there; maximum_size bytes, space-filled at open.
  std::string* buffer = nullptr;
  std::string large_object;  // the object's bytes, for a large object
  std::shared_ptr<Cursor> append_cursor;

  bool binary() const { return flags & driver::kMemoBinary; }
  bool large() const { return flags & driver::kMemoLargeObject; }
};

// How the next sequential read finds its item.
enum class SequenceMode {
  kNone,
  kSetFile,             // first (last) record
  kSetFilePointer,      // record n, else the next (previous), else the last
  kSetFileKey,          // the key entry for the buffer's value, then record order
  kSetKey,              // first (last) entry of the key
  kSetKeyValue,         // as set-file-key, then key order
  kSetKeyPointer,       // record n, else the key's last entry, then key order
  kSetKeyValuePointer,  // the entry for (value, n), else the next (previous)
  kRecordOrder,         // after (before) the search item, a DataItem key
  kKeyOrder,            // after (before) the search item, a KeyEntry key
};

struct OpenTable : driver::DriverState {
  // Leaves the running transaction (storage/Transactions.cpp).
  ~OpenTable() override;

  driver::FileControlBlock* block = nullptr;

  // From the declaration.
  std::string declared_name;
  std::string option;
  uint32_t flags = 0;  // driver::kDeclared...
  std::vector<Field> fields;
  std::vector<KeyDescriptor> keys;
  std::vector<MemoDescriptor> memos;

  // From naming and open.
  std::string file_name;     // resolved file name
  std::string table_name;    // upper case; "UNNAMED" without a table part
  bool names_table = false;  // the block's name had a table part
  int32_t open_mode = 0;
  std::shared_ptr<PhysicalFile> file;
  uint32_t table_number = 0;
  std::shared_ptr<Cursor> append_cursor;  // for appending DataItems
  std::shared_ptr<Cursor> count_cursor;   // on the table's own CountItem

  // Records.
  uint8_t* record = nullptr;  // the program's buffer
  uint32_t record_length = 0;
  std::vector<uint8_t> saved;  // the record as last read or written
  uint32_t current_record = 0;

  // The sequence.
  SequenceMode mode = SequenceMode::kNone;
  std::string search_item;  // key part of the last item returned, or the start
  int sequence_key = -1;    // index into keys; -1 for record order
  int value_key = -1;       // set-file-key and set-key-value: the key searched
  uint32_t sequence_pointer = 0;
  // Where the last reads stood, so that the next ones near them search
  // within the same page: the sequence's item, the record read, the memos.
  Cursor sequence_cursor;
  Cursor record_cursor;
  Cursor memo_cursor;
  // Items the reads copy into, kept so that their buffers, once grown, serve
  // every later read: the sequence's item, a key entry's record, a memo chunk.
  Item sequence_item;
  Item record_item;
  Item memo_item;

  // One-shot requests for the next read.
  bool hold_requested = false;
  int32_t hold_timeout = -1;  // seconds; -1 waits without limit
  bool watch_requested = false;
  bool no_memos_requested = false;

  // Marks about the current record.
  bool held = false;
  uint32_t held_record = 0;
  bool watched = false;
  bool memos_not_loaded = false;

  int64_t wait_start = 0;  // hundredths of a second
  std::string position;    // the last position string

  bool oem() const { return flags & driver::kDeclaredOem; }
};

}  // namespace songloft::storage
