// Page memory: size classes over huge-page regions.
#include "storage/format/PageMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <mutex>

namespace songloft::storage {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
constexpr bool kPooled = !__has_feature(address_sanitizer);
#else
constexpr bool kPooled = true;
#endif

constexpr size_t kRegionBytes = size_t{2} << 20;
// Classes of 16 bytes up to 128, then eight to each doubling up to 64 KiB.
constexpr size_t kSmallStep = 16;
constexpr size_t kSmallLimit = 128;
constexpr size_t kLargestPooled = size_t{64} << 10;
constexpr size_t kSmallClasses = kSmallLimit / kSmallStep;
constexpr size_t kStepsPerDoubling = 8;
constexpr size_t kClassCount =
    kSmallClasses +
    (std::bit_width(kLargestPooled) - std::bit_width(kSmallLimit)) * kStepsPerDoubling;

struct Class {
  size_t index;
  size_t size;
};

Class ClassOf(size_t bytes) {
  if (bytes <= kSmallLimit) {
    const size_t k = bytes == 0 ? 1 : (bytes + kSmallStep - 1) / kSmallStep;
    return {k - 1, k * kSmallStep};
  }
  // bytes lies in (2^p, 2^(p+1)]: eight steps of 2^(p-3) each.
  const size_t p = std::bit_width(bytes - 1) - 1;
  const size_t base = size_t{1} << p;
  const size_t step = base / kStepsPerDoubling;
  const size_t k = (bytes - base + step - 1) / step;  // 1..8
  const size_t doubling = p - (std::bit_width(kSmallLimit) - 1);
  return {kSmallClasses + doubling * kStepsPerDoubling + (k - 1), base + k * step};
}

// Every class's size, by index.
const std::array<size_t, kClassCount>& ClassSizes() {
  static const std::array<size_t, kClassCount> sizes = [] {
    std::array<size_t, kClassCount> all{};
    for (size_t bytes = 1; bytes <= kLargestPooled; ++bytes) {
      const Class c = ClassOf(bytes);
      all[c.index] = c.size;
    }
    return all;
  }();
  return sizes;
}

// Regions are taken in turn from one reserved stretch of addresses, so
// that a block's origin is a range check; past it, blocks come from the
// heap as any other memory.
constexpr size_t kReservedBytes = size_t{256} << 20;

struct FreeBlock {
  FreeBlock* next;
};

class Pool {
 public:
  Pool() {
    // Addresses only: nothing is committed until a region is taken.
    void* mapped = mmap(nullptr, kReservedBytes + kRegionBytes, PROT_NONE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) return;
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + kRegionBytes - 1) & ~(uintptr_t{kRegionBytes} - 1);
    base_ = static_cast<char*>(mapped) + (aligned - start);
    limit_ = base_ + kReservedBytes;
    taken_ = base_;
  }

  PageMemoryUse Use() {
    std::lock_guard<std::mutex> lock(mutex_);
    return {static_cast<size_t>(taken_ - base_), live_bytes_};
  }

  bool Holds(const void* block) const {
    return block >= static_cast<const void*>(base_) && block < static_cast<const void*>(limit_);
  }

  // nullptr once the reserved stretch is used up.
  void* Allocate(const Class& c) {
    std::lock_guard<std::mutex> lock(mutex_);
    void* block = Pop(c.index);
    if (block == nullptr && c.size <= static_cast<size_t>(end_ - next_)) {
      block = next_;
      next_ += c.size;
    }
    if (block == nullptr) block = Split(c);
    if (block == nullptr) {
      if (!TakeRegion()) return nullptr;
      block = next_;
      next_ += c.size;
    }
    live_bytes_ += c.size;
    return block;
  }

  void Free(void* memory, const Class& c) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    auto* block = static_cast<FreeBlock*>(memory);
    Push(c.index, block);
    live_bytes_ -= c.size;
    // Once every page is gone (every file closed, say) the memory goes
    // back, so that one large transaction does not keep it for good.
    if (live_bytes_ == 0) GiveBackAll();
  }

 private:
  void* Pop(size_t index) {
    FreeBlock* block = free_[index];
    if (block != nullptr) free_[index] = block->next;
    return block;
  }

  void Push(size_t index, void* memory) {
    auto* block = static_cast<FreeBlock*>(memory);
    block->next = free_[index];
    free_[index] = block;
  }

  // The pages read later need not have the sizes of those dropped: a free
  // block of a larger class serves the request before a new region is
  // taken, its rest going to the largest class that fits in it.
  void* Split(const Class& c) {
    const auto& sizes = ClassSizes();
    for (size_t larger = c.index + 1; larger < kClassCount; ++larger) {
      char* block = static_cast<char*>(Pop(larger));
      if (block == nullptr) continue;
      // Class sizes are multiples of 16, the smallest 16 itself.
      const size_t rest = sizes[larger] - c.size;
      const auto fits = std::upper_bound(sizes.begin(), sizes.end(), rest);
      if (fits != sizes.begin())
        Push(static_cast<size_t>(fits - sizes.begin()) - 1, block + c.size);
      return block;
    }
    return nullptr;
  }

  bool TakeRegion() {
    if (taken_ == nullptr || taken_ == limit_) return false;
    if (mprotect(taken_, kRegionBytes, PROT_READ | PROT_WRITE) != 0) return false;
    // Only advice: without huge pages the region works all the same.
    madvise(taken_, kRegionBytes, MADV_HUGEPAGE);
    // What was left of the last region is too small for this request; it
    // is at most a thirty-second of a region.
    next_ = taken_;
    end_ = taken_ + kRegionBytes;
    taken_ += kRegionBytes;
    return true;
  }

  // The first region stays, so that a program opening and closing a small
  // file over and over does not map and clear a region each time.
  void GiveBackAll() noexcept {
    if (taken_ == base_) return;
    char* first_end = base_ + kRegionBytes;
    if (taken_ > first_end) {
      // Fresh, uncommitted addresses in place of the regions; should that
      // fail, the regions stay committed, which costs memory only.
      (void)mmap(first_end, static_cast<size_t>(taken_ - first_end), PROT_NONE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
    }
    free_.fill(nullptr);
    taken_ = first_end;
    next_ = base_;
    end_ = first_end;
  }

  std::mutex mutex_;
  std::array<FreeBlock*, kClassCount> free_{};
  char* base_ = nullptr;  // the reserved stretch
  char* limit_ = nullptr;
  char* taken_ = nullptr;  // regions below are in use
  char* next_ = nullptr;   // the current region's unused part
  char* end_ = nullptr;
  size_t live_bytes_ = 0;
};

Pool& ThePool() {
  // Never destroyed: pages may be freed during static destruction.
  static Pool* pool = new Pool;
  return *pool;
}

}  // namespace

PageMemoryUse CurrentPageMemoryUse() {
  if (!kPooled) return {};
  return ThePool().Use();
}

size_t PageMemoryBlockSize(size_t bytes) {
  if (!kPooled || bytes > kLargestPooled) return bytes;
  return ClassOf(bytes).size;
}

void* AllocatePageMemory(size_t bytes) {
  if (!kPooled || bytes > kLargestPooled) return ::operator new(bytes);
  const Class c = ClassOf(bytes);
  if (void* block = ThePool().Allocate(c)) return block;
  return ::operator new(c.size);
}

void FreePageMemory(void* block, size_t bytes) noexcept {
  if (block == nullptr) return;
  if (!kPooled || bytes > kLargestPooled || !ThePool().Holds(block)) {
    ::operator delete(block);
    return;
  }
  ThePool().Free(block, ClassOf(bytes));
}

}  // namespace songloft::storage
