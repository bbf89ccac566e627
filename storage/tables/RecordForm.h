// A record's two forms: as the caller's buffer holds it (the ANSI character
// set) and as its DataItem stores it (the OEM set for a block declared OEM).
// Below both the record and the key layers, which read stored records.
#pragma once

#include "storage/tables/Layer.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/tables/OpenTable.h"

namespace songloft::storage {

// The DataItem bytes of a record given in the caller's character set.
std::string StoredForm(const OpenTable& table, const uint8_t* record);
// A DataItem's bytes in the caller's character set, at the record length
// (a stored record of another length is cut or padded with zeros).
std::string CallerForm(const OpenTable& table, std::string_view stored);
// Turns a record buffer that holds the stored form into the caller's, in
// place.
void ToCallerForm(const OpenTable& table, uint8_t* record);

}  // namespace songloft::storage
