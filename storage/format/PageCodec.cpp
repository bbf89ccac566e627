// Encoding and decoding of pages, their items and their packed bodies.
#include "storage/format/PageCodec.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "storage/format/CachedPage.h"
#include "storage/format/Coding.h"
#include "storage/format/Items.h"

namespace songloft::storage {

namespace {

uint32_t RoundUpToUnits(size_t size) {
  return static_cast<uint32_t>((size + kUnitSize - 1) / kUnitSize);
}

// Flags, total length and key length at most, ahead of each item's bytes.
constexpr size_t kItemHeaderBound = 5;
// Packing adds at most the final group's count to the data.
constexpr size_t kPackedGrowthBound = 4;
// Pack reads whole blocks: the data it packs is followed by this many
// readable bytes (their values do not matter) ...
constexpr size_t kPackReadSlack = 48;
// ... and it may write this far beyond the packed bytes.
constexpr size_t kPackWriteSlack = 16;
// Pack's answer when the packed bytes would not fit the room given.
constexpr size_t kPackedTooLong = SIZE_MAX;

size_t EncodedItemsBound(const PageItems& items) {
  size_t bound = 0;
  for (const PageItem& item : items) bound += kItemHeaderBound + item.Size();
  return bound;
}

// Copies `count` bytes, sizeof(Block) <= count <= 2 * sizeof(Block), as a
// first and a last block that may overlap.
template <typename Block>
inline void CopyHeadAndTail(uint8_t* out, const uint8_t* in, size_t count) {
  Block head{};
  Block tail{};
  std::memcpy(&head, in, sizeof(Block));
  std::memcpy(&tail, in + count - sizeof(Block), sizeof(Block));
  std::memcpy(out, &head, sizeof(Block));
  std::memcpy(out + count - sizeof(Block), &tail, sizeof(Block));
}

// memcpy for the short copies of item bytes, inline: the first and last
// blocks of a size class overlap instead of a byte loop finishing the copy.
inline void CopyBytes(void* to, const void* from, size_t count) {
  auto* out = static_cast<uint8_t*>(to);
  const auto* in = static_cast<const uint8_t*>(from);
#if defined(__SSE2__)
  if (count >= 16) {
    if (count > 64) {
      std::memcpy(out, in, count);
      return;
    }
    for (size_t k = 0; k + 16 < count; k += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count - 16),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + count - 16)));
    return;
  }
#endif
  if (count >= 8) {
    CopyHeadAndTail<uint64_t>(out, in, count);
  } else if (count >= 4) {
    CopyHeadAndTail<uint32_t>(out, in, count);
  } else {
    for (size_t k = 0; k < count; ++k) out[k] = in[k];
  }
}

// The count of leading bytes that a and b share, at most `limit`. Whole
// blocks are compared, the last one overlapping its predecessor: its bytes
// before the end of that one are known equal.
inline size_t CommonPrefix(const char* a, const char* b, size_t limit) {
#if defined(__SSE2__)
  if (limit >= 16) {
    for (size_t shared = 0;; shared += 16) {
      size_t at = std::min(shared, limit - 16);
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
      __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
      auto differ = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) ^ 0xFFFFu;
      if (differ != 0) return at + static_cast<size_t>(std::countr_zero(differ));
      if (at + 16 == limit) return limit;
    }
  }
#endif
  if (limit >= 8) {
    for (size_t shared = 0;; shared += 8) {
      size_t at = std::min(shared, limit - 8);
      uint64_t x = 0;
      uint64_t y = 0;
      std::memcpy(&x, a + at, 8);
      std::memcpy(&y, b + at, 8);
      if (x != y) {
        uint64_t difference = x ^ y;
        if constexpr (std::endian::native == std::endian::little) {
          return at + static_cast<size_t>(std::countr_zero(difference)) / 8;
        } else {
          return at + static_cast<size_t>(std::countl_zero(difference)) / 8;
        }
      }
      if (at + 8 == limit) return limit;
    }
  }
  size_t shared = 0;
  while (shared < limit && a[shared] == b[shared]) ++shared;
  return shared;
}

