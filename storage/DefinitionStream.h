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

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/OpenTable.h"

namespace songloft::storage {

inline constexpr uint16_t kDefinitionVersion = 1;
inline constexpr uint16_t kDefinitionVersionLargeObjects = 2;

// A decoded stream; texts are kept but never compared.
struct TableDefinition {
  struct FieldPart {
    uint8_t type = 0;
    uint16_t offset = 0;
    std::string name;
    uint16_t elements = 0;
    uint16_t size = 0;
    uint16_t overlay = 0;
    uint16_t number = 0;
    uint8_t places = 0;
    uint8_t decimal_size = 0;
    uint16_t string_length = 0;
    std::string picture;
  };
  struct MemoPart {
    std::string name, external_name;
    uint16_t maximum_size = 0;
    uint16_t flags = 0;
  };
  struct ComponentPart {
    uint16_t field = 0;
    uint16_t flags = 0;
  };
  struct KeyPart {
    std::string name, external_name;
    uint8_t flags = 0;
    std::vector<ComponentPart> components;
  };
  uint16_t version = 0;
  uint16_t record_length = 0;
  std::vector<FieldPart> fields;
  std::vector<MemoPart> memos;
  std::vector<KeyPart> keys;
};

// The definition of an OpenTable built from its declaration.
TableDefinition DefinitionOf(const OpenTable& table);

std::string EncodeDefinition(const TableDefinition& definition);

// Decodes a whole stream; nullopt when it is cut short or malformed.
std::optional<TableDefinition> DecodeDefinition(const uint8_t* data, const uint8_t* limit);

// True when every number of the two agrees; names, external names and
// pictures may differ.
bool SameNumbers(const TableDefinition& a, const TableDefinition& b);

}  // namespace songloft::storage
