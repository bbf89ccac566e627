// Values, their conversions, and variables read, assigned and cleared
// through their descriptors.
#include "values/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "values/Dates.h"

namespace songloft::values {
namespace {

using Bytes = std::vector<uint8_t>;

// Exercises conversions of a Value to text, decimal, real and integer, and the bytes a variable
// holds when it is assigned, cleared or read. Many tests are tables whose rows go through a
// Variable, a helper that owns the storage together with the descriptor pointing into it. Assign
// and ClearVariable write through that descriptor, the raw bytes are compared as hex text, and
// Read turns them back into a Value. Groups are laid out by hand in a plain array instead. Long
// integers are expected with their low byte first.
constexpr uint8_t kFill = 'x';

// A variable in its own buffer with a guard byte on each side, so a write
// beyond the declared size shows.
class Variable {
 public:
  // The descriptor gets the address of the second byte, so the first and the last byte of the
  // buffer lie outside the declared field. All bytes start as the fill, which also shows which
  // bytes of the field an operation leaves alone.
  Variable(uint8_t type, uint32_t size, uint8_t places = 0) : buffer_(size + 2, kFill) {
    descriptor_ = ValueDescriptor{type, size, places, buffer_.data() + 1};
  }
  // Takes the field size from the number of bytes given, for tests that read storage which no
  // assignment produced.
  explicit Variable(const Bytes& bytes, uint8_t type, uint8_t places = 0)
      : Variable(type, static_cast<uint32_t>(bytes.size()), places) {
    std::memcpy(buffer_.data() + 1, bytes.data(), bytes.size());
  }
  const ValueDescriptor& descriptor() const { return descriptor_; }
  Bytes bytes() const { return Bytes(buffer_.begin() + 1, buffer_.end() - 1); }
  bool GuardsIntact() const { return buffer_.front() == kFill && buffer_.back() == kFill; }
  void Assign(const Value& value) { AssignVariable(descriptor_, value); }
  Value Read() const { return ReadVariable(descriptor_); }

