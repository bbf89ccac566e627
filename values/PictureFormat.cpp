// Lays values out through compiled pictures: numbers from their exact
// decimal digits (rounding, overflow to "#", grouping, floating sign and
// currency), dates and times from their parts, strings cut or padded.
#include "values/PictureFormat.h"

#include <algorithm>
#include <cmath>

#include "values/CharacterTables.h"
#include "values/Dates.h"
#include "values/Locale.h"

namespace songloft::values {
namespace {

// Fraction digits beyond these never reach a cell: no picture has more
// places, and rounding looks at one digit past the last place only.
constexpr size_t kMaxFractionDigits = kMaxPictureWidth + 8;
// A decimal scaled up beyond this many zeros has an exponent past what an
// exponent picture shows; it counts as overflow.
constexpr size_t kMaxAddedZeros = 1100;
constexpr char kOverflowCharacter = '#';
constexpr int64_t kLargestShownExponent = 999;  // three exponent digits

bool IsDigitChar(char c) {
  return c >= '0' && c <= '9';
}

// A number as the formatter sees it: exact digits with the sign kept apart.
struct NumberDigits {
  // FromDecimal sets this false for a value of zero, so a decimal "-0.00" shows no sign. FromReal
  // overrides it from the real itself.
  bool negative = false;
  bool zero = true;       // exactly zero, before any rounding
  bool overflow = false;  // too large for any picture, or not finite
  std::string integer;    // no leading zeros; empty below 1
  std::string fraction;
};

// Splits the digit string at the decimal point: "1234" with 2 places gives integer "12" and
// fraction "34"; "5" with 3 places gives an empty integer and fraction "005"; "5" with -2 places
// gives "500".
NumberDigits FromDecimal(const Decimal& decimal) {
  NumberDigits number;
  std::string digits;
  // A character that is not a digit counts as 0, because the rounding and placing steps do
  // arithmetic and comparisons on these characters.
  for (char c : decimal.digits) digits.push_back(IsDigitChar(c) ? c : '0');
  int64_t places = decimal.places;
  if (places < 0) {
    if (-places > static_cast<int64_t>(kMaxAddedZeros)) {
      number.overflow = true;
      places = 0;
    } else {
      digits.append(static_cast<size_t>(-places), '0');
      places = 0;
    }
  }
  const size_t point = static_cast<size_t>(places);
  if (point >= digits.size()) {
    // The zero count is capped so that a tiny value cannot build a huge string. At the cap the
    // zeros alone fill the kept length, and the resize below cuts off the digits that would
    // otherwise stand too far left.
    const size_t zeros = std::min(point - digits.size(), kMaxFractionDigits);
    number.fraction = std::string(zeros, '0') + digits;
  } else {
    number.integer = digits.substr(0, digits.size() - point);
    number.fraction = digits.substr(digits.size() - point);
  }
  if (number.fraction.size() > kMaxFractionDigits) number.fraction.resize(kMaxFractionDigits);
  // Leading zeros go, because the formatters compare the length of this string with the number of
  // cells. A string of nothing but zeros becomes empty, and the units cell then shows its own
  // character.
  const size_t first_digit = number.integer.find_first_not_of('0');
  number.integer.erase(0, first_digit == std::string::npos ? number.integer.size() : first_digit);
  number.zero = std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; });
  number.negative = decimal.negative && !number.zero;
  return number;
}

// Infinities and NaN become overflow without any digits. NaN compares false with 0, so it counts
// as unsigned, while negative infinity keeps its sign.
NumberDigits FromReal(double real) {
  if (!std::isfinite(real)) {
    NumberDigits number;
    number.overflow = true;
    number.zero = false;
    number.negative = real < 0;
    return number;
  }
  NumberDigits number = FromDecimal(DecimalFromReal(real));
  // A real that only rounds to zero at 14 places is neither zero nor unsigned.
  number.zero = real == 0;
  // Overrides what FromDecimal derived from the rounded digits. A value such as -1e-20 therefore
  // keeps its sign and is not blanked by blank-when-zero, although its digits come out as zeros.
  number.negative = real < 0;
  return number;
}

