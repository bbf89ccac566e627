// Reals in the binary format of old BASIC compilers (types 13 and 14).
//
// 4 bytes (type 13):
//   bytes 0…2   mantissa, least significant first; the top bit of byte 2 is
//               the sign (the mantissa's leading 1 is implied there)
//   byte 3      exponent, bias 129 against a mantissa 1.m; 0 means zero
// 8 bytes (type 14):
//   bytes 0…6   mantissa, least significant first; the top bit of byte 6 is
//               the sign
//   byte 7      exponent, as above
#pragma once

#include <cstdint>

namespace songloft::values {

double ReadBinarySingle(const uint8_t* bytes);
double ReadBinaryDouble(const uint8_t* bytes);
// Beyond the format's range a value is stored as its highest (or, negative,
// lowest) value; below it, and NaN, as 0.
void WriteBinarySingle(double value, uint8_t* bytes);
void WriteBinaryDouble(double value, uint8_t* bytes);

}  // namespace songloft::values
