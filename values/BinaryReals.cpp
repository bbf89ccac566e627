// Conversion between IEEE reals and the old BASIC binary format.
#include "values/BinaryReals.h"

#include <cmath>
#include <cstring>

namespace songloft::values {
namespace {

constexpr int kExponentBias = 128;  // against a mantissa 0.1m
constexpr uint8_t kSignBit = 0x80;

struct Layout {
  int mantissa_bytes;  // bytes before the exponent byte; the last holds the sign
  int mantissa_bits;   // including the implied leading 1
};
constexpr Layout kSingle{3, 24};
constexpr Layout kDouble{7, 56};

double Read(const uint8_t* bytes, Layout layout) {
  const int exponent = bytes[layout.mantissa_bytes];
  if (exponent == 0) return 0;
  uint64_t mantissa = 0;
  for (int i = layout.mantissa_bytes - 1; i >= 0; --i) mantissa = (mantissa << 8) | bytes[i];
  const bool negative = (bytes[layout.mantissa_bytes - 1] & kSignBit) != 0;
  mantissa |= uint64_t{1} << (layout.mantissa_bits - 1);  // the implied leading 1
  const double magnitude =
      std::ldexp(static_cast<double>(mantissa), exponent - kExponentBias - layout.mantissa_bits);
  return negative ? -magnitude : magnitude;
}

void Write(double value, uint8_t* bytes, Layout layout) {
  const int width = layout.mantissa_bytes + 1;
  std::memset(bytes, 0, static_cast<size_t>(width));
  if (std::isnan(value) || value == 0) return;
  const bool negative = std::signbit(value);
  uint64_t mantissa = 0;
  int exponent = 0;
  if (std::isinf(value)) {
    exponent = 256;
  } else {
    const double fraction = std::frexp(std::fabs(value), &exponent);  // 0.5 ≤ fraction < 1
    mantissa = static_cast<uint64_t>(std::llround(std::ldexp(fraction, layout.mantissa_bits)));
    if (mantissa >> layout.mantissa_bits) {  // rounded up to the next power of two
      mantissa >>= 1;
      ++exponent;
    }
    exponent += kExponentBias;
  }
  if (exponent < 1) return;  // too small: zero
  if (exponent > 255) {      // too large: the highest or lowest value
    std::memset(bytes, 0xFF, static_cast<size_t>(width));
    if (!negative) bytes[layout.mantissa_bytes - 1] &= static_cast<uint8_t>(~kSignBit);
    return;
  }
  for (int i = 0; i < layout.mantissa_bytes; ++i) {
    bytes[i] = static_cast<uint8_t>(mantissa >> (8 * i));
  }
  bytes[layout.mantissa_bytes - 1] &= static_cast<uint8_t>(~kSignBit);
  if (negative) bytes[layout.mantissa_bytes - 1] |= kSignBit;
  bytes[layout.mantissa_bytes] = static_cast<uint8_t>(exponent);
}

}  // namespace

double ReadBinarySingle(const uint8_t* bytes) {
  return Read(bytes, kSingle);
}
double ReadBinaryDouble(const uint8_t* bytes) {
  return Read(bytes, kDouble);
}
void WriteBinarySingle(double value, uint8_t* bytes) {
  Write(value, bytes, kSingle);
}
void WriteBinaryDouble(double value, uint8_t* bytes) {
  Write(value, bytes, kDouble);
}

}  // namespace songloft::values