// Integers and decimals keep their exact digits. Text goes through a real first, so it has a
// real's precision and follows the rules of FromReal.
NumberDigits DigitsOf(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Integer:
      return FromDecimal(DecimalFromInteger(value.integer()));
    case Value::Kind::Decimal:
      return FromDecimal(value.decimal());
    case Value::Kind::Real:
      return FromReal(value.real());
    case Value::Kind::Text:
      return FromReal(value.ToReal());
  }
  return {};
}

// Half away from zero at `places`; a carry past the first digit adds a "1".
void RoundAt(NumberDigits& number, size_t places) {
  // The fraction leaves this function with exactly `places` digits, padded with zeros if it was
  // shorter. PlaceFraction relies on that length.
  if (number.fraction.size() <= places) {
    number.fraction.append(places - number.fraction.size(), '0');
    return;
  }
  // One digit decides: 0.4999 at 0 places looks at the 4 and rounds down, whatever follows it.
  const bool up = number.fraction[places] >= '5';
  number.fraction.resize(places);
  if (!up) return;
  // The carry runs left through nines, first in the fraction and then in the integer. 9.96 at 1
  // place: the 6 rounds up, "9" becomes "0" in both parts, and the inserted "1" gives 10.0. With
  // an empty integer, as in 0.96, the inserted "1" becomes the whole integer part.
  for (size_t i = number.fraction.size(); i > 0; --i) {
    if (number.fraction[i - 1] != '9') {
      ++number.fraction[i - 1];
      return;
    }
    number.fraction[i - 1] = '0';
  }
  for (size_t i = number.integer.size(); i > 0; --i) {
    if (number.integer[i - 1] != '9') {
      ++number.integer[i - 1];
      return;
    }
    number.integer[i - 1] = '0';
  }
  number.integer.insert(number.integer.begin(), '1');
}

// The implied decimal counts as a digit cell because it shows the units digit. Pattern positions
// do not count, as they take characters of a text and not digits of a number.
bool IsDigitRole(CellRole role) {
  return role == CellRole::Digit || role == CellRole::LeadingDigit ||
         role == CellRole::ImpliedDecimal;
}

// One formatting pass: the text being built and which cells show a digit.
struct Layout {
  std::string out;
  // Set by PlaceInteger and PlaceFraction and read by Float to find where the number starts. A
  // cell that shows a fill character or a grouping character stays false.
  std::vector<bool> shows_digit;
  explicit Layout(size_t width) : out(width, ' '), shows_digit(width, false) {}
};

std::string Blanks(const CompiledPicture& picture) {
  return std::string(static_cast<size_t>(picture.width), ' ');
}

// Every digit, leading-digit and grouping cell "#"; the sign still shows.
std::string Overflow(const CompiledPicture& picture, bool negative) {
  // Works from the cells alone and skips Float, so sign and currency stay in their own cells even
  // in a floating picture.
  std::string out;
  for (const PictureCell& cell : picture.cells) {
    if (IsDigitRole(cell.role) || cell.role == CellRole::Grouping) {
      out.push_back(kOverflowCharacter);
    } else if (cell.role == CellRole::Sign) {
      out.push_back(negative ? cell.character : ' ');
    } else {
      out.push_back(cell.character);
    }
  }
  return out;
}

