// Integer fields of a record (see RecordIntegers.h).
#include "values/RecordIntegers.h"

#include "values/TypeCodes.h"

namespace songloft::values {
namespace {

// The width of an integer type, 0 for another code.
uint32_t WidthOf(uint8_t code) {
  switch (code) {
    case kTypeByte:
      return 1;
    case kTypeShort:
    case kTypeUnsignedShort:
      return 2;
    case kTypeLong:
    case kTypeUnsignedLong:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

bool IsIntegerField(uint8_t code, uint32_t size) {
  // An unknown code has width 0, so without the first test it would match a field of size 0.
  return size != 0 && WidthOf(code) == size;
}

IntegerRange IntegerRangeOf(uint8_t code) {
  switch (code) {
    case kTypeByte:
      return {0, UINT8_MAX};
    case kTypeShort:
      return {INT16_MIN, INT16_MAX};
    case kTypeUnsignedShort:
      return {0, UINT16_MAX};
    case kTypeLong:
      return {INT32_MIN, INT32_MAX};
    case kTypeUnsignedLong:
      return {0, UINT32_MAX};
    default:
      return {};
  }
}

int64_t ReadIntegerField(uint8_t code, const uint8_t* bytes) {
  const uint32_t width = WidthOf(code);
  uint64_t bits = 0;
  // Widening each byte first keeps the shift by 24 out of signed int; 34 12 (hex) gives 0x1234.
  for (uint32_t i = 0; i < width; ++i) bits |= uint64_t{bytes[i]} << (8 * i);
  switch (code) {
    case kTypeShort:
      // The narrowing restores the sign: bytes FE FF give 65534, returned as -2.
      return static_cast<int16_t>(bits);
    case kTypeLong:
      return static_cast<int32_t>(bits);
    default:
      return static_cast<int64_t>(bits);
  }
}

bool WriteIntegerField(uint8_t code, uint8_t* bytes, int64_t value) {
  const uint32_t width = WidthOf(code);
  const IntegerRange range = IntegerRangeOf(code);
  // The width test is needed because an unknown code's range {0, 0} would let the value 0 pass.
  if (width == 0 || value < range.low || value > range.high) return false;
  // A negative value wraps modulo 2^64, so its low bytes are the two's complement form: -2 as a
  // short writes FE FF.
  const auto bits = static_cast<uint64_t>(value);
  for (uint32_t i = 0; i < width; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  return true;
}

}  // namespace songloft::values
