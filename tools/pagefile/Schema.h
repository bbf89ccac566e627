// A table's declaration as a schema: the JSON that `schema --json` prints
// and `create --schema` reads, and the text `schema` prints for people.
//
// {
//   "table": "PEOPLE", "number": 1, "record_length": 24, "version": 1,
//   "fields": [
//     {"number": 0, "name": "PEO:RECORD", "type": "GROUP", "offset": 0, "size": 24,
//      "members": 2},
//     {"number": 1, "name": "PEO:ID", "type": "INT32", "offset": 0, "size": 4},
//     {"number": 2, "name": "PEO:NAME", "type": "STRING", "offset": 4, "size": 20,
//      "length": 20, "picture": "@s20"},
//     {"number": 3, "name": "PEO:PRICE", "type": "DECIMAL", "offset": 24, "size": 4,
//      "places": 2}
//   ],
//   "memos": [{"name": "PEO:NOTES", "size": 100, "binary": false, "large_object": false}],
//   "keys": [{"name": "PEO:ID", "flags": 0, "duplicates": false, "optional": false,
//             "case_insensitive": false, "index": false,
//             "components": [{"field": "PEO:ID", "number": 1, "descending": false}]}]
// }
//
// Reading, the record group may be left out (one is put first, holding the
// fields), as may "number", offsets (each field then follows the one before
// it in its group), sizes of fixed-width types and "record_length". A key's
// components may be given as field names or numbers; a leading "-" on a
// name makes it descending. Every field also carries "overlay" and
// "elements" when printed; "dimensions" (a list) may be given instead of
// "elements" when read.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "storage/PageFile.h"
#include "tools/pagefile/StoredTable.h"

namespace songloft::tools {

// `table` is the declared table (its block gives the group member counts);
// `pictures` as for ColumnsOf.
nlohmann::ordered_json SchemaJson(const std::string& name, uint32_t number,
                                  const DeclaredTable& table,
                                  const std::vector<std::string>& pictures);
std::string SchemaText(const std::string& name, uint32_t number, const DeclaredTable& table,
                       const std::vector<std::string>& pictures);

// Declares `table` from a schema for the table `name` of `file`: empty
// text, or what is wrong with the schema.
std::string DeclareFromSchema(const nlohmann::ordered_json& schema, const std::string& file,
                              const std::string& name, DeclaredTable* table);

}  // namespace songloft::tools
