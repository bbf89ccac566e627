// Compiles picture texts into kind, width and cells, and keeps the small
// cache of compiled pictures shared by every thread.
#include "values/Picture.h"

#include <array>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "values/PictureLocale.h"

namespace songloft::values {
namespace {

// Turns a picture text into a row of cells, each a character with a role, plus the kind and flags
// that go with them. CompilePicture strips the outer marks and passes the rest to one compiler
// chosen by the first letter; that compiler fills the cells and reports failure by returning
// false, upon which the half-built picture is dropped. The compilers read from left to right
// through a shared position and must end exactly at the end of the text. CachedPicture puts a
// locked map in front, whose entries count only for the locale generation they were compiled
// under.
constexpr size_t kPictureCacheLimit = 512;

bool IsDigitChar(char c) {
  return c >= '0' && c <= '9';
}
char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Decimal digits at `at`, advanced past them; -1 when there are none. Values
// beyond `limit` read as limit + 1 so that they fail the caller's range check.
int32_t ReadCount(std::string_view text, size_t& at, int32_t limit) {
  if (at >= text.size() || !IsDigitChar(text[at])) return -1;
  int32_t value = 0;
  while (at < text.size() && IsDigitChar(text[at])) {
    // Capping at each step also keeps a long run of digits from overflowing. With a limit of 99,
    // "1234" reads as 1, 12, 100 and 100, and the position still moves past all four digits.
    value = std::min(value * 10 + (text[at] - '0'), limit + 1);
    ++at;
  }
  return value;
}

bool IsFill(char c) {
  return c == '0' || c == '_' || c == '*';
}

// The character a leading digit of a number shows left of the first digit.
char NumberFillCharacter(char fill) {
  // Both "_" and no fill at all give a blank; CompileNumber still tells them apart, since only a
  // missing fill brings default grouping.
  return fill == '0' || fill == '*' ? fill : ' ';
}

bool IsPointCharacter(char c) {
  return c == '.' || c == '_' || c == '`' || c == 'V' || c == 'v';
}
bool IsImplied(char c) {
  return c == 'V' || c == 'v';
}

// What a grouping or decimal character shows.
char ShownPointCharacter(char c) {
  switch (c) {
    case '_':
      return ' ';
    case '`':
      return ',';
    default:
      return c;
  }
}

// "$" or "~text~" at `at`; false on an unclosed "~".
bool ReadCurrency(std::string_view text, size_t& at, std::string& currency) {
  // With neither mark present, nothing is consumed, the currency stays as it was and the result is
  // true, because a currency is optional.
  if (at < text.size() && text[at] == '$') {
    currency.assign(1, '$');  // not = "$", which GCC 12 warns of wrongly (-Wrestrict)
    ++at;
  } else if (at < text.size() && text[at] == '~') {
    const size_t close = text.find('~', at + 1);
    if (close == std::string_view::npos) return false;
    currency = std::string(text.substr(at + 1, close - at - 1));
    at = close + 1;
  }
  return true;
}

// Integer cells from the left, `count` of them, the last the units (an
// implied-decimal cell when `implied`); every kGroupingPeriod-th from the
// units is a grouping cell when `grouping` is not 0.
void AppendIntegerCells(std::vector<PictureCell>& cells, int32_t count, bool implied, char fill,
                        char grouping) {
  // Grouping cells are part of `count`. With a period of 4, a count of 7 puts grouping at position
  // 4 and leaves six digits, as in 999,999. The units cell is '0' whatever the fill, and a count
  // of 0 adds nothing.
  for (int32_t position = count; position >= 1; --position) {
    if (position == 1) {
      cells.push_back({'0', implied ? CellRole::ImpliedDecimal : CellRole::Digit});
    } else if (grouping != 0 && position % kGroupingPeriod == 0) {
      cells.push_back({grouping, CellRole::Grouping});
    } else {
      cells.push_back({fill, CellRole::LeadingDigit});
    }
  }
}

void AppendText(std::vector<PictureCell>& cells, std::string_view text, CellRole role) {
  for (char c : text) cells.push_back({c, role});
}

// Reads, in this order, currency, sign, fill, width, one or two point characters, places, sign and
// currency; only the width is required. Cells are added after all checks have passed, and their
// number equals the width.
bool CompileNumber(std::string_view text, CompiledPicture& picture) {
  size_t at = 0;
  std::string leading_currency, trailing_currency;
  if (!ReadCurrency(text, at, leading_currency)) return false;
  char leading_sign = 0;
  if (at < text.size() && (text[at] == '-' || text[at] == '(')) leading_sign = text[at++];
  char fill = 0;
  // The fill is taken before the width, so "010.2" is a zero fill with width 10, and a lone "0"
  // fails for want of a width.
  if (at < text.size() && IsFill(text[at])) fill = text[at++];
  const int32_t width = ReadCount(text, at, kMaxPictureWidth);
  if (width < 1 || width > kMaxPictureWidth) return false;
  char first_point = 0, second_point = 0;
  if (at < text.size() && IsPointCharacter(text[at])) first_point = text[at++];
  if (first_point != 0 && at < text.size() && IsPointCharacter(text[at])) {
    second_point = text[at++];
  }
  int32_t places = 0;
  if (first_point != 0) {
    // A point with no digits after it reads as -1 and becomes 0 places, which the grouping step
    // below relies on.
    places = std::max(ReadCount(text, at, kMaxPictureWidth), 0);
    if (places > kMaxPictureWidth) return false;
  }
  char trailing_sign = 0;
  if (at < text.size() && (text[at] == '-' || text[at] == ')')) trailing_sign = text[at++];
  if (!ReadCurrency(text, at, trailing_currency)) return false;
  if (at != text.size()) return false;
  // One sign only, and "(" needs its ")".
  if ((leading_sign == '(') != (trailing_sign == ')')) return false;
  // The check above has already paired the parentheses, so this one only has to refuse a leading
  // minus followed by another sign.
  if (leading_sign == '-' && trailing_sign != 0) return false;

  char grouping = 0, decimal = 0;
  if (second_point != 0) {
    grouping = first_point, decimal = second_point;
  } else {
    decimal = first_point;
  }
  // A point without places separates groups instead of decimals: "10." groups with "." and has no
  // decimal character. With two points, as in "10.`", the second one replaces the first as
  // grouping.
  if (decimal != 0 && places == 0) {
    grouping = decimal;
    decimal = 0;
  }
  // An implied decimal has no character to group with.
  if (grouping != 0 && IsImplied(grouping)) return false;
  char shown_grouping = 0;
  if (grouping != 0) {
    shown_grouping = ShownPointCharacter(grouping);
  } else if (fill == 0) {
    // Default grouping applies only when no fill was written, and it avoids the decimal character:
    // "10.2" groups with ",", while "10`2" shows a decimal comma and groups with ".".
    shown_grouping = decimal == '`' ? '.' : ',';
  }

  const bool implied = decimal != 0 && IsImplied(decimal);
  const int32_t signs = (leading_sign != 0) + (trailing_sign != 0);
  // Everything but the integer part is fixed, and the integer part takes what is left of the
  // width. "10.2" has 2 places and a point, so 7 integer cells remain.
  const int64_t fixed = static_cast<int64_t>(leading_currency.size()) +
                        static_cast<int64_t>(trailing_currency.size()) + signs + places +
                        (decimal != 0 ? 1 : 0);
  if (fixed > width) return false;
  // An implied decimal is counted in `fixed` but has no cell of its own, so its cell goes back to
  // the integer part: "10V2" has 8 integer cells and 2 places. Counting it first also guarantees
  // the units cell that carries the ImpliedDecimal role: "2V2" is refused and "3V2" gets one
  // integer cell.
  const int32_t integer_cells = width - static_cast<int32_t>(fixed) + (implied ? 1 : 0);

  auto& cells = picture.cells;
  AppendText(cells, leading_currency, CellRole::Currency);
  if (leading_sign != 0) cells.push_back({leading_sign, CellRole::Sign});
  picture.integer_begin = static_cast<int32_t>(cells.size());
  AppendIntegerCells(cells, integer_cells, implied, NumberFillCharacter(fill), shown_grouping);
  picture.integer_end = static_cast<int32_t>(cells.size());
  if (decimal != 0 && !implied) cells.push_back({ShownPointCharacter(decimal), CellRole::Decimal});
  // With an implied decimal no cell stands between the two parts, so this equals integer_end.
  picture.fraction_begin = static_cast<int32_t>(cells.size());
  for (int32_t i = 0; i < places; ++i) cells.push_back({'0', CellRole::Digit});
  if (trailing_sign != 0) cells.push_back({trailing_sign, CellRole::Sign});
  AppendText(cells, trailing_currency, CellRole::Currency);

  picture.kind = PictureKind::Number;
  picture.places = places;
  picture.floating = fill != '0' && fill != '*';
  return true;
}

// The number after the point counts the digits before the decimal, not the places; the places are
// whatever the width leaves. A single point is always the decimal here, even with no number after
// it, and there is no default grouping.
bool CompileExponent(std::string_view text, CompiledPicture& picture) {
  size_t at = 0;
  const int32_t width = ReadCount(text, at, kMaxPictureWidth);
  if (width < kMinExponentWidth || width > kMaxPictureWidth) return false;
  char first_point = 0, second_point = 0;
  if (at < text.size() && IsPointCharacter(text[at])) first_point = text[at++];
  if (first_point != 0 && at < text.size() && IsPointCharacter(text[at])) {
    second_point = text[at++];
  }
  char grouping = 0, decimal = '.';
  if (second_point != 0) {
    grouping = first_point, decimal = second_point;
  } else if (first_point != 0) {
    decimal = first_point;
  }
  // An implied decimal would leave the mantissa without a point to show.
  if (IsImplied(decimal) || (grouping != 0 && IsImplied(grouping))) return false;
  const int32_t integer_digits = std::max(ReadCount(text, at, kMaxPictureWidth), 0);
  if (at != text.size()) return false;
  // The digits are given without their separators, so these are added on top. With a period of 4,
  // three digits need none and four need one, which never leaves a separator without a digit on
  // its left.
  const int32_t grouping_cells =
      grouping != 0 && integer_digits > 0 ? (integer_digits - 1) / (kGroupingPeriod - 1) : 0;
  // The two ones are the sign cell and the decimal cell. kExponentCells has to match the "E", the
  // exponent sign and the kExponentDigits cells added at the end, or the cells no longer add up to
  // the width.
  const int64_t fixed = 1 + integer_digits + grouping_cells + 1 + kExponentCells;
  if (fixed > width) return false;
  const int32_t places = width - static_cast<int32_t>(fixed);

  auto& cells = picture.cells;
  cells.push_back({'-', CellRole::Sign});
  picture.integer_begin = 1;
  AppendIntegerCells(cells, integer_digits + grouping_cells, false, ' ',
                     grouping != 0 ? ShownPointCharacter(grouping) : 0);
  picture.integer_end = static_cast<int32_t>(cells.size());
  cells.push_back({ShownPointCharacter(decimal), CellRole::Decimal});
  picture.fraction_begin = static_cast<int32_t>(cells.size());
  for (int32_t i = 0; i < places; ++i) cells.push_back({'0', CellRole::Digit});
  cells.push_back({'E', CellRole::Literal});
  cells.push_back({'+', CellRole::ExponentSign});
  for (int32_t i = 0; i < kExponentDigits; ++i) cells.push_back({'0', CellRole::Digit});

  picture.kind = PictureKind::Exponent;
  picture.places = places;
  picture.floating = true;
  return true;
}

// There is no escape character here, so "#" and "<" cannot be literals. "<#/##" becomes a blank
// leading digit, a digit, the literal "/" and two digits.
bool CompilePattern(std::string_view pattern, CompiledPicture& picture) {
  for (char c : pattern) {
    if (c == '#') {
      picture.cells.push_back({'0', CellRole::Digit});
    } else if (c == '<') {
      picture.cells.push_back({' ', CellRole::LeadingDigit});
    } else {
      picture.cells.push_back({c, CellRole::Literal});
    }
  }
  picture.kind = PictureKind::Pattern;
  return true;
}

// Unlike CompilePattern, digit positions start out blank rather than '0'. A "|" takes a cell of
// its own and so adds to the width, while a backslash takes none: "\#" is one literal cell.
bool CompileKeyIn(std::string_view pattern, CompiledPicture& picture) {
  auto& cells = picture.cells;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    switch (c) {
      case '#':
        cells.push_back({' ', CellRole::Digit});
        break;
      case '<':
        cells.push_back({' ', CellRole::LeadingDigit});
        break;
      case '?':
      case '@':
      case '^':
      case '_':
        cells.push_back({c, CellRole::PatternPosition});
        break;
      case '|':
        cells.push_back({' ', CellRole::Stop});
        break;
      case '\\':
        // A backslash must have a character of the pattern to make literal.
        if (++i >= pattern.size()) return false;
        cells.push_back({pattern[i], CellRole::Literal});
        break;
      default:
        cells.push_back({c, CellRole::Literal});
        break;
    }
  }
  picture.kind = PictureKind::KeyIn;
  return true;
}

bool CompileString(std::string_view text, CompiledPicture& picture) {
  size_t at = 0;
  const int32_t width = ReadCount(text, at, kMaxPictureWidth);
  if (width < 1 || width > kMaxPictureWidth || at != text.size()) return false;
  picture.cells.assign(static_cast<size_t>(width), PictureCell{' ', CellRole::PatternPosition});
  picture.kind = PictureKind::String;
  return true;
}

// Date layouts by picture number: M/D leading month/day digit, m/d digits,
// y year digit, N month name, "/" and "," separators, "_" a blank separator,
// " " a blank literal.
constexpr std::array<std::string_view, 16> kDateLayouts = {
    "Mm/dd/yy", "Mm/dd/yyyy", "NNN Dd,yyyy", "NNNNNNNNNNNN Dd, yyyy",
    "Dd/mm/yy", "Dd/mm/yyyy", "Dd_NNN_yy",   "Dd_NNN_yyyy",
    "yy/mm/dd", "yyyy/mm/dd", "yymmdd",      "yyyymmdd",
    "mm/yy",    "mm/yyyy",    "yy/mm",       "yyyy/mm",
};

// Time layouts: H leading hour digit, h hour digit, m minute, s second,
// ":" separator, X morning/afternoon, then the literal M.
constexpr std::array<std::string_view, 6> kTimeLayouts = {
    "Hh:mm", "Hhmm", "Hh:mmXM", "Hh:mm:ss", "Hhmmss", "Hh:mm:ssXM",
};

// The choice between Separator and Literal matters to CompileDateOrTime, which replaces separators
// only: the blanks of "Dd_NNN_yy" can become "-", but the blank after the comma in "Dd, yyyy"
// stays.
std::vector<PictureCell> DateLayoutCells(std::string_view layout) {
  std::vector<PictureCell> cells;
  for (char c : layout) {
    switch (c) {
      case 'M':
        cells.push_back({' ', CellRole::MonthDigit});
        break;
      case 'm':
        cells.push_back({'0', CellRole::MonthDigit});
        break;
      case 'D':
        cells.push_back({' ', CellRole::DayDigit});
        break;
      case 'd':
        cells.push_back({'0', CellRole::DayDigit});
        break;
      case 'y':
        cells.push_back({'0', CellRole::YearDigit});
        break;
      case 'N':
        cells.push_back({' ', CellRole::MonthName});
        break;
      case '_':
        cells.push_back({' ', CellRole::Separator});
        break;
      case '/':
      case ',':
        cells.push_back({c, CellRole::Separator});
        break;
      default:
        cells.push_back({c, CellRole::Literal});
        break;
    }
  }
  return cells;
}

// "XM" gives one MorningAfternoon cell for the letter that varies and, through the default case, a
// literal "M".
std::vector<PictureCell> TimeLayoutCells(std::string_view layout) {
  std::vector<PictureCell> cells;
  for (char c : layout) {
    switch (c) {
      case 'H':
        cells.push_back({' ', CellRole::HourDigit});
        break;
      case 'h':
        cells.push_back({'0', CellRole::HourDigit});
        break;
      case 'm':
        cells.push_back({'0', CellRole::MinuteDigit});
        break;
      case 's':
        cells.push_back({'0', CellRole::SecondDigit});
        break;
      case ':':
        cells.push_back({':', CellRole::Separator});
        break;
      case 'X':
        cells.push_back({' ', CellRole::MorningAfternoon});
        break;
      default:
        cells.push_back({c, CellRole::Literal});
        break;
    }
  }
  return cells;
}

// D and T: [fill] number [separator].
bool CompileDateOrTime(std::string_view text, bool date, CompiledPicture& picture) {
  size_t at = 0;
  char fill = 0;
  // A leading "0" is taken as the fill, so "01" is picture 1 with a zero fill and "010" is picture
  // 10.
  if (at < text.size() && IsFill(text[at])) fill = text[at++];
  const int32_t last = date ? kLastDatePicture : kLastTimePicture;
  const int32_t number = ReadCount(text, at, last);
  if (number < 1 || number > last) return false;
  char separator = 0;
  if (at < text.size() &&
      (text[at] == '-' || text[at] == '.' || text[at] == '_' || text[at] == '`')) {
    separator = ShownPointCharacter(text[at++]);
  }
  if (at != text.size()) return false;

  if (date && number >= kShortLocaleDate) {
    const auto locale = CurrentLocalePictures();
    // The cells are copied, so the compiled picture keeps the locale of this moment. That is why
    // the cache compares generations.
    picture.cells = number == kShortLocaleDate ? locale->short_date : locale->long_date;
  } else if (!date && number >= kShortLocaleTime) {
    const auto locale = CurrentLocalePictures();
    picture.cells = number == kShortLocaleTime ? locale->short_time : locale->long_time;
    picture.own_clock_texts = true;
    picture.morning = locale->morning;
    picture.afternoon = locale->afternoon;
  } else if (date) {
    // Locale numbers are handled above, so the index stays inside the table as long as
    // kShortLocaleDate is no more than one past the last layout. A change to the table must keep
    // that in step.
    picture.cells = DateLayoutCells(kDateLayouts[static_cast<size_t>(number - 1)]);
  } else {
    picture.cells = TimeLayoutCells(kTimeLayouts[static_cast<size_t>(number - 1)]);
  }
  // Locale cells are not built from the tables here, so an empty or too wide layout is caught
  // before the picture is used.
  if (picture.cells.empty() || picture.cells.size() > static_cast<size_t>(kMaxPictureWidth)) {
    return false;
  }
  for (PictureCell& cell : picture.cells) {
    // The fill goes into all digit cells, not just leading ones, and leaves month names and the
    // morning/afternoon cell alone because IsPartDigit excludes them.
    if (fill != 0 && IsPartDigit(cell.role)) cell.character = fill;
    if (separator != 0 && cell.role == CellRole::Separator) cell.character = separator;
  }
  picture.kind = date ? PictureKind::Date : PictureKind::Time;
  picture.keep_name_case = date && (number == kFullNameDate || number == kLongLocaleDate);
  return true;
}

// The mutex guards the map only. Compiled pictures are const and held by shared pointer, so one
// that a caller holds outlives its removal from the map.
struct PictureCache {
  std::shared_mutex mutex;
  struct Entry {
    uint64_t generation = 0;
    std::shared_ptr<const CompiledPicture> picture;
  };
  std::unordered_map<std::string, Entry> entries;
};

PictureCache& Cache() {
  static PictureCache cache;
  return cache;
}

}  // namespace