// Writes the body for `items` at `out`, not beyond `limit`; false when it
// does not fit, else its length in `*size`.
bool WriteItems(const PageItems& items, uint8_t* out, const uint8_t* limit, size_t* size) {
  uint8_t* at = out;
  const char* previous = nullptr;
  size_t previous_size = 0;
  size_t previous_key_length = 0;
  for (const PageItem& item : items) {
    const char* bytes = item.Bytes().data();
    size_t total = item.Size();
    size_t key_length = item.KeyLength();
    uint8_t flags = 0;
    size_t shared = 0;
    size_t header = 1;
    if (previous == nullptr) {
      flags = kFlagTotalLength | kFlagKeyLength;
      header = 5;
    } else {
      if (previous_size != total) {
        flags |= kFlagTotalLength;
        header += 2;
      }
      if (previous_key_length != key_length) {
        flags |= kFlagKeyLength;
        header += 2;
      }
      shared =
          CommonPrefix(previous, bytes, std::min<size_t>({kMaxSharedPrefix, previous_size, total}));
    }
    size_t rest = total - shared;
    if (header + rest > static_cast<size_t>(limit - at)) return false;
    *at++ = static_cast<uint8_t>(flags | shared);
    if (flags & kFlagTotalLength) {
      PutLittle16(at, static_cast<uint16_t>(total));
      at += 2;
    }
    if (flags & kFlagKeyLength) {
      PutLittle16(at, static_cast<uint16_t>(key_length));
      at += 2;
    }
    CopyBytes(at, bytes + shared, rest);
    at += rest;
    previous = bytes;
    previous_size = total;
    previous_key_length = key_length;
  }
  *size = static_cast<size_t>(at - out);
  return true;
}

size_t CountSize(uint32_t value) {
  size_t size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}

uint8_t* WriteCount(uint8_t* at, uint32_t value) {
  while (value >= 0x80) {
    *at++ = static_cast<uint8_t>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  *at++ = static_cast<uint8_t>(value);
  return at;
}

#if defined(__SSE2__)

// The first position from `from` on where kMinimumRun equal bytes begin,
// or `size`. Thirty-two neighbours at a time: a bit of `equal` marks a byte
// equal to its successor, three such in a row make a run. Reads up to 33
// bytes past a position below `size`, within the read slack.
size_t FindRun(const uint8_t* data, size_t from, size_t size) {
  static_assert(kMinimumRun == 4 && kPackReadSlack >= 33);
  for (size_t i = from; i + kMinimumRun <= size; i += 30) {
    const auto* block = reinterpret_cast<const __m128i*>(data + i);
    const auto* next = reinterpret_cast<const __m128i*>(data + i + 1);
    __m128i low = _mm_cmpeq_epi8(_mm_loadu_si128(block), _mm_loadu_si128(next));
    __m128i high = _mm_cmpeq_epi8(_mm_loadu_si128(block + 1), _mm_loadu_si128(next + 1));
    uint32_t equal = static_cast<uint32_t>(_mm_movemask_epi8(low)) |
                     (static_cast<uint32_t>(_mm_movemask_epi8(high)) << 16);
    // Bits 30 and 31 stay clear: they would need neighbours beyond the word.
    uint32_t runs = equal & (equal >> 1) & (equal >> 2);
    if (runs != 0) {
      size_t at = i + static_cast<size_t>(std::countr_zero(runs));
      return at + kMinimumRun <= size ? at : size;
    }
  }
  return size;
}

// The end of the run of bytes equal to data[at], from `at`, sixteen bytes
// at a time (reading into the slack).
size_t RunEnd(const uint8_t* data, size_t at, size_t size) {
  const __m128i pattern = _mm_set1_epi8(static_cast<char>(data[at]));
  for (size_t j = at + 1; j < size; j += 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + j));
    auto differ =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, pattern))) ^ 0xFFFFu;
    if (differ != 0) return std::min(size, j + static_cast<size_t>(std::countr_zero(differ)));
  }
  return size;
}

