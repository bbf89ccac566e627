// Records of a table: DataItems (T, 0xF3, N) holding the record at its
// declared length, numbered from the file's one counter. Reading a record
// (with holds, watches and memos), the waiting reads, add, append, put,
// put-pointer, delete, the direct reads, positions and counts.
//
// Position strings: the file position is N (4 bytes big-endian); the key
// position is N followed by the key's encoded value of the saved record.
//
// None of these posts an error: each returns 0 or the error number.
#pragma once

#include "storage/tables/Layer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "storage/format/Items.h"
#include "storage/tables/OpenTable.h"

namespace songloft::storage {

inline constexpr size_t kPositionNumberSize = 4;

// The table's record count; false when its CountItem is missing.
bool ReadRecordCount(OpenTable& table, uint32_t* count);

// Ends a hold on the current record, if any.
void ReleaseHeldRecord(OpenTable& table);
void ClearOneShotRequests(OpenTable& table);

// Reading a record from the item a search found (found false: nothing was
// found). key is the index of the key whose entry the item is, -1 for a
// DataItem. Leaves the one-shot requests to the caller.
int32_t ReadFoundRecord(OpenTable& table, bool found, const Item& item, int key);

// Runs attempt again while it fails with 43 and a hold's time-out has not
// passed, then clears the one-shot requests.
int32_t WaitingRead(OpenTable& table, const std::function<int32_t()>& attempt);

int32_t AddRecord(OpenTable& table, bool append);
int32_t PutRecord(OpenTable& table);
int32_t PutPointer(OpenTable& table, int32_t record_number);
int32_t DeleteRecord(OpenTable& table);

int32_t GetByKey(OpenTable& table, int key);
int32_t GetByPointer(OpenTable& table, int32_t record_number);
int32_t RegetFile(OpenTable& table, std::string_view position);
int32_t RegetKey(OpenTable& table, int key, std::string_view position);

std::string FilePosition(const OpenTable& table);
std::string KeyPosition(const OpenTable& table, int key);
// The record number a position string names (0 when it is too short).
uint32_t PositionRecordNumber(std::string_view position);

// records-file, bytes: 0 or the error, the answer in *value.
int32_t RecordsInFile(OpenTable& table, int32_t* value);
int32_t RecordBytes(OpenTable& table, int32_t* value);

}  // namespace songloft::storage
