// Values in flight and the variables they are read from and stored into.
#include "values/Value.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "values/BinaryReals.h"
#include "values/Dates.h"
#include "values/PackedDecimal.h"

namespace songloft::values {

// Moves values between raw variable memory and arithmetic: ReadVariable decodes the bytes a
// descriptor points to into a Value, the To… methods convert that Value on demand, and
// AssignVariable encodes the result in the target's own type. A Value's kind_ selects the one
// payload field that counts, so each conversion switches on it. Both directions first ask Usable
// whether the descriptor can be touched, and the later size arithmetic relies on that answer.
// ClearVariable bypasses Value and writes blank or extreme patterns directly, descending into the
// members of groups.
Value Value::FromInteger(int64_t value) {
  Value result;
  result.kind_ = Kind::Integer;
  result.integer_ = value;
  return result;
}

Value Value::FromReal(double value) {
  Value result;
  result.kind_ = Kind::Real;
  result.real_ = value;
  return result;
}

Value Value::FromDecimal(Decimal value) {
  Value result;
  result.kind_ = Kind::Decimal;
  const int32_t places = value.places;
  result.decimal_ = RoundDecimal(std::move(value), places);  // normalised
  return result;
}

Value Value::FromText(std::string value) {
  Value result;
  result.kind_ = Kind::Text;
  result.text_ = std::move(value);
  return result;
}

// A real loses its trailing fraction zeros while a decimal keeps its declared places: 2.5 gives
// "2.5" as a real but "2.50" as a decimal of two places.
std::string Value::ToText() const {
  switch (kind_) {
    case Kind::Integer:
      return std::to_string(integer_);
    case Kind::Real: {
      // Digits rounded to 14 places, without the trailing zeros of the fraction.
      std::string text = DecimalToText(DecimalFromReal(real_));
      const size_t point = text.find('.');
      if (point != std::string::npos) {
        size_t end = text.size();
        while (end > point + 1 && text[end - 1] == '0') --end;
        // When the whole fraction was zeros, the point goes too, so "12.00000000000000" ends as
        // "12" and not "12.".
        if (end == point + 1) --end;
        text.resize(end);
      }
      // A negative real too small for 14 places must not show a sign once its digits are gone.
      if (text == "-0") text = "0";
      return text;
    }
    case Kind::Decimal:
      return DecimalToText(decimal_);
    case Kind::Text:
      return text_;
  }
  // Reached only if kind_ holds something outside the four enumerators; the other conversions end
  // in a zero result for the same case.
  return {};
}

// Integers beyond 2^53 in magnitude may round here, because a double has 53 bits of precision.
double Value::ToReal() const {
  switch (kind_) {
    case Kind::Integer:
      return static_cast<double>(integer_);
    case Kind::Real:
      return real_;
    case Kind::Decimal:
      return DecimalToReal(decimal_);
    case Kind::Text:
      return RealFromText(text_);
  }
  return 0;
}

Decimal Value::ToDecimal(int32_t places) const {
  switch (kind_) {
    case Kind::Integer:
      return RoundDecimal(DecimalFromInteger(integer_), places);
    case Kind::Real:
      // Goes through the significant digits, not the 14 places ToText uses. With two places,
      // 99999.995 becomes 100000.00, where the binary neighbour just below it would give 99999.99.
      return RoundDecimal(DecimalFromRealSignificant(real_), places);
    case Kind::Decimal:
      return RoundDecimal(decimal_, places);
    case Kind::Text:
      return RoundDecimal(DecimalFromText(text_), places);
  }
  return {};
}

int64_t Value::ToInteger() const {
  switch (kind_) {
    case Kind::Integer:
      return integer_;
    case Kind::Real:
      return TruncateReal(real_);
    case Kind::Decimal:
      return DecimalToInteger(decimal_);
    case Kind::Text:
      // Text goes through a decimal rather than a double, so long integers keep their low digits.
      // "12.9" gives 12, and text without digits gives 0.
      return DecimalToInteger(DecimalFromText(text_));
  }
  return 0;
}

// Text is judged by its number, so "0.00", "abc" and the empty string all count as zero. A real
// NaN does not, since it compares unequal to 0.
bool Value::IsZero() const {
  switch (kind_) {
    case Kind::Integer:
      return integer_ == 0;
    case Kind::Real:
      return real_ == 0;
    case Kind::Decimal:
      return DecimalIsZero(decimal_);
    case Kind::Text:
      return DecimalIsZero(DecimalFromText(text_));
  }
  return true;
}

namespace {

uint8_t* Bytes(const ValueDescriptor& variable) {
  return static_cast<uint8_t*>(variable.address);
}

// Strips the flag bits; without the mask a flagged type would match no case and be handled as a
// plain string.
uint8_t TypeOf(const ValueDescriptor& variable) {
  return variable.type & kTypeCodeMask;
}

// A descriptor that can be read and written: a known type, an address, and
// a size that the type accepts.
bool Usable(const ValueDescriptor& variable) {
  const uint8_t type = TypeOf(variable);
  if (!IsTypeCode(type) || variable.address == nullptr) return false;
  // A nonzero width marks a fixed-width type. A larger size is accepted, but a smaller one is
  // refused because the numeric cases access their full width without looking at size again.
  if (const uint32_t width = FixedWidthOf(type)) return variable.size >= width;
  if (type == kTypeDecimal || type == kTypePackedDecimal) {
    return IsPackedDecimalLayout(variable.size, variable.places);
  }
  // At least one byte is required because the string cases compute size - 1 in unsigned
  // arithmetic, which would wrap around for 0.
  return variable.size > 0;
}

// Assembles little-endian bytes from the top down, so 34 12 (hex) gives 0x1234. Working by byte
// makes the result independent of the host's byte order and of the address's alignment. The width
// must not exceed 8.
uint64_t ReadUnsigned(const uint8_t* bytes, uint32_t width) {
  uint64_t value = 0;
  for (uint32_t i = width; i > 0; --i) value = (value << 8) | bytes[i - 1];
  return value;
}

// Stores the low `width` bytes, lowest first, and drops the rest: 300 (0x12C) written to one byte
// leaves 0x2C, which is 44.
void WriteUnsigned(uint64_t value, uint8_t* bytes, uint32_t width) {
  for (uint32_t i = 0; i < width; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

SignKind SignOf(uint8_t type) {
  return type == kTypeDecimal ? SignKind::Leading : SignKind::Trailing;
}

// The bytes lie as day, month, then a two-byte year, while Date takes the month first. Any
// negative result is folded into kNoDate.
int32_t ReadPackedDate(const uint8_t* bytes) {
  const int32_t serial = Date(bytes[1], bytes[0], static_cast<int64_t>(ReadUnsigned(bytes + 2, 2)));
  return serial < 0 ? kNoDate : serial;
}

void WritePackedDate(int64_t serial, uint8_t* bytes) {
  DateParts parts;
  // Tested on the full 64 bits before narrowing, so a huge number cannot wrap into a valid serial.
  // When the test fails, the fields that DateParts starts with are stored.
  const bool valid = serial >= kFirstDateSerial && serial <= kLastDateSerial;
  if (valid) SplitDate(static_cast<int32_t>(serial), parts);
  bytes[0] = static_cast<uint8_t>(parts.day);
  bytes[1] = static_cast<uint8_t>(parts.month);
  WriteUnsigned(static_cast<uint64_t>(parts.year), bytes + 2, 2);
}

// Stored smallest unit first: hundredths, seconds, minutes, hours. WritePackedTime must keep the
// same order.
int32_t ReadPackedTime(const uint8_t* bytes) {
  const int32_t time = BuildTime(bytes[3], bytes[2], bytes[1], bytes[0]);
  return time < 0 ? kNoTime : time;
}

void WritePackedTime(int64_t time, uint8_t* bytes) {
  const bool valid = time >= kFirstTimeValue && time <= kLastTimeValue;
  const TimeParts parts = valid ? SplitTime(static_cast<int32_t>(time)) : TimeParts{};
  bytes[0] = static_cast<uint8_t>(parts.hundredths);
  bytes[1] = static_cast<uint8_t>(parts.seconds);
  bytes[2] = static_cast<uint8_t>(parts.minutes);
  bytes[3] = static_cast<uint8_t>(parts.hours);
}

// The longest text a length-prefixed string of `size` bytes holds.
uint32_t LengthStringCapacity(uint32_t size) {
  // One byte goes to the length prefix, which itself can count no higher than 255. A size of 21
  // holds 20 characters, a size of 300 holds 255, and a size of 1 holds none.
  return std::min<uint32_t>(size - 1, 255);
}

// Handles finite values outside the float range by hand, because C++ leaves the plain cast
// undefined for them. NaN and infinities go straight to the cast.
float ToSingle(double value) {
  // Beyond the single range the result is the infinity IEEE rounding gives.
  if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
    const double half_step = 0x1p103;  // values below max + half an ulp round to max
    // Neighbouring floats at the top of the range are 2^104 apart, hence the half step of 2^103.
    // The comparison is strict because an exact tie rounds to even, which here means infinity.
    if (std::fabs(value) < static_cast<double>(std::numeric_limits<float>::max()) + half_step) {
      return value < 0 ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
    }
    return value < 0 ? -std::numeric_limits<float>::infinity()
                     : std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(value);
}

}  // namespace

Value ReadVariable(const ValueDescriptor& variable) {
  if (!Usable(variable)) return Value::FromInteger(0);
  const uint8_t* bytes = Bytes(variable);
  const uint32_t size = variable.size;
  switch (TypeOf(variable)) {
    case kTypeByte:
      return Value::FromInteger(bytes[0]);
    case kTypeShort:
      // The narrowing cast restores the sign: bytes FF FF read as -1 here but as 65535 in the
      // unsigned case below. The four-byte types differ in the same way.
      return Value::FromInteger(static_cast<int16_t>(ReadUnsigned(bytes, 2)));
    case kTypeUnsignedShort:
      return Value::FromInteger(static_cast<int64_t>(ReadUnsigned(bytes, 2)));
    case kTypePackedDate:
      return Value::FromInteger(ReadPackedDate(bytes));
    case kTypePackedTime:
      return Value::FromInteger(ReadPackedTime(bytes));
    case kTypeLong:
      return Value::FromInteger(static_cast<int32_t>(ReadUnsigned(bytes, 4)));
    case kTypeUnsignedLong:
      return Value::FromInteger(static_cast<int64_t>(ReadUnsigned(bytes, 4)));
    case kTypeSingleReal:
      return Value::FromReal(std::bit_cast<float>(static_cast<uint32_t>(ReadUnsigned(bytes, 4))));
    case kTypeReal:
      return Value::FromReal(std::bit_cast<double>(ReadUnsigned(bytes, 8)));
    case kTypeDecimal:
    case kTypePackedDecimal:
      return Value::FromDecimal(
          ReadPackedDecimal(bytes, size, variable.places, SignOf(TypeOf(variable))));
    case kTypeBinarySingle:
      return Value::FromReal(ReadBinarySingle(bytes));
    case kTypeBinaryDouble:
      return Value::FromReal(ReadBinaryDouble(bytes));
    case kTypeZeroString: {
      const void* end = std::memchr(bytes, 0, size);
      // A string that fills its variable has no terminator, so the search is bounded by size and
      // the whole size becomes the length.
      const size_t length =
          end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - bytes) : size;
      return Value::FromText(std::string(reinterpret_cast<const char*>(bytes), length));
    }
    case kTypeLengthString: {
      // The prefix comes from memory and may claim more than the variable holds; with a size of
      // 11, a prefix of 200 still reads only 10 characters.
      const uint32_t length = std::min<uint32_t>(bytes[0], LengthStringCapacity(size));
      return Value::FromText(std::string(reinterpret_cast<const char*>(bytes + 1), length));
    }
    default:  // strings, memos and groups: every byte
      return Value::FromText(std::string(reinterpret_cast<const char*>(bytes), size));
  }
}

void AssignVariable(const ValueDescriptor& variable, const Value& value) {
  if (!Usable(variable)) return;
  uint8_t* bytes = Bytes(variable);
  const uint32_t size = variable.size;
  switch (TypeOf(variable)) {
    case kTypeByte:
      WriteUnsigned(static_cast<uint64_t>(value.ToInteger()), bytes, 1);
      return;
    case kTypeShort:
    case kTypeUnsignedShort:
      // Signed and unsigned targets share the low bytes, so one case serves both. Values out of
      // range wrap: 70000 is stored as 4464.
      WriteUnsigned(static_cast<uint64_t>(value.ToInteger()), bytes, 2);
      return;
    case kTypeLong:
    case kTypeUnsignedLong:
      WriteUnsigned(static_cast<uint64_t>(value.ToInteger()), bytes, 4);
      return;
    case kTypePackedDate:
      WritePackedDate(value.ToInteger(), bytes);
      return;
    case kTypePackedTime:
      WritePackedTime(value.ToInteger(), bytes);
      return;
    case kTypeSingleReal:
      WriteUnsigned(std::bit_cast<uint32_t>(ToSingle(value.ToReal())), bytes, 4);
      return;
    case kTypeReal:
      WriteUnsigned(std::bit_cast<uint64_t>(value.ToReal()), bytes, 8);
      return;
    case kTypeDecimal:
    case kTypePackedDecimal:
      // Rounds to the variable's places before packing, so the digits handed over already match
      // the layout's fraction.
      WritePackedDecimal(value.ToDecimal(variable.places), bytes, size, variable.places,
                         SignOf(TypeOf(variable)));
      return;
    case kTypeBinarySingle:
      WriteBinarySingle(value.ToReal(), bytes);
      return;
    case kTypeBinaryDouble:
      WriteBinaryDouble(value.ToReal(), bytes);
      return;
    case kTypeZeroString: {
      const std::string text = value.ToText();
      // Keeps one byte back for the terminator: "HELLO" in a size of 4 becomes "HEL" and a zero.
      // The fill below therefore has at least one byte to clear.
      const size_t length = std::min<size_t>(text.size(), size - 1);
      std::memcpy(bytes, text.data(), length);
      std::memset(bytes + length, 0, size - length);
      return;
    }
    case kTypeLengthString: {
      const std::string text = value.ToText();
      const size_t length = std::min<size_t>(text.size(), LengthStringCapacity(size));
      bytes[0] = static_cast<uint8_t>(length);
      std::memcpy(bytes + 1, text.data(), length);
      // Clears everything after the text, including bytes beyond the 255 that the prefix can
      // count.
      std::memset(bytes + 1 + length, 0, size - 1 - length);
      return;
    }
    default: {  // strings, memos and groups: copied, cut or padded with blanks
      const std::string text = value.ToText();
      // Longer text is cut at the right, and no length is kept, so a later read returns the
      // padding blanks as part of the text.
      const size_t length = std::min<size_t>(text.size(), size);
      std::memcpy(bytes, text.data(), length);
      std::memset(bytes + length, ' ', size - length);
      return;
    }
  }
}

namespace {

// The lowest and highest fill of the types whose extremes are byte patterns.
void FillAll(uint8_t* bytes, uint32_t size, uint8_t fill) {
  std::memset(bytes, fill, size);
}

void ClearDecimal(const ValueDescriptor& variable, ClearKind kind) {
  uint8_t* bytes = Bytes(variable);
  const uint32_t size = variable.size;
  const bool leading = TypeOf(variable) == kTypeDecimal;
  if (kind == ClearKind::Blank) {
    FillAll(bytes, size, 0);
    // A trailing-sign decimal needs its sign code even at zero; the digit sharing that byte stays
    // 0. The leading form is left as all zero bytes.
    if (!leading) bytes[size - 1] = kTrailingSignPositive;
    return;
  }
  FillAll(bytes, size, 0x99);  // all digits 9
  const bool lowest = kind == ClearKind::Lowest;
  if (leading) {
    const uint8_t sign = lowest ? kLeadingSignLowest : kLeadingSignPositive;
    // The sign occupies the high half of the first byte, so the low half must be put back as the
    // digit 9.
    bytes[0] = static_cast<uint8_t>((sign << 4) | 0x09);
  } else {
    const uint8_t sign = lowest ? kTrailingSignNegative : kTrailingSignPositive;
    // Mirror image of the leading form: the last byte keeps its digit 9 in the high half and takes
    // the sign in the low half.
    bytes[size - 1] = static_cast<uint8_t>(0x90 | sign);
  }
}

}  // namespace

void ClearVariable(const ValueDescriptor& variable, ClearKind kind) {
  const uint8_t type = TypeOf(variable);
  // Comes before Usable because a group with members is cleared entirely through their
  // descriptors; its own address and size are not consulted. Nested groups recurse the same way.
  if (type == kTypeGroup && variable.members != nullptr) {
    for (uint32_t i = 0; i < variable.member_count; ++i) ClearVariable(variable.members[i], kind);
    return;
  }
  if (!Usable(variable)) return;
  uint8_t* bytes = Bytes(variable);
  const uint32_t size = variable.size;
  const bool blank = kind == ClearKind::Blank;
  const bool lowest = kind == ClearKind::Lowest;
  switch (type) {
    case kTypeByte:
    case kTypeShort:
    case kTypeUnsignedShort:
    case kTypePackedDate:
    case kTypePackedTime:
    case kTypeUnsignedLong:
      FillAll(bytes, FixedWidthOf(type), blank || lowest ? 0x00 : 0xFF);
      return;
    case kTypeLong: {
      const int32_t value = blank    ? 0
                            : lowest ? std::numeric_limits<int32_t>::min()
                                     : std::numeric_limits<int32_t>::max();
      WriteUnsigned(static_cast<uint32_t>(value), bytes, 4);
      return;
    }
    case kTypeSingleReal: {
      const float value = blank ? 0.0f : lowest ? -kSingleRealHighest : kSingleRealHighest;
      WriteUnsigned(std::bit_cast<uint32_t>(value), bytes, 4);
      return;
    }
    case kTypeReal: {
      const double value = blank ? 0.0 : lowest ? -kRealHighest : kRealHighest;
      WriteUnsigned(std::bit_cast<uint64_t>(value), bytes, 8);
      return;
    }
    case kTypeDecimal:
    case kTypePackedDecimal:
      ClearDecimal(variable, kind);
      return;
    case kTypeBinarySingle:
    case kTypeBinaryDouble: {
      const uint32_t width = FixedWidthOf(type);
      // All ones sets the sign bit as well, which suits the lowest value; the highest differs only
      // in having that bit cleared afterwards.
      FillAll(bytes, width, blank ? 0x00 : 0xFF);
      if (kind == ClearKind::Highest) bytes[width - 2] &= 0x7F;  // sign bit of the mantissa
      return;
    }
    case kTypeZeroString:
      if (kind == ClearKind::Highest) {
        FillAll(bytes, size, 0xFF);
        // Restores the terminator after the fill, so the text is size - 1 bytes of 0xFF.
        bytes[size - 1] = 0;
      } else {
        // Blank and lowest both mean an empty string. Only the first byte changes, since reading
        // stops at the first zero; older bytes after it remain.
        bytes[0] = 0;
      }
      return;
    case kTypeLengthString:
      if (blank) {
        bytes[0] = 0;
      } else {
        // Lowest is not the empty string here: it is a string of full length made of zero bytes,
        // whereas blank just sets the length to 0.
        FillAll(bytes + 1, size - 1, lowest ? 0x00 : 0xFF);
        bytes[0] = static_cast<uint8_t>(LengthStringCapacity(size));
      }
      return;
    default:  // strings, memos and groups without members
      FillAll(bytes, size, blank ? ' ' : lowest ? 0x00 : 0xFF);
      return;
  }
}

}  // namespace songloft::values
