// The integer fields of a record (type codes 1, 2, 3, 6 and 7 of
// TypeCodes.h), read and written little-endian as the files keep them.
#pragma once

#include <cstdint>

namespace songloft::values {

// True when `code` is an integer type and `size` its width.
bool IsIntegerField(uint8_t code, uint32_t size);

struct IntegerRange {
  int64_t low = 0;
  int64_t high = 0;
};
// The values an integer type holds; {0, 0} for another code.
IntegerRange IntegerRangeOf(uint8_t code);

// The field's value; 0 when `code` is no integer type.
int64_t ReadIntegerField(uint8_t code, const uint8_t* bytes);
// Writes `value` into the field; false, writing nothing, when `code` is no
// integer type or the value lies outside its range.
bool WriteIntegerField(uint8_t code, uint8_t* bytes, int64_t value);

}  // namespace songloft::values
