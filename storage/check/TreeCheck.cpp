// The verifier's passes over the page tree and the pages it does not reach.
#include "storage/check/Checking.h"

#include "storage/format/Coding.h"
#include "storage/format/PageCodec.h"

namespace songloft::storage {
namespace {

// One walk from the root, depth first, each leaf's items after the ones of
// the leaves before it.
class TreeWalk {
 public:
  TreeWalk(CheckContext& context, TreeContents& contents)
      : context_(context), contents_(contents) {}

  // The page, under an index page that expects its level and first key
  // (the root: -1 and none), and what it reaches.
  void Visit(uint32_t page, int expected_level, const std::string* expected_first_key);

 private:
  CheckContext& context_;
  TreeContents& contents_;
  bool have_last_key_ = false;
  std::string last_key_;
};

void TreeWalk::Visit(uint32_t page, int expected_level, const std::string* expected_first_key) {
  const std::string name = "page " + Number(page);
  const FileHeader& header = context_.header;
  const int zone = ZoneOfPage(header, page);
  if (zone == 0) {
    context_.Find(name + " lies in no zone");
    return;
  }
  if ((page - header.zone_start[zone]) % static_cast<uint32_t>(zone) != 0) {
    context_.Find(name + " does not start a page of zone " + Number(zone));
    return;
  }
  if (!contents_.visited.insert(page).second) {
    context_.Find(name + " is reached twice from the root");
    return;
  }
  std::string_view image;
  if (!context_.Read(PageOffset(page), uint64_t{static_cast<uint32_t>(zone)} * kUnitSize, &image)) {
    context_.Find(name + " lies beyond the end of the file");
    return;
  }
  DecodedPage decoded;
  switch (DecodePage(image, PageOffset(page), &decoded)) {
    case PageDecodeResult::kOk:
      break;
    case PageDecodeResult::kSizeNotZoneSize:
      context_.Find(name + ": its stored size does not match zone " + Number(zone));
      return;
    case PageDecodeResult::kBodyDoesNotDecode:
      context_.Find(name + ": its body does not decode to its unpacked size and item count");
      return;
    case PageDecodeResult::kWrongOffset:
      context_.Find(name + ": it names another offset as its own");
      return;
  }
  ++context_.report.pages_reached;
  const auto* head = reinterpret_cast<const uint8_t*>(image.data());
  context_.report.stored_page_bytes += GetLittle16(head + kPageStoredSizeAt);
  context_.report.unpacked_page_bytes += GetLittle16(head + kPageUnpackedSizeAt);
  if (expected_level >= 0 && decoded.level != expected_level) {
    context_.Find(name + " is at level " + Number(decoded.level) +
                  " under an index page expecting " + Number(expected_level));
    return;
  }
  if (expected_level < 0) context_.report.tree_height = decoded.level + 1;
  if (decoded.items.empty()) {
    context_.Find(name + " holds no items");
    return;
  }
  const uint32_t stored_accounting = GetLittle16(head + kPageAccountingAt);
  if (stored_accounting != AccountingSize(decoded.level, decoded.items)) {
    context_.Find(name + ": its accounting size " + Number(stored_accounting) +
                  " does not match its items (" +
                  Number(AccountingSize(decoded.level, decoded.items)) + ")");
  }
  if (expected_first_key != nullptr && decoded.items.front().Key() != *expected_first_key) {
    context_.Find(name + ": its first key " + Hex(decoded.items.front().Key()) +
                  " differs from its index item " + Hex(*expected_first_key));
  }
  if (decoded.level > 0) {
    ++context_.report.index_pages;
    for (size_t k = 0; k < decoded.items.size(); ++k) {
      const PageItem& item = decoded.items[k];
      if (k > 0 && !(decoded.items[k - 1].Key() < item.Key())) {
        context_.Find(name + ": index item " + Number(k) + " is not above the one before it");
      }
      if (item.child < 0 || item.child > UINT32_MAX) {
        context_.Find(name + ": index item " + Number(k) + " has no valid child");
        continue;
      }
      const std::string key(item.Key());
      Visit(static_cast<uint32_t>(item.child), decoded.level - 1, &key);
    }
    return;
  }
  ++context_.report.leaf_pages;
  for (const PageItem& item : decoded.items) {
    const std::string_view key = item.Key();
    if (have_last_key_ && !(std::string_view(last_key_) < key)) {
      context_.Find(name + ": item " + Hex(key) + " is out of order after " + Hex(last_key_));
    }
    have_last_key_ = true;
    last_key_.assign(key);
    ++context_.report.items;
    context_.report.item_bytes += item.Size();
    contents_.items.push_back({std::string(key), std::string(item.Data())});
  }
}

}  // namespace

bool CheckPageTree(CheckContext& context, TreeContents* contents) {
  const FileHeader& header = context.header;
  bool any_page = false;
  for (uint32_t pages : context.report.pages_in_zone) any_page |= pages > 0;
  if (!any_page) {
    // The engine makes the root at its first access only while nothing was
    // ever committed; afterwards it looks for the root in its zone.
    if (header.change_count != 0) {
      context.Find("no zone holds a page, yet " +
                   Number(static_cast<uint32_t>(header.change_count)) +
                   " commits are counted and page " + Number(header.root_page) + " is the root");
      return false;
    }
    // Nothing committed yet: no root, no items.
    context.report.notes.push_back("the file holds no pages yet");
    return false;
  }
  TreeWalk(context, *contents).Visit(header.root_page, -1, nullptr);
  return true;
}

void CheckUnreachedPages(CheckContext& context, const std::unordered_set<uint32_t>& visited) {
  // The header's zones may claim far more pages than the file holds: the
  // pages are counted, and only those the tree reached are walked past, so
  // that the cost follows the file, not the claim. Every visited page lies
  // in a zone on a page boundary (the walk checks that before it counts).
  const FileHeader& header = context.header;
  uint64_t claimed = 0;
  std::string first;
  for (int zone = 1; zone < kZoneCount; ++zone) {
    claimed += ZonePageCount(header, zone);
    if (!first.empty()) continue;
    uint32_t page = header.zone_start[zone];
    while (page < header.zone_end[zone] && visited.count(page)) page += static_cast<uint32_t>(zone);
    if (page < header.zone_end[zone]) first = Number(page);
  }
  const uint64_t unreached = claimed - visited.size();
  if (unreached > 0) {
    context.Find(Number(unreached) + " page(s) of the zones are not in the tree (the first: page " +
                 first + ")");
  }
}

}  // namespace songloft::storage
