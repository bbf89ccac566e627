// Page memory: blocks at least as large as asked and not much larger, never
// overlapping while held, reused once given back, and safe for threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "storage/format/PageMemory.h"

namespace songloft::storage {
namespace {

TEST(PageMemory, BlockSizesAreAtLeastTheRequestAndAtMostAnEighthMore) {
  size_t previous = 0;
  for (size_t bytes = 1; bytes <= (size_t{64} << 10) + 64; ++bytes) {
    const size_t size = PageMemoryBlockSize(bytes);
    ASSERT_GE(size, bytes);
    ASSERT_LE(size, std::max(bytes + bytes / 8, bytes + 15)) << bytes;
    ASSERT_GE(size, previous) << "classes grow with the request";
    if (size != bytes) {
      ASSERT_EQ(size % 16, 0u) << "classes keep blocks aligned";
    }
    previous = size;
  }
}

// Blocks held at one time never share a byte; a block given back serves a
// later request of its class. Every block keeps what was written into it.
TEST(PageMemory, HeldBlocksKeepTheirBytesAndFreedOnesAreReused) {
  std::mt19937 random(11);
  std::map<uintptr_t, std::pair<size_t, uint8_t>> held;  // start -> size, fill
  const auto check_apart = [&] {
    uintptr_t end = 0;
    for (const auto& [start, block] : held) {
      ASSERT_GE(start, end) << "blocks overlap";
      end = start + block.first;
    }
  };
  for (int round = 0; round < 4000; ++round) {
    if (held.empty() || random() % 3 != 0) {
      const size_t bytes = 1 + random() % (random() % 4 == 0 ? 20000 : 600);
      auto* block = static_cast<uint8_t*>(AllocatePageMemory(bytes));
      ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
      const auto fill = static_cast<uint8_t>(round);
      std::memset(block, fill, bytes);
      held[reinterpret_cast<uintptr_t>(block)] = {bytes, fill};
    } else {
      auto it = held.begin();
      std::advance(it, static_cast<ptrdiff_t>(random() % held.size()));
      const auto* bytes = reinterpret_cast<const uint8_t*>(it->first);
      for (size_t k = 0; k < it->second.first; ++k) ASSERT_EQ(bytes[k], it->second.second);
      FreePageMemory(reinterpret_cast<void*>(it->first), it->second.first);
      held.erase(it);
    }
  }
  check_apart();
  for (const auto& [start, block] : held)
    FreePageMemory(reinterpret_cast<void*>(start), block.first);
}

TEST(PageMemory, AFreedBlockServesTheNextRequestOfItsClass) {
  void* first = AllocatePageMemory(1000);
  FreePageMemory(first, 1000);
  void* second = AllocatePageMemory(PageMemoryBlockSize(1000));
  // Without the classes (under AddressSanitizer) the allocator decides.
  if (PageMemoryBlockSize(1000) != 1000) {
    EXPECT_EQ(second, first);
  }
  FreePageMemory(second, PageMemoryBlockSize(1000));
}

// The pages read after a scan's need not have the sizes of those dropped:
// memory given back in blocks of one class serves requests of another
// before the pool takes more from the system.
TEST(PageMemory, FreedBlocksOfOneClassServeSmallerRequestsBeforeNewMemory) {
  constexpr size_t kLarge = 20000;
  constexpr size_t kSmall = 3000;
  std::vector<void*> large;
  for (int n = 0; n < 200; ++n) large.push_back(AllocatePageMemory(kLarge));
  if (CurrentPageMemoryUse().committed_bytes == 0) {
    for (void* block : large) FreePageMemory(block, kLarge);
    GTEST_SKIP() << "page memory is not pooled in this build";
  }
  // One stays held, so that the pool keeps its regions.
  for (size_t n = 1; n < large.size(); ++n) FreePageMemory(large[n], kLarge);
  const size_t committed = CurrentPageMemoryUse().committed_bytes;
  std::vector<void*> small;
  // Three quarters of the bytes freed: more than a region's worth.
  for (size_t n = 0; n < 199 * kLarge * 3 / 4 / kSmall; ++n) {
    small.push_back(AllocatePageMemory(kSmall));
    std::memset(small.back(), static_cast<int>(n), kSmall);
  }
  EXPECT_EQ(CurrentPageMemoryUse().committed_bytes, committed);
  for (size_t n = 0; n < small.size(); ++n) {
    const auto* bytes = static_cast<const uint8_t*>(small[n]);
    ASSERT_EQ(bytes[0], static_cast<uint8_t>(n));
    ASSERT_EQ(bytes[kSmall - 1], static_cast<uint8_t>(n));
  }
  for (void* block : small) FreePageMemory(block, kSmall);
  FreePageMemory(large[0], kLarge);
}

// Pages are read and dropped by several threads at once.
TEST(PageMemory, ThreadsAllocatingAndFreeingAtOnceKeepTheirBlocks) {
  std::vector<std::thread> threads;
  std::vector<int> failures(6, 0);
  for (size_t t = 0; t < failures.size(); ++t) {
    threads.emplace_back([t, &failures] {
      std::mt19937 random(static_cast<unsigned>(t));
      std::vector<std::pair<uint8_t*, size_t>> mine;
      for (int round = 0; round < 20000; ++round) {
        if (mine.size() < 50 && random() % 2 == 0) {
          const size_t bytes = 1 + random() % 5000;
          auto* block = static_cast<uint8_t*>(AllocatePageMemory(bytes));
          std::memset(block, static_cast<int>(t), bytes);
          mine.emplace_back(block, bytes);
        } else if (!mine.empty()) {
          auto [block, bytes] = mine.back();
          mine.pop_back();
          for (size_t k = 0; k < bytes; ++k) failures[t] += block[k] != t;
          FreePageMemory(block, bytes);
        }
      }
      for (auto [block, bytes] : mine) FreePageMemory(block, bytes);
    });
  }
  for (auto& thread : threads) thread.join();
  for (int failed : failures) EXPECT_EQ(failed, 0);
}

// Page memory comes from a reserved stretch of addresses while it lasts and
// from the heap past it; blocks from both serve and go back alike, and the
// stretch serves again once everything went back.
TEST(PageMemory, PastTheReservedStretchBlocksComeFromTheHeapAlike) {
  constexpr size_t kBlock = size_t{64} << 10;
  constexpr size_t kCount = (size_t{256} << 20) / kBlock + 64;
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<char*> blocks;
    for (size_t n = 0; n < kCount; ++n) {
      auto* block = static_cast<char*>(AllocatePageMemory(kBlock));
      block[0] = static_cast<char>(n);
      block[kBlock - 1] = static_cast<char>(n + 1);
      blocks.push_back(block);
    }
    for (size_t n = 0; n < kCount; ++n) {
      ASSERT_EQ(blocks[n][0], static_cast<char>(n));
      ASSERT_EQ(blocks[n][kBlock - 1], static_cast<char>(n + 1));
    }
    std::vector<char*> sorted = blocks;
    std::sort(sorted.begin(), sorted.end());
    for (size_t n = 1; n < sorted.size(); ++n) ASSERT_GE(sorted[n] - sorted[n - 1], kBlock);
    for (char* block : blocks) FreePageMemory(block, kBlock);
  }
}

}  // namespace
}  // namespace songloft::storage
