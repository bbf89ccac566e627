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
    page->list_position = changed_.insert(changed_.end(), page.get());
  } else {
    page->list_position = unchanged_.insert(unchanged_.end(), page.get());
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
  if (page.changed) return;
  unchanged_.splice(unchanged_.end(), unchanged_, page.list_position);
}

void PageCache::MarkChanged(CachedPage& page) {
  page.image_valid = false;
  if (page.changed) return;
  page.changed = true;
  Uncharge(page);
  changed_.splice(changed_.end(), unchanged_, page.list_position);
}

void PageCache::MarkUnchanged(CachedPage& page) {
  if (!page.changed) return;
  page.changed = false;
  unchanged_.splice(unchanged_.end(), changed_, page.list_position);
  Charge(page);
}

void PageCache::Renumber(CachedPage& page, int64_t number) {
  std::shared_ptr<CachedPage> held = Unlink(page);
  bool changed = page.changed;
  page.number = number;
  Chain(number).push_back({number, std::move(held)});
  page.in_cache = true;
  std::list<CachedPage*>& list = changed ? changed_ : unchanged_;
  page.list_position = list.insert(list.end(), &page);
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
    changed_.erase(page.list_position);
  } else {
    unchanged_.erase(page.list_position);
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
  for (CachedPage* page : unchanged_) page->cache_charge = 0;
  for (auto& chain : chains_) {
    for (auto& entry : chain) {
      entry.page->in_cache = false;
      ++entry.page->shape;
    }
    chain.clear();
  }
  chains_.resize(kCacheChains);
  unchanged_.clear();
  changed_.clear();
  unchanged_bytes_ = 0;
}

void PageCache::Trim() {
  const size_t budget = PageCacheBudget();
  auto it = unchanged_.begin();
  while (unchanged_bytes_ > budget && unchanged_.size() > kCacheKeepUnchanged &&
         it != unchanged_.end()) {
    CachedPage* page = *it;
    auto& chain = Chain(page->number);
    bool in_use = false;
    for (const auto& entry : chain) {
      if (entry.page.get() == page) in_use = entry.page.use_count() > 1;
    }
    if (in_use) {
      ++it;
      continue;
    }
    ++it;
    Drop(*page);
  }
}

std::vector<std::shared_ptr<CachedPage>> PageCache::ChangedPages() const {
  std::vector<std::shared_ptr<CachedPage>> pages;
  pages.reserve(changed_.size());
  for (CachedPage* page : changed_) pages.push_back(Find(page->number));
  return pages;
}

}  // namespace songloft::storage
