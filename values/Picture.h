// Display pictures in their compiled form: the kind, the blank-when-zero
// flag, the width and one cell (character, role) per output position, and the
// compiler that turns a picture text such as "n-10.2", "@s50", "D4" or "T3"
// into it. Formatting and reading back work only from this form.
//
// Picture text: an optional "@", a kind letter (either case), the kind's
// parameters; at most kMaxPictureLength characters. A final "B" or "b" sets
// blank-when-zero and is removed.
//
//   N  "N" [currency] [sign] [fill] width [grouping] [decimal] [places] [sign] [currency]
//      currency "$" or "~text~"; sign "-" or "(" … ")"; fill "0", "_" or "*";
//      grouping and decimal from ".", "_" (blank), "`" (comma), "V"/"v" (implied)
//   E  "E" width (7 …) [grouping] [decimal] [integer digits]
//   P  "P" pattern "P" ("#" digit, "<" leading digit, all else literal)
//   K  "K" pattern "K" ("#", "<", "?", "@", "^", "_" positions, "|" stop,
//      "\" makes the next character literal)
//   S  "S" width
//   D  "D" [fill] 1 … 18 [separator]   separator "-", ".", "_" (blank), "`" (comma)
//   T  "T" [fill] 1 … 8 [separator]
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace songloft::values {

inline constexpr size_t kMaxPictureLength = 255;
inline constexpr int32_t kMaxPictureWidth = 255;
inline constexpr int32_t kMinExponentWidth = 7;
inline constexpr int32_t kExponentCells = 5;  // "E", exponent sign, three exponent digits
inline constexpr int32_t kExponentDigits = 3;
inline constexpr int32_t kGroupingPeriod = 4;  // every fourth integer cell from the units groups
inline constexpr int32_t kLastDatePicture = 18;
inline constexpr int32_t kLastTimePicture = 8;
inline constexpr int32_t kShortLocaleDate = 17;  // D17
inline constexpr int32_t kLongLocaleDate = 18;   // D18
inline constexpr int32_t kShortLocaleTime = 7;   // T7
inline constexpr int32_t kLongLocaleTime = 8;    // T8
inline constexpr int32_t kFullNameDate = 4;      // D4: twelve name cells, the name as written

enum class PictureKind { Number, Exponent, Date, Time, Pattern, String, KeyIn };

enum class CellRole {
  Literal,
  Grouping,
  Decimal,
  Digit,         // always shows a digit; its character when it has none
  LeadingDigit,  // shows its character (the fill) left of the number's first digit
  Sign,
  Currency,
  MonthDigit,  // date and time digits: the character is what a digit 0 shows,
  DayDigit,    // blank for a leading digit, "0" otherwise
  YearDigit,
  MonthName,
  HourDigit,
  MinuteDigit,
  SecondDigit,
  Separator,
  MorningAfternoon,  // first character of the text; the next cell shows the second
  ExponentSign,
  ImpliedDecimal,   // the units digit, marking the point without showing one
  PatternPosition,  // one character of the text; in key-in pictures the character is the
                    // pattern letter, which tells an entry control what the position takes
  Stop,
};

struct PictureCell {
  char character = ' ';
  CellRole role = CellRole::Literal;
};

struct CompiledPicture {
  bool valid = false;
  PictureKind kind = PictureKind::String;
  bool blank_when_zero = false;
  int32_t width = 0;
  std::vector<PictureCell> cells;

  // N and E: the integer cells are [integer_begin, integer_end), the last of
  // them the units; the `places` fraction digits start at fraction_begin.
  int32_t integer_begin = 0;
  int32_t integer_end = 0;
  int32_t fraction_begin = 0;
  int32_t places = 0;
  bool floating = false;  // sign and currency move up to the first digit shown

  // D: month names keep their own letter case instead of upper case.
  bool keep_name_case = false;
  // T7 and T8 carry the locale's morning and afternoon texts; the other time
  // pictures take them from the name tables when used.
  bool own_clock_texts = false;
  std::string morning, afternoon;
};

// A digit of a date or time part: month, day, year, hour, minute, second.
bool IsPartDigit(CellRole role);

// An invalid picture comes back with valid false and no cells.
CompiledPicture CompilePicture(std::string_view picture);

// The compiled form from a small process-wide cache (pictures repeat across
// every row of a list); safe from any thread, and recompiled when the locale
// pictures change. Never null.
std::shared_ptr<const CompiledPicture> CachedPicture(std::string_view picture);

}  // namespace songloft::values
