// Cursor: a position that the record, key and memo layers keep between
// operations. It stands on an item: attached, with the cached page that
// holds it, or detached, with only a copy of the item's key part, from which
// it finds its place again (the item equal to it, or none). A cursor is
// detached whenever its page is split, loses an item, or leaves the cache.
// A cursor belongs to one user (one OpenTable); the PhysicalFile it is used
// with guards the pages. While attached it lets searches and steps near its
// item stay in its page instead of descending from the root; it remembers
// which file placed it, so that another file's searches ignore it.
#pragma once

#include "storage/pager/Layer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "storage/format/KeyHead.h"

namespace songloft::storage {

class CachedPage;

class Cursor {
 public:
  Cursor() = default;

  // Stands on an item (attached or not).
  bool Placed() const { return placed_; }
  // Stands in a cached page that has not changed shape since. Informative
  // only while no other thread changes the file.
  bool Attached() const;
  // The key part of the item it stands on. REQUIRES: Placed().
  const std::string& Key() const { return key_; }

  // Stands on the item with this key from now on (detached).
  void Place(std::string_view key);
  // Stands nowhere.
  void Clear();

 private:
  friend class PhysicalFile;

  bool placed_ = false;
  std::string key_;
  std::weak_ptr<CachedPage> page_;  // does not keep the page cached
  uint64_t page_shape_ = 0;         // the page's shape stamp when attached
  const void* file_ = nullptr;      // the file whose cache holds page_
  size_t page_index_ = 0;           // where its item stood in the page; a hint
  // When the cursor was attached by a tree search: the head of the page's
  // entry in its parent, and of the index item after the page in tree order
  // (the next entry of the nearest page above that has one). A key outside
  // them was not in the page then, so a search for it goes to the tree
  // without reading the page at all; and while the page keeps its shape, no
  // item after its last sorts below the high head, so a walk within a
  // prefix that the high head passes ends at the page's last item.
  struct Range {
    bool known = false;
    bool has_high = false;
    KeyHead low;
    KeyHead high;
  };
  Range range_;
  // When a search placed it on an item of a leaf it did not cache: the key
  // of the item after it in that leaf, if there was one, as long as the
  // file's page cache keeps the stamp it had then (PageCache::Stamp), so
  // that a walk within a prefix ends without reading the leaf again.
  bool after_known_ = false;
  std::string after_key_;
  uint64_t after_stamp_ = 0;
};

}  // namespace songloft::storage
