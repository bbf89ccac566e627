// The page format: a 13-byte header, in an index page one child page number
// per item, then the items, each encoded against the one before it; the part
// after the header and child numbers is packed when that saves a unit.
//
// PageHeader (13 bytes, little-endian):
// OFFSET SIZE DESCRIPTION
//      0    4 the page's own file offset (p * 256 + 512)
//      4    2 stored size: header, child numbers and body as stored
//      6    2 unpacked size: header, child numbers and body before packing
//      8    2 accounting size (13, + 4 per item in an index page, + total length + 5 per item)
//     10    2 number of items
//     12    1 level: 0 leaf, n > 0 an index page n levels above the leaves
//     13  4*n index pages only: child page number of each item (never packed)
//      *    * the body: the items, packed when stored size < unpacked size
// The page is padded with 0xB0 to its zone's size.
//
// Item in a body:
// OFFSET SIZE DESCRIPTION
//      0    1 flags: 0x80 a total length follows, 0x40 a key length follows,
//             low 6 bits the count of leading bytes shared with the previous item
//      *    2 total length (when 0x80; else the previous item's)
//      *    2 key length (when 0x40; else the previous item's)
//      *    * the item's bytes after the shared ones
//
// Packed body: groups of a count L, L literal bytes and, unless the literals
// reach the end of the data, a count R: the last literal is repeated R more
// times. Counts are 7 bits a byte, least significant first (storage/format/Coding.h).
#pragma once

#include "storage/format/Layer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/format/FileLayout.h"
#include "storage/format/KeyHead.h"
#include "storage/format/PageArena.h"
#include "storage/format/PageMemory.h"

namespace songloft::storage {

inline constexpr uint32_t kPageHeaderSize = 13;
inline constexpr uint32_t kChildNumberSize = 4;
inline constexpr uint32_t kItemOverhead = 5;  // accounting cost of an item beyond its bytes
inline constexpr uint32_t kMaxSharedPrefix = 63;
inline constexpr uint8_t kPageFiller = 0xB0;
inline constexpr uint8_t kFlagTotalLength = 0x80;
inline constexpr uint8_t kFlagKeyLength = 0x40;
inline constexpr uint8_t kSharedCountMask = 0x3F;
// A page is split above this accounting size ...
inline constexpr uint32_t kSplitThreshold = 15094;
// ... or above this one while it holds more than kSmallPageItems items.
inline constexpr uint32_t kSmallPageThreshold = 4096;
inline constexpr uint32_t kSmallPageItems = 20;
// Packing looks for runs of at least this many equal bytes.
inline constexpr size_t kMinimumRun = 4;

// Page header field offsets.
inline constexpr size_t kPageOwnOffsetAt = 0;
inline constexpr size_t kPageStoredSizeAt = 4;
inline constexpr size_t kPageUnpackedSizeAt = 6;
inline constexpr size_t kPageAccountingAt = 8;
inline constexpr size_t kPageCountAt = 10;
inline constexpr size_t kPageLevelAt = 12;

// One item of a page in memory: a view of its bytes, where the key part
// ends, the key's head, and in an index page the child page (negative until
// the child is placed). The bytes belong to the page holding the item (its
// PageArena); the view is valid while that page keeps the item.
class PageItem {
 public:
  PageItem() = default;
  PageItem(const char* bytes, size_t size, size_t key_length, int64_t child_page = 0)
      : child(child_page),
        bytes_(bytes),
        size_(static_cast<uint16_t>(size)),
        key_length_(static_cast<uint16_t>(key_length)),
        head_high_(0),
        head_low_(0) {
    const KeyHead head = KeyHead::Of(bytes, key_length);
    head_high_ = head.high;
    head_low_ = head.low;
  }

  std::string_view Bytes() const { return std::string_view(bytes_, size_); }
  std::string_view Key() const { return std::string_view(bytes_, key_length_); }
  std::string_view Data() const {
    return std::string_view(bytes_ + key_length_, size_ - key_length_);
  }
  size_t Size() const { return size_; }
  uint16_t KeyLength() const { return key_length_; }
  KeyHead Head() const {
    KeyHead head;
    head.high = head_high_;
    head.low = head_low_;
    return head;
  }

  int64_t child = 0;

