// Record reads and changes.
#include "storage/tables/Records.h"

#include <algorithm>
#include <cstring>

#include "driver/ErrorCodes.h"
#include "driver/StateCheck.h"
#include "os/Clock.h"
#include "os/Errors.h"
#include "os/Wait.h"
#include "storage/pager/PhysicalFile.h"
#include "storage/tables/Keys.h"
#include "storage/tables/Memos.h"
#include "storage/tables/RecordForm.h"
#include "storage/tables/Transactions.h"

namespace songloft::storage {
namespace {

namespace error = driver::error;

int64_t Hundredths() {
  return os::MillisecondsSinceStart() / 10;
}

bool TimeOutPassed(const OpenTable& table) {
  if (table.hold_timeout < 0) return false;
  return Hundredths() - table.wait_start > static_cast<int64_t>(table.hold_timeout) * 100;
}

// Puts a stored record into the program's buffer in the caller's form (as
// CallerForm gives it) and keeps it as the saved record.
void CopyToBuffer(OpenTable& table, std::string_view stored) {
  const size_t length = std::min<size_t>(stored.size(), table.record_length);
  std::memcpy(table.record, stored.data(), length);
  std::memset(table.record + length, 0, table.record_length - length);
  ToCallerForm(table, table.record);
  table.saved.assign(table.record, table.record + table.record_length);
}

bool FindDataItem(OpenTable& table, uint32_t record_number, Item* item) {
  if (record_number == 0) return false;
  // DataKey's bytes, built in place: this runs for every record read.
  char key[kRecordKeyHeadSize];
  return table.file->FindExact(PutRecordKeyHead(table.table_number, kDataKind, record_number, key),
                               item, &table.record_cursor);
}

// Adds delta to the table's record count; false when the CountItem is gone.
// The cursor kept on the CountItem reads and rewrites it in one step while
// its page lasts.
bool ChangeRecordCount(OpenTable& table, int delta) {
  const std::string key = CountKey(table.table_number, kTableCountIndex);
  const auto changed = [delta](uint32_t* count) {
    *count = delta < 0 ? (*count > 0 ? *count - 1 : 0) : *count + static_cast<uint32_t>(delta);
  };
  Cursor* cursor = table.count_cursor.get();
  uint32_t count = 0, limit = 0;
  if (cursor != nullptr && cursor->Placed() && cursor->Key() == key) {
    bool counted = false;
    table.file->ChangeAt(*cursor, [&](std::string_view data, std::string* replacement) {
      counted = ParseCountData(data, &count, &limit);
      if (counted) {
        changed(&count);
        AssignCountData(replacement, count, limit);
      }
      return counted;
    });
    return counted;
  }
  Item item;
  if (!table.file->FindExact(key, &item, cursor) || !ParseCountData(item.data, &count, &limit))
    return false;
  changed(&count);
  return table.file->Replace(key, CountData(count, limit));
}

bool Storable(const OpenTable& table) {
  return DataKey(table.table_number, 0).size() + table.record_length <= kMaxStorableItemLength;
}

// Locks the current record for a put or a delete unless this open holds
// it; *locked tells whether it must be unlocked afterwards.
bool LockForChange(OpenTable& table, bool* locked) {
  *locked = false;
  if (table.held && table.held_record == table.current_record) return true;
  if (table.file->LockNumber(table.current_record, LockWait::kNoWait) != 0) return false;
  *locked = true;
  return true;
}

void EndChangeLock(OpenTable& table, bool locked) {
  if (locked) table.file->UnlockNumber(table.current_record);
  if (table.held && table.held_record == table.current_record) ReleaseHeldRecord(table);
}

}  // namespace

bool ReadRecordCount(OpenTable& table, uint32_t* count) {
  Item item;
  uint32_t limit = 0;
  return table.file->FindExact(CountKey(table.table_number, kTableCountIndex), &item) &&
         ParseCountData(item.data, count, &limit);
}

void ReleaseHeldRecord(OpenTable& table) {
  if (!table.held) return;
  table.file->UnlockNumber(table.held_record);
  table.held = false;
  table.held_record = 0;
}

void ClearOneShotRequests(OpenTable& table) {
  table.hold_requested = false;
  table.hold_timeout = -1;
  table.watch_requested = false;
  table.no_memos_requested = false;
}

int32_t ReadFoundRecord(OpenTable& table, bool found, const Item& item, int key) {
  ReleaseHeldRecord(table);
  table.watched = false;
  table.memos_not_loaded = false;
  table.current_record = 0;
  if (!found) return error::kRecordNotFound;

  uint32_t record_number = 0;
  const Item* data = &item;
  if (key >= 0) {
    record_number = RecordNumberOfEntry(table, key, item);
    // Never `item` itself: the callers pass their own or the sequence's.
    Item& entry_record = table.record_item;
    if (!FindDataItem(table, record_number, &entry_record)) return error::kRecordNotFound;
    data = &entry_record;
  } else {
    uint32_t table_number = 0;
    if (!ParseDataKey(item.key, &table_number, &record_number)) return error::kRecordNotFound;
  }

  if (table.hold_requested) {
    if (const int refusal = table.file->LockNumber(record_number, LockWait::kNoWait);
        refusal != 0) {
      // The holder may need the writer lock to finish. A transaction keeps
      // its bracket: ending it would commit half the transaction.
      if (!InTransaction(*table.file)) table.file->EndOperation();
      // Only another holder's refusal is worth waiting for.
      return refusal == os::kLockViolation ? error::kRecordIsAlreadyHeld : refusal;
    }
    table.held = true;
    table.held_record = record_number;
  }
  CopyToBuffer(table, data->data);
  table.current_record = record_number;
  if (table.watch_requested) table.watched = true;
  if (table.no_memos_requested) {
    table.memos_not_loaded = true;
  } else {
    LoadMemos(table, record_number);
  }
  return 0;
}

int32_t WaitingRead(OpenTable& table, const std::function<int32_t()>& attempt) {
  table.wait_start = Hundredths();
  int32_t result = attempt();
  os::Waiter waiter;
  while (result == error::kRecordIsAlreadyHeld && table.hold_requested && !TimeOutPassed(table) &&
         waiter.Next()) {
    result = attempt();
  }
  ClearOneShotRequests(table);
  return result;
}

int32_t AddRecord(OpenTable& table, bool append) {
  ReleaseHeldRecord(table);
  table.current_record = 0;
  if (!Storable(table)) return error::kInvalidRecordDeclaration;
  table.file->EnterWriteMode();
  const uint32_t record_number = table.file->NewNumber();
  if (append) {
    LowerBuildLimits(table, record_number);
  } else if (const int32_t result = AddKeyEntries(table, record_number, table.record);
             result != 0) {
    return result;
  }
  table.saved.assign(table.record, table.record + table.record_length);
  const std::string key = DataKey(table.table_number, record_number);
  const std::string stored = StoredForm(table, table.record);
  if (table.append_cursor) {
    table.file->InsertAt(*table.append_cursor, key, stored);
  } else {
    table.file->Insert(key, stored);
  }
  table.current_record = record_number;
  if (!ChangeRecordCount(table, +1)) return error::kAccessDenied;
  AddMemos(table, record_number);
  return 0;
}

namespace {

// put after the current record is set; check_watch is false for
// put-pointer.
int32_t PutCurrent(OpenTable& table, bool check_watch) {
  table.file->EnterWriteMode();
  // Every put ends the watch, whatever its outcome.
  const bool watched = table.watched;
  table.watched = false;
  if (table.current_record == 0) return error::kRecordNotAvailable;
  if (!Storable(table)) return error::kInvalidRecordDeclaration;
  bool locked = false;
  if (!LockForChange(table, &locked)) return error::kAccessDenied;
  int32_t result = 0;
  Item data;
  Cursor on_data;  // the record is written back through the place it was found
  if (!table.file->FindExact(DataKey(table.table_number, table.current_record), &data, &on_data)) {
    result = error::kRecordNotAvailable;
  } else {
    const std::string stored = CallerForm(table, data.data);
    const auto* stored_bytes = reinterpret_cast<const uint8_t*>(stored.data());
    if (check_watch && watched &&
        !std::equal(table.saved.begin(), table.saved.end(), stored_bytes)) {
      result = error::kRecordChangedByAnotherStation;
    } else if (std::memcmp(stored.data(), table.record, table.record_length) != 0) {
      result = UpdateKeyEntries(table, table.current_record, stored_bytes, table.record);
      if (result == 0) {
        table.saved.assign(table.record, table.record + table.record_length);
        table.file->ReplaceAt(on_data, StoredForm(table, table.record));
      }
    }
    if (result == 0) WriteMemos(table, table.current_record);
  }
  EndChangeLock(table, locked);
  return result;
}

}  // namespace

int32_t PutRecord(OpenTable& table) {
  return PutCurrent(table, true);
}

int32_t PutPointer(OpenTable& table, int32_t record_number) {
  ReleaseHeldRecord(table);
  table.watched = false;
  table.memos_not_loaded = false;
  table.current_record = record_number > 0 ? static_cast<uint32_t>(record_number) : 0;
  const int32_t result = PutCurrent(table, false);
  if (result != 0) table.current_record = 0;
  return result;
}

int32_t DeleteRecord(OpenTable& table) {
  table.file->EnterWriteMode();
  if (table.current_record == 0) return error::kRecordNotAvailable;
  bool locked = false;
  if (!LockForChange(table, &locked)) return error::kRecordNotAvailable;
  std::string data;
  if (!table.file->DeleteMatching(DataKey(table.table_number, table.current_record), std::nullopt,
                                  &data)) {
    EndChangeLock(table, locked);
    return error::kRecordNotAvailable;
  }
  const std::string stored = CallerForm(table, data);
  table.saved.assign(stored.begin(), stored.end());
  DeleteKeyEntries(table, table.current_record, table.saved.data());
  ChangeRecordCount(table, -1);
  DeleteMemos(table, table.current_record);
  EndChangeLock(table, locked);
  table.current_record = 0;
  return 0;
}

int32_t GetByKey(OpenTable& table, int key) {
  return WaitingRead(table, [&table, key] {
    const std::optional<std::string> value = EncodeKeyValue(table, key, table.record);
    Item item;
    bool found = false;
    if (value) {
      const KeyDescriptor& descriptor = table.keys[static_cast<size_t>(key)];
      PhysicalFile& file = descriptor.file ? *descriptor.file : *table.file;
      if (descriptor.duplicates()) {
        const std::string prefix = KeyEntryKey(table, key, *value, 0).substr(0, 5 + value->size());
        found = file.FindNext(KeyEntryKey(table, key, *value, 0), &item) &&
                item.key.size() == prefix.size() + kPositionNumberSize &&
                item.key.starts_with(prefix);
      } else {
        found = file.FindExact(KeyEntryKey(table, key, *value, 0), &item);
      }
    }
    return ReadFoundRecord(table, found, item, key);
  });
}

int32_t GetByPointer(OpenTable& table, int32_t record_number) {
  return WaitingRead(table, [&table, record_number] {
    Item item;
    const bool found =
        record_number > 0 && FindDataItem(table, static_cast<uint32_t>(record_number), &item);
    return ReadFoundRecord(table, found, item, -1);
  });
}

uint32_t PositionRecordNumber(std::string_view position) {
  if (position.size() < kPositionNumberSize) return 0;
  return NumberFromBytes(position);
}

int32_t RegetFile(OpenTable& table, std::string_view position) {
  const uint32_t record_number = PositionRecordNumber(position);
  return WaitingRead(table, [&table, record_number] {
    Item item;
    const bool found = FindDataItem(table, record_number, &item);
    return ReadFoundRecord(table, found, item, -1);
  });
}

int32_t RegetKey(OpenTable& table, int key, std::string_view position) {
  const uint32_t record_number = PositionRecordNumber(position);
  const std::string value(
      position.size() >= kPositionNumberSize ? position.substr(kPositionNumberSize) : "");
  return WaitingRead(table, [&table, key, record_number, &value] {
    const KeyDescriptor& descriptor = table.keys[static_cast<size_t>(key)];
    PhysicalFile& file = descriptor.file ? *descriptor.file : *table.file;
    Item item;
    const bool found = record_number != 0 &&
                       file.FindExact(KeyEntryKey(table, key, value, record_number), &item) &&
                       RecordNumberOfEntry(table, key, item) == record_number;
    return ReadFoundRecord(table, found, item, key);
  });
}

std::string FilePosition(const OpenTable& table) {
  return NumberBytes(table.current_record);
}

std::string KeyPosition(const OpenTable& table, int key) {
  std::string position = NumberBytes(table.current_record);
  if (const auto value = EncodeKeyValue(table, key, table.saved.data())) position += *value;
  return position;
}

int32_t RecordsInFile(OpenTable& table, int32_t* value) {
  uint32_t count = 0;
  if (!ReadRecordCount(table, &count)) return error::kAccessDenied;
  *value = static_cast<int32_t>(count);
  return 0;
}

int32_t RecordBytes(OpenTable& table, int32_t* value) {
  if (table.state_bits & driver::kStateCurrent) {
    *value = static_cast<int32_t>(table.record_length);
    return 0;
  }
  uint32_t count = 0;
  if (!ReadRecordCount(table, &count)) return error::kAccessDenied;
  *value = static_cast<int32_t>(count * table.record_length);
  return 0;
}

}  // namespace songloft::storage
