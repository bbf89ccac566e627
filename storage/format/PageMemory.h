// PageMemory: where cached pages keep their items and bytes. Searches jump
// from page to page across tens of megabytes, and with the heap's 4 KiB
// pages nearly every jump also missed the address translation cache. Page
// memory is carved from 2 MiB regions the kernel is asked to back with huge
// pages, in size classes at most an eighth apart; freed blocks go back to
// their class for the next page read. The regions stay with the process
// until no page is left at all (all but the first then go back), up to
// 256 MiB; past that, page memory comes from the heap like any other.
//
// Under AddressSanitizer every block is an allocation of its own, so that
// reads past a page's bytes are still caught.
#pragma once

#include "storage/format/Layer.h"

#include <cstddef>
#include <new>

namespace songloft::storage {

// `bytes` bytes, aligned for any object; throws std::bad_alloc.
void* AllocatePageMemory(size_t bytes);
// Gives back a block from AllocatePageMemory with the same `bytes`.
void FreePageMemory(void* block, size_t bytes) noexcept;
// The bytes a request of `bytes` is given (its class's size).
size_t PageMemoryBlockSize(size_t bytes);

// The pool's regions (committed memory) and the bytes of the blocks held
// in them; both 0 where every block is an allocation of its own.
struct PageMemoryUse {
  size_t committed_bytes = 0;
  size_t held_bytes = 0;
};
PageMemoryUse CurrentPageMemoryUse();

// An allocator over page memory, for the containers of cached pages.
template <typename T>
struct PageAllocator {
  using value_type = T;

  PageAllocator() noexcept = default;
  template <typename U>
  PageAllocator(const PageAllocator<U>&) noexcept {}

  T* allocate(size_t count) {
    if (count > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocatePageMemory(count * sizeof(T)));
  }
  void deallocate(T* block, size_t count) noexcept { FreePageMemory(block, count * sizeof(T)); }

  template <typename U>
  bool operator==(const PageAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace songloft::storage
