// The page cache of a physical file.
#include "storage/pager/PageCache.h"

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

PageCacheMemory CurrentPageCacheMemory() {
  const PageMemoryUse use = CurrentPageMemoryUse();
  return {use.committed_bytes, use.held_bytes};
}

PageCache::PageCache() : slots_(kCacheInitialSlots) {}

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

size_t PageCache::HomeOf(int64_t number) const {
  const uint64_t mixed = static_cast<uint64_t>(number) * 0x9E3779B97F4A7C15ULL;
  return static_cast<size_t>(mixed >> 32) & (slots_.size() - 1);
}

size_t PageCache::SlotOf(const CachedPage& page) const {
  const size_t mask = slots_.size() - 1;
  for (size_t slot = HomeOf(page.number);; slot = (slot + 1) & mask) {
    if (slots_[slot].page.get() == &page) return slot;
    if (slots_[slot].page == nullptr) return kNoSlot;
  }
}

void PageCache::File(int64_t number, std::shared_ptr<CachedPage> page) {
  const size_t mask = slots_.size() - 1;
  size_t slot = HomeOf(number);
  while (slots_[slot].page != nullptr) slot = (slot + 1) & mask;
  slots_[slot] = {number, std::move(page)};
  ++filed_;
}

void PageCache::FreeSlot(size_t slot) {
  const size_t mask = slots_.size() - 1;
  slots_[slot].page.reset();
  --filed_;
  size_t hole = slot;
  for (size_t next = (slot + 1) & mask; slots_[next].page != nullptr; next = (next + 1) & mask) {
    // A page may fill the hole when its home lies at or before the hole,
    // seen from where it is now.
    const size_t home = HomeOf(slots_[next].number);
    if (((next - home) & mask) >= ((next - hole) & mask)) {
      slots_[hole] = std::move(slots_[next]);
      hole = next;
    }
  }
}

void PageCache::Filed() {
  if (filed_ * 2 <= slots_.size()) return;
  // A long transaction keeps every changed page cached. The old table is
  // read from a free slot on, so that no run of slots is split and pages
  // under one number are filed again in the order they had.
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  filed_ = 0;
  size_t start = 0;
  while (old[start].page != nullptr) ++start;
  for (size_t k = 0; k < old.size(); ++k) {
    Slot& entry = old[(start + k) % old.size()];
    if (entry.page != nullptr) File(entry.number, std::move(entry.page));
  }
}

std::shared_ptr<CachedPage> PageCache::Find(int64_t number) const {
  const size_t mask = slots_.size() - 1;
  for (size_t slot = HomeOf(number); slots_[slot].page != nullptr; slot = (slot + 1) & mask) {
    if (slots_[slot].number == number) return slots_[slot].page;
  }
  return nullptr;
}

void PageCache::Add(const std::shared_ptr<CachedPage>& page) {
  File(page->number, page);
  page->in_cache = true;
  if (page->changed && page->change_order == 0) page->change_order = ++changes_;
  (page->changed ? changed_ : unchanged_).Append(*page);
  Charge(*page);
  Filed();
}

void PageCache::Charge(CachedPage& page) {
  // What the page really holds, so that the budget bounds the process's
  // memory: a page of small items holds several times its accounting size.
  page.cache_charge = static_cast<uint32_t>(page.MemoryBytes());
  (page.changed ? changed_bytes_ : unchanged_bytes_) += page.cache_charge;
}

void PageCache::Uncharge(CachedPage& page) {
  (page.changed ? changed_bytes_ : unchanged_bytes_) -= page.cache_charge;
  page.cache_charge = 0;
}

void PageCache::MarkChanged(CachedPage& page) {
  ++stamp_;
  page.image_valid = false;
  // Measured again at every change, as a changed page grows.
  Uncharge(page);
  if (!page.changed) {
    page.changed = true;
    page.change_order = ++changes_;
    unchanged_.Remove(page);
    changed_.Append(page);
  }
  Charge(page);
}

void PageCache::MarkUnchanged(CachedPage& page) {
  if (!page.changed) return;
  Uncharge(page);
  page.changed = false;
  page.change_order = 0;
  changed_.Remove(page);
  unchanged_.Append(page);
  Charge(page);
}

void PageCache::Renumber(CachedPage& page, int64_t number) {
  std::shared_ptr<CachedPage> held = Unlink(page);
  bool changed = page.changed;
  page.number = number;
  File(number, std::move(held));
  page.in_cache = true;
  (changed ? changed_ : unchanged_).Append(page);
  Charge(page);
  Filed();
}

std::shared_ptr<CachedPage> PageCache::Unlink(CachedPage& page) {
  return UnlinkAt(page, SlotOf(page));
}

