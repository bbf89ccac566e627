// The page cache of a physical file.
#include "storage/PageCache.h"

#include <algorithm>
#include <atomic>

namespace songloft::storage {

namespace {

std::atomic<size_t> cache_budget{kDefaultCacheBudgetBytes};

}  // namespace

size_t PageCacheBudget() {
  return cache_budget.load(std::memory_order_relaxed);
}

void SetPageCacheBudget(size_t bytes) {
  cache_budget.store(bytes, std::memory_order_relaxed);
}

PageCache::PageCache() : chains_(kCacheChains) {}

void PageCache::PageList::Append(CachedPage& page) {
  page.older = newest;
  page.newer = nullptr;
  if (newest != nullptr) {
    newest->newer = &page;
  } else {
    oldest = &page;
  }
  newest = &page;
  ++count;
}

void PageCache::PageList::Remove(CachedPage& page) {
  if (page.older != nullptr) {
    page.older->newer = page.newer;
  } else {
    oldest = page.newer;
  }
  if (page.newer != nullptr) {
    page.newer->older = page.older;
  } else {
    newest = page.older;
  }
  page.older = nullptr;
  page.newer = nullptr;
  --count;
}

size_t PageCache::ChainOf(int64_t number) const {
  // The pages of a zone are numbered a zone's size apart, so the number
  // itself would gather them on a few chains: it is mixed first.
  const uint64_t mixed = static_cast<uint64_t>(number) * 0x9E3779B97F4A7C15ULL;
  return static_cast<size_t>((mixed >> 32) % chains_.size());
}

std::vector<PageCache::ChainEntry>& PageCache::Chain(int64_t number) {
  return chains_[ChainOf(number)];
}

void PageCache::Filed() {
  if (Count() <= kCachePagesPerChain * chains_.size()) return;
  // A long transaction keeps every changed page cached; more chains keep a
  // lookup short. Pages move in chain order, so that of two pages under one
  // number the one filed first is still found first.
  std::vector<std::vector<ChainEntry>> old(chains_.size() * 2);
  old.swap(chains_);
  for (auto& chain : old) {
    for (auto& entry : chain) Chain(entry.number).push_back(std::move(entry));
  }
}

std::shared_ptr<CachedPage> PageCache::Find(int64_t number) const {
  for (const auto& entry : chains_[ChainOf(number)]) {
    if (entry.number == number) return entry.page;
  }
  return nullptr;
}

void PageCache::Add(const std::shared_ptr<CachedPage>& page) {
  Chain(page->number).push_back({page->number, page});
  page->in_cache = true;
  if (page->changed) {
    changed_.Append(*page);
  } else {
    unchanged_.Append(*page);
    Charge(*page);
  }
  Filed();
}

void PageCache::Charge(CachedPage& page) {
  // A page changed in a long transaction may hold more arena than items.
  page.cache_charge =
      static_cast<uint32_t>(std::max<size_t>(page.accounting_size, page.arena.Used()));
  unchanged_bytes_ += page.cache_charge;
}

void PageCache::Uncharge(CachedPage& page) {
  unchanged_bytes_ -= page.cache_charge;
  page.cache_charge = 0;
}

void PageCache::Touch(CachedPage& page) {
  if (page.changed || unchanged_.newest == &page) return;
  unchanged_.Remove(page);
  unchanged_.Append(page);
}

void PageCache::MarkChanged(CachedPage& page) {
  page.image_valid = false;
  if (page.changed) return;
  page.changed = true;
  Uncharge(page);
  unchanged_.Remove(page);
  changed_.Append(page);
}

void PageCache::MarkUnchanged(CachedPage& page) {
  if (!page.changed) return;
  page.changed = false;
  changed_.Remove(page);
  unchanged_.Append(page);
  Charge(page);
}

void PageCache::Renumber(CachedPage& page, int64_t number) {
  std::shared_ptr<CachedPage> held = Unlink(page);
  bool changed = page.changed;
  page.number = number;
  Chain(number).push_back({number, std::move(held)});
  page.in_cache = true;
  (changed ? changed_ : unchanged_).Append(page);
  if (!changed) Charge(page);
  Filed();
}

std::shared_ptr<CachedPage> PageCache::Unlink(CachedPage& page) {
  auto& chain = Chain(page.number);
  std::shared_ptr<CachedPage> held;
  for (auto it = chain.begin(); it != chain.end(); ++it) {
    if (it->page.get() == &page) {
      held = std::move(it->page);
      chain.erase(it);
      break;
    }
  }
  if (page.changed) {
    changed_.Remove(page);
  } else {
    unchanged_.Remove(page);
    Uncharge(page);
  }
  page.in_cache = false;
  return held;
}

void PageCache::Drop(CachedPage& page) {
  if (!page.in_cache) return;
  std::shared_ptr<CachedPage> held = Unlink(page);
  ++page.shape;
}

void PageCache::DropAll() {
  for (CachedPage* page = unchanged_.oldest; page != nullptr; page = page->newer) {
    page->cache_charge = 0;
  }
  for (auto& chain : chains_) {
    for (auto& entry : chain) {
      entry.page->in_cache = false;
      ++entry.page->shape;
    }
    chain.clear();
  }
  chains_.resize(kCacheChains);
  unchanged_.Clear();
  changed_.Clear();
  unchanged_bytes_ = 0;
}

void PageCache::Trim() {
  const size_t budget = PageCacheBudget();
  CachedPage* page = unchanged_.oldest;
  while (unchanged_bytes_ > budget && unchanged_.count > kCacheKeepUnchanged && page != nullptr) {
    CachedPage* next = page->newer;
    bool in_use = false;
    for (const auto& entry : Chain(page->number)) {
      if (entry.page.get() == page) in_use = entry.page.use_count() > 1;
    }
    if (!in_use) {
      std::shared_ptr<CachedPage> held = Unlink(*page);
      ++page->shape;
      // Held by nothing else, not even a cursor's weak reference being
      // turned into a strong one: its storage can serve the next read.
      if (held != nullptr && held.use_count() == 1 && spares_.size() < kCacheSparePages) {
        held->Recycle();
        spares_.push_back(std::move(held));
      }
    }
    page = next;
  }
}

std::shared_ptr<CachedPage> PageCache::NewUnfiledPage() {
  if (spares_.empty()) return std::make_shared<CachedPage>();
  std::shared_ptr<CachedPage> page = std::move(spares_.back());
  spares_.pop_back();
  return page;
}

std::vector<std::shared_ptr<CachedPage>> PageCache::ChangedPages() const {
  std::vector<std::shared_ptr<CachedPage>> pages;
  pages.reserve(changed_.count);
  for (CachedPage* page = changed_.oldest; page != nullptr; page = page->newer) {
    pages.push_back(Find(page->number));
  }
  return pages;
}

}  // namespace songloft::storage