// The integer digits right-aligned at the units cell, using the leftmost
// `borrowed` grouping cells as digit cells.
void PlaceInteger(const CompiledPicture& picture, std::string_view digits, size_t borrowed,
                  Layout& layout) {
  // The picture is const and may be shared through the cache, so borrowing changes a local copy of
  // the roles. With cells for "1,234", the five digits of 12345 need one borrowed cell, and the
  // result is "12345" without a separator.
  std::vector<CellRole> roles;
  for (int32_t k = picture.integer_begin; k < picture.integer_end; ++k) {
    CellRole role = picture.cells[static_cast<size_t>(k)].role;
    if (role == CellRole::Grouping && borrowed > 0) {
      role = CellRole::LeadingDigit;
      --borrowed;
    }
    roles.push_back(role);
  }
  // The digits must fit the digit cells plus the borrowed ones, which the callers check or ensure
  // beforehand. Digits beyond that would be dropped from the left without notice.
  size_t remaining = digits.size();
  for (int32_t k = picture.integer_end - 1; k >= picture.integer_begin; --k) {
    const size_t at = static_cast<size_t>(k);
    const CellRole role = roles[at - static_cast<size_t>(picture.integer_begin)];
    if (role == CellRole::Grouping) continue;
    if (remaining > 0) {
      layout.out[at] = digits[--remaining];
      layout.shows_digit[at] = true;
    } else {
      layout.out[at] = picture.cells[at].character;
      // A digit cell left of the number still counts as showing a digit, whatever its character,
      // whereas a leading-digit cell holds fill. Float stops at the first and passes over the
      // second.
      layout.shows_digit[at] = role != CellRole::LeadingDigit;
    }
  }
  // A grouping cell shows its character only after a digit of the number,
  // "*" after a "*" fill; a currency text ending in a digit is not one.
  const size_t begin = static_cast<size_t>(picture.integer_begin);
  // Needs the digits already in place, since it looks at the character to the left. It starts at
  // the second cell for the same reason, and a grouping cell in the first position keeps the blank
  // from Layout. A "0" fill passes as a digit, so 45 in cells for "1,234" gives "0,045" with a "0"
  // fill and "***45" with a "*" fill.
  for (size_t at = begin + 1; at < static_cast<size_t>(picture.integer_end); ++at) {
    if (roles[at - begin] != CellRole::Grouping) continue;
    const char before = layout.out[at - 1];
    const bool after_digit_cell = IsDigitRole(roles[at - 1 - begin]);
    layout.out[at] = !after_digit_cell     ? ' '
                     : IsDigitChar(before) ? picture.cells[at].character
                     : before == '*'       ? '*'
                                           : ' ';
  }
}

// Until the first digit (or point) shows, sign, currency and literal cells
// are collected and written, in order, just before it.
void Float(const CompiledPicture& picture, Layout& layout) {
  // Example: a sign cell, a currency cell and four digit cells holding "-$  45" become "  -$45".
  // Cells after the first digit are not touched, so a trailing sign or currency stays where it is.
  std::string pending;
  // The moves are made on a copy that is stored on reaching a digit or point. If neither shows, as
  // when all integer cells hold fill, the layout stays as it was, with sign and currency in their
  // own cells.
  std::string out = layout.out;
  for (size_t k = 0; k < picture.cells.size(); ++k) {
    const CellRole role = picture.cells[k].role;
    if (role == CellRole::Sign || role == CellRole::Currency || role == CellRole::Literal) {
      // A blank sign cell is dropped, otherwise a positive number would show a gap between its
      // currency and its first digit.
      if (role != CellRole::Sign || out[k] != ' ') pending.push_back(out[k]);
      out[k] = ' ';
    } else if (layout.shows_digit[k] || role == CellRole::Decimal) {
      // Each pending character came from a cell before k, so the start cannot fall below 0, and
      // replacing equal lengths keeps the width.
      out.replace(k - pending.size(), pending.size(), pending);
      layout.out = std::move(out);
      return;
    }
  }
}

// Digit, grouping and exponent sign cells are left blank here for the steps that follow. Float
// must run after this, because it moves the characters written here.
void PlaceFixedCells(const CompiledPicture& picture, bool negative, Layout& layout) {
  for (size_t k = 0; k < picture.cells.size(); ++k) {
    const PictureCell& cell = picture.cells[k];
    switch (cell.role) {
      case CellRole::Sign:
        layout.out[k] = negative ? cell.character : ' ';
        break;
      case CellRole::Decimal:
      case CellRole::Currency:
      case CellRole::Literal:
        layout.out[k] = cell.character;
        break;
      default:
        break;
    }
  }
}