// Copies `count` bytes, short groups sixteen at a time (over-reading into
// the data's slack, over-writing into the output's).
uint8_t* CopyLiterals(uint8_t* at, const uint8_t* from, size_t count) {
  static_assert(kPackReadSlack >= 16 && kPackWriteSlack >= 16);
  if (count > 64) {
    std::memcpy(at, from, count);
  } else {
    for (size_t k = 0; k < count; k += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at + k),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)));
    }
  }
  return at + count;
}

#else

// As above, eight bytes at a time: a zero byte in the difference of the
// data and the data one byte on marks a byte equal to its successor.
size_t FindRun(const uint8_t* data, size_t from, size_t size) {
  static_assert(kMinimumRun == 4);
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  size_t i = from;
  if constexpr (std::endian::native == std::endian::little) {
    while (i + 9 <= size) {
      uint64_t here = 0;
      uint64_t next = 0;
      std::memcpy(&here, data + i, 8);
      std::memcpy(&next, data + i + 1, 8);
      uint64_t difference = here ^ next;
      uint64_t equal = ~(((difference & kLow7) + kLow7) | difference | kLow7);
      uint64_t runs = equal & (equal >> 8) & (equal >> 16);
      if (runs != 0) return i + static_cast<size_t>(std::countr_zero(runs)) / 8;
      i += 6;
    }
  }
  for (; i + kMinimumRun <= size; ++i) {
    if (data[i] == data[i + 1] && data[i] == data[i + 2] && data[i] == data[i + 3]) return i;
  }
  return size;
}

size_t RunEnd(const uint8_t* data, size_t at, size_t size) {
  size_t j = at + 1;
  if constexpr (std::endian::native == std::endian::little) {
    const uint64_t pattern = data[at] * 0x0101010101010101ULL;
    while (j + 8 <= size) {
      uint64_t word = 0;
      std::memcpy(&word, data + j, 8);
      if (word != pattern) return j + static_cast<size_t>(std::countr_zero(word ^ pattern)) / 8;
      j += 8;
    }
  }
  while (j < size && data[j] == data[at]) ++j;
  return j;
}

uint8_t* CopyLiterals(uint8_t* at, const uint8_t* from, size_t count) {
  std::memcpy(at, from, count);
  return at + count;
}

#endif

// Packs `size` bytes of `data` (followed by kPackReadSlack readable bytes)
// to `out`, which has room for `room` + kPackWriteSlack bytes. Returns the
// packed length, or kPackedTooLong as soon as it would exceed `room`.
size_t Pack(const uint8_t* data, size_t size, uint8_t* out, size_t room, bool* has_run) {
  uint8_t* at = out;
  const uint8_t* end = out + room;
  *has_run = false;
  size_t start = 0;
  for (;;) {
    size_t i = FindRun(data, start, size);
    if (i == size) break;
    size_t j = RunEnd(data, i, size);
    *has_run = true;
    auto literals = static_cast<uint32_t>(i - start + 1);
    auto repeats = static_cast<uint32_t>(j - i - 1);
    // Counts are most often a byte each.
    size_t group = literals < 0x80 && repeats < 0x80
                       ? 2 + size_t{literals}
                       : CountSize(literals) + literals + CountSize(repeats);
    if (group > static_cast<size_t>(end - at)) return kPackedTooLong;
    at = WriteCount(at, literals);
    at = CopyLiterals(at, data + start, literals);
    at = WriteCount(at, repeats);
    start = j;
  }
  if (start < size) {
    auto literals = static_cast<uint32_t>(size - start);
    if (CountSize(literals) + literals > static_cast<size_t>(end - at)) return kPackedTooLong;
    at = WriteCount(at, literals);
    at = CopyLiterals(at, data + start, literals);
  }
  return static_cast<size_t>(at - out);
}

// Unpacking copies and fills short groups in whole blocks where both sides
// have the room (the bytes beyond the group are written over later).
inline void CopyShort(uint8_t* out, size_t out_room, const uint8_t* from, size_t from_room,
                      size_t count) {
#if defined(__SSE2__)
  if (count <= 32 && out_room >= 32 && from_room >= 32) {
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), high);
    return;
  }
#else
  (void)out_room;
  (void)from_room;
#endif
  std::memcpy(out, from, count);
}

