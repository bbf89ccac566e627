// Exact decimal arithmetic on digit strings: reading numbers from text,
// rounding half away from zero, and the conversions to text, reals and
// integers.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include "values/Value.h"

namespace songloft::values {
namespace {

// Holds numbers as a digit string with a count of decimal places and a separate sign, so rounding
// and conversion to text are exact. ScanNumber decides what counts as a number for both the
// decimal and the real reader. Normalize gives the digits a standard shape, and the functions that
// cut or index them call it first on a copy. Conversions between reals and decimals go through
// text, and integers that do not fit come out as the lowest 64-bit value.
constexpr int32_t kRealDisplayPlaces = 14;
constexpr int kRealSignificantDigits = 15;
// Exponents beyond this only add zeros that no packed decimal or integer can
// keep; reals are read from the text itself.
constexpr int32_t kMaxTextExponent = 400;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// At least one integer digit, no leading zero beyond it; anything that is
// no digit counts as 0.
void Normalize(Decimal& value) {
  for (char& c : value.digits) {
    if (!IsDigit(c)) c = '0';
  }
  // Negative places stand for zeros before the point: digits 12 with places -3 become 12000 with
  // places 0.
  if (value.places < 0) {
    value.digits.append(static_cast<size_t>(-value.places), '0');
    value.places = 0;
  }
  const size_t places = static_cast<size_t>(value.places);
  // Digits 5 with places 2 become 005, that is 0.05. From here on there are at least places + 1
  // digits, so callers can subtract places from the length without wrapping.
  if (value.digits.size() < places + 1) {
    value.digits.insert(0, places + 1 - value.digits.size(), '0');
  }
  size_t leading = 0;
  while (leading + places + 1 < value.digits.size() && value.digits[leading] == '0') ++leading;
  value.digits.erase(0, leading);
}

// The extent of the number at the start of `text`: sign, mantissa and, when
// it has digits, the exponent.
struct NumberExtent {
  size_t start = 0;  // first character after leading blanks
  bool negative = false;
  std::string_view integer_digits, fraction_digits;
  int64_t exponent = 0;
  size_t end = 0;  // one past the last character of the number
};

// An end equal to the start means no number was found, as for a blank text, a lone sign or a lone
// point. Both .5 and 5. are numbers.
NumberExtent ScanNumber(std::string_view text) {
  NumberExtent extent;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  extent.start = i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    extent.negative = text[i] == '-';
    ++i;
  }
  size_t begin = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  extent.integer_digits = text.substr(begin, i - begin);
  if (i < text.size() && text[i] == '.') {
    begin = ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    extent.fraction_digits = text.substr(begin, i - begin);
  }
  extent.end = i;
  if (extent.integer_digits.empty() && extent.fraction_digits.empty()) {
    extent.end = extent.start;
    return extent;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    // The exponent is read with a separate index, and the end moves only once a digit has been
    // seen. In 12e+ the number therefore ends after 12.
    size_t j = i + 1;
    bool exponent_negative = false;
    if (j < text.size() && (text[j] == '-' || text[j] == '+')) {
      exponent_negative = text[j] == '-';
      ++j;
    }
    if (j < text.size() && IsDigit(text[j])) {
      int64_t exponent = 0;
      while (j < text.size() && IsDigit(text[j])) {
        // Capping at every step keeps an exponent of any length from overflowing.
        exponent = std::min<int64_t>(exponent * 10 + (text[j] - '0'), 1'000'000'000);
        ++j;
      }
      extent.exponent = exponent_negative ? -exponent : exponent;
      extent.end = j;
    }
  }
  return extent;
}

std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

Decimal DecimalFromText(std::string_view text) {
  const NumberExtent number = ScanNumber(WithoutTrailingBlanks(text));
  Decimal value;
  if (number.end == number.start) return value;
  value.negative = number.negative;
  value.digits = std::string(number.integer_digits) + std::string(number.fraction_digits);
  // Without the limit, a short text with a huge exponent would make Normalize append that many
  // zeros.
  const int64_t exponent =
      std::clamp<int64_t>(number.exponent, -kMaxTextExponent, kMaxTextExponent);
  // Each exponent step moves the point by one place: 1.25e1 has digits 125 and 2 - 1 = 1 place,
  // which is 12.5.
  value.places =
      static_cast<int32_t>(static_cast<int64_t>(number.fraction_digits.size()) - exponent);
  Normalize(value);
  return value;
}

double RealFromText(std::string_view text) {
  text = WithoutTrailingBlanks(text);
  const NumberExtent number = ScanNumber(text);
  if (number.end == number.start) return 0;
  const char* first = text.data() + number.start;
  // std::from_chars accepts a leading minus but no plus.
  if (*first == '+') ++first;
  const char* last = text.data() + number.end;
  double value = 0;
  const auto [stop, error] = std::from_chars(first, last, value);
  // Too large and too small numbers report the same error and leave the value unchanged, so the
  // result is chosen here: 1e999 gives infinity and 1e-999 gives 0.
  if (error == std::errc::result_out_of_range) {
    const double magnitude = number.exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return number.negative ? -magnitude : magnitude;
  }
  return value;
}

Decimal DecimalFromReal(double value) {
  Decimal result;
  // NaN and the infinities have no digits, so they give a default Decimal.
  if (!std::isfinite(value)) return result;
  // Fixed notation of the largest double: 309 digits, point, places, sign.
  char buffer[400];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                          std::chars_format::fixed, kRealDisplayPlaces);
  if (error != std::errc()) return result;
  std::string_view text(buffer, static_cast<size_t>(end - buffer));
  if (!text.empty() && text.front() == '-') {
    result.negative = true;
    text.remove_prefix(1);
  }
  result.digits.clear();
  for (char c : text) {
    if (c != '.') result.digits.push_back(c);
  }
  result.places = kRealDisplayPlaces;
  Normalize(result);
  return result;
}

// Keeps 15 significant digits wherever the point lies, while DecimalFromReal keeps 14 places. For
// 1e-20 this function keeps the value and the other gives 0.
Decimal DecimalFromRealSignificant(double value) {
  if (!std::isfinite(value)) return Decimal{};
  char buffer[64];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                    kRealSignificantDigits - 1);
  if (error != std::errc()) return Decimal{};
  return DecimalFromText(std::string_view(buffer, static_cast<size_t>(end - buffer)));
}