// Trailing zeros are written like other digits, so 1.5 with two places shows "1.50".
void PlaceFraction(const CompiledPicture& picture, std::string_view digits, Layout& layout) {
  for (size_t i = 0; i < digits.size(); ++i) {
    const size_t at = static_cast<size_t>(picture.fraction_begin) + i;
    layout.out[at] = digits[i];
    layout.shows_digit[at] = true;
  }
}

// Counts within the integer cells: grouping cells when `grouping` is true, digit cells otherwise.
// Each comparison adds 0 or 1.
size_t CountRoles(const CompiledPicture& picture, bool grouping) {
  size_t count = 0;
  for (int32_t k = picture.integer_begin; k < picture.integer_end; ++k) {
    const CellRole role = picture.cells[static_cast<size_t>(k)].role;
    count += grouping ? role == CellRole::Grouping : IsDigitRole(role);
  }
  return count;
}

std::string FormatNumber(const Value& value, const CompiledPicture& picture) {
  NumberDigits number = DigitsOf(value);
  // Tests the value before rounding, so 0.004 in a two-place picture shows as zeros and is not
  // blanked.
  if (picture.blank_when_zero && number.zero) return Blanks(picture);
  if (number.overflow) return Overflow(picture, number.negative);
  // Rounding has to come before the width check, because a carry can add a digit: 999.5 at 0
  // places becomes 1000 and needs four cells.
  RoundAt(number, static_cast<size_t>(picture.places));
  const size_t digit_cells = CountRoles(picture, false);
  const size_t grouping_cells = CountRoles(picture, true);
  const size_t digits = number.integer.size();
  // Grouping cells count as spare room, so a number that fits without its separators is still
  // shown. "#" appears when even those are not enough.
  if (digits > digit_cells + grouping_cells) return Overflow(picture, number.negative);

  Layout layout(picture.cells.size());
  PlaceFixedCells(picture, number.negative, layout);
  PlaceInteger(picture, number.integer, digits > digit_cells ? digits - digit_cells : 0, layout);
  PlaceFraction(picture, number.fraction, layout);
  if (picture.floating) Float(picture, layout);
  return layout.out;
}

std::string FormatExponent(const Value& value, const CompiledPicture& picture) {
  NumberDigits number = DigitsOf(value);
  if (picture.blank_when_zero && number.zero) return Blanks(picture);
  if (number.overflow) return Overflow(picture, number.negative);

  // value = 0.significant × 10^exponent, the significant digits without
  // leading zeros; a value whose digits are all zero keeps exponent 0.
  std::string significant = number.integer + number.fraction;
  // With the point in front of the first significant digit, the exponent is the count of integer
  // digits: 1234.5 gives "12345" and 4. Below 1 it is minus the count of zeros after the point:
  // 0.00123 gives "123" and -2.
  int64_t exponent = static_cast<int64_t>(number.integer.size());
  if (number.integer.empty()) {
    const size_t first = number.fraction.find_first_not_of('0');
    if (first == std::string::npos) {
      significant.clear();
    } else {
      significant = number.fraction.substr(first);
      exponent = -static_cast<int64_t>(first);
    }
  }
  const size_t integer_digits = CountRoles(picture, false);
  const size_t mantissa_digits = integer_digits + static_cast<size_t>(picture.places);
  if (significant.empty()) {
    significant.assign(mantissa_digits, '0');
  } else {
    // The significant digits go in as a pure fraction, so RoundAt can cut them to the mantissa
    // length. A carry out of the front shows up as a non-empty integer: 999.9 to three digits
    // becomes "100", with the exponent raised from 3 to 4.
    NumberDigits mantissa;
    mantissa.fraction = significant;
    RoundAt(mantissa, mantissa_digits);
    if (!mantissa.integer.empty()) {  // the carry ran past the first digit
      significant = "1" + std::string(mantissa_digits, '0');
      significant.resize(mantissa_digits);
      ++exponent;
    } else {
      significant = mantissa.fraction;
    }
  }
  // Moves the point from before the first digit to after the integer cells. For 1234.5 with one
  // integer digit, 4 - 1 gives 3, shown as 1.23 with exponent +003.
  const int64_t shown_exponent = exponent - static_cast<int64_t>(integer_digits);

  std::string integer = significant.substr(0, integer_digits);
  // PlaceInteger expects no leading zeros. Nonzero values have none at this point, so this matters
  // for a value whose digits are all zero: the integer becomes empty and the cells show their own
  // characters.
  integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size()));
  Layout layout(picture.cells.size());
  PlaceFixedCells(picture, number.negative, layout);
  // No grouping cells are borrowed, because the mantissa was cut to the number of digit cells and
  // therefore fits.
  PlaceInteger(picture, integer, 0, layout);
  PlaceFraction(picture, std::string_view(significant).substr(integer_digits), layout);
  const size_t width = picture.cells.size();
  // The exponent is written by position, counted from the right end: the last three cells take its
  // digits and the one before them its sign. It relies on these being the last cells of the
  // picture.
  layout.out[width - kExponentDigits - 1] = shown_exponent < 0 ? '-' : '+';
  // The limit keeps the magnitude to three digits; without it, 1000 would show as 000.
  int64_t magnitude = std::min<int64_t>(shown_exponent < 0 ? -shown_exponent : shown_exponent,
                                        kLargestShownExponent);
  for (size_t i = 0; i < static_cast<size_t>(kExponentDigits); ++i) {
    layout.out[width - 1 - i] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  if (picture.floating) Float(picture, layout);
  return layout.out;
}

