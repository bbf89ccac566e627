// The numbered value types: each code, its width and its byte layout. The
// codes are part of stored data (field tables of page files) and of the
// descriptors that bind controls to variables, so they never change.
#pragma once

#include <cstdint>

namespace songloft::values {

// A descriptor's flags byte: the low five bits are the type code; bit 0x20
// marks a variable that holds formatted text, read through its picture.
inline constexpr uint8_t kTypeCodeMask = 0x1F;
inline constexpr uint8_t kFormattedTextFlag = 0x20;

// code  type                      width   layout (all integers little-endian)
// 1     byte                      1       0 … 255
// 2     short                     2       two's complement −32768 … 32767
// 3     unsigned short            2       0 … 65535
// 4     packed date               4       [0] day, [1] month, [2..3] year
// 5     packed time               4       [0] hundredths, [1] seconds, [2] minutes, [3] hours
// 6     long                      4       two's complement
// 7     unsigned long             4       0 … 4294967295
// 8     single real               4       IEEE 754 single precision
// 9     real                      8       IEEE 754 double precision
// 10    decimal, leading sign     1 … 16  [0] sign nibble | top digit, then two digits a byte
// 11    decimal, trailing sign    1 … 16  two digits a byte, low nibble of the last byte the sign
// 13    binary-format single      4       [0..2] mantissa (sign: top bit of [2]), [3] exponent
// 14    binary-format double      8       [0..6] mantissa (sign: top bit of [6]), [7] exponent
// 18    string                    n       text padded on the right with blanks
// 19    zero-terminated string    n       text, then a 0 byte inside the n bytes
// 20    length-prefixed string    n       [0] length of the text that follows
// 21    memo                      n       a block of text kept apart from the record
// 22    group                     sum     members one after another without gaps
inline constexpr uint8_t kTypeByte = 1;
inline constexpr uint8_t kTypeShort = 2;
inline constexpr uint8_t kTypeUnsignedShort = 3;
inline constexpr uint8_t kTypePackedDate = 4;
inline constexpr uint8_t kTypePackedTime = 5;
inline constexpr uint8_t kTypeLong = 6;
inline constexpr uint8_t kTypeUnsignedLong = 7;
inline constexpr uint8_t kTypeSingleReal = 8;
inline constexpr uint8_t kTypeReal = 9;
inline constexpr uint8_t kTypeDecimal = 10;
inline constexpr uint8_t kTypePackedDecimal = 11;
inline constexpr uint8_t kTypeBinarySingle = 13;
inline constexpr uint8_t kTypeBinaryDouble = 14;
inline constexpr uint8_t kTypeString = 18;
inline constexpr uint8_t kTypeZeroString = 19;
inline constexpr uint8_t kTypeLengthString = 20;
inline constexpr uint8_t kTypeMemo = 21;
inline constexpr uint8_t kTypeGroup = 22;

inline constexpr uint32_t kByteWidth = 1;
inline constexpr uint32_t kShortWidth = 2;
inline constexpr uint32_t kPackedDateWidth = 4;
inline constexpr uint32_t kPackedTimeWidth = 4;
inline constexpr uint32_t kLongWidth = 4;
inline constexpr uint32_t kSingleRealWidth = 4;
inline constexpr uint32_t kRealWidth = 8;
inline constexpr uint32_t kBinarySingleWidth = 4;
inline constexpr uint32_t kBinaryDoubleWidth = 8;
inline constexpr uint32_t kMinDecimalWidth = 1;
inline constexpr uint32_t kMaxDecimalWidth = 16;

// Packed decimal sign nibbles as written (on reading, a leading-sign field is
// negative for any non-zero nibble, a trailing-sign field only for 0xD).
inline constexpr uint8_t kLeadingSignPositive = 0x0;
inline constexpr uint8_t kLeadingSignNegative = 0xF;
inline constexpr uint8_t kLeadingSignLowest = 0x8;
inline constexpr uint8_t kTrailingSignPositive = 0xF;
inline constexpr uint8_t kTrailingSignNegative = 0xD;

// Extremes of the real types as cleared to lowest and highest.
inline constexpr float kSingleRealHighest = 3.40282347e38f;
inline constexpr double kRealHighest = 1.7976931348623101e308;

// The fixed width of a type code, or 0 where the descriptor carries the size
// (decimals, strings, memos, groups) or the code is not a type.
constexpr uint32_t FixedWidthOf(uint8_t type) {
  switch (type & kTypeCodeMask) {
    case kTypeByte:
      return kByteWidth;
    case kTypeShort:
    case kTypeUnsignedShort:
      return kShortWidth;
    case kTypePackedDate:
      return kPackedDateWidth;
    case kTypePackedTime:
      return kPackedTimeWidth;
    case kTypeLong:
    case kTypeUnsignedLong:
      return kLongWidth;
    case kTypeSingleReal:
      return kSingleRealWidth;
    case kTypeBinarySingle:
      return kBinarySingleWidth;
    case kTypeReal:
      return kRealWidth;
    case kTypeBinaryDouble:
      return kBinaryDoubleWidth;
    default:
      return 0;
  }
}

constexpr bool IsTypeCode(uint8_t type) {
  switch (type) {
    case kTypeByte:
    case kTypeShort:
    case kTypeUnsignedShort:
    case kTypePackedDate:
    case kTypePackedTime:
    case kTypeLong:
    case kTypeUnsignedLong:
    case kTypeSingleReal:
    case kTypeReal:
    case kTypeDecimal:
    case kTypePackedDecimal:
    case kTypeBinarySingle:
    case kTypeBinaryDouble:
    case kTypeString:
    case kTypeZeroString:
    case kTypeLengthString:
    case kTypeMemo:
    case kTypeGroup:
      return true;
    default:
      return false;
  }
}

}  // namespace songloft::values
