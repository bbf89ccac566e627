// The format text of a list control, read into columns: each column is
// "<width><alignment>[flags][~header~]@picture@", for example
// "191L|M~TITLE~@s50@". Flags: "|" a right border, "_" an underline, "M" a
// width the person may change, "*" per-row colours, "I" an icon, "T" tree
// lines and boxes. A malformed format yields the columns read before the
// fault and the fault's offset; the list then shows what it could read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace songloft::platform {

enum class ColumnAlignment { Left, Right, Centre, Decimal };

struct ListColumn {
  int width = 0;  // dialog units
  ColumnAlignment alignment = ColumnAlignment::Left;
  bool right_border = false;
  bool underline = false;
  bool resizable = false;
  bool colours = false;
  bool icon = false;
  bool tree = false;
  std::string header;
  std::string picture;  // empty: the cell's text as it stands
};

struct ListFormat {
  std::vector<ListColumn> columns;
  bool valid = true;
  std::size_t fault_at = 0;  // offset of the first character not understood
  bool HasHeaders() const;
  bool IsTree() const;
};

ListFormat ParseListFormat(std::string_view format);

}  // namespace songloft::platform
