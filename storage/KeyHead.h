// KeyHead: the first bytes of a key as numbers, for comparing keys without
// reading their bytes.
#pragma once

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
    uint8_t bytes[kBytes];
    const uint8_t* from = reinterpret_cast<const uint8_t*>(key);
    if (size < kBytes) {
      std::memset(bytes, 0, kBytes);
      if (size > 0) std::memcpy(bytes, key, size);
      from = bytes;
    }
    KeyHead head;
    std::memcpy(&head.high, from, 4);
    std::memcpy(&head.low, from + 4, 8);
    if constexpr (std::endian::native == std::endian::little) {
      head.high = __builtin_bswap32(head.high);
      head.low = __builtin_bswap64(head.low);
    }
    return head;
  }
  static KeyHead Of(std::string_view key) { return Of(key.data(), key.size()); }

  // Negative, zero or positive as head a sorts before, with or after b.
  friend int CompareHeads(const KeyHead& a, const KeyHead& b) {
    if (a.high != b.high) return a.high < b.high ? -1 : 1;
    if (a.low != b.low) return a.low < b.low ? -1 : 1;
    return 0;
  }
};

}  // namespace songloft::storage