std::shared_ptr<CachedPage> PageCache::UnlinkAt(CachedPage& page, size_t slot) {
  std::shared_ptr<CachedPage> held;
  if (slot != kNoSlot) {
    held = std::move(slots_[slot].page);
    FreeSlot(slot);
  }
  (page.changed ? changed_ : unchanged_).Remove(page);
  Uncharge(page);
  page.in_cache = false;
  return held;
}

void PageCache::Drop(CachedPage& page) {
  ++stamp_;
  if (!page.in_cache) return;
  std::shared_ptr<CachedPage> held = Unlink(page);
  ++page.shape;
}

void PageCache::DropAll() {
  ++stamp_;
  for (PageList* list : {&unchanged_, &changed_}) {
    for (CachedPage* page = list->oldest; page != nullptr; page = page->newer) {
      page->cache_charge = 0;
    }
  }
  for (Slot& slot : slots_) {
    if (slot.page == nullptr) continue;
    slot.page->in_cache = false;
    ++slot.page->shape;
  }
  slots_ = std::vector<Slot>(kCacheInitialSlots);
  filed_ = 0;
  unchanged_.Clear();
  changed_.Clear();
  unchanged_bytes_ = 0;
  changed_bytes_ = 0;
}

bool PageCache::Full() const {
  // A margin of two of the largest pages: a trim leaves the bytes just
  // below the budget, and the next page read would pass it again.
  return unchanged_bytes_ + changed_bytes_ + 2 * size_t{kMaxPageSize} >= PageCacheBudget();
}

bool PageCache::SearchedLately(int64_t number) {
  const uint64_t mixed = static_cast<uint64_t>(number) * 0x9E3779B97F4A7C15ULL;
  Searched& slot = searched_[static_cast<size_t>(mixed >> 32) & (kSearchedSlots - 1)];
  const uint64_t window = std::max(unchanged_.count, kCacheKeepUnchanged);
  ++searches_;
  if (slot.number == number && searches_ - slot.when <= window) {
    slot.number = -1;  // cached now: it must earn its place again once dropped
    return true;
  }
  slot = {number, searches_};
  return false;
}

bool PageCache::OverBudget() const {
  return unchanged_bytes_ + changed_bytes_ > PageCacheBudget();
}

void PageCache::Release(CachedPage& page, size_t slot) {
  std::shared_ptr<CachedPage> held = UnlinkAt(page, slot);
  ++page.shape;
  // Held by nothing else, not even a cursor's weak reference being
  // turned into a strong one: its storage can serve the next read.
  if (held != nullptr && held.use_count() == 1 && spares_.size() < kCacheSparePages) {
    held->Recycle();
    spares_.push_back(std::move(held));
  }
}

template <typename Leave>
void PageCache::Walk(PageList& list, size_t bytes, Leave leave) {
  CachedPage* page = list.oldest;
  // A page passed over goes to the newest end with its mark cleared, so the
  // walk meets it at most once more: it ends within twice the list.
  while (unchanged_bytes_ + changed_bytes_ > bytes && list.count > kCacheKeepUnchanged &&
         page != nullptr) {
    CachedPage* next = page->newer;
    if (page->used) {
      page->used = false;
      if (next != nullptr) {
        list.Remove(*page);
        list.Append(*page);
      }
      page = next;
      continue;
    }
    const size_t slot = SlotOf(*page);
    const bool in_use = slot != kNoSlot && slots_[slot].page.use_count() > 1;
    if (!in_use && !leave(*page)) return;
    page = next;
  }
}

void PageCache::Trim() {
  Walk(unchanged_, PageCacheBudget(), [this](CachedPage& page) {
    Release(page, SlotOf(page));
    return true;
  });
}

void PageCache::SpillChanged(const std::function<bool(CachedPage&)>& spill) {
  // A quarter of the budget below it, so that the walk, which passes over
  // the changed index pages each time, comes once in many changes.
  const size_t budget = PageCacheBudget();
  Walk(changed_, budget - budget / 4, [&](CachedPage& page) {
    // Index pages stay: few, and their children may still be temporary.
    if (page.level != 0) return true;
    if (!spill(page)) return false;
    ++stamp_;
    Release(page, SlotOf(page));
    return true;
  });
}

std::shared_ptr<CachedPage> PageCache::NewUnfiledPage(size_t bytes) {
  if (spares_.empty()) return std::allocate_shared<CachedPage>(PageAllocator<CachedPage>());
  // Pages come in many sizes: a spare block mostly fits one page in a few.
  for (size_t k = 0; k + 1 < spares_.size(); ++k) {
    if (PageArena::SpareFits(spares_[k]->arena.SpareCapacity(), bytes)) {
      std::swap(spares_[k], spares_.back());
      break;
    }
  }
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
  // Trimming passes used pages over, and spilled pages come back later.
  std::sort(pages.begin(), pages.end(),
            [](const auto& a, const auto& b) { return a->change_order < b->change_order; });
  return pages;
}

}  // namespace songloft::storage
