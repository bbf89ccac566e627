// Sequences: the starting forms (set-file, set-key, ... reset-key) that set
// a mode, the sequential reads that resolve it and then follow record order
// or key order from the last item returned, skip, and the end tests.
//
// In record order the search item is the key part of the last DataItem
// returned; in key order that of the last KeyEntry. So a sequence goes on
// from the last record read whatever happened to the file meanwhile.
#pragma once

#include "storage/tables/Layer.h"

#include <cstdint>
#include <string_view>

#include "storage/tables/OpenTable.h"

namespace songloft::storage {

// Starting forms. key is the 0-based key index (ignored by the file forms),
// n the record number argument, position the position string (reset forms).
void SetFile(OpenTable& table);
void SetFilePointer(OpenTable& table, int32_t n);
void SetFileKey(OpenTable& table, int key);
void SetKey(OpenTable& table, int key);
void SetKeyValue(OpenTable& table, int key);
void SetKeyPointer(OpenTable& table, int key, int32_t n);
void SetKeyValuePointer(OpenTable& table, int key, int32_t n);
void ResetFile(OpenTable& table, std::string_view position);
void ResetKey(OpenTable& table, int key, std::string_view position);

// next (forward) and previous: 0, 33 at the end (the sequence then ends),
// 43 when a hold is refused, or another read error.
int32_t ReadSequential(OpenTable& table, bool forward);

// Steps n records (backward when negative) without reading; stops at the
// end. Leaves no current record.
void Skip(OpenTable& table, int32_t n);

// eof (forward) and bof: true when a read in that direction finds nothing.
bool AtEnd(OpenTable& table, bool forward);

// 1 + the key the sequence follows, 0 for record order.
int32_t AccessKeyNumber(const OpenTable& table);

}  // namespace songloft::storage
