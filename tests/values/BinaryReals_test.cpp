// Reals in the old BASIC binary format.
#include "values/BinaryReals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace songloft::values {
namespace {

using Bytes = std::vector<uint8_t>;

// Checks reals written as four or eight bytes, against exact patterns for known values and by
// round trips for others. The last byte holds the exponent, and the top bit of the byte before it
// the sign.
TEST(BinaryReals, KnownEncodings) {
  struct Case {
    double value;
    Bytes single;
    Bytes real;
  };
  // For example, 10 is 0.625 times 2^4. The exponent byte is 0x80 + 4 = 0x84, and 0.625 starts
  // with the bits 1010, whose leading one gives way to the sign bit, leaving 0x20.
  const Case cases[] = {
      {1.0, {0x00, 0x00, 0x00, 0x81}, {0, 0, 0, 0, 0, 0, 0x00, 0x81}},
      {-1.0, {0x00, 0x00, 0x80, 0x81}, {0, 0, 0, 0, 0, 0, 0x80, 0x81}},
      {0.5, {0x00, 0x00, 0x00, 0x80}, {0, 0, 0, 0, 0, 0, 0x00, 0x80}},
      {10.0, {0x00, 0x00, 0x20, 0x84}, {0, 0, 0, 0, 0, 0, 0x20, 0x84}},
      {-0.75, {0x00, 0x00, 0xC0, 0x80}, {0, 0, 0, 0, 0, 0, 0xC0, 0x80}},
      {0.0, {0, 0, 0, 0}, Bytes(8, 0)},
      {std::numeric_limits<double>::quiet_NaN(), {0, 0, 0, 0}, Bytes(8, 0)},
      {1e-300, {0, 0, 0, 0}, Bytes(8, 0)},  // below the format's range
      {1e39,
       {0xFF, 0xFF, 0x7F, 0xFF},
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF}},  // above 2^127
      {-std::numeric_limits<double>::infinity(), {0xFF, 0xFF, 0xFF, 0xFF}, Bytes(8, 0xFF)},
  };
  for (const Case& c : cases) {
    uint8_t single[4];
    WriteBinarySingle(c.value, single);
    EXPECT_EQ(Bytes(single, single + 4), c.single) << c.value;
    uint8_t real[8];
    WriteBinaryDouble(c.value, real);
    EXPECT_EQ(Bytes(real, real + 8), c.real) << c.value;
  }
}

TEST(BinaryReals, ValuesSurviveTheRoundTrip) {
  for (double value : {0.1, -123.456, 1e30, -1e-30, 1.5e38, 12345678.0}) {
    uint8_t single[4];
    WriteBinarySingle(value, single);
    // A single keeps 24 significant bits, as a float does, while the eight-byte form holds a
    // double exactly.
    EXPECT_EQ(ReadBinarySingle(single), static_cast<double>(static_cast<float>(value))) << value;
    uint8_t real[8];
    WriteBinaryDouble(value, real);
    EXPECT_EQ(ReadBinaryDouble(real), value) << value;
  }
  // A zero exponent byte means zero, whatever the other bytes hold.
  const uint8_t zero_exponent[4] = {0x12, 0x34, 0x56, 0x00};
  EXPECT_EQ(ReadBinarySingle(zero_exponent), 0.0);
  const uint8_t highest[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF};
  EXPECT_NEAR(ReadBinaryDouble(highest), std::ldexp(1.0, 127), std::ldexp(1.0, 100));
}

}  // namespace
}  // namespace songloft::values
