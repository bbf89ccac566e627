// The tree of pages: loading pages into the cache, searching, inserting with
// splits, deleting with repair of the index items above.
#include <optional>
#include <utility>

#include "storage/format/Coding.h"
#include "storage/pager/InternalError.h"
#include "storage/pager/PhysicalFileState.h"

namespace songloft::storage {

namespace {

// Room for this many items more than twice a page's count may come along
// with a reused page's items vector.
constexpr size_t kSpareItemsSlack = 16;

[[noreturn]] void PageDoesNotDecode(PageDecodeResult result) {
  switch (result) {
    case PageDecodeResult::kSizeNotZoneSize:
      InternalError(InternalCheck::kPageSizeNotZoneSize);
    case PageDecodeResult::kWrongOffset:
      InternalError(InternalCheck::kPageOffsetMismatch);
    case PageDecodeResult::kOk:
    case PageDecodeResult::kBodyDoesNotDecode:
      break;
  }
  InternalError(InternalCheck::kPageBodyDoesNotDecode);
}

bool NeedsSplit(const CachedPage& page) {
  return page.accounting_size > kSplitThreshold ||
         (page.accounting_size > kSmallPageThreshold && page.items.size() > kSmallPageItems);
}

}  // namespace

std::shared_ptr<CachedPage> PhysicalFile::State::Load(int64_t number) {
  std::shared_ptr<CachedPage> page = cache.Find(number);
  if (page != nullptr) {
    cache.Touch(*page);
    // Changed pages grow without being read: a long transaction is held to
    // the budget here.
    if (cache.OverBudget()) TrimCache();
    return page;
  }
  if (spilled.Has(number)) return LoadSpilled(number);
  // New pages are changed until placed, so they never leave the cache unspilled.
  if (number < 0 || in_memory) InternalError(InternalCheck::kChildMissing);
  int zone = ZoneOfPage(header, static_cast<uint32_t>(number));
  if (zone == 0) InternalError(InternalCheck::kPageNotInAnyZone);
  uint64_t offset = PageOffset(number);
  auto remapped = remap.find(offset);
  uint64_t read_offset = remapped != remap.end() ? remapped->second : offset;
  size_t size = static_cast<size_t>(zone) * kUnitSize;
  // The buffer only grows, so it is cleared once, not at every read.
  if (page_image.size() < kMaxPageSize) page_image.resize(kMaxPageSize);
  // Pages of an unfinished commit are not committed yet: read from the file.
  PageDecodeResult checked = PageDecodeResult::kOk;
  const bool mapped = remapped == remap.end() && UnpackMapped(offset, size, &checked);
  if (!mapped) {
    size_t got = 0;
    int error = handle->Read(read_offset, page_image.data(), size, &got);
    if (error != 0 || got != size) InternalError(InternalCheck::kReadFailed);
  }
  // A reused page's vector and arena block serve the page read, the vector
  // unless far larger than the item count in the header asks (only hints
  // here: decoding checks the header).
  const auto* header_bytes = reinterpret_cast<const uint8_t*>(page_image.data());
  const size_t count = GetLittle16(header_bytes + kPageCountAt);
  page = cache.NewUnfiledPage(ItemBytesOfHeader(GetLittle16(header_bytes + kPageAccountingAt),
                                                count, header_bytes[kPageLevelAt]));
  DecodedPage decoded;
  if (page->items.capacity() <= 2 * count + kSpareItemsSlack) decoded.items.swap(page->items);
  decoded.arena = std::move(page->arena);
  if (checked == PageDecodeResult::kOk) {
    checked = mapped ? DecodeUnpackedPage(header_bytes, &decoded)
                     : DecodePage(std::string_view(page_image.data(), size), offset, &decoded);
  }
  if (checked != PageDecodeResult::kOk) PageDoesNotDecode(checked);
  page->number = number;
  page->level = decoded.level;
  page->items.swap(decoded.items);
  page->arena = std::move(decoded.arena);
  page->arena.ReleaseSpare();  // when the page's bytes did not need it
  page->accounting_size = decoded.accounting_size;
  // It enters at the newest end unmarked: a page read once and never again
  // is the first to go when its turn comes.
  cache.Add(page);
  TrimCache();
  return page;
}

void PhysicalFile::State::TrimCache() {
  cache.Trim();
  if (!cache.OverBudget() || in_memory || !writable_handle || commit_step != CommitStep::kIdle)
    return;
  cache.SpillChanged([this](CachedPage& page) {
    // Encoded at offset 0 (EncodedUnits): the commit writes its place in.
    // A page moved since a commit keeps its size but not its image.
    if (page.image.size() != size_t{page.units} * kUnitSize) page.units = 0;
    EncodedUnits(page);
    const std::string_view first_key = page.items.empty() ? "" : page.items.front().Key();
    return spilled.Put(*name, page.number, page.change_order, first_key, page.image);
  });
}

std::shared_ptr<CachedPage> PhysicalFile::State::LoadSpilled(int64_t number) {
  if (spilled.Read(number, &spilled_image) != 0) InternalError(InternalCheck::kReadFailed);
  std::shared_ptr<CachedPage> page = cache.NewUnfiledPage(spilled_image.size());
  DecodedPage decoded;
  decoded.items.swap(page->items);
  decoded.arena = std::move(page->arena);
  const PageDecodeResult checked = DecodePage(spilled_image, 0, &decoded);
  if (checked != PageDecodeResult::kOk) PageDoesNotDecode(checked);
  page->change_order = spilled.ChangeOrderOf(number);
  spilled.Forget(number);
  page->number = number;
  page->level = decoded.level;
  page->items.swap(decoded.items);
  page->arena = std::move(decoded.arena);
  page->arena.ReleaseSpare();
  page->accounting_size = decoded.accounting_size;
  page->changed = true;
  cache.Add(page);
  if (placing) placement_unspilled[page->change_order] = page;
  TrimCache();
  return page;
}

int PhysicalFile::State::SpilledImage(int64_t number, std::string* image) const {
  const int error = spilled.Read(number, image);
  if (error != 0) return error;
  PutLittle32(reinterpret_cast<uint8_t*>(image->data()) + kPageOwnOffsetAt,
              static_cast<uint32_t>(PageOffset(number)));
  return 0;
}

std::shared_ptr<CachedPage> PhysicalFile::State::NewPage(int level) {
  auto page = std::allocate_shared<CachedPage>(PageAllocator<CachedPage>());
  page->number = NewTemporaryNumber();
  page->level = level;
  page->changed = true;
  cache.Add(page);
  return page;
}

void PhysicalFile::State::Changed(CachedPage& page) {
  page.units = 0;
  cache.MarkChanged(page);
}

void PhysicalFile::State::EnsureRoot() {
  if (has_root) return;
  // The first access of a file that never had a page makes its root.
  if (header.change_count == 0) header.change_count = 1;
  std::shared_ptr<CachedPage> page = NewPage(0);
  page->items.emplace_back();  // the EmptyItem
  page->Recount();
  root = page->number;
  has_root = true;
  header_changed = true;
}

PhysicalFile::State::BorrowedPath::BorrowedPath(State& state) : state_(state) {
  if (!state_.spare_paths.empty()) {
    steps_ = std::move(state_.spare_paths.back());
    state_.spare_paths.pop_back();
  }
}

PhysicalFile::State::BorrowedPath::~BorrowedPath() {
  steps_.clear();  // unpins the pages
  state_.spare_paths.push_back(std::move(steps_));
}

void PhysicalFile::State::Descend(std::string_view key, const KeyHead& head, int level,
                                  std::vector<Step>* path) {
  path->clear();
  path->push_back({Load(root), 0});
  for (;;) {
    Step& step = path->back();
    const CachedPage& page = *step.page;
    if (page.level == level) return;
    if (page.level < level) InternalError(InternalCheck::kPageLevelMismatch);
    size_t after = page.UpperBound(key, head);
    if (after == 0) InternalError(InternalCheck::kChildMissing);
    step.index = after - 1;
    std::shared_ptr<CachedPage> child = Load(page.items[after - 1].child);
    if (child->level != page.level - 1) InternalError(InternalCheck::kPageLevelMismatch);
    path->push_back({std::move(child), 0});
  }
}

bool PhysicalFile::State::NextLeaf(std::vector<Step>* path) {
  ptrdiff_t i = static_cast<ptrdiff_t>(path->size()) - 2;
  while (i >= 0 && (*path)[i].index + 1 >= (*path)[i].page->items.size()) --i;
  if (i < 0) return false;
  path->resize(static_cast<size_t>(i) + 1);
  Step& step = path->back();
  ++step.index;
  std::shared_ptr<CachedPage> page = Load(step.page->items[step.index].child);
  for (;;) {
    if (page->level != path->back().page->level - 1) {
      InternalError(InternalCheck::kPageLevelMismatch);
    }
    path->push_back({std::move(page), 0});
    const CachedPage& added = *path->back().page;
    if (added.level == 0) return true;
    if (added.items.empty()) InternalError(InternalCheck::kChildMissing);
    page = Load(added.items.front().child);
  }
}

bool PhysicalFile::State::PreviousLeaf(std::vector<Step>* path) {
  ptrdiff_t i = static_cast<ptrdiff_t>(path->size()) - 2;
  while (i >= 0 && (*path)[i].index == 0) --i;
  if (i < 0) return false;
  path->resize(static_cast<size_t>(i) + 1);
  Step& step = path->back();
  --step.index;
  std::shared_ptr<CachedPage> page = Load(step.page->items[step.index].child);
  for (;;) {
    if (page->level != path->back().page->level - 1) {
      InternalError(InternalCheck::kPageLevelMismatch);
    }
    size_t last = page->items.empty() ? 0 : page->items.size() - 1;
    path->push_back({std::move(page), last});
    const CachedPage& added = *path->back().page;
    if (added.level == 0) return true;
    if (added.items.empty()) InternalError(InternalCheck::kChildMissing);
    page = Load(added.items.back().child);
  }
}

PhysicalFile::State::InPage PhysicalFile::State::InCursorPage(
    Rule rule, std::string_view key, const KeyHead& head, const Cursor& cursor,
    std::string_view within, std::shared_ptr<CachedPage>* page, size_t* at) {
  if (!cursor.placed_ || cursor.file_ != this) return InPage::kSearchTree;
  // In a walk by another key, the next record's items mostly lie in another
  // page: that is plain without reading this one.
  const Cursor::Range& range = cursor.range_;
  if (range.known && (CompareHeads(head, range.low) < 0 ||
                      (range.has_high && CompareHeads(head, range.high) > 0))) {
    return InPage::kSearchTree;
  }
  *page = cursor.page_.lock();
  const CachedPage* leaf = page->get();
  if (leaf == nullptr || !leaf->in_cache || leaf->shape != cursor.page_shape_ || leaf->level != 0 ||
      leaf->items.empty()) {
    return InPage::kSearchTree;
  }
  const size_t count = leaf->items.size();
  // Mostly the search starts from the cursor's own item, still in its place.
  const size_t own = cursor.page_index_;
  if (own < count && CompareHeads(leaf->items[own].Head(), head) == 0 &&
      leaf->items[own].Key() == key) {
    switch (rule) {
      case Rule::kExact:
        *at = own;
        return InPage::kFound;
      case Rule::kNext:
        *at = own + 1;
        return *at < count ? InPage::kFound : PastLeaf(cursor, within);
      case Rule::kPrevious:
        if (own == 0) return InPage::kSearchTree;
        *at = own - 1;
        return InPage::kFound;
    }
  }
  // A live leaf holds every item of the tree between its first and its last.
  if (CachedPage::CompareItemKey(leaf->items.front(), key, head) > 0 ||
      CachedPage::CompareItemKey(leaf->items.back(), key, head) < 0) {
    return InPage::kSearchTree;
  }
  switch (rule) {
    case Rule::kExact:
      *at = leaf->LowerBound(key, head);
      if (*at < count && leaf->items[*at].Key() == key) return InPage::kFound;
      return *at > 0 && *at < count ? InPage::kAbsent : InPage::kSearchTree;
    case Rule::kNext:
      *at = leaf->UpperBound(key, head);
      return *at < count ? InPage::kFound : PastLeaf(cursor, within);
    case Rule::kPrevious:
      *at = leaf->LowerBound(key, head);
      if (*at == 0 || *at >= count) return InPage::kSearchTree;
      --*at;
      return InPage::kFound;
  }
  return InPage::kSearchTree;
}

bool PhysicalFile::State::SearchInPlace(int64_t number, ImageSearch* search) {
  if (number < 0 || in_memory) return false;
  const int zone = ZoneOfPage(header, static_cast<uint32_t>(number));
  const uint64_t offset = PageOffset(number);
  if (zone == 0 || remap.contains(offset) || spilled.Has(number) || cache.SearchedLately(number))
    return false;
  const size_t size = static_cast<size_t>(zone) * kUnitSize;
  if (!Mappable(offset, size)) return false;
  if (page_image.size() < kMaxPageSize) page_image.resize(kMaxPageSize);
  if (first_item_buffer.size() < kMaxItemLength) first_item_buffer.resize(kMaxItemLength);
  if (second_item_buffer.size() < kMaxItemLength) second_item_buffer.resize(kMaxItemLength);
  search->unpacked = reinterpret_cast<uint8_t*>(page_image.data());
  search->first_buffer = first_item_buffer.data();
  search->second_buffer = second_item_buffer.data();
  PageDecodeResult searched = PageDecodeResult::kOk;
  auto run = [&](const uint8_t* bytes, size_t length) {
    searched = SearchPageImage(bytes, length, offset, search);
  };
  // Cut from under the map: a read from the file reports it.
  if (ReadMapped(offset, size, run) != 0) return false;
  if (searched != PageDecodeResult::kOk) PageDoesNotDecode(searched);
  ++pages_searched_in_place;
  return true;
}

PhysicalFile::State::Uncached PhysicalFile::State::SearchUncached(Rule rule, std::string_view key,
                                                                  const KeyHead& head,
                                                                  std::string_view within,
                                                                  Item* item, Cursor* cursor) {
  if (rule == Rule::kPrevious) return Uncached::kNotSearched;
  ImageSearch search;
  search.exact = rule == Rule::kExact;
  search.key = key;
  int64_t number = root;
  int level = -1;  // the level the page must have; -1 for the root
  for (;;) {
    int64_t child = -1;
    if (std::shared_ptr<CachedPage> page = cache.Find(number); page != nullptr) {
      if (page->level == 0) return Uncached::kNotSearched;
      if (level >= 0 && page->level != level) InternalError(InternalCheck::kPageLevelMismatch);
      cache.Touch(*page);
      const size_t after = page->UpperBound(key, head);
      if (after == 0) InternalError(InternalCheck::kChildMissing);
      child = page->items[after - 1].child;
      level = page->level - 1;
    } else {
      if (!SearchInPlace(number, &search)) return Uncached::kNotSearched;
      if (level >= 0 && search.level != level) InternalError(InternalCheck::kPageLevelMismatch);
      if (search.level == 0) break;
      if (search.child < 0) InternalError(InternalCheck::kChildMissing);
      child = search.child;
      level = search.level - 1;
    }
    number = child;
  }
  if (!search.has_found) return rule == Rule::kExact ? Uncached::kAbsent : Uncached::kNotSearched;
  const std::string_view found_key = search.found.substr(0, search.found_key_length);
  if (!found_key.starts_with(within)) return Uncached::kAbsent;
  // `key` may be the cursor's own key copy: it is not used past this point.
  item->key.assign(found_key);
  item->data.assign(search.found.substr(search.found_key_length));
  if (cursor != nullptr) {
    cursor->Place(found_key);
    cursor->file_ = this;
    cursor->after_known_ = search.has_following;
    if (search.has_following) {
      cursor->after_key_.assign(search.following_key);
      cursor->after_stamp_ = cache.Stamp();
    }
  }
  return Uncached::kFound;
}

bool PhysicalFile::State::Find(Rule rule, std::string_view key, Item* item, Cursor* cursor,
                               std::string_view within) {
  if (!has_root) return false;
  // A walk within a prefix from an item of a leaf that was not cached ends
  // where the item after it lies outside the prefix.
  if (rule == Rule::kNext && !within.empty() && cursor != nullptr && cursor->after_known_ &&
      cursor->file_ == this && cursor->after_stamp_ == cache.Stamp() && cursor->placed_ &&
      key == cursor->key_ && !std::string_view(cursor->after_key_).starts_with(within)) {
    return false;
  }
  const KeyHead head = KeyHead::Of(key);
  std::shared_ptr<CachedPage> hinted;
  size_t at = 0;
  InPage in_page = cursor != nullptr ? InCursorPage(rule, key, head, *cursor, within, &hinted, &at)
                                     : InPage::kSearchTree;
  if (in_page == InPage::kAbsent) return false;
  std::optional<BorrowedPath> path;
  CachedPage* leaf = hinted.get();
  if (in_page == InPage::kFound) {
    cache.Touch(*leaf);
  } else {
    path.emplace(*this);
    std::vector<Step>& steps = *path->get();
    if (cache.Full()) {
      switch (SearchUncached(rule, key, head, within, item, cursor)) {
        case Uncached::kFound:
          return true;
        case Uncached::kAbsent:
          return false;
        case Uncached::kNotSearched:
          break;
      }
    }
    Descend(key, head, 0, &steps);
    leaf = steps.back().page.get();
    switch (rule) {
      case Rule::kExact:
        at = leaf->Position(key, head);
        if (at == leaf->items.size()) return false;
        break;
      case Rule::kNext:
        at = leaf->UpperBound(key, head);
        while (at >= leaf->items.size()) {
          if (NothingFollowsWithin(*path->get(), within) || !NextLeaf(path->get())) return false;
          leaf = (*path)->back().page.get();
          at = 0;
        }
        break;
      case Rule::kPrevious:
        at = leaf->LowerBound(key, head);
        while (at == 0) {
          if (!PreviousLeaf(path->get())) return false;
          leaf = (*path)->back().page.get();
          at = leaf->items.size();
        }
        --at;
        break;
    }
  }
  const PageItem& found = leaf->items[at];
  // The EmptyItem is never anyone's neighbour.
  if (rule == Rule::kPrevious && found.KeyLength() == 0) return false;
  // Only a damaged tree leads here; the callers' walks with FindNext and
  // FindPrevious would otherwise never get past the item.
  if ((rule == Rule::kNext && found.Key() <= key) ||
      (rule == Rule::kPrevious && found.Key() >= key)) {
    InternalError(InternalCheck::kSearchOutOfOrder);
  }
  if (!found.Key().starts_with(within)) return false;
  // `key` may be the cursor's own key copy: it is not used past this point.
  item->key.assign(found.Key());
  item->data.assign(found.Data());
  if (cursor != nullptr) {
    Attach(cursor, path ? (*path)->back().page : hinted, found.Key(), at);
    if (path) SetRange(cursor, *path->get());
  }
  return true;
}

const PageItem* PhysicalFile::State::NextSeparator(const std::vector<Step>& path) {
  // From the leaf's parent up; a path of the root alone has none above.
  for (size_t above = path.size(); above-- > 1;) {
    const Step& step = path[above - 1];
    if (step.index + 1 < step.page->items.size()) return &step.page->items[step.index + 1];
  }
  return nullptr;
}

bool PhysicalFile::State::NothingFollowsWithin(const std::vector<Step>& path,
                                               std::string_view within) {
  if (within.empty()) return false;
  const PageItem* next = NextSeparator(path);
  if (next == nullptr) return true;
  const std::string_view key = next->Key();
  return CompareKeys(key, within) > 0 && !key.starts_with(within);
}

PhysicalFile::State::InPage PhysicalFile::State::PastLeaf(const Cursor& cursor,
                                                          std::string_view within) {
  // The leaf kept its shape since the range was taken, so every key after
  // its last item still sorts at or after the range's high head: an item
  // inserted below it would have gone into this leaf.
  const Cursor::Range& range = cursor.range_;
  return range.known && range.has_high && KeyHead::AboveEveryKeyWith(range.high, within)
             ? InPage::kAbsent
             : InPage::kSearchTree;
}

void PhysicalFile::State::SetRange(Cursor* cursor, const std::vector<Step>& path) {
  if (path.size() < 2) return;
  const Step& parent = path[path.size() - 2];
  Cursor::Range& range = cursor->range_;
  range.known = true;
  range.low = parent.page->items[parent.index].Head();
  const PageItem* next = NextSeparator(path);
  range.has_high = next != nullptr;
  if (range.has_high) range.high = next->Head();
}

void PhysicalFile::State::Attach(Cursor* cursor, const std::shared_ptr<CachedPage>& page,
                                 std::string_view key, size_t index) {
  // A cursor staying in its page, unchanged in shape, keeps the page's range.
  const bool same_page = !cursor->page_.owner_before(page) && !page.owner_before(cursor->page_) &&
                         cursor->page_shape_ == page->shape && cursor->file_ == this;
  if (!same_page) cursor->range_.known = false;
  cursor->after_known_ = false;
  cursor->placed_ = true;
  cursor->key_.assign(key);
  cursor->page_ = page;
  cursor->page_shape_ = page->shape;
  cursor->file_ = this;
  cursor->page_index_ = index;
}

void PhysicalFile::State::InsertAtLevel(int level, std::string_view key, std::string_view data,
                                        int64_t child) {
  BorrowedPath path(*this);
  Descend(key, level, path.get());
  std::shared_ptr<CachedPage> page = path->back().page;
  path->clear();
  size_t at = page->LowerBound(key);
  if (at < page->items.size() && page->items[at].Key() == key) {
    InternalError(InternalCheck::kDuplicateKey);
  }
  page->accounting_size += ItemCost(key.size() + data.size(), level);
  page->InsertItem(at, key, data, child);
  Changed(*page);
  SplitIfNeeded(page);
}

void PhysicalFile::State::SplitIfNeeded(std::shared_ptr<CachedPage> page) {
  while (NeedsSplit(*page)) {
    if (page->items.size() < 2) InternalError(InternalCheck::kSplitTooFewItems);
    if (page->number == root) {
      // The root keeps its number: its items move down into a new page.
      std::shared_ptr<CachedPage> moved = NewPage(page->level);
      page->MoveItemsTo(0, moved.get());
      moved->Recount();
      page->level += 1;
      page->InsertItem(0, moved->items.front().Key(), {}, moved->number);
      page->Recount();
      Changed(*page);
      ++page->shape;
      page = moved;
    }
    std::shared_ptr<CachedPage> second = NewPage(page->level);
    size_t count = page->items.size();
    size_t middle = count / 2;
    size_t before = middle;
    size_t after = count - middle - 1;
    // The middle item joins whichever page then holds fewer items.
    size_t first_moved = after < before ? middle : middle + 1;
    page->MoveItemsTo(first_moved, second.get());
    page->Recount();
    second->Recount();
    Changed(*page);
    ++page->shape;
    InsertAtLevel(page->level + 1, second->items.front().Key(), {}, second->number);
    SplitIfNeeded(second);
  }
}

bool PhysicalFile::State::DeleteItem(std::string_view key) {
  if (!has_root) return false;
  if (key.empty()) InternalError(InternalCheck::kDeleteEmptyItem);
  BorrowedPath borrowed(*this);
  std::vector<Step>& path = *borrowed.get();
  Descend(key, 0, &path);
  size_t at = path.back().page->Position(key);
  if (at == path.back().page->items.size()) return false;
  RemoveFromLeaf(path, at);
  return true;
}

void PhysicalFile::State::RemoveFromLeaf(const std::vector<Step>& path, size_t at) {
  std::shared_ptr<CachedPage> leaf = path.back().page;
  leaf->accounting_size -= ItemCost(leaf->items[at].Size(), 0);
  leaf->items.erase(leaf->items.begin() + static_cast<ptrdiff_t>(at));
  Changed(*leaf);
  ++leaf->shape;

  std::vector<std::shared_ptr<CachedPage>> grown;
  for (size_t i = path.size() - 1; i > 0; --i) {
    std::shared_ptr<CachedPage> child = path[i].page;
    std::shared_ptr<CachedPage> parent = path[i - 1].page;
    size_t index = path[i - 1].index;
    if (child->items.empty()) {
      if (child->number >= 0) freed_places.push_back(child->number);
      cache.Drop(*child);
      parent->accounting_size -= ItemCost(parent->items[index].Size(), parent->level);
      parent->items.erase(parent->items.begin() + static_cast<ptrdiff_t>(index));
      Changed(*parent);
      ++parent->shape;
      continue;
    }
    std::string_view first = child->items.front().Key();
    if (first > parent->items[index].Key()) {
      parent->accounting_size -= ItemCost(parent->items[index].Size(), parent->level);
      parent->SetItemKey(index, first);
      parent->accounting_size += ItemCost(parent->items[index].Size(), parent->level);
      Changed(*parent);
      grown.push_back(parent);
      continue;
    }
    break;
  }
  for (const auto& page : grown) {
    if (page->in_cache) SplitIfNeeded(page);
  }
}

bool PhysicalFile::State::ReplaceItem(std::string_view key, std::string_view data) {
  if (!has_root) return false;
  BorrowedPath path(*this);
  Descend(key, 0, path.get());
  std::shared_ptr<CachedPage> leaf = path->back().page;
  path->clear();
  size_t at = leaf->Position(key);
  if (at == leaf->items.size()) return false;
  leaf->accounting_size -= ItemCost(leaf->items[at].Size(), 0);
  leaf->SetItemData(at, data);
  leaf->accounting_size += ItemCost(leaf->items[at].Size(), 0);
  Changed(*leaf);
  SplitIfNeeded(leaf);
  return true;
}

}  // namespace songloft::storage