inline void FillShort(uint8_t* out, size_t out_room, uint8_t value, size_t count) {
#if defined(__SSE2__)
  if (count <= 64 && out_room >= 64) {
    const __m128i pattern = _mm_set1_epi8(static_cast<char>(value));
    for (size_t k = 0; k < count; k += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), pattern);
    }
    return;
  }
#else
  (void)out_room;
#endif
  std::memset(out, value, count);
}

// A body read group by group, as far as a walk through its items has got:
// a packed body is unpacked into the caller's room, a plain one read where
// it lies.
class BodyReader {
 public:
  BodyReader(const uint8_t* plain, size_t size) : bytes_(plain), size_(size), filled_(size) {}
  BodyReader(const uint8_t* packed, const uint8_t* limit, size_t size, uint8_t* out)
      : bytes_(out), out_(out), position_(packed), limit_(limit), size_(size) {}

  const uint8_t* Bytes() const { return bytes_; }
  // Whether the first `end` bytes (at most the body's size) are there,
  // unpacking more when they are not; false when the body does not unpack.
  // Unpacking the whole body consumes every packed byte.
  bool Reach(size_t end) {
    while (filled_ < end) {
#if defined(__SSE2__)
      // Most groups have up to 32 literals and up to 64 repeats. While both
      // sides have room for such a group in whole blocks, it needs no
      // checks beyond its counts; any other group goes the careful way.
      while (filled_ < end && limit_ - position_ >= 34 && size_ - filled_ >= 128) {
        const uint8_t literals = position_[0];
        if (literals == 0 || literals > 32) break;
        const uint8_t repeats = position_[1 + literals];
        if (repeats > 64) break;
        uint8_t* at = out_ + filled_;
        const auto* from = reinterpret_cast<const __m128i*>(position_ + 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_loadu_si128(from));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), _mm_loadu_si128(from + 1));
        const __m128i pattern = _mm_set1_epi8(static_cast<char>(position_[literals]));
        auto* fill = reinterpret_cast<__m128i*>(at + literals);
        for (int k = 0; k < 4; ++k) _mm_storeu_si128(fill + k, pattern);
        position_ += 2 + literals;
        filled_ += size_t{literals} + repeats;
      }
      if (filled_ >= end) break;
#endif
      if (!Group()) return false;
    }
    return true;
  }

 private:
  // One group, checked.
  bool Group() {
    uint32_t literals = 0;
    // Counts are most often a single byte.
    if (position_ < limit_ && *position_ < 0x80) {
      literals = *position_++;
    } else if (!DecodeCount(&position_, limit_, &literals)) {
      return false;
    }
    if (literals == 0 || literals > size_ - filled_) return false;
    if (static_cast<size_t>(limit_ - position_) < literals) return false;
    CopyShort(out_ + filled_, size_ - filled_, position_, static_cast<size_t>(limit_ - position_),
              literals);
    position_ += literals;
    filled_ += literals;
    if (filled_ == size_) return position_ == limit_;
    uint32_t repeats = 0;
    if (position_ < limit_ && *position_ < 0x80) {
      repeats = *position_++;
    } else if (!DecodeCount(&position_, limit_, &repeats)) {
      return false;
    }
    if (repeats > size_ - filled_) return false;
    FillShort(out_ + filled_, size_ - filled_, out_[filled_ - 1], repeats);
    filled_ += repeats;
    return filled_ < size_ || position_ == limit_;
  }

  const uint8_t* bytes_;
  uint8_t* out_ = nullptr;
  const uint8_t* position_ = nullptr;
  const uint8_t* limit_ = nullptr;
  size_t size_;
  size_t filled_ = 0;
};

bool Refuse(PageItems* items) {
  items->clear();
  return false;
}

// Whether `key` sorts after `previous`, given that their first `equal` bytes
// (where both have them) are known to be the same.
bool KeyAfter(std::string_view previous, std::string_view key, size_t equal) {
  size_t common = std::min(previous.size(), key.size());
  size_t from = std::min(equal, common);
  if (from < common && previous[from] != key[from]) {
    return static_cast<uint8_t>(previous[from]) < static_cast<uint8_t>(key[from]);
  }
  return previous.substr(from) < key.substr(from);
}

}  // namespace