std::string FormatPattern(const Value& value, const CompiledPicture& picture) {
  NumberDigits number = DigitsOf(value);
  if (picture.blank_when_zero && number.zero) return Blanks(picture);
  size_t digit_cells = 0;
  for (const PictureCell& cell : picture.cells) digit_cells += IsDigitRole(cell.role);
  if (!number.overflow) RoundAt(number, 0);
  // Checked after rounding, since a carry can add a digit. Literals stay in the overflow text, and
  // grouping cells give no extra room as they do in FormatNumber.
  if (number.overflow || number.integer.size() > digit_cells) {
    std::string out;
    for (const PictureCell& cell : picture.cells) {
      out.push_back(IsDigitRole(cell.role) ? kOverflowCharacter : cell.character);
    }
    return out;
  }
  std::string out(picture.cells.size(), ' ');
  size_t remaining = number.integer.size();
  // Fills from the right so that the units digit lands in the last digit cell. In the pattern
  // "##/##", 123 puts 3 and 2 after the slash and 1 before it, and the first cell shows its own
  // character.
  for (size_t k = picture.cells.size(); k > 0; --k) {
    const PictureCell& cell = picture.cells[k - 1];
    if (!IsDigitRole(cell.role)) {
      out[k - 1] = cell.character;
    } else if (remaining > 0) {
      out[k - 1] = number.integer[--remaining];
    } else {
      out[k - 1] = cell.character;
    }
  }
  return out;
}

// What string and key-in pictures show of a value: the text itself; an
// integer's digits without sign.
std::string TextOf(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Text:
      return value.text();
    case Value::Kind::Integer: {
      const int64_t integer = value.integer();
      // Negating in unsigned arithmetic gives the right magnitude for the smallest 64-bit integer
      // too, where signed negation would overflow.
      const uint64_t magnitude =
          integer < 0 ? 0 - static_cast<uint64_t>(integer) : static_cast<uint64_t>(integer);
      return std::to_string(magnitude);
    }
    default:
      return value.ToText();
  }
}

// Text is excluded, so the text "0" stays visible in a string or key-in picture that has
// blank-when-zero set.
bool IsNumberZero(const Value& value) {
  return value.kind() != Value::Kind::Text && value.IsZero();
}