Decimal DecimalFromInteger(int64_t value) {
  Decimal result;
  result.negative = value < 0;
  // The magnitude through unsigned arithmetic, so the lowest value has one too.
  uint64_t magnitude =
      result.negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  result.digits = std::to_string(magnitude);
  return result;
}

Decimal RoundDecimal(const Decimal& value, int32_t places) {
  Decimal result = value;
  Normalize(result);
  // A negative number of places rounds to a whole number, as 0 does.
  places = std::max(places, 0);
  if (places >= result.places) {
    result.digits.append(static_cast<size_t>(places - result.places), '0');
    result.places = places;
    return result;
  }
  const size_t cut = static_cast<size_t>(result.places - places);
  // Only the first dropped digit decides. The sign is stored apart, so halves move away from zero:
  // 2.5 gives 3 and -2.5 gives -3. Normalize left more digits than places, so at least one digit
  // remains after the cut.
  const bool round_up = result.digits[result.digits.size() - cut] >= '5';
  result.digits.resize(result.digits.size() - cut);
  result.places = places;
  if (round_up) {
    // The carry turns trailing nines into zeros and raises the digit before them. If there is
    // none, a 1 goes in front: 9.96 to one place is cut to 99, becomes 00, then 100, which is
    // 10.0.
    size_t i = result.digits.size();
    while (i > 0 && result.digits[i - 1] == '9') result.digits[--i] = '0';
    if (i == 0) {
      result.digits.insert(result.digits.begin(), '1');
    } else {
      ++result.digits[i - 1];
    }
  }
  Normalize(result);
  return result;
}

bool DecimalIsZero(const Decimal& value) {
  // An empty digit string also counts as zero.
  return std::all_of(value.digits.begin(), value.digits.end(), [](char c) { return c == '0'; });
}

std::string DecimalToText(const Decimal& value) {
  Decimal normal = value;
  Normalize(normal);
  const size_t places = static_cast<size_t>(normal.places);
  std::string_view integer(normal.digits.data(), normal.digits.size() - places);
  std::string text;
  // A value that rounded to zero may still carry its sign; -0.004 at two places prints as 0.00.
  if (normal.negative && !DecimalIsZero(normal)) text.push_back('-');
  text.append(integer);
  if (places > 0) {
    text.push_back('.');
    text.append(normal.digits, normal.digits.size() - places, places);
  }
  return text;
}

double DecimalToReal(const Decimal& value) {
  return RealFromText(DecimalToText(value));
}

int64_t DecimalToInteger(const Decimal& value) {
  Decimal normal = value;
  Normalize(normal);
  // Only the digits before the point are read, so the fraction is cut off: 2.99 gives 2 and -2.99
  // gives -2.
  const size_t integer_length = normal.digits.size() - static_cast<size_t>(normal.places);
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  uint64_t magnitude = 0;
  for (size_t i = 0; i < integer_length; ++i) {
    const uint64_t digit = static_cast<uint64_t>(normal.digits[i] - '0');
    // Tested before multiplying, so the magnitude never passes 2^63. After 922337203685477580, a
    // digit 8 reaches the limit exactly and a 9 is refused.
    if (magnitude > (kLimit - digit) / 10) return std::numeric_limits<int64_t>::min();
    magnitude = magnitude * 10 + digit;
  }
  // A magnitude of 2^63 is valid only here, where it is the lowest value. The negation is unsigned
  // because the signed one would overflow.
  if (normal.negative) return static_cast<int64_t>(0 - magnitude);
  if (magnitude == kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(magnitude);
}

int64_t TruncateReal(double value) {
  // The range where truncation fits 64 bits; outside it (and for NaN) the
  // processor gives its "integer indefinite".
  constexpr double kTwoTo63 = 9223372036854775808.0;
  // The upper bound is exclusive because 2^63 is itself a double but no longer fits. Writing the
  // test as a negation also catches NaN, for which both comparisons are false.
  if (!(value >= -kTwoTo63 && value < kTwoTo63)) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(std::trunc(value));
}

bool RealsEqual(double a, double b) {
  const double difference = b - a;
  if (difference == 0) return true;
  constexpr int kExponentShift = 52;
  constexpr uint64_t kExponentMask = 0x7FF;
  constexpr int64_t kExponentOfOne = 1023;
  auto exponent = [&](double x) {
    return static_cast<int64_t>((std::bit_cast<uint64_t>(x) >> kExponentShift) & kExponentMask);
  };
  auto operand_exponent = [&](double x) {
    const int64_t e = exponent(x);
    // Zero and subnormal operands are measured as if they were near 1. This gives zero a fixed
    // tolerance, so 0 and 1e-20 are equal; by its own exponent, zero would match almost nothing.
    return e == 0 ? kExponentOfOne : e;
  };
  // The values are equal when the exponent of their difference is more than 50 below that of the
  // larger operand. For 1 and 1 + 2^-51 it is 972 + 50 = 1022, less than 1023, so they are equal;
  // a difference of 2^-50 reaches 1023 and they are not.
  const int64_t raised = exponent(difference) + 50;
  return !(raised >= operand_exponent(b) && raised >= operand_exponent(a));
}

}  // namespace songloft::values
