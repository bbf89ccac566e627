// PageCache: the cached pages of one physical file, found by page number
// in one open-addressing table. Unchanged pages sit on a list in order of
// entry, oldest first; changed pages on a second list, and are never
// dropped before they are written, only spilled (kept elsewhere until the
// commit, see SpilledPages.h). Trimming drops the oldest unchanged pages
// while the bytes of all cached pages pass the cache's budget, never going
// below 20 of them; then the oldest changed leaves are spilled, also never
// below 20, so that a long transaction is held to the budget too.
//
// An access only marks a page used. Trimming gives a used page a second
// chance, moving it to the newest end with its mark cleared: an order close
// to least recently used, without relinking two neighbours at every access,
// which in a scan touched three pages' lines to reach one.
//
// This departs from the cache the engine was first built with: 100 hash
// chains by page number modulo 100, use and creation stamps from a counter
// raised at every access, and trimming that dropped every page idle for
// longer than four times its age over the number of pages cached, and
// dropped unconditionally from 100 pages on.
//  - Under that rule a scan or a run of look-ups kept only about 20 pages,
//    so nearly every record read decoded its page again. Measured with
//    bench/engine_vs_sqlite --quick, a budget of 0 (which keeps the 20-page
//    floor, as that rule did) against the 32 MiB default: a 50,000-record
//    scan in key order 1.43 s against 0.39 s, 20,000 look-ups 0.82 s against
//    0.62 s, for 30 MiB more at the scan's peak. A byte budget keeps the
//    memory bounded just the same; a cache grows only as far as its file,
//    so 32 MiB holds a catalogue of tens of thousands of recordings whole
//    and costs a small one nothing.
//  - With the stamps gone, second-chance marks give the order; nothing else
//    read them.
//  - Thousands of cached pages would make 100 fixed chains long; one table,
//    doubled while more than half full, keeps a look-up to about one slot.
//
// The lists are linked through the pages themselves, so that filing and
// touching a page allocate nothing; a few pages dropped by trimming are kept
// aside, emptied, for the next pages read, which then reuse their storage.
#pragma once

#include "storage/pager/Layer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "storage/PageFile.h"
#include "storage/format/CachedPage.h"
#include "storage/format/FileLayout.h"

namespace songloft::storage {

// Slots of a new cache's table; it doubles while more than half are filled.
inline constexpr size_t kCacheInitialSlots = 256;
inline constexpr size_t kCacheKeepUnchanged = 20;
// Dropped pages kept aside for reuse.
inline constexpr size_t kCacheSparePages = 8;
// Unchanged pages are charged the memory they hold (CachedPage::MemoryBytes)
// against PageCacheBudget() (PageFile.h), so that the budget is the memory
// the cache takes. The table and the few spare pages are not charged.

class PageCache {
 public:
  PageCache();

  std::shared_ptr<CachedPage> Find(int64_t number) const;
  // Files a page under its number (unchanged unless page->changed).
  void Add(const std::shared_ptr<CachedPage>& page);
  // An access: marks the page used, for trimming to pass over once.
  static void Touch(CachedPage& page) { page.used = true; }
  void MarkChanged(CachedPage& page);
  void MarkUnchanged(CachedPage& page);
  void Renumber(CachedPage& page, int64_t number);
  void Drop(CachedPage& page);
  void DropAll();
  // Drops unchanged pages by the rule above, while the bytes of unchanged
  // and changed pages pass the budget; pages in use elsewhere stay.
  void Trim();
  // Then, when they still pass it, lets the oldest changed leaves go by
  // the same rule until they are a quarter of the budget below it, each
  // once `spill` has kept it elsewhere (true); the first it cannot keep
  // ends the walk. Index pages stay.
  void SpillChanged(const std::function<bool(CachedPage&)>& spill);
  bool OverBudget() const;
  // An empty page for one about to be read whose items take about `bytes`:
  // a dropped page's storage when one is kept aside, one whose arena block
  // fits those bytes when there is such a page, else a new page.
  std::shared_ptr<CachedPage> NewUnfiledPage(size_t bytes = 0);
  size_t SpareCount() const { return spares_.size(); }

