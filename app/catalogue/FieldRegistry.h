// The fields and memos of the catalogue files made known by name, so that
// filter expressions can name them ("REC:TITLE", "PER:NOTES"). A file's
// names are made known when a procedure first opens it and stay known.
// Lookups ignore letter case; the value is read from the calling thread's
// record buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/catalogue/CatalogueFileId.h"

namespace songloft::app {

struct BoundField {
  std::string_view name;  // as declared, e.g. "REC:TITLE"
  CatalogueFileId file;
  uint8_t type;  // driver::field_type; kMemo for the notes
  uint32_t offset;
  uint32_t size;  // a memo: its maximum size
  uint8_t places;
  std::string_view picture;  // empty when the field has none

  bool IsMemo() const;
};

// Makes the record fields and the memo of file known by name. Repeating it
// changes nothing.
void BindFileFields(CatalogueFileId file);

std::optional<BoundField> FindBoundField(std::string_view name);
// Every known name, in the order the files were made known.
std::vector<BoundField> BoundFields();

// Where the field's bytes are in this thread's record buffer; nullptr for a
// memo.
uint8_t* BoundFieldAddress(const BoundField& field);
// This thread's memo text; nullptr for a record field.
std::string* BoundMemoText(const BoundField& field);

}  // namespace songloft::app