 private:
  const char* bytes_ = nullptr;
  uint16_t size_ = 0;
  uint16_t key_length_ = 0;
  // The head's two parts apart: as one KeyHead member, padding would make
  // an item 40 bytes instead of 32.
  uint32_t head_high_ = 0;
  uint64_t head_low_ = 0;
};

// A page's items, in page memory.
using PageItems = std::vector<PageItem, PageAllocator<PageItem>>;

// The accounting cost of one item at a level.
inline uint32_t ItemCost(size_t total_length, int level) {
  return static_cast<uint32_t>(total_length) + kItemOverhead + (level > 0 ? kChildNumberSize : 0);
}

uint32_t AccountingSize(int level, const PageItems& items);

// The items' total length that a page header's accounting size gives; only
// a hint for sizing their bytes, as the header is not checked here.
inline size_t ItemBytesOfHeader(uint32_t accounting_size, size_t count, int level) {
  const size_t fixed = kPageHeaderSize + count * ItemCost(0, level);
  return accounting_size > fixed ? accounting_size - fixed : 0;
}

// The shared count of an item against its predecessor.
uint32_t SharedPrefix(std::string_view previous, std::string_view current);

// The body (items encoded against their predecessors), unpacked.
std::string EncodeItems(const PageItems& items);
// Decodes exactly `count` items, in strictly ascending order of keys, that
// fill [source, limit) exactly, their
// bytes into `arena`; `expected_bytes`, the items' total length when known,
// sizes the arena's block (more is allocated when it falls short).
bool DecodeItems(const uint8_t* source, const uint8_t* limit, size_t count, size_t expected_bytes,
                 PageArena* arena, PageItems* items);

// Packs `data`; `*has_run` says whether a run of kMinimumRun or more was seen.
std::string PackBody(std::string_view data, bool* has_run);
// Unpacks [source, limit) into exactly `unpacked_size` bytes at `out`,
// consuming all.
bool UnpackBody(const uint8_t* source, const uint8_t* limit, size_t unpacked_size, uint8_t* out);

enum class PageEncodeResult { kOk, kTooLarge, kOverAccounting };

// The page's image, padded to whole units; its size in units is the zone the
// page belongs to. Child numbers must be placed (not negative).
PageEncodeResult EncodePage(uint64_t own_offset, int level, const PageItems& items,
                            uint32_t accounting_size, std::string* image);

enum class PageDecodeResult { kOk, kSizeNotZoneSize, kBodyDoesNotDecode, kWrongOffset };

struct DecodedPage {
  int level = 0;
  uint32_t accounting_size = 0;
  PageItems items;
  PageArena arena;  // the items' bytes: move it along with them
};

// Decodes an image read from the page's zone (`image.size()` is the zone's
// size); the stored size rounded up to units must equal it.
PageDecodeResult DecodePage(std::string_view image, uint64_t expected_offset, DecodedPage* page);

// The same in two steps, for an image that may vanish while it is read (a
// map of a file another program may cut): UnpackPageImage checks the page
// as DecodePage does and writes it unpacked, header and child numbers
// included, to `out` (kMaxPageSize bytes); it only computes, so that it may
// be left halfway. DecodeUnpackedPage then decodes what it wrote.
PageDecodeResult UnpackPageImage(const uint8_t* image, size_t size, uint64_t expected_offset,
                                 uint8_t* out);
PageDecodeResult DecodeUnpackedPage(const uint8_t* page, DecodedPage* decoded);

// A search of one page's image for a single item, for a page read once and
// not kept: items are unpacked and decoded only as far as the search needs,
// and of each item passed over only its key and the bytes its successor may
// share. kExact finds the item with `key`, kNext the first item after it; a
// kNext search decodes the item after the one found too, so that a walk
// within a prefix can tell whether it goes on. In a page above the leaves
// (`level` says which it is) the search finds the child to descend to. The
// buffers are the caller's; the search only computes, so that it may be
// left halfway.
struct ImageSearch {
  bool exact = true;
  std::string_view key;
  uint8_t* unpacked = nullptr;    // kMaxPageSize bytes, for a packed body
  char* first_buffer = nullptr;   // kMaxItemLength bytes each: the items
  char* second_buffer = nullptr;  // decoded lie in one or the other

  int level = 0;
  // The item found, if any (kExact: the key is absent; kNext: no item in
  // the page sorts after it), and the item after it in the page, if any.
  std::string_view found;
  size_t found_key_length = 0;
  bool has_found = false;
  std::string_view following_key;
  bool has_following = false;
  // Above the leaves: the child of the last item whose key is not after
  // `key`, or -1 when every item's is.
  int64_t child = -1;
};
PageDecodeResult SearchPageImage(const uint8_t* image, size_t size, uint64_t expected_offset,
                                 ImageSearch* search);

// The stored size rounded up to whole units, from a page or header image's
// first bytes; 0 when fewer than 6 bytes are given.
uint32_t StoredUnitsOf(std::string_view image_start);

}  // namespace songloft::storage
