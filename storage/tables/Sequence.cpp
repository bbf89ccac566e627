// Sequence modes and sequential reads.
#include "storage/tables/Sequence.h"

#include "driver/ErrorCodes.h"
#include "driver/StateCheck.h"
#include "storage/format/Items.h"
#include "storage/pager/PhysicalFile.h"
#include "storage/tables/Keys.h"
#include "storage/tables/RecordForm.h"
#include "storage/tables/Records.h"

namespace songloft::storage {
namespace {

namespace error = driver::error;

// The smallest key greater than every key starting with prefix.
std::string PrefixBound(std::string prefix) {
  while (!prefix.empty() && static_cast<uint8_t>(prefix.back()) == 0xFF) prefix.pop_back();
  if (!prefix.empty()) prefix.back() = static_cast<char>(static_cast<uint8_t>(prefix.back()) + 1);
  return prefix;
}

PhysicalFile& KeyFile(OpenTable& table, int key) {
  const KeyDescriptor& descriptor = table.keys[static_cast<size_t>(key)];
  return descriptor.file ? *descriptor.file : *table.file;
}

std::string DataPrefix(const OpenTable& table) {
  return KindPrefix(table.table_number, kDataKind);
}

std::string EntryPrefix(const OpenTable& table, int key) {
  return KeyEntryPrefix(table.table_number, table.keys[static_cast<size_t>(key)].number);
}

bool IsDataItem(const OpenTable& table, const Item& item) {
  return item.key.size() == DataKey(table.table_number, 0).size() &&
         item.key.starts_with(DataPrefix(table));
}

// The item after (before) from that starts with prefix. The sequence's
// cursor, left on the item found, lets the next search start in its page.
bool Neighbour(OpenTable& table, PhysicalFile& file, const std::string& prefix,
               std::string_view from, bool forward, Item* item) {
  Cursor* cursor = &table.sequence_cursor;
  const bool found =
      forward ? file.FindNext(from, item, cursor) : file.FindPrevious(from, item, cursor);
  return found && item->key.starts_with(prefix);
}

bool FirstOrLast(OpenTable& table, PhysicalFile& file, const std::string& prefix, bool forward,
                 Item* item) {
  return forward ? Neighbour(table, file, prefix, prefix, true, item)
                 : Neighbour(table, file, prefix, PrefixBound(prefix), false, item);
}

bool NextRecordItem(OpenTable& table, std::string_view start, bool forward, Item* item) {
  const std::string prefix = DataPrefix(table);
  if (!Neighbour(table, *table.file, prefix, start, forward, item)) return false;
  while (!IsDataItem(table, *item)) {
    // Not a record item: skip it, stepping on from where the cursor stands.
    Cursor& cursor = table.sequence_cursor;
    const bool found =
        forward ? table.file->Next(cursor, item) : table.file->Previous(cursor, item);
    if (!found || !item->key.starts_with(prefix)) return false;
  }
  return true;
}

bool RecordExists(OpenTable& table, uint32_t record_number) {
  Item item;
  return record_number != 0 && table.file->FindExact(DataKey(table.table_number, record_number),
                                                     &item, &table.record_cursor);
}

bool FirstOrLastRecord(OpenTable& table, bool forward, Item* item) {
  const std::string prefix = DataPrefix(table);
  return forward ? NextRecordItem(table, prefix, true, item)
                 : NextRecordItem(table, PrefixBound(prefix), false, item);
}

// The entry for a value: for a key without duplicates the exact entry when
// there is one; otherwise the first after (the last before) the value
// extended with record number 0 (0xFFFFFFFF).
bool EntryForValue(OpenTable& table, int key, const std::string& value_key, bool forward,
                   Item* item) {
  PhysicalFile& file = KeyFile(table, key);
  const std::string prefix = EntryPrefix(table, key);
  if (value_key.size() <= prefix.size()) return FirstOrLast(table, file, prefix, forward, item);
  if (!table.keys[static_cast<size_t>(key)].duplicates() && file.FindExact(value_key, item))
    return true;
  return Neighbour(table, file, prefix, value_key + NumberBytes(forward ? 0 : 0xFFFFFFFF), forward,
                   item);
}

// What a resolved mode found. The item is the table's, reused from read to
// read.
struct Found {
  explicit Found(OpenTable& table) : item(table.sequence_item) {}
  Item& item;
  int key = -1;  // the key whose entry item is; -1 for a DataItem
  SequenceMode then = SequenceMode::kRecordOrder;
};

bool Resolve(OpenTable& table, bool forward, Found* found) {
  const int key = table.sequence_key;
  found->key = -1;
  found->then = key >= 0 ? SequenceMode::kKeyOrder : SequenceMode::kRecordOrder;
  Item& item = found->item;
  switch (table.mode) {
    case SequenceMode::kNone:
      return false;
    case SequenceMode::kSetFile:
      return FirstOrLastRecord(table, forward, &item);
    case SequenceMode::kSetFilePointer: {
      const uint32_t n = table.sequence_pointer;
      if (n == 0) return FirstOrLastRecord(table, forward, &item);
      const std::string exact = DataKey(table.table_number, n);
      if (table.file->FindExact(exact, &item)) return true;
      if (NextRecordItem(table, exact, forward, &item)) return true;
      return FirstOrLastRecord(table, false, &item);
    }
    case SequenceMode::kSetFileKey:
    case SequenceMode::kSetKeyValue:
      found->key = table.value_key;
      found->then = table.mode == SequenceMode::kSetFileKey ? SequenceMode::kRecordOrder
                                                            : SequenceMode::kKeyOrder;
      if (!EntryForValue(table, found->key, table.search_item, forward, &item)) return false;
      // Entries whose record is gone are passed over here, since the order
      // that follows may be record order.
      while (!RecordExists(table, RecordNumberOfEntry(table, found->key, item))) {
        const std::string from = item.key;
        if (!Neighbour(table, KeyFile(table, found->key), EntryPrefix(table, found->key), from,
                       forward, &item)) {
          return false;
        }
      }
      return true;
    case SequenceMode::kSetKey:
      found->key = key;
      return FirstOrLast(table, KeyFile(table, key), EntryPrefix(table, key), forward, &item);
    case SequenceMode::kSetKeyPointer: {
      const uint32_t n = table.sequence_pointer;
      if (n == 0) {
        found->key = key;
        return FirstOrLast(table, KeyFile(table, key), EntryPrefix(table, key), forward, &item);
      }
      if (table.file->FindExact(DataKey(table.table_number, n), &item)) return true;
      found->key = key;
      return FirstOrLast(table, KeyFile(table, key), EntryPrefix(table, key), false, &item);
    }
    case SequenceMode::kSetKeyValuePointer: {
      found->key = key;
      PhysicalFile& file = KeyFile(table, key);
      if (file.FindExact(table.search_item, &item)) return true;
      return Neighbour(table, file, EntryPrefix(table, key), table.search_item, forward, &item);
    }
    case SequenceMode::kRecordOrder:
      return NextRecordItem(table, table.search_item, forward, &item);
    case SequenceMode::kKeyOrder:
      found->key = key;
      return Neighbour(table, KeyFile(table, key), EntryPrefix(table, key), table.search_item,
                       forward, &item);
  }
  return false;
}

// The search item once the record of found has been read.
void Advance(OpenTable& table, const Found& found, uint32_t record_number) {
  table.mode = found.then;
  if (found.then == SequenceMode::kRecordOrder) {
    table.search_item = DataKey(table.table_number, record_number);
  } else if (found.key >= 0) {
    table.search_item = found.item.key;
  } else {
    // A record read directly (set-key-pointer): key order goes on from its
    // entry, computed from the record just read.
    const auto value = EncodeKeyValue(table, table.sequence_key, table.record);
    table.search_item = value ? KeyEntryKey(table, table.sequence_key, *value, record_number)
                              : EntryPrefix(table, table.sequence_key);
  }
}

uint32_t RecordNumberOf(OpenTable& table, const Found& found) {
  if (found.key >= 0) return RecordNumberOfEntry(table, found.key, found.item);
  uint32_t table_number = 0, record_number = 0;
  ParseDataKey(found.item.key, &table_number, &record_number);
  return record_number;
}

// A key entry whose record is missing, met in key order: go on from it.
void PassOver(OpenTable& table, const Found& found) {
  table.mode = SequenceMode::kKeyOrder;
  table.search_item = found.item.key;
}

void StartSequence(OpenTable& table, SequenceMode mode, int key) {
  table.mode = mode;
  table.sequence_key = key;
  table.value_key = -1;
  table.search_item.clear();
  table.sequence_pointer = 0;
}

std::string ValueKeyFromBuffer(OpenTable& table, int key) {
  const auto value = EncodeKeyValue(table, key, table.record);
  if (!value) return EntryPrefix(table, key);
  return KeyEntryKey(table, key, *value, 0)
      .substr(0, EntryPrefix(table, key).size() + value->size());
}

}  // namespace

void SetFile(OpenTable& table) {
  StartSequence(table, SequenceMode::kSetFile, -1);
}

void SetFilePointer(OpenTable& table, int32_t n) {
  StartSequence(table, SequenceMode::kSetFilePointer, -1);
  table.sequence_pointer = n > 0 ? static_cast<uint32_t>(n) : 0;
}

void SetFileKey(OpenTable& table, int key) {
  StartSequence(table, SequenceMode::kSetFileKey, -1);
  table.value_key = key;
  table.search_item = ValueKeyFromBuffer(table, key);
}

void SetKey(OpenTable& table, int key) {
  StartSequence(table, SequenceMode::kSetKey, key);
}

void SetKeyValue(OpenTable& table, int key) {
  StartSequence(table, SequenceMode::kSetKeyValue, key);
  table.value_key = key;
  table.search_item = ValueKeyFromBuffer(table, key);
}

void SetKeyPointer(OpenTable& table, int key, int32_t n) {
  StartSequence(table, SequenceMode::kSetKeyPointer, key);
  table.sequence_pointer = n > 0 ? static_cast<uint32_t>(n) : 0;
}

void SetKeyValuePointer(OpenTable& table, int key, int32_t n) {
  StartSequence(table, SequenceMode::kSetKeyValuePointer, key);
  const auto value = EncodeKeyValue(table, key, table.record);
  table.search_item =
      KeyEntryKey(table, key, value.value_or(std::string()), n > 0 ? static_cast<uint32_t>(n) : 0);
}

void ResetFile(OpenTable& table, std::string_view position) {
  SetFilePointer(table, static_cast<int32_t>(PositionRecordNumber(position)));
}

void ResetKey(OpenTable& table, int key, std::string_view position) {
  StartSequence(table, SequenceMode::kSetKeyValuePointer, key);
  const std::string value(
      position.size() >= kPositionNumberSize ? position.substr(kPositionNumberSize) : "");
  table.search_item = KeyEntryKey(table, key, value, PositionRecordNumber(position));
}

int32_t ReadSequential(OpenTable& table, bool forward) {
  return WaitingRead(table, [&table, forward]() -> int32_t {
    for (;;) {
      Found found(table);
      if (!Resolve(table, forward, &found)) {
        ReleaseHeldRecord(table);
        table.current_record = 0;
        table.state_bits &= ~driver::kStateSequence;
        return error::kRecordNotAvailable;
      }
      const int32_t result = ReadFoundRecord(table, true, found.item, found.key);
      if (result == error::kRecordNotFound && found.key >= 0) {
        PassOver(table, found);
        continue;
      }
      if (result != 0) return result;
      Advance(table, found, table.current_record);
      return 0;
    }
  });
}

void Skip(OpenTable& table, int32_t n) {
  const bool forward = n >= 0;
  int64_t steps = forward ? static_cast<int64_t>(n) : -static_cast<int64_t>(n);
  while (steps > 0) {
    Found found(table);
    if (!Resolve(table, forward, &found)) break;
    const uint32_t record_number = RecordNumberOf(table, found);
    if (found.key >= 0 && !RecordExists(table, record_number)) {
      PassOver(table, found);
      continue;
    }
    if (found.key < 0 && found.then == SequenceMode::kKeyOrder) {
      // set-key-pointer found its record directly: the entry needs the
      // record's value, which is only in the stored record.
      Item data;
      table.file->FindExact(found.item.key, &data);
      const std::string record = CallerForm(table, data.data);
      const auto value = EncodeKeyValue(table, table.sequence_key,
                                        reinterpret_cast<const uint8_t*>(record.data()));
      table.mode = SequenceMode::kKeyOrder;
      table.search_item = value ? KeyEntryKey(table, table.sequence_key, *value, record_number)
                                : EntryPrefix(table, table.sequence_key);
    } else {
      table.mode = found.then;
      table.search_item = found.then == SequenceMode::kRecordOrder
                              ? DataKey(table.table_number, record_number)
                              : found.item.key;
    }
    --steps;
  }
  ReleaseHeldRecord(table);
  table.current_record = 0;
}

bool AtEnd(OpenTable& table, bool forward) {
  // Work on a copy of the sequence so that nothing moves.
  const SequenceMode mode = table.mode;
  const std::string search_item = table.search_item;
  bool end = true;
  for (;;) {
    Found found(table);
    if (!Resolve(table, forward, &found)) break;
    if (found.key >= 0 && !RecordExists(table, RecordNumberOf(table, found))) {
      PassOver(table, found);
      continue;
    }
    end = false;
    break;
  }
  table.mode = mode;
  table.search_item = search_item;
  return end;
}

int32_t AccessKeyNumber(const OpenTable& table) {
  return table.sequence_key >= 0 ? table.sequence_key + 1 : 0;
}

}  // namespace songloft::storage
