// Packed decimals of both sign kinds, read from and written to their bytes.
//
// Leading sign (type 10), n bytes, 2n − 1 digits:
//   byte 0        high nibble: sign (written 0 positive, 0xF negative; any
//                 non-zero nibble reads as negative); low nibble: top digit
//   bytes 1…n−1   two digits each, the more significant in the high nibble
//   e.g. 4 bytes, 2 places: −7.25 is F0 00 07 25, 23456.79 is 02 34 56 79
//
// Trailing sign (type 11), n bytes, 2n − 1 digits:
//   bytes 0…n−1   two digits each, except the low nibble of the last byte,
//                 which is the sign: 0xD negative, 0xF positive (only 0xD
//                 reads as negative)
#pragma once

#include <cstdint>

#include "values/Value.h"

namespace songloft::values {

enum class SignKind { Leading, Trailing };

// REQUIRES: size 1 … 16 and places at most 2 × size − 1 (checked: a bad
// layout reads as 0 and writes nothing). A nibble that is no decimal digit
// reads as 0.
Decimal ReadPackedDecimal(const uint8_t* bytes, uint32_t size, uint8_t places, SignKind sign);
// Rounded half away from zero to the places; integer digits beyond the
// field's capacity are lost from the left. A negative value that rounds to
// zero keeps its negative sign nibble.
void WritePackedDecimal(const Decimal& value, uint8_t* bytes, uint32_t size, uint8_t places,
                        SignKind sign);
bool IsPackedDecimalLayout(uint32_t size, uint8_t places);

}  // namespace songloft::values
