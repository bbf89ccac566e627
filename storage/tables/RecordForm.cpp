// A record's caller and stored forms (see RecordForm.h).
#include "storage/tables/RecordForm.h"

#include "driver/FileControlBlock.h"
#include "values/Charset.h"

namespace songloft::storage {
namespace {

namespace type = driver::field_type;

// Converts the string fields of a record between the character sets.
// Overlays are skipped so that no byte is converted twice.
void ConvertStrings(const OpenTable& table, uint8_t* record, bool to_oem) {
  for (const Field& field : table.fields) {
    if (field.overlay) continue;
    if (field.type != type::kString && field.type != type::kCString && field.type != type::kPString)
      continue;
    const uint32_t element = field.elements == 0 ? 0 : field.size / field.elements;
    for (uint32_t e = 0; e < field.elements; ++e) {
      char* start = reinterpret_cast<char*>(record + field.offset + size_t{e} * element);
      size_t length = element;
      if (field.type == type::kPString && length > 0) {
        ++start;  // the length byte is a number, not a character
        --length;
      }
      if (to_oem) {
        values::AnsiToOemBuffer(start, length);
      } else {
        values::OemToAnsiBuffer(start, length);
      }
    }
  }
}

}  // namespace

std::string StoredForm(const OpenTable& table, const uint8_t* record) {
  std::string stored(reinterpret_cast<const char*>(record), table.record_length);
  if (table.oem()) ConvertStrings(table, reinterpret_cast<uint8_t*>(stored.data()), true);
  return stored;
}

std::string CallerForm(const OpenTable& table, std::string_view stored) {
  std::string record(stored.substr(0, table.record_length));
  record.resize(table.record_length, '\0');
  if (table.oem()) ConvertStrings(table, reinterpret_cast<uint8_t*>(record.data()), false);
  return record;
}

void ToCallerForm(const OpenTable& table, uint8_t* record) {
  if (table.oem()) ConvertStrings(table, record, false);
}

}  // namespace songloft::storage
