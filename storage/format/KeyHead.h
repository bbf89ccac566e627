// KeyHead: the first bytes of a key as numbers, for comparing keys without
// reading their bytes.
#pragma once

#include "storage/format/Layer.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace songloft::storage {

// The first 12 bytes of a key, zero-padded, as two numbers whose order is
// theirs: keys whose heads differ sort as their heads do, so a search
// mostly compares heads kept beside the items instead of reading each
// item's bytes. Data and memo keys (table, kind, record, chunk) fit whole.
struct KeyHead {
  static constexpr size_t kBytes = 12;
  uint32_t high = 0;  // bytes 0-3
  uint64_t low = 0;   // bytes 4-11

  static KeyHead Of(const char* key, size_t size) {
    KeyHead head;
    if (size >= kBytes) {
      head.high = Big32(key);
      head.low = Big64(key + 4);
    } else if (size >= 8) {
      // Bytes 8 up to the end from the last four, shifted into place.
      head.high = Big32(key);
      const uint32_t tail = size > 8 ? Big32(key + size - 4) << (8 * (kBytes - size)) : 0;
      head.low = uint64_t{Big32(key + 4)} << 32 | tail;
    } else if (size >= 4) {
      head.high = Big32(key);
      const uint32_t middle = size > 4 ? Big32(key + size - 4) << (8 * (8 - size)) : 0;
      head.low = uint64_t{middle} << 32;
    } else {
      for (size_t at = 0; at < size; ++at) {
        head.high |= uint32_t{static_cast<uint8_t>(key[at])} << (8 * (3 - at));
      }
    }
    return head;
  }
  static KeyHead Of(std::string_view key) { return Of(key.data(), key.size()); }

  static uint32_t Big32(const char* at) {
    uint32_t value;
    std::memcpy(&value, at, 4);
    if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap32(value);
    return value;
  }
  static uint64_t Big64(const char* at) {
    uint64_t value;
    std::memcpy(&value, at, 8);
    if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
    return value;
  }

  // Whether a key whose head is `bound` sorts after every key that starts
  // with `prefix` (never, for an empty prefix). Only the prefix's first
  // bytes that a head holds are compared: where they differ from the
  // bound's, the bound's byte there is one of its key's own, not padding.
  static bool AboveEveryKeyWith(const KeyHead& bound, std::string_view prefix) {
    const size_t n = prefix.size() < kBytes ? prefix.size() : kBytes;
    if (n == 0) return false;
    const KeyHead start = Of(prefix.data(), n);
    const uint32_t high_mask = n >= 4 ? ~uint32_t{0} : ~uint32_t{0} << (8 * (4 - n));
    const uint64_t low_mask = n <= 4 ? 0 : ~uint64_t{0} << (8 * (kBytes - n));
    const uint32_t high = bound.high & high_mask;
    if (high != start.high) return high > start.high;
    return (bound.low & low_mask) > start.low;
  }

  // Negative, zero or positive as head a sorts before, with or after b.
  friend int CompareHeads(const KeyHead& a, const KeyHead& b) {
    if (a.high != b.high) return a.high < b.high ? -1 : 1;
    if (a.low != b.low) return a.low < b.low ? -1 : 1;
    return 0;
  }
};

}  // namespace songloft::storage
