// The page cache: bounded by its trimming rule, kept across brackets while
// the file's ChangeCount stays, dropped when another program has committed,
// and safe for several threads sharing one physical file.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "os/FaultInjectingFileSystem.h"
#include "storage/pager/PageCache.h"
#include "storage/pager/PhysicalFile.h"
#include "support/PageFileFixture.h"

namespace songloft::storage {
namespace {

using testing::ScopedCacheBudget;
using testing::Varied;

std::string Key(int n) {
  return "row" + std::to_string(100000 + n);
}

class PageCaching : public testing::PageFileTest {
 protected:
  void SetUp() override {
    PageFileTest::SetUp();
    path_ = PathOf("cache.pgf");
    auto file = OpenWritable(path_);
    file->EnterWriteMode();
    for (int n = 0; n < 3000; ++n) {
      file->Insert(Key(n), Varied(200, n));
      model_[Key(n)] = Varied(200, n);
    }
    ASSERT_EQ(file->EndOperation(), 0);
  }

  std::string path_;
  std::map<std::string, std::string> model_;
};

TEST_F(PageCaching, ScanningMorePagesThanTheBudgetHoldsKeepsTheCacheWithinIt) {
  // The file holds about 600 KB of items; a quarter of that fits.
  constexpr size_t kBudget = 150 * 1024;
  ScopedCacheBudget budget(kBudget);
  auto file = OpenReadOnly(path_);
  EXPECT_EQ(ReadAllItems(*file), model_);
  size_t cached = file->CachedPageCount();
  EXPECT_GT(cached, kCacheKeepUnchanged);
  // By its own count the cache stays within the budget, having filled it.
  EXPECT_LE(file->CachedUnchangedBytes(), kBudget);
  EXPECT_GT(file->CachedUnchangedBytes(), kBudget / 2);
  // A split leaves pages at least half of the small-page threshold full.
  EXPECT_LE(cached, kBudget / (kSmallPageThreshold / 2) + 1) << "the oldest pages were dropped";
}

TEST_F(PageCaching, TinyBudgetStillKeepsTheFloorOfPages) {
  ScopedCacheBudget budget(1);
  auto file = OpenReadOnly(path_);
  EXPECT_EQ(ReadAllItems(*file), model_);
  EXPECT_EQ(file->CachedPageCount(), kCacheKeepUnchanged);
}

TEST_F(PageCaching, SecondScanWithinTheBudgetReadsOnlyTheHeader) {
  os::FaultInjectingFileSystem counting;
  os::ScopedFileSystem installed(counting);
  auto file = OpenReadOnly(path_);
  EXPECT_EQ(ReadAllItems(*file), model_);
  counting.Reset();
  EXPECT_EQ(ReadAllItems(*file), model_);
  EXPECT_EQ(counting.Count(os::FaultOperation::kRead), 1) << "the header of the one bracket";
  counting.Reset();
  Item item;
  for (int n = 0; n < 3000; n += 97) {
    ASSERT_TRUE(file->FindExact(Key(n), &item));
    file->EndOperation();
  }
  EXPECT_EQ(counting.Count(os::FaultOperation::kRead), (3000 + 96) / 97) << "headers only";
}

TEST_F(PageCaching, CacheSurvivesBracketsUntilAnotherProgramCommits) {
  os::FaultInjectingFileSystem counting;
  os::ScopedFileSystem installed(counting);
  auto file = OpenReadOnly(path_);
  Item item;
  ASSERT_TRUE(file->FindExact(Key(1500), &item));
  file->EndOperation();
  counting.Reset();
  ASSERT_TRUE(file->FindExact(Key(1500), &item));
  file->EndOperation();
  EXPECT_EQ(counting.Count(os::FaultOperation::kRead), 1) << "only the header is read again";

  // Another program's commit: the same file, changed through a copy.
  std::string other = PathOf("other.pgf");
  WriteFileBytes(other, ReadFileBytes(path_));
  {
    auto writer = OpenWritable(other);
    writer->EnterWriteMode();
    ASSERT_TRUE(writer->Replace(Key(1500), "changed"));
    ASSERT_EQ(writer->EndOperation(), 0);
  }
  WriteFileBytes(path_, ReadFileBytes(other));
  counting.Reset();
  ASSERT_TRUE(file->FindExact(Key(1500), &item));
  EXPECT_EQ(item.data, "changed");
  EXPECT_GT(counting.Count(os::FaultOperation::kRead), 1) << "the stale pages were dropped";
  file->EndOperation();
}

TEST_F(PageCaching, ThreadsSharingOneFileReadConsistently) {
  auto file = OpenReadOnly(path_);
  std::vector<std::map<std::string, std::string>> seen(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) seen[t] = ReadAllItems(*file);
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& items : seen) EXPECT_EQ(items, model_);
}

}  // namespace
}  // namespace songloft::storage

