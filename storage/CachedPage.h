// CachedPage: a page in memory. Its items are held in order in a vector, so
// that a search within the page is a binary search; in an index page each
// item carries its child page number. The number is negative until the page
// is placed in its zone at a commit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "storage/PageCodec.h"

namespace songloft::storage {

struct CachedPage {
  int64_t number = 0;
  int level = 0;
  std::vector<PageItem> items;
  uint32_t accounting_size = kPageHeaderSize;

  // The page's size in units once encoded; 0 until known. A new child
  // number does not change it, new items do.
  uint32_t units = 0;
  // The write image prepared at a commit; stale once the page changes.
  std::string image;
  bool image_valid = false;
  // Written at its own offset in phase one (it lies beyond the old end).
  bool written_early = false;

  uint64_t created_stamp = 0;
  uint64_t used_stamp = 0;
  // What the cache counted for the page when it joined the unchanged list.
  uint32_t cache_charge = 0;
  bool changed = false;
  bool in_cache = false;
  // Raised whenever the page is split, loses an item or leaves the cache, so
  // that cursors standing in it know to find their place again.
  uint64_t shape = 0;
  std::list<CachedPage*>::iterator list_position;

  // The first item whose key part is not less than `key`.
  size_t LowerBound(std::string_view key) const {
    return static_cast<size_t>(
        std::lower_bound(items.begin(), items.end(), key,
                         [](const PageItem& item, std::string_view k) { return item.Key() < k; }) -
        items.begin());
  }

  // The first item whose key part is greater than `key`.
  size_t UpperBound(std::string_view key) const {
    return static_cast<size_t>(
        std::upper_bound(items.begin(), items.end(), key,
                         [](std::string_view k, const PageItem& item) { return k < item.Key(); }) -
        items.begin());
  }

  // Index of the item with exactly this key, or items.size().
  size_t Position(std::string_view key) const {
    size_t at = LowerBound(key);
    return at < items.size() && items[at].Key() == key ? at : items.size();
  }

  void Recount() { accounting_size = AccountingSize(level, items); }
};

}  // namespace songloft::storage
