// The integer codings of the page file's structures: header, pages, items,
// definition stream, transaction file and lock offsets. Integers there are
// little-endian, except record and table numbers inside items, which are
// big-endian so that byte order is numeric order. Counts inside packed page
// bodies are unsigned numbers of 7 bits a byte, least significant group
// first, the high bit set when another byte follows.
//
// Two byte orders live elsewhere, being no coding of these integers: the
// order-preserving encoding of field values into key bytes (KeyEncoding.h),
// and the whole-word loads with which page searches compare key heads
// (KeyHead.h, CachedPage.h).
//
// Every decoder takes (pointer, limit) and fails on overrun instead of
// trusting the bytes.
#pragma once

#include "storage/format/Layer.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace songloft::storage {

inline void PutLittle16(uint8_t* destination, uint16_t value) {
  destination[0] = static_cast<uint8_t>(value);
  destination[1] = static_cast<uint8_t>(value >> 8);
}

inline void PutLittle32(uint8_t* destination, uint32_t value) {
  for (int i = 0; i < 4; ++i) destination[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void PutBig32(uint8_t* destination, uint32_t value) {
  for (int i = 0; i < 4; ++i) destination[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// REQUIRES: two (four) readable bytes at `source`; callers check the limit.
inline uint16_t GetLittle16(const uint8_t* source) {
  return static_cast<uint16_t>(source[0] | (source[1] << 8));
}

inline uint32_t GetLittle32(const uint8_t* source) {
  return static_cast<uint32_t>(source[0]) | (static_cast<uint32_t>(source[1]) << 8) |
         (static_cast<uint32_t>(source[2]) << 16) | (static_cast<uint32_t>(source[3]) << 24);
}

inline uint16_t GetBig16(const uint8_t* source) {
  return static_cast<uint16_t>((source[0] << 8) | source[1]);
}

inline uint32_t GetBig32(const uint8_t* source) {
  return (static_cast<uint32_t>(source[0]) << 24) | (static_cast<uint32_t>(source[1]) << 16) |
         (static_cast<uint32_t>(source[2]) << 8) | static_cast<uint32_t>(source[3]);
}

inline void AppendLittle16(std::string* destination, uint16_t value) {
  destination->push_back(static_cast<char>(value));
  destination->push_back(static_cast<char>(value >> 8));
}

inline void AppendLittle32(std::string* destination, uint32_t value) {
  for (int i = 0; i < 4; ++i) destination->push_back(static_cast<char>(value >> (8 * i)));
}

inline void AppendBig16(std::string* destination, uint16_t value) {
  destination->push_back(static_cast<char>(value >> 8));
  destination->push_back(static_cast<char>(value));
}

inline void AppendBig32(std::string* destination, uint32_t value) {
  for (int i = 0; i < 4; ++i) destination->push_back(static_cast<char>(value >> (24 - 8 * i)));
}

// Decoders over [*position, limit): advance *position and return true, or
// leave it and return false when the bytes run out.
inline bool DecodeLittle16(const uint8_t** position, const uint8_t* limit, uint16_t* value) {
  if (limit - *position < 2) return false;
  *value = GetLittle16(*position);
  *position += 2;
  return true;
}

inline bool DecodeLittle32(const uint8_t** position, const uint8_t* limit, uint32_t* value) {
  if (limit - *position < 4) return false;
  *value = GetLittle32(*position);
  *position += 4;
  return true;
}

// Seven bits a byte, least significant first.
inline void AppendCount(std::string* destination, uint32_t value) {
  while (value >= 0x80) {
    destination->push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  destination->push_back(static_cast<char>(value));
}

// Fails on overrun and on counts that do not fit 32 bits.
inline bool DecodeCount(const uint8_t** position, const uint8_t* limit, uint32_t* value) {
  uint32_t result = 0;
  const uint8_t* cursor = *position;
  for (int shift = 0; shift <= 28; shift += 7) {
    if (cursor >= limit) return false;
    uint8_t byte = *cursor++;
    if (shift == 28 && byte > 0x0F) return false;
    result |= static_cast<uint32_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) {
      *value = result;
      *position = cursor;
      return true;
    }
  }
  return false;
}

}  // namespace songloft::storage