std::string FormatString(const Value& value, const CompiledPicture& picture) {
  if (picture.blank_when_zero && IsNumberZero(value)) return Blanks(picture);
  std::string text = TextOf(value);
  // Text that is too long loses its right end, and numbers are treated the same way here; this
  // kind has no "#" overflow.
  text.resize(static_cast<size_t>(picture.width), ' ');
  return text;
}

std::string FormatKeyIn(const Value& value, const CompiledPicture& picture) {
  if (picture.blank_when_zero && IsNumberZero(value)) return Blanks(picture);
  const std::string text = TextOf(value);
  std::string out;
  size_t next = 0;
  // Positions take characters of the text in order, while literals and stops use none up. With two
  // positions, a literal "-" and two positions, "1234" gives "12-34" and "123" gives "12-3 ".
  // Characters beyond the last position are dropped, and nothing checks that a character suits its
  // position.
  for (const PictureCell& cell : picture.cells) {
    switch (cell.role) {
      case CellRole::Digit:
      case CellRole::LeadingDigit:
      case CellRole::PatternPosition:
        out.push_back(next < text.size() ? text[next++] : ' ');
        break;
      case CellRole::Stop:
        out.push_back(' ');
        break;
      default:
        out.push_back(cell.character);
        break;
    }
  }
  return out;
}

// A serial or time value: truncated toward zero, cut to 32 bits.
int32_t SerialOf(const Value& value) {
  // The steps through unsigned types keep the low 32 bits, so 4294967297 becomes 1.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value.ToInteger())));
}

// Neighbouring cells of one role form one date or time part. `at` must be a valid cell; the result
// is then at least 1, so the loops that add it to their index move on.
size_t RunOf(const CompiledPicture& picture, size_t at) {
  size_t end = at;
  while (end < picture.cells.size() && picture.cells[end].role == picture.cells[at].role) ++end;
  return end - at;
}

