// Key encoding: byte order of the encoded values must be the values' order.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "storage/format/KeyEncoding.h"
#include "values/CharacterTables.h"

namespace songloft::storage {
namespace {

using Bytes = std::vector<uint8_t>;

// Treats field as a whole record with one component that starts at offset 0 and spans it, so a
// test can pass just the bytes of one value.
std::string Encode(uint8_t type, const Bytes& field, bool descending = false,
                   KeyTextRules rules = {}) {
  KeyComponentField component{type, 0, static_cast<uint32_t>(field.size()), descending};
  std::string out;
  EncodeKeyComponent(component, field, rules, out);
  return out;
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  // The bytes are read as unsigned char because a negative char, from 80 hex up, would give a
  // negative index into digits.
  for (unsigned char c : bytes) {
    if (!text.empty()) text += ' ';
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

// Copies the value as the host stores it, so the bytes are little-endian on a little-endian host.
// It serves integers and floating-point values alike.
template <typename T>
Bytes LittleEndian(T value) {
  Bytes bytes(sizeof(T));
  std::memcpy(bytes.data(), &value, sizeof(T));
  return bytes;
}

// Leading-sign packed decimal of `size` bytes from a scaled integer.
Bytes Packed(int64_t scaled, size_t size, uint8_t negative_nibble = 0xF) {
  Bytes bytes(size, 0);
  bool negative = scaled < 0;
  uint64_t digits = negative ? static_cast<uint64_t>(-scaled) : static_cast<uint64_t>(scaled);
  // Digits are taken from the right, two to a byte, while byte 0 keeps its high half for the sign.
  // Four bytes thus hold seven digits: 1234567 fills 67, 45, 23 and then 01. Digits that do not
  // fit are dropped.
  for (size_t i = size; i-- > 0;) {
    uint8_t low = digits % 10;
    digits /= 10;
    if (i == 0) {
      bytes[0] = static_cast<uint8_t>((negative ? negative_nibble << 4 : 0) | low);
    } else {
      uint8_t high = digits % 10;
      digits /= 10;
      bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
  }
  return bytes;
}

// An encoded integer has its high byte first and its sign bit inverted: −1 is FF FF and becomes 7F
// FF, and 0 becomes 80 00. With the sign bit as stored, −1 would sort after 1 in a byte
// comparison.
TEST(KeyEncoding, Signed16MinusOneZeroOneEncodeInOrder) {
  std::string minus_one = Encode(kKeyTypeSigned16, LittleEndian<int16_t>(-1));
  std::string zero = Encode(kKeyTypeSigned16, LittleEndian<int16_t>(0));
  std::string one = Encode(kKeyTypeSigned16, LittleEndian<int16_t>(1));
  EXPECT_EQ(Hex(minus_one), "7F FF");
  EXPECT_EQ(Hex(zero), "80 00");
  EXPECT_EQ(Hex(one), "80 01");
  EXPECT_LT(minus_one, zero);
  EXPECT_LT(zero, one);
}

// A positive value gets its top bit set, so 02 becomes 82. The negative result can be derived by
// dropping the sign to get 00 00 07 25, setting the same bit for 80 00 07 25, and inverting every
// bit to 7F FF F8 DA. The inversion makes larger amounts below zero sort earlier.
TEST(KeyEncoding, PackedDecimalKnownLayouts) {
  // −7.25 is F0 00 07 25 and 23456.79 is 02 34 56 79 in a 4-byte field.
  EXPECT_EQ(Hex(Encode(kKeyTypePackedLeadingSign, Packed(-725, 4))), "7F FF F8 DA");
  EXPECT_EQ(Hex(Encode(kKeyTypePackedLeadingSign, Packed(2345679, 4))), "82 34 56 79");
}

struct OrderCase {
  const char* name;
  uint8_t type;
  std::vector<Bytes> ascending;  // values in strictly ascending order
};

// The neighbours are chosen where a wrong encoding shows: across zero, at the ends of a range, and
// where a carry crosses bytes. As stored, 255 is FF 00 and 256 is 00 01, which compare the wrong
// way round.
std::vector<OrderCase> OrderCases() {
  auto floats = [](std::initializer_list<float> values) {
    std::vector<Bytes> out;
    for (float v : values) out.push_back(LittleEndian(v));
    return out;
  };
  auto doubles = [](std::initializer_list<double> values) {
    std::vector<Bytes> out;
    for (double v : values) out.push_back(LittleEndian(v));
    return out;
  };
  // The lowest double is the negated max(); min() would give the smallest positive normal value.
  const double big = std::numeric_limits<double>::max();
  return {
      {"Signed16",
       kKeyTypeSigned16,
       {LittleEndian<int16_t>(-32768), LittleEndian<int16_t>(-256), LittleEndian<int16_t>(-1),
        LittleEndian<int16_t>(0), LittleEndian<int16_t>(255), LittleEndian<int16_t>(256),
        LittleEndian<int16_t>(32767)}},
      {"Signed32",
       kKeyTypeSigned32,
       {LittleEndian<int32_t>(std::numeric_limits<int32_t>::min()), LittleEndian<int32_t>(-65536),
        LittleEndian<int32_t>(-1), LittleEndian<int32_t>(0), LittleEndian<int32_t>(1),
        LittleEndian<int32_t>(16777216),
        LittleEndian<int32_t>(std::numeric_limits<int32_t>::max())}},
      {"Unsigned16",
       kKeyTypeUnsigned16,
       {LittleEndian<uint16_t>(0), LittleEndian<uint16_t>(255), LittleEndian<uint16_t>(256),
        LittleEndian<uint16_t>(65535)}},
      {"Unsigned32",
       kKeyTypeUnsigned32,
       {LittleEndian<uint32_t>(0), LittleEndian<uint32_t>(1), LittleEndian<uint32_t>(256),
        LittleEndian<uint32_t>(65536), LittleEndian<uint32_t>(0xFFFFFFFF)}},
      {"Real32", kKeyTypeReal32,
       floats({-1e30f, -2.5f, -1.0f, -1e-30f, 0.0f, 1e-30f, 1.0f, 2.5f, 1e30f})},
      {"Real64", kKeyTypeReal64,
       doubles({-big, -1e100, -3.0, -2.0, -0.5, 0.0, 0.5, 2.0, 3.0, 1e100, big})},
      {"PackedDecimal",
       kKeyTypePackedLeadingSign,
       {Packed(-9999999, 4), Packed(-2345679, 4), Packed(-725, 4), Packed(-1, 4), Packed(0, 4),
        Packed(1, 4), Packed(725, 4), Packed(9999999, 4)}},
      {"SpacePadded",
       kKeyTypeSpacePadded,
       {Bytes{' ', ' ', ' '}, Bytes{'A', ' ', ' '}, Bytes{'A', 'B', ' '}, Bytes{'B', ' ', ' '},
        Bytes{'a', ' ', ' '}}},
  };
}

TEST(KeyEncoding, AscendingAndDescendingComponentsKeepTheValuesOrder) {
  for (const OrderCase& c : OrderCases()) {
    SCOPED_TRACE(c.name);
    for (size_t i = 0; i + 1 < c.ascending.size(); ++i) {
      SCOPED_TRACE(i);
      std::string low = Encode(c.type, c.ascending[i]);
      std::string high = Encode(c.type, c.ascending[i + 1]);
      // The encoding keeps the field's length, so in a key of several components the next one
      // starts at a fixed place.
      EXPECT_EQ(low.size(), c.ascending[i].size());
      EXPECT_LT(low, high);
      EXPECT_GT(Encode(c.type, c.ascending[i], true), Encode(c.type, c.ascending[i + 1], true));
    }
  }
}

TEST(KeyEncoding, DescendingUnsignedSortsTwoBeforeOne) {
  EXPECT_LT(Encode(kKeyTypeUnsigned32, LittleEndian<uint32_t>(2), true),
            Encode(kKeyTypeUnsigned32, LittleEndian<uint32_t>(1), true));
}

// 80 00 07 25 and F0 00 07 25 are the same value. Were the sign nibble carried into the key, a
// unique key would accept −7.25 twice.
TEST(KeyEncoding, AnyNonZeroSignNibbleMeansNegative) {
  // Sign nibble 8 is the lowest value's; it must sort with the negatives.
  std::string nibble8 = Encode(kKeyTypePackedLeadingSign, Packed(-725, 4, 0x8));
  std::string nibble_f = Encode(kKeyTypePackedLeadingSign, Packed(-725, 4, 0xF));
  EXPECT_EQ(nibble8, nibble_f);
  EXPECT_LT(nibble8, Encode(kKeyTypePackedLeadingSign, Packed(0, 4)));
}

// Bytes left over after a string's end must not make equal strings differ. The encoding keeps only
// the text and fills up with zeros to the field's size. The length byte is dropped, since kept in
// front it would sort strings by length first.
TEST(KeyEncoding, StringsIgnoreBytesAfterTheirEnd) {
  struct Case {
    const char* name;
    uint8_t type;
    Bytes clean;
    Bytes dirty;
    std::string expected;
  };
  const Case cases[] = {
      {"ZeroTerminated", kKeyTypeZeroTerminated, Bytes{'a', 'b', 0, 0, 0},
       Bytes{'a', 'b', 0, 'x', 'y'}, std::string("ab\0\0\0", 5)},
      {"LengthPrefixed", kKeyTypeLengthPrefixed, Bytes{2, 'a', 'b', 0, 0},
       Bytes{2, 'a', 'b', 'x', 'y'}, std::string("ab\0\0\0", 5)},
      // A count beyond the field cannot reach past it.
      {"LengthPrefixedOverlong", kKeyTypeLengthPrefixed, Bytes{4, 'a', 'b', 'c', 'd'},
       Bytes{200, 'a', 'b', 'c', 'd'}, std::string("abcd\0", 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Encode(c.type, c.clean), c.expected);
    EXPECT_EQ(Encode(c.type, c.dirty), c.expected);
  }
}

TEST(KeyEncoding, CaseInsensitiveKeyEncodesCaseVariantsEqual) {
  // The first flag ignores letter case, the second selects the OEM tables.
  KeyTextRules insensitive{true, false};
  Bytes lower{'a', 'b', 'c', ' '};
  Bytes upper{'A', 'B', 'C', ' '};
  EXPECT_EQ(Encode(kKeyTypeSpacePadded, lower, false, insensitive),
            Encode(kKeyTypeSpacePadded, upper, false, insensitive));
  EXPECT_NE(Encode(kKeyTypeSpacePadded, lower), Encode(kKeyTypeSpacePadded, upper));
}

// Restores the process's character tables after a test changes them.
class KeyEncodingWithTables : public ::testing::Test {
 protected:
  void TearDown() override { values::MutableCharacterTables().Reset(); }
};

TEST_F(KeyEncodingWithTables, CollatingWeightsDecideStringOrder) {
  Bytes a{'a', ' '};
  Bytes b{'b', ' '};
  EXPECT_LT(Encode(kKeyTypeSpacePadded, a), Encode(kKeyTypeSpacePadded, b));
  values::MutableCharacterTables().SetWindowsWeights(values::WeightsFromOrder("ba"));
  EXPECT_GT(Encode(kKeyTypeSpacePadded, a), Encode(kKeyTypeSpacePadded, b));
  // An OEM table weighs by the OEM sequence, which is still the identity.
  KeyTextRules oem{false, true};
  EXPECT_LT(Encode(kKeyTypeSpacePadded, a, false, oem), Encode(kKeyTypeSpacePadded, b, false, oem));
  // With the Windows weights back to normal only the OEM order is changed, and the two checks that
  // follow show that OEM weights do not reach a Windows key.
  values::MutableCharacterTables().ResetCollation();
  values::MutableCharacterTables().SetOemWeights(values::WeightsFromOrder("ba"));
  EXPECT_GT(Encode(kKeyTypeSpacePadded, a, false, oem), Encode(kKeyTypeSpacePadded, b, false, oem));
  EXPECT_LT(Encode(kKeyTypeSpacePadded, a), Encode(kKeyTypeSpacePadded, b));
  // The OEM weights apply to the OEM form: é (E9 in the Windows set) is 82.
  std::array<uint8_t, 256> weights{};
  // Starting from the identity keeps the other characters in place, so only é moves, to the weight
  // after z.
  for (int i = 0; i < 256; ++i) weights[i] = static_cast<uint8_t>(i);
  weights[0x82] = 'z' + 1;
  values::MutableCharacterTables().SetOemWeights(weights);
  Bytes acute{0xE9, ' '};
  EXPECT_EQ(Encode(kKeyTypeSpacePadded, acute, false, oem)[0], 'z' + 1);
}

TEST_F(KeyEncodingWithTables, LoweringFollowsTheLocaleLetterClasses) {
  KeyTextRules insensitive{true, false};
  Bytes upper{0xC0, 'X'};
  Bytes lower{0xE0, 'x'};
  // X lowers to x in any case, so the difference can come only from C0 and E0, which are no case
  // pair until one is set.
  EXPECT_NE(Encode(kKeyTypeSpacePadded, upper, false, insensitive),
            Encode(kKeyTypeSpacePadded, lower, false, insensitive));
  ASSERT_TRUE(values::MutableCharacterTables().SetHighCasePair('\xC0', '\xE0'));
  EXPECT_EQ(Encode(kKeyTypeSpacePadded, upper, false, insensitive),
            Encode(kKeyTypeSpacePadded, lower, false, insensitive));
}

TEST(KeyEncoding, FieldBeyondTheRecordReadsAsZero) {
  Bytes record{1, 2};
  KeyComponentField field{kKeyTypeUnsigned32, 0, 4, false};
  std::string out;
  EncodeKeyComponent(field, record, {}, out);
  // The field is four bytes but the record has only 01 02, so the rest reads as 00 00. The value
  // is 00000201 hex, written high byte first.
  EXPECT_EQ(Hex(out), "00 00 02 01");
  // Now the field starts past the record's end, so none of its bytes come from the record.
  field.offset = 10;
  out.clear();
  EncodeKeyComponent(field, record, {}, out);
  EXPECT_EQ(Hex(out), "00 00 00 00");
}

// What is empty depends on the type: blanks for padded text and groups, no text for the other
// strings whatever lies after their end, and zero for integers. Two blanks in a 16-bit integer are
// 2020 hex, or 8224, and so a real value.
TEST(KeyEncoding, EmptyValuesOfEachType) {
  struct Case {
    const char* name;
    uint8_t type;
    Bytes field;
    bool empty;
  };
  const Case cases[] = {
      {"BlankString", kKeyTypeSpacePadded, Bytes{' ', ' ', ' '}, true},
      {"ZeroBytesAreNotBlank", kKeyTypeSpacePadded, Bytes{0, 0, 0}, false},
      {"TextString", kKeyTypeSpacePadded, Bytes{' ', 'x', ' '}, false},
      {"BlankGroup", kKeyTypeGroup, Bytes{' ', ' '}, true},
      {"ZeroGroup", kKeyTypeGroup, Bytes{0, 0}, false},
      {"ZeroTerminatedEmpty", kKeyTypeZeroTerminated, Bytes{0, 'x', 'y'}, true},
      {"ZeroTerminatedText", kKeyTypeZeroTerminated, Bytes{'x', 0, 0}, false},
      {"LengthPrefixedEmpty", kKeyTypeLengthPrefixed, Bytes{0, 'x', 'y'}, true},
      {"LengthPrefixedText", kKeyTypeLengthPrefixed, Bytes{1, 'x', 0}, false},
      {"ZeroInteger", kKeyTypeSigned32, Bytes{0, 0, 0, 0}, true},
      {"NonZeroInteger", kKeyTypeSigned32, Bytes{0, 0, 0, 1}, false},
      {"BlankInteger", kKeyTypeSigned16, Bytes{' ', ' '}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyComponentField field{c.type, 0, static_cast<uint32_t>(c.field.size()), false};
    EXPECT_EQ(IsEmptyKeyComponent(field, c.field), c.empty);
  }
}

}  // namespace
}  // namespace songloft::storage
