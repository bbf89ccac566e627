// CachedPage: a page in memory. Its items are held in order in a vector, so
// that a search within the page is a binary search; in an index page each
// item carries its child page number. The number is negative until the page
// is placed in its zone at a commit. The items' bytes live in the page's
// arena, each item's apart from every other's: items are added and changed
// through the page, which copies their bytes in, and leave for another page
// through MoveItemsTo.
#pragma once

#include "storage/format/Layer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "storage/format/PageCodec.h"

namespace songloft::storage {

// Negative, zero or positive as key `a` sorts before, with or after `b`:
// bytes as unsigned values, a shorter key first when equal. Eight bytes at a
// time, as one number whose order is theirs: the searches below compare
// short keys that mostly differ in their first eight bytes, and a library
// call per comparison would cost more than the comparison.
inline int CompareKeys(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  size_t at = 0;
  for (; at + 8 <= common; at += 8) {
    uint64_t x = 0;
    uint64_t y = 0;
    std::memcpy(&x, a.data() + at, 8);
    std::memcpy(&y, b.data() + at, 8);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) {
        x = __builtin_bswap64(x);
        y = __builtin_bswap64(y);
      }
      return x < y ? -1 : 1;
    }
  }
  for (; at < common; ++at) {
    const auto p = static_cast<uint8_t>(a[at]);
    const auto q = static_cast<uint8_t>(b[at]);
    if (p != q) return p < q ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

struct CachedPage {
  int64_t number = 0;
  int level = 0;
  PageItems items;
  PageArena arena;  // the bytes of `items`, and of items since replaced or removed
  uint32_t accounting_size = kPageHeaderSize;

  // The page's size in units once encoded; 0 until known. A new child
  // number does not change it, new items do.
  uint32_t units = 0;
  // The write image prepared at a commit; stale once the page changes.
  std::string image;
  bool image_valid = false;
  // Written at its own offset in phase one (it lies beyond the old end).
  bool written_early = false;

  // What the cache counts for the page's memory.
  uint32_t cache_charge = 0;
  // While changed: its place in the order pages first changed in, which a
  // spill keeps, so that a commit does the same whatever the cache held.
  uint64_t change_order = 0;
  bool changed = false;
  bool in_cache = false;
  // Accessed since it entered the unchanged list or trimming last passed it.
  bool used = false;
  // Raised whenever the page is split, loses an item or leaves the cache, so
  // that cursors standing in it know to find their place again.
  uint64_t shape = 0;
  // Neighbours on the cache's list of changed or unchanged pages.
  CachedPage* older = nullptr;
  CachedPage* newer = nullptr;

  // Readies a page that left the cache to hold another page read from the
  // file. Its items vector keeps its capacity and its arena its largest
  // block, for the bytes of the next page read into it; its shape stamp goes on
  // rising, so that a cursor still pointing here never takes the new
  // contents for the page it stood in.
  void Recycle() {
    number = 0;
    level = 0;
    items.clear();
    arena.ClearKeepingSpare();
    accounting_size = kPageHeaderSize;
    units = 0;
    std::string().swap(image);
    image_valid = false;
    written_early = false;
    cache_charge = 0;
    change_order = 0;
    changed = false;
    in_cache = false;
    used = false;
    ++shape;
    older = nullptr;
    newer = nullptr;
  }

  // The first item whose key part is not less than `key`.
  size_t LowerBound(std::string_view key) const { return LowerBound(key, KeyHead::Of(key)); }
  // The same, `head` being the key's head, for a search that has it already.
  size_t LowerBound(std::string_view key, const KeyHead& head) const {
    return static_cast<size_t>(std::lower_bound(items.begin(), items.end(), key,
                                                [&head](const PageItem& item, std::string_view k) {
                                                  return CompareItemKey(item, k, head) < 0;
                                                }) -
                               items.begin());
  }

  // The first item whose key part is greater than `key`.
  size_t UpperBound(std::string_view key) const { return UpperBound(key, KeyHead::Of(key)); }
  size_t UpperBound(std::string_view key, const KeyHead& head) const {
    return static_cast<size_t>(std::upper_bound(items.begin(), items.end(), key,
                                                [&head](std::string_view k, const PageItem& item) {
                                                  return CompareItemKey(item, k, head) > 0;
                                                }) -
                               items.begin());
  }

  // As CompareKeys(item.Key(), key), `head` being the key's: the item's
  // bytes are read only when the heads are equal.
  static int CompareItemKey(const PageItem& item, std::string_view key, const KeyHead& head) {
    if (const int order = CompareHeads(item.Head(), head); order != 0) return order;
    const std::string_view own = item.Key();
    if (own.size() < KeyHead::kBytes || key.size() < KeyHead::kBytes) return CompareKeys(own, key);
    return CompareKeys(own.substr(KeyHead::kBytes), key.substr(KeyHead::kBytes));
  }

  // Index of the item with exactly this key, or items.size().
  size_t Position(std::string_view key) const { return Position(key, KeyHead::Of(key)); }
  size_t Position(std::string_view key, const KeyHead& head) const {
    size_t at = LowerBound(key, head);
    return at < items.size() && items[at].Key() == key ? at : items.size();
  }

  void Recount() { accounting_size = AccountingSize(level, items); }

  // Inserts before `at` an item of `key` followed by `data`. The accounting
  // size is the caller's to adjust, here and below.
  void InsertItem(size_t at, std::string_view key, std::string_view data, int64_t child = 0) {
    bool new_block = false;
    char* bytes = Store(key, data, &new_block);
    items.insert(items.begin() + static_cast<ptrdiff_t>(at),
                 PageItem(bytes, key.size() + data.size(), key.size(), child));
    if (new_block) ReclaimIfWasteful();
  }

  // Gives the item at `at` new data after its key.
  void SetItemData(size_t at, std::string_view data) {
    PageItem& item = items[at];
    if (data.size() <= item.Data().size()) {
      // No item shares its bytes, so data that fits is written in place.
      char* bytes = const_cast<char*>(item.Bytes().data());
      if (!data.empty()) std::memmove(bytes + item.KeyLength(), data.data(), data.size());
      item = PageItem(bytes, item.KeyLength() + data.size(), item.KeyLength(), item.child);
      return;
    }
    bool new_block = false;
    char* bytes = Store(item.Key(), data, &new_block);
    item = PageItem(bytes, item.KeyLength() + data.size(), item.KeyLength(), item.child);
    if (new_block) ReclaimIfWasteful();
  }

  // Makes the item at `at` consist of `key` alone.
  void SetItemKey(size_t at, std::string_view key) {
    bool new_block = false;
    char* bytes = Store(key, {}, &new_block);
    items[at] = PageItem(bytes, key.size(), key.size(), items[at].child);
    if (new_block) ReclaimIfWasteful();
  }

  // Moves the items from `first` on to the end of `to`'s items.
  void MoveItemsTo(size_t first, CachedPage* to) {
    if (first == 0 && to->items.empty()) {
      // All of them: their bytes go along without a copy.
      to->items = std::move(items);
      to->arena = std::move(arena);
      items.clear();
      arena.Clear();
      return;
    }
    size_t moved = 0;
    for (size_t k = first; k < items.size(); ++k) moved += items[k].Size();
    to->arena.Reserve(moved);
    to->items.reserve(to->items.size() + items.size() - first);
    for (size_t k = first; k < items.size(); ++k) {
      bool new_block = false;
      const PageItem& item = items[k];
      char* bytes = to->Store(item.Bytes(), {}, &new_block);
      to->items.emplace_back(bytes, item.Size(), item.KeyLength(), item.child);
    }
    items.erase(items.begin() + static_cast<ptrdiff_t>(first), items.end());
  }

  // The memory the page holds: itself with its shared count, its items'
  // vector (32 bytes an item, against the 5 of its accounting cost), its
  // arena's blocks and its write image.
  size_t MemoryBytes() const {
    constexpr size_t kSharedCount = 2 * sizeof(void*);
    size_t bytes = PageMemoryBlockSize(sizeof(CachedPage) + kSharedCount) + arena.Held();
    if (items.capacity() > 0) bytes += PageMemoryBlockSize(items.capacity() * sizeof(PageItem));
    if (image.capacity() > std::string().capacity()) bytes += image.capacity() + 1;
    return bytes;
  }

  // The total length of the items.
  size_t ItemBytes() const {
    size_t bytes = 0;
    for (const PageItem& item : items) bytes += item.Size();
    return bytes;
  }

  // Copies the items' bytes into one new block once the bytes of replaced
  // and removed items outweigh them, so that a page changed over and over
  // keeps to a bounded size.
  void ReclaimIfWasteful() {
    size_t live = ItemBytes();
    if (arena.Used() <= 2 * live + kArenaBlockSize) return;
    PageArena compact;
    compact.Reserve(live);
    for (PageItem& item : items) {
      char* bytes = compact.Allocate(item.Size());
      if (item.Size() > 0) std::memcpy(bytes, item.Bytes().data(), item.Size());
      item = PageItem(bytes, item.Size(), item.KeyLength(), item.child);
    }
    arena = std::move(compact);
  }

 private:
  // The smallest block started for bytes added after decoding.
  static constexpr size_t kArenaBlockSize = 1024;

  char* Store(std::string_view key, std::string_view data, bool* new_block) {
    size_t size = key.size() + data.size();
    *new_block = size > arena.Room();
    char* bytes = arena.Allocate(size, std::max(kArenaBlockSize, arena.Used() / 2));
    // The old block stays, so `key` may lie in this arena.
    if (!key.empty()) std::memcpy(bytes, key.data(), key.size());
    if (!data.empty()) std::memcpy(bytes + key.size(), data.data(), data.size());
    return bytes;
  }
};

}  // namespace songloft::storage
