// Keys of a table: the key values of records, the KeyEntry items that order
// the records by them, the entry and build-limit counts, the duplicate
// checks and the builds (build-key, build-file, build-index with its
// dynamic index in memory).
//
// `key` is always the 0-based position of the key in OpenTable::keys; one
// that names no key gets no value, an empty entry key, record number 0, or
// error 77 from the operations.
// Records handed in are in the caller's (ANSI) character set. None of these
// posts an error: each returns 0 or the error number for the dispatcher to
// post.
//
// A key's entries live in KeyDescriptor::file (the table's own file when it
// is not set; a file of its own in memory for a dynamic index). Its counts
// are the CountItem (T, 0xF6, key number): the number of entries and the
// build limit L (0 when complete; otherwise records numbered L and above may
// lack their entries, or, for an index key, have stale ones).
#pragma once

#include "storage/tables/Layer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "storage/PageFile.h"
#include "storage/format/Items.h"
#include "storage/tables/OpenTable.h"

namespace songloft::storage {

inline constexpr int32_t kKeysNoError = 0;
inline constexpr int32_t kKeysInsufficientMemory = 8;
inline constexpr int32_t kKeysDuplicateKey = 40;
inline constexpr int32_t kKeysInvalidIndexString = 76;
inline constexpr int32_t kKeysUnableToAccessIndex = 77;  // a key number that names no key

// A build holds at most kBuildBatchBytes / (value length + 38) records in
// memory at a time, and commits whenever this many pages are changed.
inline constexpr uint32_t kBuildBatchBytes = 1000000;
inline constexpr uint32_t kBuildBatchEntryOverhead = 38;
inline constexpr size_t kBuildCommitPages = 40;

// The record's value for the key (the sum of its components' sizes); none
// when an optional key leaves the record out because every component is
// empty.
std::optional<std::string> EncodeKeyValue(const OpenTable& table, int key, const uint8_t* record);

// The KeyEntry key part: T, key number, value, and for a key with
// duplicates the record number.
std::string KeyEntryKey(const OpenTable& table, int key, std::string_view value,
                        uint32_t record_number);

// The record number an entry carries; 0 when the entry is malformed.
uint32_t RecordNumberOfEntry(const OpenTable& table, int key, const Item& entry);

// Entry maintenance for record N on add, change and delete. Add and change
// return 0, or 40 with every key left as before.
int32_t AddKeyEntries(OpenTable& table, uint32_t record_number, const uint8_t* record);
int32_t UpdateKeyEntries(OpenTable& table, uint32_t record_number, const uint8_t* old_record,
                         const uint8_t* new_record);
void DeleteKeyEntries(OpenTable& table, uint32_t record_number, const uint8_t* record);
// Append: the keys' entries are left to a build from the record on.
void LowerBuildLimits(OpenTable& table, uint32_t record_number);

// Builds. REQUIRES: the table is open (the dispatcher opens a closed table
// for build-key and build-file).
int32_t BuildFile(OpenTable& table);
int32_t BuildKey(OpenTable& table, int key);
// `filter` empty: no filter.
int32_t BuildIndex(OpenTable& table, int key, std::string_view components, std::string_view filter);

// 1 when the record buffer's value is taken by another record, else 0.
int32_t DuplicateKey(OpenTable& table, int key);
int32_t DuplicateFile(OpenTable& table);
// The key's entry count.
int32_t RecordsInKey(OpenTable& table, int key);

// The key's stored counts; false when its CountItem is missing.
bool ReadKeyCounts(OpenTable& table, int key, uint32_t* count, uint32_t* limit);

// Parses a dynamic index's components text: field names separated by
// commas, each after optional blanks and an optional "+" or "-"
// (descending), matched against the fields' names letter case aside.
// 0, 8 for an empty text, or 76 for a name that matches no field.
int32_t ParseIndexComponents(const OpenTable& table, std::string_view text,
                             std::vector<KeyComponent>* components);

}  // namespace songloft::storage
