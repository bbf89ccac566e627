// A record's memos and large objects: storing them as MemoItems beside the
// record, loading them into the memo buffers, rewriting only the chunks
// that changed, deleting them with the record, and the large-object
// operations.
//
// Memo m of record N is the items (T, 0xFC, N, m, c), chunk c from 0 (the
// chunk layout is in storage/format/MemoChunks.h). For a table with the OEM
// attribute every memo that is not raw is stored in the OEM character set.
// None of these posts an error; they return 0 or the error number.
#pragma once

#include "storage/tables/Layer.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/tables/LargeObject.h"
#include "storage/tables/OpenTable.h"

namespace songloft::storage {

inline constexpr int32_t kMemosInsufficientMemory = 8;

// After an add: inserts every memo's chunks through its append cursor.
void AddMemos(OpenTable& table, uint32_t record_number);
// After a read: fills the memo buffers and large objects from the items.
void LoadMemos(OpenTable& table, uint32_t record_number);
// After a put: rewrites what changed; nothing when the memos were not
// loaded by the last read (OpenTable::memos_not_loaded).
void WriteMemos(OpenTable& table, uint32_t record_number);
// After a delete: removes every memo item of the record.
void DeleteMemos(OpenTable& table, uint32_t record_number);

// The large-object operations. `memo` counts from 1 among the table's
// memos; one that names no large object gets nothing done and answers
// empty or 0. Properties are the numbers of storage/tables/LargeObject.h, given as
// the text the value stack carried.
std::string LargeObjectGet(OpenTable& table, int32_t memo, int32_t start, int32_t end);
int32_t LargeObjectPut(OpenTable& table, int32_t memo, int32_t start, int32_t end,
                       std::string_view value);
int32_t LargeObjectSize(OpenTable& table, int32_t memo);
int32_t LargeObjectSetProperty(OpenTable& table, int32_t memo, std::string_view property,
                               std::string_view value);
std::string LargeObjectGetProperty(OpenTable& table, int32_t memo, std::string_view property);

// Frees the memory blocks handed out for the table's large objects (close).
void ReleaseLargeObjects(OpenTable& table);

}  // namespace songloft::storage
