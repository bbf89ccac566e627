// A record's fields as text and back, for dump and import: the columns of a
// table (every field that holds its own bytes: no groups, no overlays; an
// array gives one column per element), each shown as a person reads it and
// read back strictly, refusing what does not fit.
//
// Texts in the files are in the Windows character set; the tool's input and
// output are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/PageFile.h"
#include "values/Utf8.h"

namespace songloft::tools {

using values::Utf8ToWindows;
using values::WindowsToUtf8;

struct Column {
  std::string name;  // the field's name, with "[i]" for an array element
  size_t field = 0;  // index in the definition's fields
  uint32_t offset = 0;
  uint32_t size = 0;
  // A date or time picture to show the value through (the stored picture
  // for strings, or one the program's declarations give), else empty.
  std::string picture;
  // The field holds whole seconds that the time picture shows (the
  // catalogue's time fields); without it an integer is the time value.
  bool stored_seconds = false;
};

// `pictures` gives a picture per field index where the caller knows one.
std::vector<Column> ColumnsOf(const storage::TableDefinition& definition,
                              const std::vector<std::string>& pictures);

// The column's value in `record` as text (UTF-8). A fixed-length text ends
// at its first zero byte, as the program shows it.
std::string ColumnText(const storage::TableDefinition& definition, const Column& column,
                       const uint8_t* record);

// Whether the column is a fixed-length text that ColumnText cuts at a zero
// byte inside it, dropping characters after it.
bool CutAtZeroByte(const storage::TableDefinition& definition, const Column& column,
                   const uint8_t* record);

// Stores `text` (UTF-8) into the column's bytes of `record`. Empty text, or
// why it does not fit ("too long for 20 characters", "not a number", ...).
std::string StoreColumn(const storage::TableDefinition& definition, const Column& column,
                        std::string_view text, uint8_t* record);

// The type's name as schemas spell it ("INT32", "STRING", ...), and back
// (0 when unknown).
std::string TypeName(uint8_t type);
uint8_t TypeOfName(std::string_view name);

}  // namespace songloft::tools
