// Declarations rebuilt from stored definitions (see StoredDeclaration.h).
#include "storage/tables/StoredDeclaration.h"

#include <vector>

#include "driver/ErrorCodes.h"
#include "storage/tables/Declaration.h"
#include "storage/tables/OpenTable.h"

namespace songloft::storage {
namespace {

namespace type = driver::field_type;

}  // namespace

int32_t DeclareStoredDefinition(const TableDefinition& definition,
                                driver::FileControlBlock* block) {
  block->record_length = definition.record_length;
  block->flags = driver::kDeclaredCreatable;
  block->fields.clear();
  block->keys.clear();
  block->memos.clear();
  if (definition.fields.empty() || definition.fields[0].type != type::kGroup)
    return driver::error::kInvalidFieldTypeDescriptor;
  struct OpenGroup {
    size_t index;
    uint32_t begin, end;
  };
  std::vector<OpenGroup> groups;
  for (size_t i = 0; i < definition.fields.size(); ++i) {
    const auto& part = definition.fields[i];
    driver::FieldEntry entry;
    entry.type = part.type;
    entry.name = part.name;
    entry.offset = part.offset;
    const uint32_t elements = part.elements == 0 ? 1 : part.elements;
    if (elements > 1) entry.dimensions = {elements};
    entry.element_size = part.size / elements;
    entry.places = part.places;
    if (part.type == type::kDecimal || part.type == type::kPackedDecimal)
      entry.element_size = part.decimal_size;
    entry.string_length = part.string_length;
    entry.picture = part.picture;
    const uint32_t begin = part.offset, end = uint32_t{part.offset} + part.size;
    if (i > 0) {
      while (groups.size() > 1 && (begin < groups.back().begin || end > groups.back().end))
        groups.pop_back();
      block->fields[groups.back().index].member_count++;
    }
    block->fields.push_back(std::move(entry));
    if (part.type == type::kGroup) groups.push_back({i, begin, end});
  }
  for (const auto& part : definition.keys) {
    driver::KeyBlock key;
    key.name = part.name;
    key.external_name = part.external_name;
    key.flags = part.flags & (driver::kKeyDuplicates | driver::kKeyOptional | driver::kKeyNoCase |
                              driver::kKeyMark08 | driver::kKeyMark10);
    if (part.flags & kStoredKeyIndex) key.flags |= driver::kKeyIndex;
    for (const auto& component : part.components) {
      const int32_t number = component.field;
      key.components.push_back((component.flags & kComponentDescending) ? -number : number);
    }
    block->keys.push_back(std::move(key));
  }
  for (const auto& part : definition.memos) {
    driver::MemoBlock memo;
    memo.name = part.name;
    memo.external_name = part.external_name;
    memo.maximum_size = part.maximum_size;
    memo.flags = static_cast<uint8_t>(part.flags);
    block->memos.push_back(std::move(memo));
  }
  return 0;
}

int32_t CheckStoredDefinition(const TableDefinition& definition) {
  driver::FileControlBlock block;
  if (const int32_t result = DeclareStoredDefinition(definition, &block); result != 0)
    return result;
  std::vector<uint8_t> record(definition.record_length);
  block.record = record.data();
  OpenTable table;
  return BuildOpenTable(block, table);
}

}  // namespace songloft::storage