// The part's last `count` digits into its cells, most significant first; a
// digit 0 shows the cell's character.
void AppendPart(const CompiledPicture& picture, size_t at, size_t count, int32_t part,
                std::string& out) {
  // 2024 in two cells gives "24". A 7 in two cells gives 0 and 7, and the 0 shows as a blank or
  // "0" depending on the first cell's character. A negative part counts as 0.
  std::string digits(count, '0');
  uint32_t rest = static_cast<uint32_t>(std::max(part, 0));
  for (size_t i = count; i > 0; --i) {
    digits[i - 1] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  for (size_t i = 0; i < count; ++i) {
    out.push_back(digits[i] == '0' ? picture.cells[at + i].character : digits[i]);
  }
}

std::string FormatDate(const Value& value, const CompiledPicture& picture) {
  DateParts parts;
  const bool valid = SplitDate(SerialOf(value), parts) == 0;
  if (picture.blank_when_zero && parts.day == 0 && parts.month == 0 && parts.year == 0) {
    return Blanks(picture);
  }
  std::string name;
  if (valid) {
    // A valid split must deliver a month from 1 to 12, as it is used as an index here without a
    // further check.
    name = CurrentNames().long_months[static_cast<size_t>(parts.month - 1)];
    if (!picture.keep_name_case) name = CurrentCharacterTables().ToUpper(name);
  }
  std::string out;
  // The text is built by appending, so its length can fall behind k after a short month name. That
  // is why cells are read by k and characters are not written by position.
  for (size_t k = 0; k < picture.cells.size();) {
    const PictureCell& cell = picture.cells[k];
    const size_t run = RunOf(picture, k);
    switch (cell.role) {
      // Short month cells are filled from the long name as well: three cells cut "JANUARY" to
      // "JAN". "MAY" in twelve cells adds three characters, and what follows moves nine places
      // left.
      case CellRole::MonthName:
        // A short name (or none, for no date) gives its unused cells up.
        out.append(name, 0, std::min(run, name.size()));
        k += run;
        continue;
      case CellRole::MonthDigit:
      case CellRole::DayDigit:
      case CellRole::YearDigit: {
        // Without a valid date the digit cells are blank, but the separators still show.
        if (!valid) {
          out.append(run, ' ');
        } else {
          const int32_t part = cell.role == CellRole::MonthDigit ? parts.month
                               : cell.role == CellRole::DayDigit ? parts.day
                                                                 : parts.year;
          AppendPart(picture, k, run, part, out);
        }
        k += run;
        continue;
      }
      default:
        out.push_back(cell.character);
        ++k;
        continue;
    }
  }
  // Restores the full width after a short month name has pulled the rest to the left.
  out.resize(static_cast<size_t>(picture.width), ' ');
  return out;
}

std::string FormatTime(const Value& value, const CompiledPicture& picture) {
  const TimeParts parts = SplitTime(SerialOf(value));
  if (picture.blank_when_zero && parts.hours == 0 && parts.minutes == 0 && parts.seconds == 0) {
    return Blanks(picture);
  }
  // The clock type is not stored in the picture; a morning or afternoon cell is what makes it a
  // twelve-hour one.
  const bool twelve_hour = std::any_of(picture.cells.begin(), picture.cells.end(), [](auto& c) {
    return c.role == CellRole::MorningAfternoon;
  });
  int32_t hours = parts.hours;
  // Must be taken before the hour is folded to twelve: 0 becomes 12 in the morning, 12 stays 12 in
  // the afternoon and 13 becomes 1.
  const bool afternoon = hours >= 12;
  if (twelve_hour) {
    if (hours == 0) hours = 12;
    if (hours > 12) hours -= 12;
  }
  const NameTables& names = CurrentNames();
  const std::string& clock_text = picture.own_clock_texts
                                      ? (afternoon ? picture.afternoon : picture.morning)
                                      : (afternoon ? names.afternoon : names.morning);
  std::string out;
  for (size_t k = 0; k < picture.cells.size();) {
    const PictureCell& cell = picture.cells[k];
    switch (cell.role) {
      case CellRole::HourDigit:
      case CellRole::MinuteDigit:
      case CellRole::SecondDigit: {
        const size_t run = RunOf(picture, k);
        const int32_t part = cell.role == CellRole::HourDigit     ? hours
                             : cell.role == CellRole::MinuteDigit ? parts.minutes
                                                                  : parts.seconds;
        AppendPart(picture, k, run, part, out);
        k += run;
        continue;
      }
      case CellRole::MorningAfternoon:
        // One step fills two cells, and a text shorter than two characters is padded with blanks.
        // Longer texts show their first two characters.
        out.push_back(clock_text.size() > 0 ? clock_text[0] : ' ');
        if (k + 1 < picture.cells.size())
          out.push_back(clock_text.size() > 1 ? clock_text[1] : ' ');
        k += 2;
        continue;
      default:
        out.push_back(cell.character);
        ++k;
        continue;
    }
  }
  out.resize(static_cast<size_t>(picture.width), ' ');
  return out;
}

}  // namespace

std::string Format(const Value& value, const CompiledPicture& picture) {
  // An invalid picture gives an empty string, which differs from the full-width blanks of
  // blank-when-zero.
  if (!picture.valid) return {};
  switch (picture.kind) {
    case PictureKind::Number:
      return FormatNumber(value, picture);
    case PictureKind::Exponent:
      return FormatExponent(value, picture);
    case PictureKind::Pattern:
      return FormatPattern(value, picture);
    case PictureKind::String:
      return FormatString(value, picture);
    case PictureKind::KeyIn:
      return FormatKeyIn(value, picture);
    case PictureKind::Date:
      return FormatDate(value, picture);
    case PictureKind::Time:
      return FormatTime(value, picture);
  }
  return {};
}

std::string Format(const Value& value, std::string_view picture) {
  // The temporary shared pointer lives until the call returns, so the picture stays valid even if
  // the cache replaces its entry meanwhile.
  return Format(value, *CachedPicture(picture));
}

}  // namespace songloft::values
