// Damage done to a page file below its record layer, as a fault would do
// it: lost or hidden key entries, changed counts, records and definitions.
// Each opens the file at `path` denying everyone, changes it and commits;
// false when the file cannot be opened or holds no such item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace songloft::damage {

// The number a new file issues to its first table.
inline constexpr uint32_t kFirstTable = 1;

// Deletes up to `most` entries of key `key` (0-based) whose record number
// is `from_record` or more, in key order; how many were deleted, or -1.
int DeleteKeyEntries(const std::string& path, uint32_t table, uint8_t key, uint32_t from_record,
                     size_t most);

// Gives key `key` the count of entries `count` and the build limit `limit`.
bool SetKeyCount(const std::string& path, uint32_t table, uint8_t key, uint32_t count,
                 uint32_t limit);

// Sets byte `at` of the stored record `record` to `value`.
bool ChangeRecordByte(const std::string& path, uint32_t table, uint32_t record, size_t at,
                      uint8_t value);

// Sets the type of field `field` of the stored definition to `type`.
bool ChangeFieldType(const std::string& path, uint32_t table, size_t field, uint8_t type);

// Whether the stored definition has a block numbered `block`.
bool HasDefinitionBlock(const std::string& path, uint32_t table, uint16_t block);

// A copy of a file image whose root index item over a leaf of entries of
// key `key` is raised to the leaf's second key: a search for the leaf's
// first entry then ends in the leaf before, so a walk finds that entry but
// a delete cannot. Empty when the image has no such leaf after the first.
std::string HideAKeyEntry(const std::string& image, uint32_t table, uint8_t key);

}  // namespace songloft::damage
