// A value in flight between variables, pictures and expressions, its
// conversions (to text, from text, to a real, to a decimal of given places)
// and the reading, assigning and clearing of a variable through its value
// descriptor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "values/TypeCodes.h"

namespace songloft::values {

// A decimal number: digits most significant first (at least one), the last
// `places` of them after the point.
struct Decimal {
  bool negative = false;
  std::string digits = "0";
  int32_t places = 0;
};

// The number at the start of a text (trailing blanks removed, then an optional
// sign, digits, an optional fraction and exponent), exactly; no digits give 0.
Decimal DecimalFromText(std::string_view text);
// The same number as the nearest real (infinite beyond the range of reals).
double RealFromText(std::string_view text);
// The real's decimal digits rounded to 14 places after the point; 0 for a
// value that is not finite.
Decimal DecimalFromReal(double value);
// The real's 15 significant digits (all that a double holds for certain):
// how a real becomes a packed decimal, so 99999.995 is that and not the
// binary neighbour below it.
Decimal DecimalFromRealSignificant(double value);
Decimal DecimalFromInteger(int64_t value);
// Rounded (half away from zero) or extended with zeros to `places`.
Decimal RoundDecimal(const Decimal& value, int32_t places);
// "-" when negative and not zero, the integer digits ("0" when none), then
// "." and the places.
std::string DecimalToText(const Decimal& value);
bool DecimalIsZero(const Decimal& value);
double DecimalToReal(const Decimal& value);
// Truncated toward zero; a value beyond 64 bits gives the processor's
// "integer indefinite" (the lowest 64-bit integer), as does a real's.
int64_t DecimalToInteger(const Decimal& value);
int64_t TruncateReal(double value);

// Reals equal unless their difference, raised by 2^50, reaches both of them.
bool RealsEqual(double a, double b);

class Value {
 public:
  enum class Kind { Integer, Real, Decimal, Text };

  Value() = default;
  static Value FromInteger(int64_t value);
  static Value FromReal(double value);
  static Value FromDecimal(Decimal value);
  static Value FromText(std::string value);

  Kind kind() const { return kind_; }
  int64_t integer() const { return integer_; }
  double real() const { return real_; }
  const Decimal& decimal() const { return decimal_; }
  const std::string& text() const { return text_; }

  std::string ToText() const;  // the "convert to text" rule
  double ToReal() const;       // numbers as they are, text read as a number
  // Exact where the value is (a real: its 15 significant digits), rounded
  // half away from zero.
  Decimal ToDecimal(int32_t places) const;
  int64_t ToInteger() const;  // truncated toward zero through 64 bits
  bool IsZero() const;

 private:
  Kind kind_ = Kind::Integer;
  int64_t integer_ = 0;
  double real_ = 0;
  Decimal decimal_;
  std::string text_;
};

// A variable: its type code (1 … 31, a flags byte's low five bits), size in
// bytes, places (packed decimals) and address. A group may list its members,
// which lie one after another inside it.
struct ValueDescriptor {
  uint8_t type = 0;
  uint32_t size = 0;
  uint8_t places = 0;
  void* address = nullptr;
  const ValueDescriptor* members = nullptr;
  uint32_t member_count = 0;
};

// A variable's value: integers (and packed dates and times, as serial and time
// value) as Integer, reals as Real, packed decimals as Decimal, strings and
// groups as Text. An unusable descriptor reads as integer 0.
Value ReadVariable(const ValueDescriptor& variable);
// Stores the value converted to the variable's type; an unusable descriptor
// leaves memory untouched.
void AssignVariable(const ValueDescriptor& variable, const Value& value);

enum class ClearKind { Blank, Lowest, Highest };
// A group with members clears each member by its own type, in order; one
// without is cleared as a string of its size.
void ClearVariable(const ValueDescriptor& variable, ClearKind kind);

}  // namespace songloft::values
