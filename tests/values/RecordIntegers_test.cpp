// A record's integer fields: the bytes each type keeps, the values it
// holds, and writes refused outside them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "values/RecordIntegers.h"
#include "values/TypeCodes.h"

namespace songloft::values {
namespace {

// Checks the integer codec for record fields in both directions. Each row is written into a buffer
// larger than the field, compared byte by byte, then read back from the expected bytes, so a write
// error can't hide a matching read error. The second test covers refusals, which must leave the
// buffer as it was, and the size and range queries.
TEST(RecordIntegers, EachTypeKeepsItsValueInItsBytesLittleEndian) {
  struct Case {
    uint8_t code;
    int64_t value;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {kTypeByte, 200, {0xC8}},
      {kTypeShort, -2, {0xFE, 0xFF}},
      {kTypeShort, 32767, {0xFF, 0x7F}},
      {kTypeUnsignedShort, 65535, {0xFF, 0xFF}},
      {kTypeLong, -32769, {0xFF, 0x7F, 0xFF, 0xFF}},
      {kTypeLong, 0x12345678, {0x78, 0x56, 0x34, 0x12}},
      {kTypeUnsignedLong, 4294967295, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const auto size = static_cast<uint32_t>(c.bytes.size());
    EXPECT_TRUE(IsIntegerField(c.code, size));
    // The widest field here is four bytes, so at least two marker bytes always remain to show a
    // write that ran on.
    std::array<uint8_t, 6> field{0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    ASSERT_TRUE(WriteIntegerField(c.code, field.data(), c.value));
    EXPECT_EQ(std::vector<uint8_t>(field.begin(), field.begin() + size), c.bytes);
    EXPECT_EQ(field[size], 0xAA) << "written past the field";
    // The type code decides the sign: FE FF is -2 as a short, while FF FF is 65535 as an unsigned
    // short.
    EXPECT_EQ(ReadIntegerField(c.code, c.bytes.data()), c.value);
  }
}

TEST(RecordIntegers, AValueOutsideTheTypeOrAnotherTypeIsNotWritten) {
  struct Case {
    uint8_t code;
    int64_t value;
  };
  const Case cases[] = {
      {kTypeByte, -1},         {kTypeByte, 256},         {kTypeShort, 32768},
      {kTypeShort, -32769},    {kTypeUnsignedShort, -1}, {kTypeLong, 2147483648},
      {kTypeUnsignedLong, -1}, {kTypeString, 1},         {kTypeReal, 1},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, 8> field{};
    EXPECT_FALSE(WriteIntegerField(c.code, field.data(), c.value)) << int{c.code} << " " << c.value;
    // Still all zero, so a refused value leaves no truncated bytes behind.
    EXPECT_EQ(field, (std::array<uint8_t, 8>{}));
  }
  // Type and size must agree; a short is a field of two bytes only.
  EXPECT_FALSE(IsIntegerField(kTypeShort, 4));
  EXPECT_FALSE(IsIntegerField(kTypeString, 2));
  EXPECT_EQ(IntegerRangeOf(kTypeShort).low, -32768);
  EXPECT_EQ(IntegerRangeOf(kTypeUnsignedLong).high, 4294967295);
}

}  // namespace
}  // namespace songloft::values
