// Whether a file declaration can be read through the text driver: a record
// of raw characters with no keys or memos, made of space-padded strings.
#pragma once

#include <cstdint>

#include "driver/FileControlBlock.h"

namespace songloft::text {

// 0 when the driver can use the declaration; 47 for keys, memos, a record of
// 65,536 bytes or more, a string beyond 65,535 bytes or more than 255 array
// dimensions; 79 for a field other than a string or group that does not
// overlay space declared before it.
int32_t CheckTextDeclaration(const driver::FileControlBlock& block);

}  // namespace songloft::text