bool IsPartDigit(CellRole role) {
  switch (role) {
    case CellRole::MonthDigit:
    case CellRole::DayDigit:
    case CellRole::YearDigit:
    case CellRole::HourDigit:
    case CellRole::MinuteDigit:
    case CellRole::SecondDigit:
      return true;
    default:
      return false;
  }
}

CompiledPicture CompilePicture(std::string_view text) {
  if (text.size() > kMaxPictureLength) return {};
  if (!text.empty() && text.front() == '@') text.remove_prefix(1);
  bool blank_when_zero = false;
  // The "B" comes off before the letter is looked at, so in "P##PB" the closing "P" is last again
  // when the pattern is cut out.
  if (!text.empty() && (text.back() == 'B' || text.back() == 'b')) {
    blank_when_zero = true;
    text.remove_suffix(1);
  }
  // A letter and at least one more character must remain; this also makes the call to front()
  // below valid.
  if (text.size() < 2) return {};

  CompiledPicture picture;
  const char letter = text.front();
  const std::string_view parameters = text.substr(1);
  bool ok = false;
  switch (UpperAscii(letter)) {
    case 'N':
      ok = CompileNumber(parameters, picture);
      break;
    case 'E':
      ok = CompileExponent(parameters, picture);
      break;
    case 'S':
      ok = CompileString(parameters, picture);
      break;
    case 'D':
      ok = CompileDateOrTime(parameters, true, picture);
      break;
    case 'T':
      ok = CompileDateOrTime(parameters, false, picture);
      break;
    case 'P':
    case 'K':
      // The pattern runs to a closing letter written like the opening one.
      if (text.size() >= 3 && text.back() == letter) {
        // The length test above requires at least one pattern character. Only the last character
        // closes the pattern, so the same letter may also appear inside it as a literal.
        const std::string_view pattern = text.substr(1, text.size() - 2);
        ok = UpperAscii(letter) == 'P' ? CompilePattern(pattern, picture)
                                       : CompileKeyIn(pattern, picture);
      }
      break;
    default:
      break;
  }
  // P and K patterns state no width, so their cell count is checked here. The failure result is a
  // default picture, on which `valid` was not set by this code.
  if (!ok || picture.cells.empty() ||
      picture.cells.size() > static_cast<size_t>(kMaxPictureWidth)) {
    return {};
  }
  picture.valid = true;
  picture.blank_when_zero = blank_when_zero;
  picture.width = static_cast<int32_t>(picture.cells.size());
  return picture;
}

std::shared_ptr<const CompiledPicture> CachedPicture(std::string_view text) {
  PictureCache& cache = Cache();
  const std::string key(text);
  // Read before compiling: if the generation moves on meanwhile, the entry carries the older
  // number and a later look-up compiles again instead of taking old cells for current ones.
  const uint64_t generation = LocalePicturesGeneration();
  {
    std::shared_lock lock(cache.mutex);
    const auto found = cache.entries.find(key);
    if (found != cache.entries.end() && found->second.generation == generation) {
      return found->second.picture;
    }
  }
  // Compiled with no lock held, so readers are not kept waiting. Two threads may compile the same
  // text; the later one replaces the entry, and each returns its own picture. Texts that do not
  // compile are cached as well.
  auto picture = std::make_shared<const CompiledPicture>(CompilePicture(text));
  std::unique_lock lock(cache.mutex);
  // At the limit the whole map is emptied rather than one entry chosen, even when the text being
  // added is already in it.
  if (cache.entries.size() >= kPictureCacheLimit) cache.entries.clear();
  cache.entries[key] = {generation, picture};
  return picture;
}

}  // namespace songloft::values
