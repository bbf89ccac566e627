// Building an OpenTable from a block's declaration: the field list, the key
// and memo descriptors, and the checks that refuse a declaration the engine
// cannot keep (47 limits, 75 descriptor shape, 79 unsupported types).
#pragma once

#include "storage/tables/Layer.h"

#include <cstdint>

#include "driver/FileControlBlock.h"
#include "storage/tables/OpenTable.h"

namespace songloft::storage {

inline constexpr uint32_t kMaximumRecordLength = 64000;
inline constexpr uint32_t kMaximumKeys = 240;
inline constexpr uint32_t kMaximumMemoSize = 64000;
inline constexpr uint32_t kMaximumStringLength = 64000;
inline constexpr uint32_t kMaximumDimensions = 4;
inline constexpr uint32_t kMaximumMemos = 255;  // memo numbers are one byte in items

// Fills table from block (name, option, flags, fields, keys, memos, record
// buffer) and sizes the memo buffers with spaces. 0 or the error number; on
// an error the table is not to be used.
int32_t BuildOpenTable(driver::FileControlBlock& block, OpenTable& table);

}  // namespace songloft::storage
