// Reading a list's format text.
#include "platform/ListFormat.h"

#include <cctype>

namespace songloft::platform {

namespace {
// A column wider than any screen is a typing fault, not a layout.
constexpr int kWidestColumn = 32767;
}  // namespace

// A header written as ~~ is empty and does not count.
bool ListFormat::HasHeaders() const {
  for (const ListColumn& column : columns) {
    if (!column.header.empty()) return true;
  }
  return false;
}

bool ListFormat::IsTree() const {
  for (const ListColumn& column : columns) {
    if (column.tree) return true;
  }
  return false;
}

// Each column is a width, an alignment letter, then flags in whatever order. "40L|~Name~@s20@60R"
// gives a left column of 40 with a border, header Name and picture @s20, then a right column of
// 60.
ListFormat ParseListFormat(std::string_view format) {
  ListFormat result;
  std::size_t at = 0;
  // Columns completed before the fault stay in the result, so callers must check valid.
  auto fail = [&] {
    result.valid = false;
    result.fault_at = at;
    return result;
  };
  while (at < format.size()) {
    ListColumn column;
    if (!std::isdigit(static_cast<unsigned char>(format[at]))) return fail();
    long width = 0;
    while (at < format.size() && std::isdigit(static_cast<unsigned char>(format[at]))) {
      width = width * 10 + (format[at] - '0');
      // Testing after every digit keeps width from overflowing however many digits follow; 32767
      // is accepted and 32768 is not.
      if (width > kWidestColumn) return fail();
      ++at;
    }
    column.width = static_cast<int>(width);
    // A width at the end of the text lacks its alignment letter.
    if (at >= format.size()) return fail();
    switch (std::toupper(static_cast<unsigned char>(format[at]))) {
      case 'L':
        column.alignment = ColumnAlignment::Left;
        break;
      case 'R':
        column.alignment = ColumnAlignment::Right;
        break;
      case 'C':
        column.alignment = ColumnAlignment::Centre;
        break;
      case 'D':
        column.alignment = ColumnAlignment::Decimal;
        break;
      default:
        return fail();
    }
    ++at;
    bool ended = false;
    while (at < format.size() && !ended) {
      const char flag = format[at];
      switch (std::toupper(static_cast<unsigned char>(flag))) {
        case '|':
          column.right_border = true;
          ++at;
          break;
        case '_':
          column.underline = true;
          ++at;
          break;
        case 'M':
          column.resizable = true;
          ++at;
          break;
        case '*':
          column.colours = true;
          ++at;
          break;
        case 'I':
          column.icon = true;
          ++at;
          break;
        case 'T':
          column.tree = true;
          ++at;
          break;
        case '~': {
          const std::size_t close = format.find('~', at + 1);
          if (close == std::string_view::npos) return fail();
          // Digits and flag characters between the tildes are plain header text; a tilde itself
          // cannot appear there.
          column.header = std::string(format.substr(at + 1, close - at - 1));
          at = close + 1;
          break;
        }
        case '@': {
          const std::size_t close = format.find('@', at + 1);
          if (close == std::string_view::npos) return fail();
          // The opening @ belongs to the picture and is put back; the closing one is dropped.
          column.picture = "@" + std::string(format.substr(at + 1, close - at - 1));
          at = close + 1;
          ended = true;  // the picture closes the column
          break;
        }
        default:
          if (std::isdigit(static_cast<unsigned char>(flag))) {
            // The digit is left unread, so the outer loop takes it as the next width: "30L40R" is
            // two columns.
            ended = true;  // the next column begins without a picture
            break;
          }
          return fail();
      }
    }
    result.columns.push_back(std::move(column));
  }
  return result;
}

}  // namespace songloft::platform
