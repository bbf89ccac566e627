// The definition stream: a table's declaration as stored in its
// DefinitionItems, written at create and compared at open.
//
// Integers are 2 bytes little-endian unless marked (1); a text is its
// characters and a 0 byte, an empty text 00 00, an absent text 00 01.
//
//   version            1, or 2 when a memo is a large object
//   record length
//   field count, memo count, key count
//   per field:   type (1), offset, name, elements, size, overlay mark,
//                field number;
//                packed decimals (types 10, 11): places (1), bytes (1);
//                strings (types 18, 19, 20): length, picture
//   per memo:    name, external name, maximum size, flags
//   per key:     name, external name, flags (1), component count,
//                per component: field number, flags (1 descending)
//
// The stream is cut into blocks of kDefinitionBlockSize bytes (Items.h),
// block k kept in the DefinitionItem with block number k.
#pragma once

#include "storage/tables/Layer.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/PageFile.h"
#include "storage/tables/OpenTable.h"

namespace songloft::storage {

inline constexpr uint16_t kDefinitionVersion = 1;
inline constexpr uint16_t kDefinitionVersionLargeObjects = 2;

// The definition of an OpenTable built from its declaration.
TableDefinition DefinitionOf(const OpenTable& table);

std::string EncodeDefinition(const TableDefinition& definition);

// Decodes a whole stream; nullopt when it is cut short or malformed.
std::optional<TableDefinition> DecodeDefinition(const uint8_t* data, const uint8_t* limit);

}  // namespace songloft::storage
