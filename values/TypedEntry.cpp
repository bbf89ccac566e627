// Typed dates and times (see TypedEntry.h).
#include "values/TypedEntry.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "values/Dates.h"
#include "values/Locale.h"
#include "values/Picture.h"

namespace songloft::values {
namespace {

// A part of the picture: its role and how many cells it has.
struct PicturePart {
  CellRole role;
  int cells;
};

struct TypedLayoutOf {
  bool readable = false;
  PictureKind kind = PictureKind::Date;
  std::vector<PicturePart> parts;  // in the picture's order
  char separator = '/';
};

TypedLayoutOf LayoutOf(std::string_view picture) {
  TypedLayoutOf layout;
  const std::shared_ptr<const CompiledPicture> compiled = CachedPicture(picture);
  if (!compiled->valid ||
      (compiled->kind != PictureKind::Date && compiled->kind != PictureKind::Time)) {
    return layout;
  }
  layout.kind = compiled->kind;
  bool separator_seen = false;
  for (const PictureCell& cell : compiled->cells) {
    if (cell.role == CellRole::MonthName || cell.role == CellRole::MorningAfternoon) return {};
    if (IsPartDigit(cell.role)) {
      if (!layout.parts.empty() && layout.parts.back().role == cell.role) {
        ++layout.parts.back().cells;
      } else {
        layout.parts.push_back({cell.role, 1});
      }
    } else if (cell.role == CellRole::Separator && !separator_seen) {
      layout.separator = cell.character;
      separator_seen = true;
    }
  }
  layout.readable = !layout.parts.empty();
  return layout;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// What may stand between the parts of a typed date or time.
bool IsSeparator(char c, char picture_separator) {
  return c == picture_separator || c == '/' || c == '-' || c == '.' || c == ':' || c == ' ' ||
         c == ',';
}

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

struct Group {
  int64_t value = 0;
  int digits = 0;
};

// The runs of digits of the text; false when something else than digits
// and separators stands in it.
bool DigitGroups(std::string_view text, char separator, std::vector<Group>& groups) {
  bool in_group = false;
  for (char c : text) {
    if (IsDigit(c)) {
      if (!in_group) groups.emplace_back();
      in_group = true;
      Group& group = groups.back();
      // More than four digits to a part is refused below; keep the value small.
      if (group.digits < 9) group.value = group.value * 10 + (c - '0');
      ++group.digits;
    } else if (IsSeparator(c, separator)) {
      in_group = false;
    } else {
      return false;
    }
  }
  return true;
}

// One run of digits without separators laid over `count` parts from
// `from` on, from the right, each part taking as many digits as it has
// cells and the leftmost the rest.
std::vector<Group> SplitByCells(const Group& group, const std::vector<PicturePart>& parts,
                                size_t from, size_t count) {
  std::vector<Group> split(count);
  int64_t rest = group.value;
  int digits_left = group.digits;
  for (size_t index = count; index-- > 0 && digits_left > 0;) {
    const int take = index == 0 ? digits_left : std::min(digits_left, parts[from + index].cells);
    // A group holds at most nine digits' value; a longer part is refused.
    int64_t scale = 1;
    for (int i = 0; i < std::min(take, 10); ++i) scale *= 10;
    split[index] = {rest % scale, take};
    rest /= scale;
    digits_left -= take;
  }
  return split;
}

TypedValue Refused(std::string why) {
  TypedValue refused;
  refused.why = std::move(why);
  return refused;
}

TypedValue Accepted(int32_t value) {
  TypedValue accepted;
  accepted.ok = true;
  accepted.value = value;
  return accepted;
}

std::string LayoutText(const TypedLayoutOf& layout, bool full_year) {
  std::string text;
  for (const PicturePart& part : layout.parts) {
    if (!text.empty()) text.push_back(layout.separator == ' ' ? '/' : layout.separator);
    const char letter = part.role == CellRole::DayDigit      ? 'D'
                        : part.role == CellRole::MonthDigit  ? 'M'
                        : part.role == CellRole::YearDigit   ? 'Y'
                        : part.role == CellRole::HourDigit   ? 'H'
                        : part.role == CellRole::MinuteDigit ? 'M'
                                                             : 'S';
    const int width = part.role == CellRole::YearDigit && full_year ? 4
                      : part.role == CellRole::HourDigit            ? 1
                                                                    : std::max(part.cells, 2);
    text.append(static_cast<size_t>(width), letter);
  }
  return text;
}

// The digit groups of the text; a result already when the picture cannot
// read it, when it holds other characters (refused with `no_value`), or
// when it holds no digits at all (nothing typed, or the separators of an
// empty value, "  /  /").
std::optional<TypedValue> ReadGroups(std::string_view text, std::string_view picture,
                                     const TypedLayoutOf& layout, PictureKind kind,
                                     const std::string& no_value, std::vector<Group>& groups) {
  if (!layout.readable || layout.kind != kind) {
    return Refused("cannot be read through the picture " + std::string(picture));
  }
  if (!DigitGroups(text, layout.separator, groups)) return Refused(no_value);
  if (groups.empty()) return Accepted(0);
  return std::nullopt;
}

}  // namespace

bool ReadsTyped(std::string_view picture) {
  return LayoutOf(picture).readable;
}

std::string TypedLayout(std::string_view picture) {
  return LayoutText(LayoutOf(picture), false);
}

TypedValue ReadTypedDate(std::string_view typed, std::string_view picture) {
  const TypedLayoutOf layout = LayoutOf(picture);
  const std::string_view text = Trimmed(typed);
  const std::string hint = " (type it as " + LayoutText(layout, true) + ")";
  std::vector<Group> groups;
  if (std::optional<TypedValue> plain =
          ReadGroups(text, picture, layout, PictureKind::Date, "is no date" + hint, groups)) {
    return *plain;
  }
  std::vector<PicturePart> parts = layout.parts;
  // A year typed first in full: year, month, day whatever the picture's order.
  if (groups.size() == 3 && groups.front().digits == 4 && parts.size() == 3 &&
      parts.front().role != CellRole::YearDigit) {
    parts = {{CellRole::YearDigit, 4}, {CellRole::MonthDigit, 2}, {CellRole::DayDigit, 2}};
  }
  if (groups.size() == 1 && parts.size() > 1) {
    int cells = 0;
    for (const PicturePart& part : parts) cells += part.cells;
    // "05012024" where the picture shows the year in two digits.
    if (parts.back().role == CellRole::YearDigit && parts.back().cells == 2 &&
        groups.front().digits == cells + 2) {
      parts.back().cells = 4;
    }
    groups = SplitByCells(groups.front(), parts, 0, parts.size());
  }
  if (groups.size() != parts.size()) return Refused("is no date" + hint);

  int64_t day = 1, month = 0, year = 0;
  int year_digits = 0;
  bool has_day = false;
  for (size_t index = 0; index < parts.size(); ++index) {
    const Group& group = groups[index];
    switch (parts[index].role) {
      case CellRole::DayDigit:
        if (group.digits > 2) return Refused("is no date" + hint);
        day = group.value;
        has_day = true;
        break;
      case CellRole::MonthDigit:
        if (group.digits > 2) return Refused("is no date" + hint);
        month = group.value;
        break;
      default:
        if (group.digits != 1 && group.digits != 2 && group.digits != 4) {
          return Refused("is no date: a year has two or four digits" + hint);
        }
        year = group.value;
        year_digits = group.digits;
        break;
    }
  }
  if (month == 0 && year == 0 && (!has_day || day == 0)) return Accepted(kNoDate);
  if (month < 1 || month > 12) {
    return Refused("is no date: there is no month " + std::to_string(month) + hint);
  }
  if (year_digits <= 2) year = YearOfTwoDigits(static_cast<int32_t>(year), Year(Today()));
  if (year < kFirstYear || year > kLastYear) {
    return Refused("is no date: the years run from " + std::to_string(kFirstYear) + " to " +
                   std::to_string(kLastYear));
  }
  const int32_t length = DaysInMonth(static_cast<int32_t>(month), static_cast<int32_t>(year));
  if (day < 1) return Refused("is no date: there is no day 0" + hint);
  if (day > length) {
    const std::string& name = CurrentNames().long_months[static_cast<size_t>(month - 1)];
    return Refused("is no date: " + name + " " + std::to_string(year) + " has " +
                   std::to_string(length) + " days" + hint);
  }
  return Accepted(Date(month, day, year));
}

TypedValue ReadTypedTime(std::string_view typed, std::string_view picture, TimeFill fill) {
  const TypedLayoutOf layout = LayoutOf(picture);
  const std::string_view text = Trimmed(typed);
  const std::string hint = " (type it as " + LayoutText(layout, false) + ")";
  std::vector<Group> groups;
  if (std::optional<TypedValue> plain =
          ReadGroups(text, picture, layout, PictureKind::Time, "is no time" + hint, groups)) {
    return *plain;
  }
  if (groups.size() > layout.parts.size()) return Refused("is no time" + hint);
  const size_t parts = layout.parts.size();
  // Digits run together ("1345", "4703") stand two to a part, the first
  // part taking what is left over.
  if (groups.size() == 1 && groups.front().digits > 2 && parts > 1) {
    const size_t count = std::min(parts, static_cast<size_t>(groups.front().digits + 1) / 2);
    const size_t from = fill == TimeFill::kDuration ? parts - count : 0;
    groups = SplitByCells(groups.front(), layout.parts, from, count);
  }
  const size_t first = fill == TimeFill::kDuration ? parts - groups.size() : 0;
  int64_t values[3] = {0, 0, 0};  // hours, minutes, seconds
  for (size_t index = 0; index < groups.size(); ++index) {
    if (groups[index].digits > 2) return Refused("is no time" + hint);
    const CellRole role = layout.parts[first + index].role;
    values[static_cast<int>(role) - static_cast<int>(CellRole::HourDigit)] = groups[index].value;
  }
  if (values[0] > 23) return Refused("is no time: the hours run from 0 to 23");
  if (values[1] > 59 || values[2] > 59) {
    return Refused("is no time: minutes and seconds run from 0 to 59" + hint);
  }
  return Accepted(BuildTime(values[0], values[1], values[2], 0));
}

}  // namespace songloft::values
