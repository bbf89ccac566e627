// Reads text laid out by a picture back into a plain number, a date serial
// or a time value, one character per cell, as forgiving of other layouts as
// the cells allow.
#include <algorithm>
#include <string>

#include "values/CharacterTables.h"
#include "values/Dates.h"
#include "values/Locale.h"
#include "values/PictureFormat.h"

namespace songloft::values {
namespace {

// Part values stop growing here; no picture has more than four cells a part.
constexpr int64_t kPartLimit = 1'000'000'000;
constexpr size_t kMonthMatchLength = 3;
constexpr int64_t kNoMonthMatch = 13;  // carries into January of the next year

bool IsDigitChar(char c) {
  return c >= '0' && c <= '9';
}

std::string ReadNumberCells(std::string_view text, const CompiledPicture& picture) {
  std::string out;
  bool negative = false;
  const size_t length = std::min(text.size(), picture.cells.size());
  for (size_t k = 0; k < length; ++k) {
    const char c = text[k];
    const CellRole role = picture.cells[k].role;
    switch (role) {
      case CellRole::Digit:
      case CellRole::LeadingDigit:
      case CellRole::Grouping:
      case CellRole::Sign:
        if (c == '(' || c == '-') {
          negative = true;
        } else if (c == '+') {
          negative = false;
        } else if (IsDigitChar(c)) {
          out.push_back(c);
        } else if (c == ' ' && role == CellRole::LeadingDigit) {
          out.push_back('0');
        }
        break;
      case CellRole::Decimal:
        out.push_back('.');
        break;
      case CellRole::ImpliedDecimal:
        out.push_back(c);
        out.push_back('.');
        break;
      case CellRole::ExponentSign:
        out.push_back('e');
        out.push_back(c == '-' ? '-' : '+');
        break;
      case CellRole::PatternPosition:
        out.push_back(c);
        break;
      default:
        break;
    }
  }
  return negative ? "-" + out : out;
}

// Keeps what can belong to a number: digits, points, one exponent letter
// with its sign, and a leading "-".
std::string ReadFreeNumber(std::string_view text) {
  std::string out;
  bool negative = false;
  bool have_exponent = false;
  bool after_exponent_letter = false;
  for (char c : text) {
    const bool was_after_exponent_letter = after_exponent_letter;
    after_exponent_letter = false;
    if (IsDigitChar(c) || c == '.') {
      out.push_back(c);
    } else if ((c == 'e' || c == 'E') && !have_exponent) {
      out.push_back(c);
      have_exponent = true;
      after_exponent_letter = true;
    } else if ((c == '+' || c == '-') && was_after_exponent_letter) {
      out.push_back(c);
    } else if (c == '-' && out.empty()) {
      negative = true;
    }
  }
  return negative ? "-" + out : out;
}

bool IsDatePart(CellRole role) {
  return role == CellRole::MonthDigit || role == CellRole::DayDigit || role == CellRole::YearDigit;
}

bool IsTimePart(CellRole role) {
  return role == CellRole::HourDigit || role == CellRole::MinuteDigit ||
         role == CellRole::SecondDigit;
}

// Reads a digit into `part` at cell k and text position t; true when it
// took one. A blank before the part's first digit is one of its positions
// (a leading digit shown blank); any other non-digit, or a blank once the
// part is under way, ends the part and is read again at the next cell, so a
// separator typed ends the part it stands in ("0/5/99" is 0/05/99).
bool ReadPartCell(const CompiledPicture& picture, std::string_view text, size_t& k, size_t& t,
                  int64_t& part, bool started) {
  const char c = text[t];
  if (IsDigitChar(c)) {
    part = std::min(part * 10 + (c - '0'), kPartLimit);
    ++t, ++k;
    return true;
  }
  if (c == ' ' && !started) {
    ++t, ++k;
    return false;
  }
  const CellRole role = picture.cells[k].role;
  while (k < picture.cells.size() && picture.cells[k].role == role) ++k;
  return false;
}

// The month whose short name the text starts with, 13 when none does.
int64_t MatchMonth(std::string_view text) {
  const std::string_view candidate = text.substr(0, kMonthMatchLength);
  const NameTables& names = CurrentNames();
  const CharacterTables& tables = CurrentCharacterTables();
  for (size_t i = 0; i < names.short_months.size(); ++i) {
    const std::string& name = names.short_months[i];
    if (name.size() == candidate.size() && tables.CompareCaseInsensitive(candidate, name) == 0) {
      return static_cast<int64_t>(i) + 1;
    }
  }
  return kNoMonthMatch;
}

// Whether cell k is the last of a run of year cells that no other part's
// digits follow: a year typed there may run on to four digits.
bool YearMayRunOn(const CompiledPicture& picture, size_t k) {
  const auto& cells = picture.cells;
  if (k == 0 || k > cells.size() || cells[k - 1].role != CellRole::YearDigit) return false;
  return k == cells.size() || !IsDatePart(cells[k].role);
}

constexpr int kFullYearDigits = 4;

std::string ReadDate(std::string_view text, const CompiledPicture& picture) {
  int64_t month = 0, day = 0, year = 0;
  int month_digits = 0, day_digits = 0, year_digits = 0;
  size_t k = 0, t = 0;
  while (k < picture.cells.size() && t < text.size()) {
    const CellRole role = picture.cells[k].role;
    if (IsDatePart(role)) {
      int64_t& part = role == CellRole::MonthDigit ? month
                      : role == CellRole::DayDigit ? day
                                                   : year;
      int& digits = role == CellRole::MonthDigit ? month_digits
                    : role == CellRole::DayDigit ? day_digits
                                                 : year_digits;
      if (ReadPartCell(picture, text, k, t, part, digits > 0)) ++digits;
      // Four digits typed where the picture shows two are the year as typed.
      if (role == CellRole::YearDigit && YearMayRunOn(picture, k)) {
        while (t < text.size() && IsDigitChar(text[t]) && year_digits < kFullYearDigits) {
          year = year * 10 + (text[t] - '0');
          ++year_digits, ++t;
        }
      }
      continue;
    }
    if (role == CellRole::MonthName &&
        (k == 0 || picture.cells[k - 1].role != CellRole::MonthName)) {
      month = MatchMonth(text.substr(t));
    }
    ++t, ++k;
  }
  const bool has_day = std::any_of(picture.cells.begin(), picture.cells.end(),
                                   [](auto& cell) { return cell.role == CellRole::DayDigit; });
  if (!has_day && (month != 0 || year != 0)) day = 1;
  if (month == 0 && day == 0 && year == 0) return "0";
  if (year_digits <= 2) {
    year = YearOfTwoDigits(static_cast<int32_t>(year), Year(Today()));
  } else if (year < kFirstYear) {
    return std::to_string(kBadDate);  // a year typed in full is read as typed
  }
  return std::to_string(DateWithCarry(month, day, year));
}

std::string ReadTime(std::string_view text, const CompiledPicture& picture) {
  const NameTables& names = CurrentNames();
  const std::string& morning = picture.own_clock_texts ? picture.morning : names.morning;
  const std::string& afternoon = picture.own_clock_texts ? picture.afternoon : names.afternoon;
  int64_t hours = 0, minutes = 0, seconds = 0;
  bool hours_started = false, minutes_started = false, seconds_started = false;
  bool midnight_hour = false;  // "12" read before the morning text
  size_t k = 0, t = 0;
  while (k < picture.cells.size() && t < text.size()) {
    const CellRole role = picture.cells[k].role;
    if (IsTimePart(role)) {
      int64_t& part = role == CellRole::HourDigit     ? hours
                      : role == CellRole::MinuteDigit ? minutes
                                                      : seconds;
      bool& started = role == CellRole::HourDigit     ? hours_started
                      : role == CellRole::MinuteDigit ? minutes_started
                                                      : seconds_started;
      if (ReadPartCell(picture, text, k, t, part, started)) started = true;
      continue;
    }
    if (role == CellRole::MorningAfternoon) {
      const char c = text[t];
      if (!afternoon.empty() && c == afternoon[0]) {
        if (hours != 12) hours += 12;
      } else if (!morning.empty() && c == morning[0] && hours == 12) {
        hours = 0;
        midnight_hour = true;
      }
    }
    ++t, ++k;
  }
  if (hours > 23 || minutes > 59 || seconds > 59) return std::to_string(kBadTime);
  if (hours == 0 && minutes == 0 && seconds == 0) {
    return std::to_string(midnight_hour ? kFirstTimeValue : kNoTime);
  }
  return std::to_string(BuildTime(hours, minutes, seconds, 0));
}

}  // namespace

std::string DeformatText(std::string_view text, const CompiledPicture& picture) {
  if (!picture.valid) return {};
  switch (picture.kind) {
    case PictureKind::Number:
    case PictureKind::Exponent:
    case PictureKind::Pattern:
    case PictureKind::KeyIn:
      return ReadNumberCells(text, picture);
    case PictureKind::String:
      return ReadFreeNumber(text.substr(0, static_cast<size_t>(picture.width)));
    case PictureKind::Date:
      return ReadDate(text, picture);
    case PictureKind::Time:
      return ReadTime(text, picture);
  }
  return {};
}

std::string DeformatText(std::string_view text, std::string_view picture) {
  if (picture.empty()) return ReadFreeNumber(text);
  return DeformatText(text, *CachedPicture(picture));
}

Value Deformat(std::string_view text, std::string_view picture) {
  return Value::FromText(DeformatText(text, picture));
}

}  // namespace songloft::values
