// Turning field values into key bytes whose plain byte order is the key's
// order, and recognising the empty values an optional key leaves out.
//
// A key value is the concatenation of its components, each exactly the
// field's declared size:
//
//   type                       component bytes
//   2, 6  signed integer       big-endian, top bit of the first byte flipped
//   3, 7  unsigned integer     big-endian
//   8, 9  real                 big-endian; negative: every byte inverted,
//                              positive: top bit set
//   10    packed, leading sign first byte minus 0x80 (after clearing a
//                              negative sign nibble); negative: every byte
//                              inverted
//   18    space-padded string  the bytes as they stand
//   19    zero-terminated      the text up to its terminator, zeros after
//   20    length-prefixed      the counted text (not the count), zeros after
//   other                      the bytes as they stand
//
// String components are then lower-cased (case-insensitive keys) and
// replaced by their collating weights, in the OEM set for OEM tables. A
// descending component is inverted byte by byte last.
#pragma once

#include "storage/format/Layer.h"

#include <cstdint>
#include <span>
#include <string>

namespace songloft::storage {

// Field type codes the key encoding distinguishes.
inline constexpr uint8_t kKeyTypeSigned16 = 2;
inline constexpr uint8_t kKeyTypeUnsigned16 = 3;
inline constexpr uint8_t kKeyTypeSigned32 = 6;
inline constexpr uint8_t kKeyTypeUnsigned32 = 7;
inline constexpr uint8_t kKeyTypeReal32 = 8;
inline constexpr uint8_t kKeyTypeReal64 = 9;
inline constexpr uint8_t kKeyTypePackedLeadingSign = 10;
inline constexpr uint8_t kKeyTypeSpacePadded = 18;
inline constexpr uint8_t kKeyTypeZeroTerminated = 19;
inline constexpr uint8_t kKeyTypeLengthPrefixed = 20;
inline constexpr uint8_t kKeyTypeGroup = 22;

// One component of a key: where its field lies in the record and how it sorts.
struct KeyComponentField {
  uint8_t type = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
  bool descending = false;
};

// How string components are transformed before they are compared.
struct KeyTextRules {
  bool case_insensitive = false;
  bool oem = false;  // the table keeps its strings in the OEM character set
};

// Appends the component's encoding (exactly field.size bytes) to `out`.
// Bytes of the field lying beyond the record count as zero.
void EncodeKeyComponent(const KeyComponentField& field, std::span<const uint8_t> record,
                        const KeyTextRules& rules, std::string& out);

// True when the field holds the value an optional key treats as empty.
bool IsEmptyKeyComponent(const KeyComponentField& field, std::span<const uint8_t> record);

}  // namespace songloft::storage