uint32_t AccountingSize(int level, const PageItems& items) {
  uint32_t size = kPageHeaderSize;
  for (const PageItem& item : items) size += ItemCost(item.Size(), level);
  return size;
}

uint32_t SharedPrefix(std::string_view previous, std::string_view current) {
  size_t limit = std::min<size_t>({kMaxSharedPrefix, previous.size(), current.size()});
  return static_cast<uint32_t>(CommonPrefix(previous.data(), current.data(), limit));
}

std::string EncodeItems(const PageItems& items) {
  std::string body(EncodedItemsBound(items), '\0');
  auto* out = reinterpret_cast<uint8_t*>(body.data());
  size_t size = 0;
  WriteItems(items, out, out + body.size(), &size);
  body.resize(size);
  return body;
}
bool DecodeItems(const uint8_t* source, const uint8_t* limit, size_t count, size_t expected_bytes,
                 PageArena* arena, PageItems* items) {
  items->clear();
  // Every item takes at least its flags byte.
  if (count > static_cast<size_t>(limit - source)) return false;
  // Reserved, not resized: filling each item twice cost as much as decoding
  // a short one.
  items->reserve(count);
  arena->Reserve(expected_bytes);
  const uint8_t* position = source;
  const char* previous_bytes = nullptr;
  uint16_t previous_total = 0;
  uint16_t previous_key_length = 0;
  for (size_t i = 0; i < count; ++i) {
    if (position >= limit) return Refuse(items);
    uint8_t flags = *position++;
    uint32_t shared = flags & kSharedCountMask;
    uint16_t total = previous_total;
    uint16_t key_length = previous_key_length;
    if (flags & kFlagTotalLength) {
      if (!DecodeLittle16(&position, limit, &total)) return Refuse(items);
    } else if (i == 0) {
      return Refuse(items);
    }
    if (flags & kFlagKeyLength) {
      if (!DecodeLittle16(&position, limit, &key_length)) return Refuse(items);
    } else if (i == 0) {
      return Refuse(items);
    }
    if (total > kMaxItemLength || key_length > total) return Refuse(items);
    if (shared > 0 && (i == 0 || shared > previous_total || shared > total)) {
      return Refuse(items);
    }
    size_t rest = total - shared;
    if (static_cast<size_t>(limit - position) < rest) return Refuse(items);
    // Only when the expected size was wrong or unknown: room for the rest
    // of the body, growing geometrically for the shared bytes beyond it.
    if (total > arena->Room()) {
      arena->Reserve(std::max(
          {size_t{total}, shared + static_cast<size_t>(limit - position), arena->Used() / 2}));
    }
    char* bytes = arena->Allocate(total);
    CopyBytes(bytes, previous_bytes, shared);
    CopyBytes(bytes + shared, position, rest);
    position += rest;
    items->emplace_back(bytes, total, key_length);
    // Searches within the page rely on strictly ascending keys. The shared
    // bytes are equal, so the keys can first differ after them.
    if (i > 0 && !KeyAfter(std::string_view(previous_bytes, previous_key_length),
                           items->back().Key(), shared)) {
      return Refuse(items);
    }
    previous_bytes = bytes;
    previous_total = total;
    previous_key_length = key_length;
  }
  return position == limit || Refuse(items);
}

std::string PackBody(std::string_view data, bool* has_run) {
  // Pack reads and writes past the ends of its buffers.
  std::vector<uint8_t> source(data.size() + kPackReadSlack);
  std::copy(data.begin(), data.end(), source.begin());
  std::string packed(data.size() + kPackedGrowthBound + kPackWriteSlack, '\0');
  size_t size = Pack(source.data(), data.size(), reinterpret_cast<uint8_t*>(packed.data()),
                     data.size() + kPackedGrowthBound, has_run);
  packed.resize(size);
  return packed;
}

bool UnpackBody(const uint8_t* source, const uint8_t* limit, size_t unpacked_size, uint8_t* out) {
  if (unpacked_size == 0) return source == limit;
  return BodyReader(source, limit, unpacked_size, out).Reach(unpacked_size);
}