 private:
  Bytes buffer_;
  // Holds a pointer into buffer_. A copied Variable would get its own buffer while its descriptor
  // still pointed into the original's, so pass these objects by reference.
  ValueDescriptor descriptor_;
};

std::string Hex(const Bytes& bytes) {
  std::string text;
  // Room for two hex digits, a blank and the terminating zero.
  char piece[4];
  for (uint8_t byte : bytes) {
    std::snprintf(piece, sizeof piece, "%02X ", byte);
    text += piece;
  }
  // Removes the blank behind the last byte; an empty field has none to remove.
  if (!text.empty()) text.pop_back();
  return text;
}

Decimal MakeDecimal(bool negative, std::string digits, int32_t places) {
  return Decimal{negative, std::move(digits), places};
}

// A decimal drops leading zeros but keeps its places, so 000725 with 2 places gives 7.25 and a
// zero gives 0.00. A real is shown with at most 14 places and without trailing zeros, which turns
// 1e-20 into 0. Text comes back unchanged, blanks included.
TEST(ValueText, NumbersConvertToTheirDecimalText) {
  struct Case {
    Value value;
    const char* text;
  };
  const Case cases[] = {
      {Value::FromInteger(-5), "-5"},
      {Value::FromInteger(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {Value::FromDecimal(MakeDecimal(false, "000725", 2)), "7.25"},
      {Value::FromDecimal(MakeDecimal(true, "5", 2)), "-0.05"},
      {Value::FromDecimal(MakeDecimal(true, "0000", 2)), "0.00"},  // negative zero shows no sign
      {Value::FromDecimal(MakeDecimal(false, "0012", 0)), "12"},
      {Value::FromDecimal(MakeDecimal(false, "7", 3)), "0.007"},
      {Value::FromReal(0.1), "0.1"},
      {Value::FromReal(-1234.5), "-1234.5"},
      {Value::FromReal(-0.0), "0"},
      {Value::FromReal(1e-20), "0"},
      {Value::FromReal(1.0 / 3.0), "0.33333333333333"},
      {Value::FromReal(2.5e15), "2500000000000000"},
      {Value::FromReal(std::numeric_limits<double>::quiet_NaN()), "0"},
      {Value::FromText("  as typed "), "  as typed "},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.ToText(), c.text);
}

// Leading blanks are skipped and reading stops at the first character that cannot continue the
// number, so 3 4 gives 3. An exponent counts only when a digit follows it: 1e+ is read as 1.
// Places that were written are kept, as in 7.50, and text without a number gives 0.
TEST(ValueText, TextReadsAsTheNumberAtItsStart) {
  struct Case {
    const char* text;
    const char* number;
  };
  const Case cases[] = {
      {"12.5   ", "12.5"}, {"  -3", "-3"},         {"+7", "7"},        {"1e3", "1000"},
      {"1.5E-2", "0.015"}, {"12abc", "12"},        {"abc", "0"},       {"", "0"},
      {".", "0"},          {"-.5", "-0.5"},        {"5.", "5"},        {"1e", "1"},
      {"1e+", "1"},        {"3 4", "3"},           {"007.50", "7.50"}, {"-", "0"},
      {"2e-3x", "0.002"},  {"1e999999999999", ""},
  };
  for (const Case& c : cases) {
    const std::string text = DecimalToText(DecimalFromText(c.text));
    if (*c.number == '\0') {
      EXPECT_FALSE(text.empty()) << c.text;  // a huge exponent still gives a number
    } else {
      EXPECT_EQ(text, c.number) << c.text;
      EXPECT_EQ(RealFromText(c.text), std::stod(c.number)) << c.text;
    }
  }
  // Exponents beyond the range of a double end in infinity with the right sign, or in zero when
  // the number is too small.
  EXPECT_EQ(RealFromText("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(RealFromText("-1e400"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(RealFromText("1e-400"), 0.0);
}

// A real is first reduced to 15 significant digits and then rounded. The sum 0.1 + 0.2, stored as
// 0.30000000000000004, so becomes 0.3 and is filled with zeros to 17 places. Numbers with fewer
// places than asked for are filled up the same way, 7 giving 7.000.
TEST(ValueDecimal, RoundsHalfAwayFromZero) {
  struct Case {
    Value value;
    int32_t places;
    const char* text;
  };
  const Case cases[] = {
      {Value::FromText("123.455"), 2, "123.46"},
      {Value::FromText("-123.455"), 2, "-123.46"},
      {Value::FromReal(123.455), 2, "123.46"},  // the real's digits at 14 places end in 5
      {Value::FromReal(-123.455), 2, "-123.46"},
      {Value::FromReal(12.5), 0, "13"},
      {Value::FromReal(-12.5), 0, "-13"},
      {Value::FromText("999.995"), 2, "1000.00"},
      {Value::FromText("0.004"), 2, "0.00"},
      {Value::FromText("12.4"), 0, "12"},
      {Value::FromInteger(7), 3, "7.000"},
      {Value::FromReal(0.1 + 0.2), 17, "0.30000000000000000"},  // 15 significant digits
      {Value::FromReal(1e20), 0, "100000000000000000000"},
      {Value::FromInteger(std::numeric_limits<int64_t>::min()), 0, "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecimalToText(c.value.ToDecimal(c.places)), c.text) << c.value.ToText();
  }
  // The sign survives although the digits round to zero; a packed variable assigned from such a
  // value gets a negative sign nibble.
  EXPECT_TRUE(Value::FromText("-0.004").ToDecimal(2).negative);
}

// The two conversions can round differently. 99999.995 is held as slightly less, so its display
// digits 99999.99499999999534 round to 99999.99 at two places, while the stored digits
// 99999.9950000000 round to 100000.00. Use the one meant for the purpose. Infinity gives 0 in
// both.
TEST(ValueDecimal, RealsGiveTheirDigitsForDisplayAndForStoring) {
  // Display rounds the binary value to 14 places; storing takes its 15
  // significant digits, which is the number as written.
  struct Case {
    double real;
    const char* display;
    const char* stored;
  };
  const Case cases[] = {
      {99999.995, "99999.99499999999534", "99999.9950000000"},
      {1234.565, "1234.56500000000005", "1234.56500000000"},
      {-0.004, "-0.00400000000000", "-0.00400000000000000"},
      {1e-20, "0.00000000000000", "0.0000000000000000000100000000000000"},
      {std::numeric_limits<double>::infinity(), "0", "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecimalToText(DecimalFromReal(c.real)), c.display) << c.real;
    EXPECT_EQ(DecimalToText(DecimalFromRealSignificant(c.real)), c.stored) << c.real;
  }
  EXPECT_EQ(DecimalToText(MakeDecimal(false, "1x5", 1)), "10.5");  // stray characters count as 0
}

// The test looks at the value itself and not at its shown text: 1e-300 is not zero, although a
// real that small converts to the text 0. Text that does not begin with a number counts as zero.
TEST(ValueZero, OnlyZeroIsZero) {
  EXPECT_TRUE(Value::FromText("  0.00 ").IsZero());
  EXPECT_TRUE(Value::FromText("none").IsZero());
  EXPECT_TRUE(Value::FromDecimal(MakeDecimal(true, "000", 2)).IsZero());
  EXPECT_TRUE(Value::FromReal(-0.0).IsZero());
  EXPECT_FALSE(Value::FromReal(1e-300).IsZero());
  EXPECT_FALSE(Value::FromText("0.001").IsZero());
  EXPECT_FALSE(Value::FromInteger(-1).IsZero());
}

// The value is first cut to a 64-bit integer, with no rounding, and then its low bytes are stored.
// 40000 in a signed short becomes 40000 - 65536 = -25536, and 3e9 in a long becomes 3000000000 -
// 4294967296 = -1294967296. Values beyond 64 bits store 0 in a long, whichever their sign.
TEST(IntegerAssignment, TruncatesThroughSixtyFourBitsAndKeepsTheLowBytes) {
  struct Case {
    uint8_t type;
    Value value;
    int64_t read_back;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {kTypeShort, Value::FromInteger(40000), -25536},
      {kTypeShort, Value::FromInteger(-32769), 32767},
      {kTypeShort, Value::FromReal(12.9), 12},
      {kTypeShort, Value::FromReal(-12.9), -12},
      {kTypeUnsignedShort, Value::FromInteger(-1), 65535},
      {kTypeUnsignedShort, Value::FromInteger(65536 + 3), 3},
      {kTypeByte, Value::FromInteger(256), 0},
      {kTypeByte, Value::FromInteger(-1), 255},
      {kTypeLong, Value::FromInteger((int64_t{1} << 32) + 5), 5},
      {kTypeLong, Value::FromReal(3e9), 3000000000LL - (int64_t{1} << 32)},
      {kTypeLong, Value::FromDecimal(MakeDecimal(false, "125", 1)), 12},
      {kTypeLong, Value::FromText("-12.7"), -12},
      {kTypeLong, Value::FromReal(1e300), 0},  // integer indefinite: low bytes 0
      {kTypeLong, Value::FromReal(nan), 0},
      {kTypeLong, Value::FromText("-99999999999999999999"), 0},
      {kTypeUnsignedLong, Value::FromInteger(-1), 4294967295LL},
  };
  for (const Case& c : cases) {
    Variable variable(c.type, FixedWidthOf(c.type));
    variable.Assign(c.value);
    EXPECT_EQ(variable.Read().integer(), c.read_back)
        << "type " << int(c.type) << " value " << c.value.ToText();
    EXPECT_TRUE(variable.GuardsIntact());
  }
}

TEST(PackedDecimals, AssignRoundsAndLosesIntegerDigitsOnTheLeft) {
  struct Case {
    uint8_t type;
    uint32_t size;
    uint8_t places;
    Value value;
    Bytes bytes;
    const char* text;
  };
  const Case cases[] = {
      {kTypeDecimal, 4, 2, Value::FromReal(-7.25), {0xF0, 0x00, 0x07, 0x25}, "-7.25"},
      {kTypeDecimal, 4, 2, Value::FromReal(23456.79), {0x02, 0x34, 0x56, 0x79}, "23456.79"},
      {kTypeDecimal, 4, 2, Value::FromReal(123456.789), {0x02, 0x34, 0x56, 0x79}, "23456.79"},
      {kTypeDecimal, 4, 2, Value::FromReal(99999.995), {0x00, 0x00, 0x00, 0x00}, "0.00"},
      {kTypeDecimal, 4, 2, Value::FromReal(-0.004), {0xF0, 0x00, 0x00, 0x00}, "0.00"},
      {kTypeDecimal, 4, 2, Value::FromReal(123.455), {0x00, 0x01, 0x23, 0x46}, "123.46"},
      {kTypeDecimal, 4, 2, Value::FromReal(-123.455), {0xF0, 0x01, 0x23, 0x46}, "-123.46"},
      {kTypeDecimal, 4, 0, Value::FromReal(12.5), {0x00, 0x00, 0x00, 0x13}, "13"},
      {kTypeDecimal, 1, 0, Value::FromInteger(-7), {0xF7}, "-7"},
      {kTypeDecimal, 1, 1, Value::FromText("0.25"), {0x03}, "0.3"},
      {kTypePackedDecimal, 4, 2, Value::FromReal(-7.25), {0x00, 0x00, 0x72, 0x5D}, "-7.25"},
      {kTypePackedDecimal, 4, 2, Value::FromReal(-0.004), {0x00, 0x00, 0x00, 0x0D}, "0.00"},
      {kTypePackedDecimal, 4, 2, Value::FromReal(99999.995), {0x00, 0x00, 0x00, 0x0F}, "0.00"},
      {kTypePackedDecimal, 4, 2, Value::FromInteger(1234567), {0x34, 0x56, 0x70, 0x0F}, "34567.00"},
      {kTypePackedDecimal, 1, 0, Value::FromInteger(7), {0x7F}, "7"},
      {kTypeDecimal,
       16,
       0,
       Value::FromText("1234567890123456789012345678901"),
       {0x01, 0x23, 0x45, 0x67, 0x89, 0x01, 0x23, 0x45, 0x67, 0x89, 0x01, 0x23, 0x45, 0x67, 0x89,
        0x01},
       "1234567890123456789012345678901"},
  };
  for (const Case& c : cases) {
    Variable variable(c.type, c.size, c.places);
    variable.Assign(c.value);
    EXPECT_EQ(Hex(variable.bytes()), Hex(c.bytes)) << c.value.ToText();
    // For -0.004 the bytes keep the negative sign, yet the text is 0.00, because a zero is shown
    // without a minus.
    EXPECT_EQ(variable.Read().ToText(), c.text) << c.value.ToText();
    EXPECT_TRUE(variable.GuardsIntact());
  }
}

// The reader must accept more signs than an assignment writes: assigning a negative kTypeDecimal
// stores F, but clearing one to Lowest stores 8, and both have to read as negative.
TEST(PackedDecimals, SignNibblesReadByKind) {
  struct Case {
    uint8_t type;
    Bytes bytes;
    const char* text;
  };
  const Case cases[] = {
      {kTypeDecimal, {0x80, 0x12}, "-12"},  // any non-zero leading sign is negative
      {kTypeDecimal, {0x50, 0x12}, "-12"},
      {kTypeDecimal, {0x00, 0x12}, "12"},
      {kTypePackedDecimal, {0x01, 0x2D}, "-12"},
      {kTypePackedDecimal, {0x01, 0x2C}, "12"},  // only 0xD is negative
      {kTypePackedDecimal, {0x01, 0x20}, "12"},
      {kTypeDecimal, {0x0A, 0xB1}, "1"},  // nibbles that are no digits read as 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Variable(c.bytes, c.type).Read().ToText(), c.text) << Hex(c.bytes);
  }
}

// The extremes are byte patterns fixed by type and are not in each case the numeric limits. Shorts
// clear to zero for Lowest and to FF FF for Highest, while a long gets its true limits. A blank
// zero-terminated or length-prefixed string has only its first byte written, so the fill stays
// behind it. Highest keeps the terminator in the one and sets the length to 3 in the other.
TEST(Clearing, BlankLowestAndHighestByType) {
  struct Case {
    uint8_t type;
    uint32_t size;
    uint8_t places;
    ClearKind kind;
    Bytes bytes;
  };
  using enum ClearKind;
  const Case cases[] = {
      {kTypeByte, 1, 0, Highest, {0xFF}},
      {kTypeShort, 2, 0, Lowest, {0x00, 0x00}},  // not −32768
      {kTypeShort, 2, 0, Highest, {0xFF, 0xFF}},
      {kTypeUnsignedShort, 2, 0, Highest, {0xFF, 0xFF}},
      {kTypePackedDate, 4, 0, Highest, {0xFF, 0xFF, 0xFF, 0xFF}},
      {kTypePackedTime, 4, 0, Blank, {0x00, 0x00, 0x00, 0x00}},
      {kTypeLong, 4, 0, Lowest, {0x00, 0x00, 0x00, 0x80}},
      {kTypeLong, 4, 0, Highest, {0xFF, 0xFF, 0xFF, 0x7F}},
      {kTypeUnsignedLong, 4, 0, Highest, {0xFF, 0xFF, 0xFF, 0xFF}},
      {kTypeSingleReal, 4, 0, Highest, {0xFF, 0xFF, 0x7F, 0x7F}},
      {kTypeSingleReal, 4, 0, Lowest, {0xFF, 0xFF, 0x7F, 0xFF}},
      {kTypeDecimal, 4, 2, Blank, {0x00, 0x00, 0x00, 0x00}},
      {kTypeDecimal, 4, 2, Lowest, {0x89, 0x99, 0x99, 0x99}},
      {kTypeDecimal, 4, 2, Highest, {0x09, 0x99, 0x99, 0x99}},
      {kTypePackedDecimal, 4, 2, Blank, {0x00, 0x00, 0x00, 0x0F}},
      {kTypePackedDecimal, 4, 2, Lowest, {0x99, 0x99, 0x99, 0x9D}},
      {kTypePackedDecimal, 4, 2, Highest, {0x99, 0x99, 0x99, 0x9F}},
      {kTypeBinarySingle, 4, 0, Lowest, {0xFF, 0xFF, 0xFF, 0xFF}},
      {kTypeBinarySingle, 4, 0, Highest, {0xFF, 0xFF, 0x7F, 0xFF}},
      {kTypeBinaryDouble, 8, 0, Highest, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF}},
      {kTypeBinaryDouble, 8, 0, Blank, Bytes(8, 0x00)},
      {kTypeString, 4, 0, Blank, {' ', ' ', ' ', ' '}},
      {kTypeString, 4, 0, Lowest, {0x00, 0x00, 0x00, 0x00}},
      {kTypeString, 4, 0, Highest, {0xFF, 0xFF, 0xFF, 0xFF}},
      {kTypeZeroString, 4, 0, Blank, {0x00, kFill, kFill, kFill}},
      {kTypeZeroString, 4, 0, Lowest, {0x00, kFill, kFill, kFill}},
      {kTypeZeroString, 4, 0, Highest, {0xFF, 0xFF, 0xFF, 0x00}},
      {kTypeLengthString, 4, 0, Blank, {0x00, kFill, kFill, kFill}},
      {kTypeLengthString, 4, 0, Lowest, {0x03, 0x00, 0x00, 0x00}},
      {kTypeLengthString, 4, 0, Highest, {0x03, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    Variable variable(c.type, c.size, c.places);
    ClearVariable(variable.descriptor(), c.kind);
    EXPECT_EQ(Hex(variable.bytes()), Hex(c.bytes))
        << "type " << int(c.type) << " kind " << static_cast<int>(c.kind);
    EXPECT_TRUE(variable.GuardsIntact());
  }
}

// Pins what a program sees after clearing. A signed short set to Highest reads as -1, since all
// its bits are set, whereas the packed decimals give seven nines with the sign of the extreme.
TEST(Clearing, ExtremesReadBackAsTheirValues) {
  struct Case {
    uint8_t type;
    uint32_t size;
    uint8_t places;
    ClearKind kind;
    const char* text;
  };
  using enum ClearKind;
  const Case cases[] = {
      {kTypeShort, 2, 0, Highest, "-1"},
      {kTypeLong, 4, 0, Lowest, "-2147483648"},
      {kTypeDecimal, 4, 2, Lowest, "-99999.99"},
      {kTypeDecimal, 4, 2, Highest, "99999.99"},
      {kTypePackedDecimal, 4, 2, Lowest, "-99999.99"},
      {kTypePackedDecimal, 4, 2, Blank, "0.00"},
  };
  for (const Case& c : cases) {
    Variable variable(c.type, c.size, c.places);
    ClearVariable(variable.descriptor(), c.kind);
    EXPECT_EQ(variable.Read().ToText(), c.text) << "type " << int(c.type);
  }
  Variable real(kTypeReal, 8);
  ClearVariable(real.descriptor(), Lowest);
  // An exact comparison: this value is slightly nearer to zero than the lowest finite double, so
  // the numeric limit cannot stand in for it.
  EXPECT_EQ(real.Read().real(), -1.7976931348623101e308);
  Variable single(kTypeBinarySingle, 4);
  ClearVariable(single.descriptor(), Highest);
  // Only the rough size is checked here; the exact bytes of this type are compared in the table of
  // the test above.
  EXPECT_GT(single.Read().real(), 1.7e38);
  ClearVariable(single.descriptor(), Lowest);
  EXPECT_LT(single.Read().real(), -1.7e38);
}

// The group spans eight bytes: a short, a string of three, a packed decimal of two and a nested
// group of one. Clearing must go down into the nested group and apply each member's own pattern,
// so Blank gives zeros, blanks and 00 0F side by side in one record.
TEST(Clearing, GroupClearsEachMemberByItsOwnType) {
  // One byte more than the group covers; the last keeps the fill and shows a write past the end.
  uint8_t record[9];
  std::memset(record, kFill, sizeof record);
  // The addresses are absolute, so the inner member points into the same record as its group and
  // not to an offset within it.
  const ValueDescriptor inner[] = {{kTypeByte, 1, 0, record + 7}};
  const ValueDescriptor members[] = {
      {kTypeShort, 2, 0, record},
      {kTypeString, 3, 0, record + 2},
      {kTypePackedDecimal, 2, 1, record + 5},
      {kTypeGroup, 1, 0, record + 7, inner, 1},
  };
  const ValueDescriptor group{kTypeGroup, 8, 0, record, members, 4};
  struct Case {
    ClearKind kind;
    Bytes bytes;
  };
  const Case cases[] = {
      {ClearKind::Blank, {0x00, 0x00, ' ', ' ', ' ', 0x00, 0x0F, 0x00, kFill}},
      {ClearKind::Lowest, {0x00, 0x00, 0x00, 0x00, 0x00, 0x99, 0x9D, 0x00, kFill}},
      {ClearKind::Highest, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x99, 0x9F, 0xFF, kFill}},
  };
  for (const Case& c : cases) {
    ClearVariable(group, c.kind);
    EXPECT_EQ(Hex(Bytes(record, record + sizeof record)), Hex(c.bytes));
  }
  // A group read or assigned as a whole is its bytes as a string.
  AssignVariable(group, Value::FromText("ab"));
  // Assigned as a whole, the group ignores its members: two letters are stored and six blanks pad
  // it to eight bytes, over the bytes of the numbers too.
  EXPECT_EQ(ReadVariable(group).text(), "ab      ");
}

// Numbers are turned into text first and start at the left of the field. A zero-terminated field
// of four keeps three characters and the terminator; a length-prefixed one keeps three behind its
// length byte. Assigning shorter text to these two fills the rest with zeros, unlike clearing to
// Blank, which leaves the rest as it was.
TEST(Strings, TextIsCutOrPaddedToTheField) {
  struct Case {
    uint8_t type;
    uint32_t size;
    Value value;
    Bytes bytes;
    const char* read_back;
  };
  const Case cases[] = {
      {kTypeString, 5, Value::FromText("abc"), {'a', 'b', 'c', ' ', ' '}, "abc  "},
      {kTypeString, 5, Value::FromText("abcdefg"), {'a', 'b', 'c', 'd', 'e'}, "abcde"},
      {kTypeString, 5, Value::FromInteger(-42), {'-', '4', '2', ' ', ' '}, "-42  "},
      {kTypeString,
       5,
       Value::FromDecimal(MakeDecimal(false, "125", 2)),
       {'1', '.', '2', '5', ' '},
       "1.25 "},
      {kTypeZeroString, 4, Value::FromText("abcdef"), {'a', 'b', 'c', 0}, "abc"},
      {kTypeZeroString, 4, Value::FromText("a"), {'a', 0, 0, 0}, "a"},
      {kTypeLengthString, 4, Value::FromText("abcdef"), {3, 'a', 'b', 'c'}, "abc"},
      {kTypeLengthString, 4, Value::FromText(""), {0, 0, 0, 0}, ""},
      {kTypeMemo, 3, Value::FromText("m"), {'m', ' ', ' '}, "m  "},
  };
  for (const Case& c : cases) {
    Variable variable(c.type, c.size);
    variable.Assign(c.value);
    EXPECT_EQ(Hex(variable.bytes()), Hex(c.bytes)) << c.value.ToText();
    EXPECT_EQ(variable.Read().text(), c.read_back);
    EXPECT_TRUE(variable.GuardsIntact());
  }
  // Bytes from disk: a length beyond the field and a missing terminator.
  EXPECT_EQ(Variable(Bytes{200, 'a', 'b', 'c'}, kTypeLengthString).Read().text(), "abc");
  EXPECT_EQ(Variable(Bytes{'a', 'b', 'c', 'd'}, kTypeZeroString).Read().text(), "abcd");
  // A number read from a string field reads its text.
  EXPECT_EQ(Variable(Bytes{'1', '2', '.', '5', ' '}, kTypeString).Read().ToReal(), 12.5);
}

// A packed date holds day, month and then the year with its low byte first, so CF 07 is 0x07CF, or
// 1999. A packed time holds hundredths, seconds, minutes and hours, so 2D 0D is 45 minutes past
// 13. Parts that form no date or time, such as 31 February or minute 60, read as 0.
TEST(PackedDatesAndTimes, ConvertThroughTheirParts) {
  Variable date(kTypePackedDate, 4);
  date.Assign(Value::FromInteger(Date(2, 5, 1999)));
  EXPECT_EQ(Hex(date.bytes()), "05 02 CF 07");
  EXPECT_EQ(date.Read().integer(), Date(2, 5, 1999));
  date.Assign(Value::FromInteger(kLastDateSerial + 1));
  // A serial past the last date is stored as no date at all and not as the nearest one.
  EXPECT_EQ(Hex(date.bytes()), "00 00 00 00");
  EXPECT_EQ(Variable(Bytes{31, 2, 0xCF, 0x07}, kTypePackedDate).Read().integer(), 0);
  // These are the bytes that clearing a packed date to Highest leaves, so such a date reads as 0.
  EXPECT_EQ(Variable(Bytes{0xFF, 0xFF, 0xFF, 0xFF}, kTypePackedDate).Read().integer(), 0);

  Variable time(kTypePackedTime, 4);
  time.Assign(Value::FromInteger(BuildTime(13, 45, 7, 3)));
  EXPECT_EQ(Hex(time.bytes()), "03 07 2D 0D");
  EXPECT_EQ(time.Read().integer(), BuildTime(13, 45, 7, 3));
  EXPECT_EQ(Variable(Bytes{0, 0, 60, 1}, kTypePackedTime).Read().integer(), 0);
}

// 1e300 is beyond the range of a four-byte real and must become infinity with its sign kept.
TEST(RealFields, SingleRealsOverflowToInfinity) {
  Variable single(kTypeSingleReal, 4);
  single.Assign(Value::FromReal(1e300));
  EXPECT_EQ(single.Read().real(), std::numeric_limits<double>::infinity());
  single.Assign(Value::FromReal(-1e300));
  EXPECT_EQ(single.Read().real(), -std::numeric_limits<double>::infinity());
  single.Assign(Value::FromText("0.1"));
  // The field holds 0.1 rounded to single precision, so the double read back differs from 0.1 and
  // has to be compared with the widened float.
  EXPECT_EQ(single.Read().real(), static_cast<double>(0.1f));
  Variable real(kTypeReal, 8);
  real.Assign(Value::FromText("123.456"));
  EXPECT_EQ(real.Read().real(), 123.456);
}

// An assignment and a clearing must leave the field as it was, and reading gives 0. Each row
// breaks one rule: the type must exist, the size must be at least that of the type, and a decimal
// may have no more places than digits. Four bytes hold seven digits, so eight places are refused.
TEST(Descriptors, UnusableDescriptorsTouchNothing) {
  struct Case {
    uint8_t type;
    uint32_t size;
    uint8_t places;
  };
  const Case cases[] = {
      {12, 4, 0},                 // no such type
      {0, 4, 0},                  //
      {kTypeDecimal, 17, 0},      // too wide
      {kTypeDecimal, 0, 0},       //
      {kTypeDecimal, 4, 8},       // more places than digits
      {kTypeString, 0, 0},        //
      {kTypeLong, 2, 0},          // narrower than the type
      {kTypeLengthString, 0, 0},  //
  };
  for (const Case& c : cases) {
    Variable variable(c.type, c.size, c.places);
    variable.Assign(Value::FromInteger(123));
    ClearVariable(variable.descriptor(), ClearKind::Highest);
    EXPECT_EQ(variable.Read().integer(), 0);
    // For a size of 0 this compares two empty vectors, and the guard check below does the real
    // work.
    EXPECT_EQ(variable.bytes(), Bytes(c.size, kFill)) << int(c.type);
    EXPECT_TRUE(variable.GuardsIntact());
  }
  // A valid type and size do not help without an address; all three operations must test for it
  // before they touch memory.
  const ValueDescriptor no_address{kTypeLong, 4, 0, nullptr};
  AssignVariable(no_address, Value::FromInteger(1));
  ClearVariable(no_address, ClearKind::Blank);
  EXPECT_EQ(ReadVariable(no_address).integer(), 0);
}

// The limit grows with the size of the operands. 1e10 lies between 2^33 and 2^34, so it is about
// 2^33 times 2^-50, or 0.0000076: a difference of 1e-6 is equal and one of 1e-4 is not. Next to 1
// the limit is 2^-50, which 2^-52 passes and 2^-40 does not.
TEST(RealEquality, RealsDifferingByLessThanTwoToTheMinusFiftyAreEqual) {
  struct Case {
    double a, b;
    bool equal;
  };
  const Case cases[] = {
      {1, 1 + std::ldexp(1, -52), true},
      {1, 1 + std::ldexp(1, -40), false},
      {0, 0, true},
      {0, std::ldexp(1, -60), true},  // a zero operand counts with the exponent of 1
      {0, 1e-10, false},
      {-1, 1, false},
      {std::numeric_limits<double>::denorm_min(), 0, true},
      {1e10, 1e10 + 1e-6, true},
      {1e10, 1e10 + 1e-4, false},
      {-5, -5 - std::ldexp(5, -53), true},
      {3, 4, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RealsEqual(c.a, c.b), c.equal) << c.a << " " << c.b;
    // The result must not depend on which operand comes first, even where one is zero and has no
    // exponent of its own.
    EXPECT_EQ(RealsEqual(c.b, c.a), c.equal) << c.b << " " << c.a;
  }
}

}  // namespace
}  // namespace songloft::values
