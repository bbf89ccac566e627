// Handle table of memory blocks.
#include "storage/tables/MemoryBlocks.h"

#include <mutex>
#include <new>
#include <unordered_map>

namespace songloft::storage {
namespace {

// Keeps shared byte strings in one process-wide map from handle to block, with the mutex held for
// each access to the map. Freeing drops only the table's reference, so a pointer from
// LockMemoryBlock keeps its bytes alive. The mutex does not extend to those bytes: callers sharing
// a block must order their own access.
struct BlockTable {
  std::mutex mutex;
  MemoryHandle last_handle = kNoMemoryHandle;
  std::unordered_map<MemoryHandle, std::shared_ptr<std::string>> blocks;
};

BlockTable& Table() {
  static BlockTable* table = new BlockTable;  // outlives every static user
  return *table;
}

}  // namespace

MemoryHandle AllocateMemoryBlock(size_t size) {
  if (size > kMaximumMemoryBlockSize) return kNoMemoryHandle;
  std::shared_ptr<std::string> bytes;
  try {
    bytes = std::make_shared<std::string>(size, '\0');
  } catch (const std::bad_alloc&) {
    return kNoMemoryHandle;
  }
  BlockTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  // The counter can wrap, so the loop steps over 0 and over handles still in the map. A freed
  // handle is not given out again until the counter comes round.
  do {
    ++table.last_handle;
  } while (table.last_handle == kNoMemoryHandle || table.blocks.count(table.last_handle) != 0);
  table.blocks.emplace(table.last_handle, std::move(bytes));
  return table.last_handle;
}

bool FreeMemoryBlock(MemoryHandle handle) {
  BlockTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  return table.blocks.erase(handle) != 0;
}

std::shared_ptr<std::string> LockMemoryBlock(MemoryHandle handle) {
  BlockTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto found = table.blocks.find(handle);
  return found == table.blocks.end() ? nullptr : found->second;
}

size_t MemoryBlockCount() {
  BlockTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  return table.blocks.size();
}

}  // namespace songloft::storage
