// ParentTable: while a commit places pages, the index page last seen holding
// each page number as a child, and where in it. Open addressing over a
// power-of-two array; the entries of earlier placements are told apart by a
// stamp, so that starting a placement clears nothing.
#pragma once

#include "storage/pager/Layer.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/format/CachedPage.h"

namespace songloft::storage {

struct PlacementParent {
  CachedPage* page = nullptr;
  size_t index = 0;
  // The moved page's first key was seen to lead to `index` as well.
  bool routed = false;
};

class ParentTable {
 public:
  // Forgets every entry; a table grown large by a big commit is given back.
  void Clear() {
    ++stamp_;
    used_ = 0;
    if (slots_.size() > kKeptSlots) {
      slots_ = {};
      shift_ = 64;
    }
  }

  size_t Count() const { return used_; }

  // The entry of `number`, or null. Valid until the next Set.
  PlacementParent* Find(int64_t number) {
    if (slots_.empty()) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t i = Home(number);; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.stamp != stamp_) return nullptr;
      if (slot.number == number) return &slot.parent;
    }
  }

  void Set(int64_t number, const PlacementParent& parent) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    Put(number, parent);
  }

 private:
  struct Slot {
    int64_t number = 0;
    uint64_t stamp = 0;
    PlacementParent parent;
  };
  static constexpr size_t kKeptSlots = size_t{1} << 12;

  size_t Home(int64_t number) const {
    return static_cast<size_t>((static_cast<uint64_t>(number) * 0x9E3779B97F4A7C15ULL) >> shift_);
  }

  void Put(int64_t number, const PlacementParent& parent) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = Home(number);; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.stamp != stamp_) {
        slot = {number, stamp_, parent};
        ++used_;
        return;
      }
      if (slot.number == number) {
        slot.parent = parent;
        return;
      }
    }
  }

  void Grow() {
    std::vector<Slot> old(slots_.size() < 64 ? 64 : slots_.size() * 2);
    old.swap(slots_);
    shift_ = 64 - std::countr_zero(slots_.size());
    const uint64_t live = stamp_;
    // A fresh array holds no slot of any stamp but 0, which no placement uses.
    used_ = 0;
    for (const Slot& slot : old) {
      if (slot.stamp == live) Put(slot.number, slot.parent);
    }
  }

  std::vector<Slot> slots_;
  int shift_ = 64;
  uint64_t stamp_ = 1;
  size_t used_ = 0;
};

}  // namespace songloft::storage