PageEncodeResult EncodePage(uint64_t own_offset, int level, const PageItems& items,
                            uint32_t accounting_size, std::string* image) {
  size_t prefix = kPageHeaderSize + (level > 0 ? kChildNumberSize * items.size() : 0);
  if (prefix > kMaxPageSize) return PageEncodeResult::kTooLarge;
  // Both forms are built here, uninitialised, and the image takes the one
  // stored in a single copy: resizing the image first would clear it all.
  alignas(16) uint8_t plain[kMaxPageSize + kPackReadSlack];
  alignas(16) uint8_t packed[kMaxPageSize + kPackWriteSlack];
  size_t body_size = 0;
  if (!WriteItems(items, plain + prefix, plain + kMaxPageSize, &body_size)) {
    return PageEncodeResult::kTooLarge;
  }
  size_t unpacked_size = prefix + body_size;
  if (unpacked_size > accounting_size) return PageEncodeResult::kOverAccounting;
  // Stored packed only when that saves a unit, so the packed form gets no
  // more room than one unit less; it never reaches into the child numbers.
  uint8_t* page = plain;
  size_t stored_size = unpacked_size;
  size_t packed_room = size_t{RoundUpToUnits(unpacked_size) - 1} * kUnitSize;
  if (packed_room > prefix) {
    std::memset(plain + unpacked_size, 0, kPackReadSlack);
    bool has_run = false;
    size_t packed_body =
        Pack(plain + prefix, body_size, packed + prefix, packed_room - prefix, &has_run);
    if (packed_body != kPackedTooLong && has_run) {
      page = packed;
      stored_size = prefix + packed_body;
    }
  }

  PutLittle32(page + kPageOwnOffsetAt, static_cast<uint32_t>(own_offset));
  PutLittle16(page + kPageStoredSizeAt, static_cast<uint16_t>(stored_size));
  PutLittle16(page + kPageUnpackedSizeAt, static_cast<uint16_t>(unpacked_size));
  PutLittle16(page + kPageAccountingAt, static_cast<uint16_t>(accounting_size));
  PutLittle16(page + kPageCountAt, static_cast<uint16_t>(items.size()));
  page[kPageLevelAt] = static_cast<uint8_t>(level);
  if (level > 0) {
    for (size_t k = 0; k < items.size(); ++k) {
      PutLittle32(page + kPageHeaderSize + kChildNumberSize * k,
                  static_cast<uint32_t>(items[k].child));
    }
  }
  size_t image_size = size_t{RoundUpToUnits(stored_size)} * kUnitSize;
  std::memset(page + stored_size, kPageFiller, image_size - stored_size);
  image->assign(reinterpret_cast<const char*>(page), image_size);
  return PageEncodeResult::kOk;
}

uint32_t StoredUnitsOf(std::string_view image_start) {
  if (image_start.size() < kPageStoredSizeAt + 2) return 0;
  uint16_t stored =
      GetLittle16(reinterpret_cast<const uint8_t*>(image_start.data()) + kPageStoredSizeAt);
  return RoundUpToUnits(stored);
}

