// Placing pages in their size zones at a commit: a page whose size changed
// leaves its zone (the zone's last page fills its place), takes a place in
// its new zone (growing the zone downwards into a gap if one exists or can
// be made, else upwards, shifting the zones above), and at the end the zones
// are packed towards the start of the file.
#include <algorithm>
#include <set>

#include "storage/format/Coding.h"
#include "storage/pager/InternalError.h"
#include "storage/pager/PhysicalFileState.h"

namespace songloft::storage {

namespace {

// Placement reaches a fixed point in a pass or two; this bounds a loop that
// would not.
constexpr int kMaximumPlacementPasses = 64;

// Whether `number` is a place of zone `zone`: ZoneOfPage(header, number) ==
// zone without a walk over the zones, since the zones are consistent (the
// header was checked when read, and placement keeps them so).
bool InZone(const FileHeader& header, int64_t number, int zone) {
  if (number < 0 || zone < 1 || zone > kLargestZone) return false;
  auto place = static_cast<uint32_t>(number);
  return place >= header.zone_start[zone] && place < header.zone_end[zone] &&
         (place - header.zone_start[zone]) % static_cast<uint32_t>(zone) == 0;
}

}  // namespace

uint32_t PhysicalFile::State::EncodedUnits(CachedPage& page) {
  if (page.units != 0) return page.units;
  // The image is kept: once the page has its place, only its own offset
  // and child numbers are written into it (see PrepareImages).
  std::string& image = page.image;
  switch (EncodePage(0, page.level, page.items, page.accounting_size, &image)) {
    case PageEncodeResult::kOk:
      break;
    case PageEncodeResult::kTooLarge:
      InternalError(InternalCheck::kPageTooLarge);
    case PageEncodeResult::kOverAccounting:
      InternalError(InternalCheck::kPageOverAccounting);
  }
  page.units = static_cast<uint32_t>(image.size() / kUnitSize);
  return page.units;
}

CachedPage* PhysicalFile::State::ParentForMove(std::string_view key, int level, int64_t from,
                                               size_t* index) {
  auto leads_to = [&](const CachedPage& parent, size_t at) {
    size_t after = parent.UpperBound(key);
    return after != 0 && after - 1 == at;
  };
  if (PlacementParent* known = placement_parents.Find(from)) {
    const CachedPage& parent = *known->page;
    if (parent.in_cache && parent.level == level + 1 && known->index < parent.items.size() &&
        parent.items[known->index].child == from &&
        (known->routed || leads_to(parent, known->index))) {
      known->routed = true;
      *index = known->index;
      return known->page;
    }
  }
  std::shared_ptr<CachedPage> current = Load(root);
  while (current->level > level + 1) {
    size_t after = current->UpperBound(key);
    if (after == 0) InternalError(InternalCheck::kParentNotFound);
    current = Load(current->items[after - 1].child);
  }
  size_t after = current->UpperBound(key);
  if (current->level != level + 1 || after == 0 || current->items[after - 1].child != from) {
    InternalError(InternalCheck::kParentNotFound);
  }
  // The zone cascades move the page's siblings too.
  for (size_t k = 0; k < current->items.size(); ++k) {
    placement_parents.Set(current->items[k].child, {current.get(), k, false});
  }
  placement_pins.push_back(current);
  *index = after - 1;
  return current.get();
}

void PhysicalFile::State::MovePage(CachedPage& page, int64_t to) {
  int64_t from = page.number;
  // Moving changes no page's size: neither this one's nor its parent's.
  cache.MarkChanged(page);
  cache.Renumber(page, to);
  if (from == root) {
    root = to;
    return;
  }
  // Placement changes child numbers only, so the key stays where it is.
  if (page.items.empty()) InternalError(InternalCheck::kParentNotFound);
  Relink(page.items.front().Key(), page.level, from, to);
}

void PhysicalFile::State::Relink(std::string_view key, int level, int64_t from, int64_t to) {
  size_t index = 0;
  CachedPage* parent = ParentForMove(key, level, from, &index);
  parent->items[index].child = to;
  cache.MarkChanged(*parent);
  // The entry left under `from` is stale, but every page that takes a
  // number from now on takes it here, with its own entry.
  placement_parents.Set(to, {parent, index, true});
}

void PhysicalFile::State::MoveNumber(int64_t from, int64_t to) {
  if (!spilled.Has(from)) {
    std::shared_ptr<CachedPage> page = Load(from);
    MovePage(*page, to);
    return;
  }
  // A spilled leaf stays spilled: its image holds no number but its own
  // offset, which the commit writes in, and its parent is found by its
  // first key. Changed already, it keeps its place in the change order.
  spilled.Renumber(from, to);
  if (from == root) {
    root = to;
    return;
  }
  // (A leaf but the root is never empty: an empty one leaves the tree.)
  Relink(spilled.FirstKeyOf(to), 0, from, to);
}

void PhysicalFile::State::ReleasePlace(uint32_t number, int zone) {
  uint32_t last = header.zone_end[zone] - static_cast<uint32_t>(zone);
  if (last != number) {
    MoveNumber(last, number);
  }
  header.zone_end[zone] -= static_cast<uint32_t>(zone);
}

void PhysicalFile::State::ReleaseFreedPlaces() {
  // Highest first: when a place is released, every freed place above it in
  // its zone is gone already, so the zone's last page is a live one.
  std::sort(freed_places.begin(), freed_places.end(), std::greater<>());
  for (int64_t place : freed_places) {
    int zone = ZoneOfPage(header, static_cast<uint32_t>(place));
    if (zone == 0) InternalError(InternalCheck::kPageNotInAnyZone);
    ReleasePlace(static_cast<uint32_t>(place), zone);
  }
  freed_places.clear();
}

bool PhysicalFile::State::MakeGapBelow(int zone, uint32_t units) {
  // A gap of `units` between zone `zone` and the zone above it.
  if (zone == 0) return false;
  auto step = static_cast<uint32_t>(zone);
  uint32_t gap = header.zone_start[zone + 1] - header.zone_end[zone];
  if (gap >= units) return true;
  uint32_t shortfall = units - gap;
  uint32_t rounded = (shortfall + step - 1) / step * step;
  if (!MakeGapBelow(zone - 1, rounded)) return false;
  while (header.zone_start[zone + 1] - header.zone_end[zone] < units) {
    if (header.zone_start[zone] != header.zone_end[zone]) {
      MoveNumber(header.zone_end[zone] - step, header.zone_start[zone] - step);
    }
    header.zone_start[zone] -= step;
    header.zone_end[zone] -= step;
  }
  return true;
}

void PhysicalFile::State::MakeGapAbove(int zone, uint32_t units) {
  // The last zone ends at the end of the file: there is always room above.
  if (zone == kLargestZone) return;
  int above = zone + 1;
  auto step = static_cast<uint32_t>(above);
  while (header.zone_start[above] - header.zone_end[zone] < units) {
    uint32_t gap = header.zone_start[above] - header.zone_end[zone];
    if (ZonePageCount(header, above) > 1) {
      MakeGapAbove(above, step);
      MoveNumber(header.zone_start[above], header.zone_end[above]);
      header.zone_start[above] += step;
      header.zone_end[above] += step;
    } else {
      // A zone of one page or none moves up whole by the shortfall, after
      // the zones above it made room. Runs of such zones (the empty zones
      // at the top of the file, mostly) are walked here rather than by
      // recursion: the same moves and shifts, in the same order.
      uint32_t shortfall[kZoneCount];
      shortfall[above] = units - gap;
      int top = above;
      while (top < kLargestZone && ZonePageCount(header, top + 1) <= 1) {
        uint32_t room = header.zone_start[top + 1] - header.zone_end[top];
        if (room >= shortfall[top]) break;
        shortfall[top + 1] = shortfall[top] - room;
        ++top;
      }
      MakeGapAbove(top, shortfall[top]);
      for (int moved = top; moved >= above; --moved) {
        if (header.zone_start[moved] != header.zone_end[moved]) {
          MoveNumber(header.zone_start[moved], header.zone_start[moved] + shortfall[moved]);
        }
        header.zone_start[moved] += shortfall[moved];
        header.zone_end[moved] += shortfall[moved];
      }
    }
  }
}

uint32_t PhysicalFile::State::FindPlace(int zone) {
  auto step = static_cast<uint32_t>(zone);
  if (MakeGapBelow(zone - 1, step)) {
    header.zone_start[zone] -= step;
    return header.zone_start[zone];
  }
  MakeGapAbove(zone, step);
  uint32_t place = header.zone_end[zone];
  header.zone_end[zone] += step;
  return place;
}

void PhysicalFile::State::PlaceChangedPages() {
  for (int pass = 0;; ++pass) {
    if (pass == kMaximumPlacementPasses) InternalError(InternalCheck::kZonePlacementFailed);
    bool moved_any = false;
    // A page leaves its place for a temporary number (the zone's last page
    // filling the place) before it takes one in its zone; `page` is null
    // for a spilled one.
    auto place = [&](CachedPage* page, int64_t number, int zone) {
      moved_any = true;
      auto move = [&](int64_t to) {
        if (page != nullptr) {
          MovePage(*page, to);
        } else {
          MoveNumber(number, to);
        }
        number = to;
      };
      if (number >= 0) {
        auto old_place = static_cast<uint32_t>(number);
        int old_zone = ZoneOfPage(header, old_place);
        if (old_zone == 0) InternalError(InternalCheck::kPageNotInAnyZone);
        move(NewTemporaryNumber());
        ReleasePlace(old_place, old_zone);
      }
      move(FindPlace(zone));
    };
    // The pages changed when the pass starts, in the order they first
    // changed, cached or spilled: the same pass whatever the cache held.
    struct Changed {
      uint64_t order;
      std::shared_ptr<CachedPage> page;  // null: spilled when the pass started
    };
    std::vector<Changed> changed;
    for (auto& page : cache.ChangedPages())
      changed.push_back({page->change_order, std::move(page)});
    for (uint64_t order : spilled.ChangeOrders()) changed.push_back({order, nullptr});
    std::sort(changed.begin(), changed.end(),
              [](const Changed& a, const Changed& b) { return a.order < b.order; });
    for (Changed& entry : changed) {
      std::shared_ptr<CachedPage> page = std::move(entry.page);
      if (page == nullptr) {
        // A spilled page is placed as it lies, by its image's size.
        if (int64_t number = 0; spilled.FindChangeOrder(entry.order, &number)) {
          int zone = SpilledZone(number);
          if (!InZone(header, number, zone)) place(nullptr, number, zone);
          continue;
        }
        if (auto back = placement_unspilled.find(entry.order); back != placement_unspilled.end()) {
          page = back->second.lock();
        }
        if (page == nullptr) continue;
      }
      if (!page->in_cache) continue;
      uint32_t units = EncodedUnits(*page);
      if (units > static_cast<uint32_t>(kLargestZone)) InternalError(InternalCheck::kPageTooLarge);
      int zone = static_cast<int>(units);
      if (!InZone(header, page->number, zone)) place(page.get(), page->number, zone);
    }
    if (!moved_any) return;
  }
}

int PhysicalFile::State::SpilledZone(int64_t number) const {
  return static_cast<int>(spilled.SizeOf(number) / kUnitSize);
}

bool PhysicalFile::State::AllPlaced() {
  for (const auto& page : cache.ChangedPages()) {
    if (!InZone(header, page->number, static_cast<int>(EncodedUnits(*page)))) return false;
  }
  for (int64_t number : spilled.Numbers()) {
    if (!InZone(header, number, SpilledZone(number))) return false;
  }
  return true;
}

void PhysicalFile::State::PackZones() {
  for (int zone = 2; zone <= kLargestZone; ++zone) {
    auto step = static_cast<uint32_t>(zone);
    if (ZonePageCount(header, zone) > 1) {
      while (header.zone_start[zone] - header.zone_end[zone - 1] >= step) {
        MoveNumber(header.zone_end[zone] - step, header.zone_start[zone] - step);
        header.zone_start[zone] -= step;
        header.zone_end[zone] -= step;
      }
    } else {
      uint32_t length = header.zone_end[zone] - header.zone_start[zone];
      if (length != 0 && header.zone_start[zone] != header.zone_end[zone - 1]) {
        MoveNumber(header.zone_start[zone], header.zone_end[zone - 1]);
      }
      header.zone_start[zone] = header.zone_end[zone - 1];
      header.zone_end[zone] = header.zone_start[zone] + length;
    }
  }
}

void PhysicalFile::State::PrepareImages() {
  // The parents and pages remembered hold only while this placement runs.
  struct ForgetParents {
    State& state;
    explicit ForgetParents(State& s) : state(s) {
      Clear();
      state.placing = true;
    }
    ~ForgetParents() {
      Clear();
      state.placing = false;
    }
    void Clear() {
      state.placement_parents.Clear();
      state.placement_pins.clear();
      state.placement_unspilled.clear();
    }
  } forget_parents(*this);
  ReleaseFreedPlaces();
  for (int pass = 0;; ++pass) {
    if (pass == kMaximumPlacementPasses) InternalError(InternalCheck::kZonePlacementFailed);
    PlaceChangedPages();
    PackZones();
    // Packing marks the parents of moved pages changed; they must fit too.
    if (AllPlaced()) break;
  }
  for (const auto& page : cache.ChangedPages()) {
    if (page->level > 0) {
      for (const PageItem& item : page->items) {
        if (item.child < 0) InternalError(InternalCheck::kChildMissing);
      }
    }
    if (page->units != 0 && page->image.size() == size_t{page->units} * kUnitSize) {
      PlaceImage(*page);
    } else {
      EncodePage(PageOffset(page->number), page->level, page->items, page->accounting_size,
                 &page->image);
    }
    page->image_valid = true;
  }
}

void PhysicalFile::State::PlaceImage(CachedPage& page) {
  // The items are as they were encoded (a change of items clears `units`);
  // numbers are fixed-size fields outside the packed body.
  auto* bytes = reinterpret_cast<uint8_t*>(page.image.data());
  PutLittle32(bytes + kPageOwnOffsetAt, static_cast<uint32_t>(PageOffset(page.number)));
  if (page.level > 0) {
    for (size_t k = 0; k < page.items.size(); ++k) {
      PutLittle32(bytes + kPageHeaderSize + kChildNumberSize * k,
                  static_cast<uint32_t>(page.items[k].child));
    }
  }
#ifndef NDEBUG
  std::string encoded;
  EncodePage(PageOffset(page.number), page.level, page.items, page.accounting_size, &encoded);
  if (encoded != page.image) InternalError(InternalCheck::kCommitInvariant);
#endif
}

}  // namespace songloft::storage
