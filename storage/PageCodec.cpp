// Encoding and decoding of pages, their items and their packed bodies.
#include "storage/PageCodec.h"

#include <algorithm>

#include "storage/Coding.h"
#include "storage/Items.h"

namespace songloft::storage {

namespace {

uint32_t RoundUpToUnits(size_t size) {
  return static_cast<uint32_t>((size + kUnitSize - 1) / kUnitSize);
}

}  // namespace

uint32_t AccountingSize(int level, const std::vector<PageItem>& items) {
  uint32_t size = kPageHeaderSize;
  for (const PageItem& item : items) size += ItemCost(item.bytes.size(), level);
  return size;
}

uint32_t SharedPrefix(std::string_view previous, std::string_view current) {
  size_t limit = std::min<size_t>({kMaxSharedPrefix, previous.size(), current.size()});
  size_t shared = 0;
  while (shared < limit && previous[shared] == current[shared]) ++shared;
  return static_cast<uint32_t>(shared);
}

std::string EncodeItems(const std::vector<PageItem>& items) {
  std::string body;
  const PageItem* previous = nullptr;
  for (const PageItem& item : items) {
    uint8_t flags = 0;
    uint32_t shared = 0;
    if (previous == nullptr || previous->bytes.size() != item.bytes.size()) {
      flags |= kFlagTotalLength;
    }
    if (previous == nullptr || previous->key_length != item.key_length) flags |= kFlagKeyLength;
    if (previous != nullptr) shared = SharedPrefix(previous->bytes, item.bytes);
    flags |= static_cast<uint8_t>(shared);
    body.push_back(static_cast<char>(flags));
    if (flags & kFlagTotalLength) AppendLittle16(&body, static_cast<uint16_t>(item.bytes.size()));
    if (flags & kFlagKeyLength) AppendLittle16(&body, item.key_length);
    body.append(item.bytes, shared, std::string::npos);
    previous = &item;
  }
  return body;
}

bool DecodeItems(const uint8_t* source, const uint8_t* limit, size_t count,
                 std::vector<PageItem>* items) {
  items->clear();
  items->reserve(count);
  const uint8_t* position = source;
  for (size_t i = 0; i < count; ++i) {
    if (position >= limit) return false;
    uint8_t flags = *position++;
    uint32_t shared = flags & kSharedCountMask;
    const PageItem* previous = items->empty() ? nullptr : &items->back();
    uint16_t total = 0;
    uint16_t key_length = 0;
    if (flags & kFlagTotalLength) {
      if (!DecodeLittle16(&position, limit, &total)) return false;
    } else {
      if (previous == nullptr) return false;
      total = static_cast<uint16_t>(previous->bytes.size());
    }
    if (flags & kFlagKeyLength) {
      if (!DecodeLittle16(&position, limit, &key_length)) return false;
    } else {
      if (previous == nullptr) return false;
      key_length = previous->key_length;
    }
    if (total > kMaxItemLength || key_length > total) return false;
    if (shared > 0 && (previous == nullptr || shared > previous->bytes.size() || shared > total)) {
      return false;
    }
    size_t rest = total - shared;
    if (static_cast<size_t>(limit - position) < rest) return false;
    PageItem item;
    item.key_length = key_length;
    item.bytes.reserve(total);
    if (shared > 0) item.bytes.assign(previous->bytes, 0, shared);
    item.bytes.append(reinterpret_cast<const char*>(position), rest);
    position += rest;
    items->push_back(std::move(item));
  }
  return position == limit;
}

std::string PackBody(std::string_view data, bool* has_run) {
  std::string packed;
  // A run saves at least as much as its counts cost, so the packed form is
  // at most the final group's count longer than the data.
  packed.reserve(data.size() + 4);
  *has_run = false;
  size_t start = 0;
  size_t i = 0;
  while (i < data.size()) {
    size_t j = i + 1;
    while (j < data.size() && data[j] == data[i]) ++j;
    if (j - i >= kMinimumRun) {
      *has_run = true;
      AppendCount(&packed, static_cast<uint32_t>(i - start + 1));
      packed.append(data.substr(start, i - start + 1));
      AppendCount(&packed, static_cast<uint32_t>(j - i - 1));
      start = j;
      i = j;
    } else {
      i = j;
    }
  }
  if (start < data.size()) {
    AppendCount(&packed, static_cast<uint32_t>(data.size() - start));
    packed.append(data.substr(start));
  }
  return packed;
}

bool UnpackBody(const uint8_t* source, const uint8_t* limit, size_t unpacked_size,
                std::string* data) {
  data->clear();
  data->reserve(unpacked_size);
  const uint8_t* position = source;
  while (data->size() < unpacked_size) {
    uint32_t literals = 0;
    if (!DecodeCount(&position, limit, &literals)) return false;
    if (literals == 0 || literals > unpacked_size - data->size()) return false;
    if (static_cast<size_t>(limit - position) < literals) return false;
    data->append(reinterpret_cast<const char*>(position), literals);
    position += literals;
    if (data->size() == unpacked_size) break;
    uint32_t repeats = 0;
    if (!DecodeCount(&position, limit, &repeats)) return false;
    if (repeats > unpacked_size - data->size()) return false;
    data->append(repeats, data->back());
  }
  return position == limit;
}

PageEncodeResult EncodePage(uint64_t own_offset, int level, const std::vector<PageItem>& items,
                            uint32_t accounting_size, std::string* image) {
  std::string body = EncodeItems(items);
  size_t prefix = kPageHeaderSize + (level > 0 ? kChildNumberSize * items.size() : 0);
  size_t unpacked_size = prefix + body.size();
  if (unpacked_size > kMaxPageSize) return PageEncodeResult::kTooLarge;
  if (unpacked_size > accounting_size) return PageEncodeResult::kOverAccounting;
  bool has_run = false;
  std::string packed = PackBody(body, &has_run);
  size_t packed_size = prefix + packed.size();
  bool store_packed = has_run && RoundUpToUnits(unpacked_size) > RoundUpToUnits(packed_size);
  size_t stored_size = store_packed ? packed_size : unpacked_size;

  image->assign(prefix, '\0');
  auto* header = reinterpret_cast<uint8_t*>(image->data());
  PutLittle32(header + kPageOwnOffsetAt, static_cast<uint32_t>(own_offset));
  PutLittle16(header + kPageStoredSizeAt, static_cast<uint16_t>(stored_size));
  PutLittle16(header + kPageUnpackedSizeAt, static_cast<uint16_t>(unpacked_size));
  PutLittle16(header + kPageAccountingAt, static_cast<uint16_t>(accounting_size));
  PutLittle16(header + kPageCountAt, static_cast<uint16_t>(items.size()));
  header[kPageLevelAt] = static_cast<uint8_t>(level);
  if (level > 0) {
    for (size_t k = 0; k < items.size(); ++k) {
      PutLittle32(header + kPageHeaderSize + kChildNumberSize * k,
                  static_cast<uint32_t>(items[k].child));
    }
  }
  image->append(store_packed ? packed : body);
  image->append(RoundUpToUnits(stored_size) * kUnitSize - stored_size,
                static_cast<char>(kPageFiller));
  return PageEncodeResult::kOk;
}

uint32_t StoredUnitsOf(std::string_view image_start) {
  if (image_start.size() < kPageStoredSizeAt + 2) return 0;
  uint16_t stored =
      GetLittle16(reinterpret_cast<const uint8_t*>(image_start.data()) + kPageStoredSizeAt);
  return RoundUpToUnits(stored);
}

PageDecodeResult DecodePage(std::string_view image, uint64_t expected_offset, DecodedPage* page) {
  if (image.size() < kPageHeaderSize) return PageDecodeResult::kSizeNotZoneSize;
  const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
  uint32_t own_offset = GetLittle32(bytes + kPageOwnOffsetAt);
  uint16_t stored_size = GetLittle16(bytes + kPageStoredSizeAt);
  uint16_t unpacked_size = GetLittle16(bytes + kPageUnpackedSizeAt);
  uint16_t count = GetLittle16(bytes + kPageCountAt);
  int level = bytes[kPageLevelAt];
  if (stored_size < kPageHeaderSize || RoundUpToUnits(stored_size) * kUnitSize != image.size()) {
    return PageDecodeResult::kSizeNotZoneSize;
  }
  if (own_offset != static_cast<uint32_t>(expected_offset)) return PageDecodeResult::kWrongOffset;
  size_t prefix = kPageHeaderSize + (level > 0 ? size_t{kChildNumberSize} * count : 0);
  if (prefix > stored_size || prefix > unpacked_size || unpacked_size > kMaxPageSize ||
      stored_size > unpacked_size) {
    return PageDecodeResult::kBodyDoesNotDecode;
  }
  const uint8_t* body = bytes + prefix;
  const uint8_t* body_limit = bytes + stored_size;
  std::string unpacked;
  if (stored_size < unpacked_size) {
    if (!UnpackBody(body, body_limit, unpacked_size - prefix, &unpacked)) {
      return PageDecodeResult::kBodyDoesNotDecode;
    }
    body = reinterpret_cast<const uint8_t*>(unpacked.data());
    body_limit = body + unpacked.size();
  }
  if (!DecodeItems(body, body_limit, count, &page->items)) {
    return PageDecodeResult::kBodyDoesNotDecode;
  }
  // Searches within the page rely on strictly ascending keys.
  for (size_t k = 1; k < page->items.size(); ++k) {
    if (!(page->items[k - 1].Key() < page->items[k].Key())) {
      return PageDecodeResult::kBodyDoesNotDecode;
    }
  }
  if (level > 0) {
    for (size_t k = 0; k < count; ++k) {
      page->items[k].child = GetLittle32(bytes + kPageHeaderSize + kChildNumberSize * k);
    }
  }
  page->level = level;
  page->accounting_size = AccountingSize(level, page->items);
  return PageDecodeResult::kOk;
}

}  // namespace songloft::storage