namespace {

// A page header's fields, checked against the image's size and offset.
struct PageFields {
  uint16_t stored_size = 0;
  uint16_t unpacked_size = 0;
  uint16_t accounting = 0;
  uint16_t count = 0;
  int level = 0;
  size_t prefix = 0;  // header and child numbers
};

PageDecodeResult CheckFields(const uint8_t* bytes, size_t size, uint64_t expected_offset,
                             PageFields* fields) {
  if (size < kPageHeaderSize) return PageDecodeResult::kSizeNotZoneSize;
  uint32_t own_offset = GetLittle32(bytes + kPageOwnOffsetAt);
  fields->stored_size = GetLittle16(bytes + kPageStoredSizeAt);
  fields->unpacked_size = GetLittle16(bytes + kPageUnpackedSizeAt);
  fields->accounting = GetLittle16(bytes + kPageAccountingAt);
  fields->count = GetLittle16(bytes + kPageCountAt);
  fields->level = bytes[kPageLevelAt];
  if (fields->stored_size < kPageHeaderSize ||
      size_t{RoundUpToUnits(fields->stored_size)} * kUnitSize != size) {
    return PageDecodeResult::kSizeNotZoneSize;
  }
  if (own_offset != static_cast<uint32_t>(expected_offset)) return PageDecodeResult::kWrongOffset;
  fields->prefix =
      kPageHeaderSize + (fields->level > 0 ? size_t{kChildNumberSize} * fields->count : 0);
  if (fields->prefix > fields->stored_size || fields->prefix > fields->unpacked_size ||
      fields->unpacked_size > kMaxPageSize || fields->stored_size > fields->unpacked_size) {
    return PageDecodeResult::kBodyDoesNotDecode;
  }
  return PageDecodeResult::kOk;
}

// Decodes the items of a checked page from its unpacked body; the child
// numbers are read at `bytes` (the page's start).
PageDecodeResult DecodeChecked(const uint8_t* bytes, const PageFields& fields, const uint8_t* body,
                               const uint8_t* body_limit, DecodedPage* page) {
  // The stored accounting size gives the items' total length; it is only a
  // hint for sizing the bytes, the items are checked on their own.
  size_t expected = ItemBytesOfHeader(fields.accounting, fields.count, fields.level);
  expected =
      std::min<size_t>(expected, (body_limit - body) + size_t{fields.count} * kMaxSharedPrefix);
  page->arena.Clear();
  if (!DecodeItems(body, body_limit, fields.count, expected, &page->arena, &page->items)) {
    return PageDecodeResult::kBodyDoesNotDecode;
  }
  if (fields.level > 0) {
    for (size_t k = 0; k < fields.count; ++k) {
      page->items[k].child = GetLittle32(bytes + kPageHeaderSize + kChildNumberSize * k);
    }
  }
  page->level = fields.level;
  // The arena holds exactly the items' bytes.
  page->accounting_size = static_cast<uint32_t>(
      kPageHeaderSize + size_t{fields.count} * ItemCost(0, fields.level) + page->arena.Used());
  return PageDecodeResult::kOk;
}

}  // namespace

PageDecodeResult DecodePage(std::string_view image, uint64_t expected_offset, DecodedPage* page) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
  PageFields fields;
  if (PageDecodeResult result = CheckFields(bytes, image.size(), expected_offset, &fields);
      result != PageDecodeResult::kOk) {
    return result;
  }
  const uint8_t* body = bytes + fields.prefix;
  const uint8_t* body_limit = bytes + fields.stored_size;
  uint8_t unpacked[kMaxPageSize];
  if (fields.stored_size < fields.unpacked_size) {
    const size_t body_size = fields.unpacked_size - fields.prefix;
    if (!UnpackBody(body, body_limit, body_size, unpacked)) {
      return PageDecodeResult::kBodyDoesNotDecode;
    }
    body = unpacked;
    body_limit = unpacked + body_size;
  }
  return DecodeChecked(bytes, fields, body, body_limit, page);
}

PageDecodeResult UnpackPageImage(const uint8_t* image, size_t size, uint64_t expected_offset,
                                 uint8_t* out) {
  PageFields fields;
  if (PageDecodeResult result = CheckFields(image, size, expected_offset, &fields);
      result != PageDecodeResult::kOk) {
    return result;
  }
  std::memcpy(out, image, fields.prefix);
  const size_t body_size = fields.unpacked_size - fields.prefix;
  if (fields.stored_size < fields.unpacked_size) {
    if (!UnpackBody(image + fields.prefix, image + fields.stored_size, body_size,
                    out + fields.prefix)) {
      return PageDecodeResult::kBodyDoesNotDecode;
    }
  } else {
    std::memcpy(out + fields.prefix, image + fields.prefix, body_size);
  }
  // What is in `out` now is stored as it is.
  PutLittle16(out + kPageStoredSizeAt, fields.unpacked_size);
  return PageDecodeResult::kOk;
}

