// The process-wide table of movable memory blocks named by handle. Large
// objects keep their bytes in such a block, so that the program can hand a
// block to the engine and take the engine's block by its handle.
#pragma once

#include "storage/tables/Layer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace songloft::storage {

using MemoryHandle = uint32_t;

inline constexpr MemoryHandle kNoMemoryHandle = 0;

// Requests beyond this are refused as memory the system cannot supply.
inline constexpr size_t kMaximumMemoryBlockSize = size_t{64} << 20;

// A new block of `size` zero bytes; kNoMemoryHandle when refused.
MemoryHandle AllocateMemoryBlock(size_t size);

// Frees the block; false for a handle that names no block.
bool FreeMemoryBlock(MemoryHandle handle);

// The block's bytes, or null for a handle that names no block. The bytes
// stay usable while the pointer is held, even if the block is freed.
std::shared_ptr<std::string> LockMemoryBlock(MemoryHandle handle);

// Number of blocks allocated and not freed (for leak checks).
size_t MemoryBlockCount();

}  // namespace songloft::storage