  // Whether the unchanged pages have about reached the budget, so that a
  // page read now would push another out.
  bool Full() const;
  // For leaves searched in place, not cached, while the cache is full
  // (PhysicalFile::State::SearchUncachedLeaf): whether the page was searched
  // so within the last as many such searches as pages are cached, noting
  // it when it was not. A page searched again that soon is worth caching,
  // as it would have stayed cached; one met once in a while is not worth
  // the page it would push out.
  bool SearchedLately(int64_t number);
  // Raised whenever a page changes or pages leave the cache unwritten (a
  // change by another program, a rollback): what was read before may be
  // gone. What a cursor notes of a page it is not attached to is checked
  // against it.
  uint64_t Stamp() const { return stamp_; }

  size_t UnchangedCount() const { return unchanged_.count; }
  size_t UnchangedBytes() const { return unchanged_bytes_; }
  size_t ChangedBytes() const { return changed_bytes_; }
  size_t ChangedCount() const { return changed_.count; }
  size_t Count() const { return unchanged_.count + changed_.count; }
  // The changed pages, in the order they first changed.
  std::vector<std::shared_ptr<CachedPage>> ChangedPages() const;

 private:
  // Pages are filed by number in one table with linear probing, numbers
  // beside them, so that a look-up mostly reads a single slot. The pages of
  // a zone are numbered a zone's size apart, so numbers are mixed first.
  struct Slot {
    int64_t number = 0;
    std::shared_ptr<CachedPage> page;  // empty: a free slot
  };
  size_t HomeOf(int64_t number) const;
  // The slot holding `page`, or kNoSlot.
  static constexpr size_t kNoSlot = ~size_t{0};
  size_t SlotOf(const CachedPage& page) const;
  void File(int64_t number, std::shared_ptr<CachedPage> page);
  // Frees a slot, moving the slots after it back so that no search stops
  // early; pages under one number keep their order.
  void FreeSlot(size_t slot);
  // Called after a page is filed: grows the table when it fills.
  void Filed();
  std::shared_ptr<CachedPage> Unlink(CachedPage& page);
  // Unlink, for a page known to be filed at `slot` (kNoSlot: nowhere).
  std::shared_ptr<CachedPage> UnlinkAt(CachedPage& page, size_t slot);
  // Counting a page's memory with its list's bytes, and no longer.
  void Charge(CachedPage& page);
  void Uncharge(CachedPage& page);

  // Pages linked oldest to newest through their own links.
  struct PageList {
    CachedPage* oldest = nullptr;
    CachedPage* newest = nullptr;
    size_t count = 0;

    void Append(CachedPage& page);
    void Remove(CachedPage& page);
    void Clear() { *this = PageList(); }
  };

  // Unfiles a page not in use elsewhere, keeping its storage aside.
  void Release(CachedPage& page, size_t slot);
  // Walks `list` oldest first while the cache holds more than `bytes`, passing
  // over used pages once and pages in use elsewhere; `leave(page)` lets a
  // page go, false ending the walk.
  template <typename Leave>
  void Walk(PageList& list, size_t bytes, Leave leave);

  std::vector<Slot> slots_;
  size_t filed_ = 0;
  PageList unchanged_;
  PageList changed_;
  size_t unchanged_bytes_ = 0;
  size_t changed_bytes_ = 0;
  std::vector<std::shared_ptr<CachedPage>> spares_;
  // The leaves searched lately, one slot each by their number's hash, with
  // the count of such searches when they were.
  struct Searched {
    int64_t number = -1;
    uint64_t when = 0;
  };
  static constexpr size_t kSearchedSlots = 4096;
  std::vector<Searched> searched_ = std::vector<Searched>(kSearchedSlots);
  uint64_t searches_ = 0;
  uint64_t stamp_ = 0;
  uint64_t changes_ = 0;  // the last change_order given
};

}  // namespace songloft::storage