namespace songloft::storage {
namespace {

// A long transaction keeps thousands of changed pages cached: every one must
// still be found by its number, also after renumbering, and dropping all of
// them leaves an empty cache that files pages again.
TEST(PageCacheChains, ThousandsOfChangedPagesAreEachFoundByTheirNumber) {
  PageCache cache;
  std::vector<std::shared_ptr<CachedPage>> pages;
  for (int64_t n = -1; n >= -5000; --n) {
    auto page = std::make_shared<CachedPage>();
    page->number = n;
    page->changed = true;
    cache.Add(page);
    pages.push_back(page);
  }
  for (size_t i = 0; i < pages.size(); i += 2)
    cache.Renumber(*pages[i], 7 * static_cast<int64_t>(i));
  ASSERT_EQ(cache.ChangedCount(), pages.size());
  for (const auto& page : pages) EXPECT_EQ(cache.Find(page->number), page);
  EXPECT_EQ(cache.Find(-1), nullptr) << "renumbered away";
  EXPECT_EQ(cache.ChangedPages().size(), pages.size());

  cache.DropAll();
  EXPECT_EQ(cache.Count(), 0u);
  EXPECT_EQ(cache.Find(pages[1]->number), nullptr);
  cache.Add(pages[1]);
  EXPECT_EQ(cache.Find(pages[1]->number), pages[1]);
}

// Pages are filed, renumbered and dropped at random with numbers a zone's
// size apart, some filed twice under one number as placement does for a
// moment; after every step each number finds the page filed under it first,
// as a model of filing order says, while the table grows and empties.
TEST(PageCacheChains, EveryNumberFindsItsFirstFiledPageThroughFilingAndDropping) {
  PageCache cache;
  std::vector<std::pair<int64_t, std::shared_ptr<CachedPage>>> model;  // filing order
  std::mt19937 random(11);
  auto first_under = [&](int64_t number) -> std::shared_ptr<CachedPage> {
    for (const auto& [filed_as, page] : model) {
      if (filed_as == number) return page;
    }
    return nullptr;
  };
  auto forget = [&](const CachedPage* page) {
    for (auto it = model.begin(); it != model.end(); ++it) {
      if (it->second.get() == page) {
        model.erase(it);
        return;
      }
    }
  };
  auto some_number = [&] { return 20 * static_cast<int64_t>(random() % 400) + 7; };
  for (int step = 0; step < 6000; ++step) {
    const unsigned choice = random() % 10;
    if (choice < 5 || model.empty()) {
      auto page = std::make_shared<CachedPage>();
      page->number = some_number();
      page->changed = true;
      cache.Add(page);
      model.emplace_back(page->number, page);
    } else if (choice < 8) {
      std::shared_ptr<CachedPage> page = model[random() % model.size()].second;
      forget(page.get());
      const int64_t number = some_number();
      cache.Renumber(*page, number);
      model.emplace_back(number, page);
    } else {
      std::shared_ptr<CachedPage> page = model[random() % model.size()].second;
      forget(page.get());
      cache.Drop(*page);
    }
    ASSERT_EQ(cache.Count(), model.size()) << "step " << step;
    if (step % 50 == 0 || step > 5900) {
      for (int64_t number = 7; number < 8007; number += 20) {
        ASSERT_EQ(cache.Find(number), first_under(number))
            << "step " << step << ", page " << number;
      }
    }
  }
  cache.DropAll();
  EXPECT_EQ(cache.Count(), 0u);
  for (const auto& [number, page] : model) EXPECT_EQ(cache.Find(number), nullptr);
}

// A page of `count` items of `length` bytes each, as a decoded page holds them.
std::shared_ptr<CachedPage> PageOfItems(int64_t number, int count, size_t length, int level = 0) {
  auto page = std::make_shared<CachedPage>();
  page->number = number;
  page->level = level;
  for (int k = 0; k < count; ++k) {
    const std::string key = Key(k);
    page->InsertItem(page->items.size(), key, std::string(length - key.size(), 'd'), level);
  }
  page->Recount();
  return page;
}

// The bytes charged for unchanged pages follow them between the lists, each
// page charged what it holds when it joins the unchanged ones.
TEST(PageCacheCharges, UnchangedBytesFollowThePagesBetweenTheLists) {
  PageCache cache;
  std::vector<std::shared_ptr<CachedPage>> pages;
  for (int64_t n = 1; n <= 3; ++n) {
    pages.push_back(PageOfItems(n, static_cast<int>(10 * n), 40));
    cache.Add(pages.back());
  }
  const size_t one = pages[0]->MemoryBytes(), two = pages[1]->MemoryBytes(),
               three = pages[2]->MemoryBytes();
  EXPECT_EQ(cache.UnchangedBytes(), one + two + three);
  cache.MarkChanged(*pages[1]);
  EXPECT_EQ(cache.UnchangedBytes(), one + three);
  for (int k = 0; k < 40; ++k)  // grows while changed
    pages[1]->InsertItem(pages[1]->items.size(), "z" + Key(k), std::string(30, 'g'));
  const size_t grown = pages[1]->MemoryBytes();
  EXPECT_GT(grown, two);
  cache.MarkUnchanged(*pages[1]);
  EXPECT_EQ(cache.UnchangedBytes(), one + grown + three);
  cache.Renumber(*pages[0], 40);
  EXPECT_EQ(cache.UnchangedBytes(), one + grown + three);
  cache.Drop(*pages[2]);
  EXPECT_EQ(cache.UnchangedBytes(), one + grown);
  cache.DropAll();
  EXPECT_EQ(cache.UnchangedBytes(), 0u);
  cache.Add(pages[2]);
  EXPECT_EQ(cache.UnchangedBytes(), three);
}

// A cached item holds its place in the page's vector besides its bytes, far
// more than the five bytes of its accounting cost: the charge counts what
// the page holds, so that a budget is the memory the cache takes.
TEST(PageCacheCharges, APageIsChargedTheMemoryItHolds) {
  const struct {
    const char* name;
    int items;
    size_t length;
    int level;
  } cases[] = {
      {"many small items", 400, 12, 0},
      {"a few large items", 3, 4000, 0},
      {"an index page", 300, 10, 1},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    PageCache cache;
    const std::shared_ptr<CachedPage> page = PageOfItems(1, test.items, test.length, test.level);
    cache.Add(page);
    const size_t held =
        sizeof(CachedPage) + page->items.capacity() * sizeof(PageItem) + page->ItemBytes();
    EXPECT_GE(cache.UnchangedBytes(), held);
    EXPECT_GE(cache.UnchangedBytes(), page->accounting_size);
    // Not more than the size classes and the arena's blocks round up to.
    EXPECT_LE(cache.UnchangedBytes(), held + held / 2 + 4096);
  }
}

// Trimming drops the oldest unmarked pages first; a page used since it
// came in or was last passed over gets one second chance, going to the
// newest end unmarked, and goes in turn on a later trim unless used again.
TEST(PageCacheTrimming, UsedPagesAreKeptOnceAndTheOldestUnusedGoFirst) {
  ScopedCacheBudget budget(1);
  const size_t floor = kCacheKeepUnchanged;
  PageCache cache;
  int64_t next_number = 1;
  const auto add = [&](size_t count) {
    for (size_t k = 0; k < count; ++k) {
      auto page = std::make_shared<CachedPage>();
      page->number = next_number++;
      page->accounting_size = 1000;
      cache.Add(page);
    }
  };
  const auto cached = [&](int64_t number) { return cache.Find(number) != nullptr; };

  add(floor + 3);
  PageCache::Touch(*cache.Find(1));
  PageCache::Touch(*cache.Find(3));
  cache.Trim();
  EXPECT_EQ(cache.UnchangedCount(), floor);
  EXPECT_TRUE(cached(1));
  EXPECT_FALSE(cached(2));
  EXPECT_TRUE(cached(3));
  EXPECT_FALSE(cached(4));
  EXPECT_FALSE(cached(5));
  EXPECT_TRUE(cached(6));

  // 1 and 3 now stand after the last page added before the trim.
  add(floor);
  PageCache::Touch(*cache.Find(3));
  cache.Trim();
  EXPECT_EQ(cache.UnchangedCount(), floor);
  EXPECT_FALSE(cached(1)) << "its second chance was used up";
  EXPECT_TRUE(cached(3)) << "used again since";
  for (int64_t n = 6; n < next_number - static_cast<int64_t>(floor) + 1; ++n) {
    EXPECT_FALSE(cached(n)) << n;
  }
  for (int64_t n = next_number - static_cast<int64_t>(floor) + 1; n < next_number; ++n) {
    EXPECT_TRUE(cached(n)) << n;
  }
}

// Trimming keeps a few dropped pages aside, emptied, for the next pages
// read; never a page still held elsewhere, and never more than the bound. A
// cursor's weak reference may outlive the drop: the reused page then shows a
// shape stamp of its own, so that nothing takes it for the page it was.
TEST(PageCacheSpares, TrimmedPagesHeldNowhereElseAreKeptAsideEmptied) {
  ScopedCacheBudget budget(1);
  struct Case {
    size_t beyond_floor;  // unchanged pages above kCacheKeepUnchanged
    size_t held;          // of the oldest ones, held by a shared pointer too
    size_t spares;        // kept aside after the trim
    size_t cached;        // pages left in the cache
  };
  const size_t floor = kCacheKeepUnchanged;
  const Case cases[] = {
      {0, 0, 0, floor},
      {1, 0, 1, floor},
      {3, 1, 3, floor},
      {3, floor + 1, 2, floor + 1},
      {3, floor + 3, 0, floor + 3},
      {kCacheSparePages + 3, 0, kCacheSparePages, floor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beyond_floor);
    SCOPED_TRACE(c.held);
    PageCache cache;
    std::vector<std::weak_ptr<CachedPage>> watched;
    std::vector<uint64_t> shapes;
    std::vector<std::shared_ptr<CachedPage>> held;
    const size_t count = floor + c.beyond_floor;
    for (size_t n = 0; n < count; ++n) {
      auto page = std::make_shared<CachedPage>();
      page->number = static_cast<int64_t>(n + 1);
      page->items.resize(3);
      page->arena.Allocate(100);
      page->accounting_size = 1000;
      cache.Add(page);
      watched.push_back(page);
      shapes.push_back(page->shape);
      if (n < c.held) held.push_back(page);
    }
    cache.Trim();
    EXPECT_EQ(cache.SpareCount(), c.spares);
    EXPECT_EQ(cache.UnchangedCount(), c.cached);
    for (size_t n = 0; n < c.held; ++n) EXPECT_EQ(cache.Find(held[n]->number), held[n]);

    for (size_t k = 0; k < c.spares; ++k) {
      std::shared_ptr<CachedPage> reused = cache.NewUnfiledPage();
      size_t from = watched.size();
      for (size_t n = 0; n < watched.size(); ++n) {
        if (watched[n].lock() == reused) from = n;
      }
      ASSERT_LT(from, count) << "a dropped page's storage, not a new page";
      EXPECT_GE(from, c.held) << "never a page still held";
      EXPECT_EQ(cache.Find(static_cast<int64_t>(from + 1)), nullptr);
      EXPECT_FALSE(reused->in_cache);
      EXPECT_TRUE(reused->items.empty());
      EXPECT_GE(reused->items.capacity(), 3u) << "the vector's storage stays";
      EXPECT_EQ(reused->arena.Used(), 0u);
      reused->arena.Allocate(60);
      EXPECT_EQ(reused->arena.Room(), PageArena::BlockCapacity(100) - 60)
          << "the arena's block of 100 bytes stays too";
      EXPECT_EQ(reused->number, 0);
      EXPECT_GT(reused->shape, shapes[from]);
    }
    EXPECT_EQ(cache.SpareCount(), 0u);
    std::shared_ptr<CachedPage> fresh = cache.NewUnfiledPage();
    for (const auto& page : watched)
      EXPECT_NE(page.lock(), fresh) << "a new page once none is aside";
  }
}

// A page about to be read takes the spare whose arena block fits its bytes
// when one does, so that pages of many sizes still reuse storage; else the
// last one kept aside.
TEST(PageCacheSpares, TheSpareWhoseBlockFitsTheBytesIsTakenFirst) {
  ScopedCacheBudget budget(1);
  const size_t blocks[] = {300, 1000, 4000, 12000};
  const auto setup = [&](PageCache* cache) {
    for (size_t n = 0; n < kCacheKeepUnchanged + 4; ++n) {
      auto page = std::make_shared<CachedPage>();
      page->number = static_cast<int64_t>(n + 1);
      page->arena.Allocate(n < 4 ? blocks[n] : 50);
      page->accounting_size = 1000;
      cache->Add(page);
    }
    cache->Trim();
    ASSERT_EQ(cache->SpareCount(), 4u);
  };
  const struct {
    size_t bytes;
    size_t block;  // the spare block the page comes with
  } cases[] = {{990, 1000},  {1000, 1000},  {280, 300}, {11000, 12000},
               {4000, 4000}, {3000, 12000}, {0, 12000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    PageCache cache;
    setup(&cache);
    std::shared_ptr<CachedPage> page = cache.NewUnfiledPage(c.bytes);
    EXPECT_EQ(page->arena.SpareCapacity(), PageArena::BlockCapacity(c.block));
    EXPECT_EQ(cache.SpareCount(), 3u);
    if (c.bytes == 0) continue;
    page->arena.Allocate(c.bytes);
    const size_t spare = PageArena::BlockCapacity(c.block);
    const bool fits = PageArena::SpareFits(spare, c.bytes);
    EXPECT_EQ(page->arena.Room(),
              fits ? spare - c.bytes : PageArena::BlockCapacity(c.bytes) - c.bytes)
        << "the spare block serves";
  }
}

}  // namespace
}  // namespace songloft::storage