PageDecodeResult SearchPageImage(const uint8_t* image, size_t size, uint64_t expected_offset,
                                 ImageSearch* search) {
  search->has_found = false;
  search->has_following = false;
  PageFields fields;
  if (PageDecodeResult result = CheckFields(image, size, expected_offset, &fields);
      result != PageDecodeResult::kOk) {
    return result;
  }
  search->level = fields.level;
  search->child = -1;
  const size_t body_size = fields.unpacked_size - fields.prefix;
  BodyReader body = fields.stored_size < fields.unpacked_size
                        ? BodyReader(image + fields.prefix, image + fields.stored_size, body_size,
                                     search->unpacked)
                        : BodyReader(image + fields.prefix, body_size);
  constexpr PageDecodeResult kBad = PageDecodeResult::kBodyDoesNotDecode;
  // Each item is built in one buffer from the shared bytes of the one
  // before, in the other.
  char* current = search->first_buffer;
  char* previous = search->second_buffer;
  uint16_t previous_total = 0;
  uint16_t previous_key_length = 0;
  size_t at = 0;
  for (size_t i = 0; i < fields.count; ++i) {
    if (!body.Reach(std::min(at + kItemHeaderBound, body_size)) || at >= body_size) return kBad;
    const uint8_t* position = body.Bytes() + at;
    const uint8_t* limit = body.Bytes() + body_size;
    const uint8_t flags = *position++;
    const uint32_t shared = flags & kSharedCountMask;
    uint16_t total = previous_total;
    uint16_t key_length = previous_key_length;
    if (flags & kFlagTotalLength) {
      if (!DecodeLittle16(&position, limit, &total)) return kBad;
    } else if (i == 0) {
      return kBad;
    }
    if (flags & kFlagKeyLength) {
      if (!DecodeLittle16(&position, limit, &key_length)) return kBad;
    } else if (i == 0) {
      return kBad;
    }
    if (total > kMaxItemLength || key_length > total) return kBad;
    if (shared > 0 && (i == 0 || shared > previous_total || shared > total)) return kBad;
    const size_t start = static_cast<size_t>(position - body.Bytes());
    const size_t rest = total - shared;
    if (body_size - start < rest) return kBad;
    // The key, and as much as the next item may share: the rest is copied
    // only for the item found.
    size_t kept = std::min<size_t>(total, std::max<size_t>(key_length, kMaxSharedPrefix));
    if (!body.Reach(start + (kept > shared ? kept - shared : 0))) return kBad;
    CopyBytes(current, previous, shared);
    if (kept > shared) CopyBytes(current + shared, body.Bytes() + start, kept - shared);
    const std::string_view key(current, key_length);
    if (i > 0 && !KeyAfter(std::string_view(previous, previous_key_length), key, shared)) {
      return kBad;
    }
    at = start + rest;
    if (search->has_found) {
      search->following_key = key;
      search->has_following = true;
      return PageDecodeResult::kOk;
    }
    const int order = CompareKeys(key, search->key);
    if (fields.level > 0) {
      // The child to follow is the last item's not after the key.
      if (order > 0) break;
      search->child = GetLittle32(image + kPageHeaderSize + kChildNumberSize * i);
    } else if (search->exact ? order == 0 : order > 0) {
      if (!body.Reach(at)) return kBad;
      if (total > kept) {
        std::memcpy(current + kept, body.Bytes() + start + (kept - shared), total - kept);
      }
      search->found = std::string_view(current, total);
      search->found_key_length = key_length;
      search->has_found = true;
      if (search->exact) return PageDecodeResult::kOk;
    } else if (search->exact && order > 0) {
      return PageDecodeResult::kOk;
    }
    std::swap(current, previous);
    previous_total = total;
    previous_key_length = key_length;
  }
  return PageDecodeResult::kOk;
}

PageDecodeResult DecodeUnpackedPage(const uint8_t* page, DecodedPage* decoded) {
  PageFields fields;
  fields.unpacked_size = GetLittle16(page + kPageUnpackedSizeAt);
  fields.stored_size = fields.unpacked_size;
  fields.accounting = GetLittle16(page + kPageAccountingAt);
  fields.count = GetLittle16(page + kPageCountAt);
  fields.level = page[kPageLevelAt];
  fields.prefix =
      kPageHeaderSize + (fields.level > 0 ? size_t{kChildNumberSize} * fields.count : 0);
  return DecodeChecked(page, fields, page + fields.prefix, page + fields.unpacked_size, decoded);
}

}  // namespace songloft::storage
