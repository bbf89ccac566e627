// Declaring a control block from a stored definition (see StoredTable.h).
#include "tools/pagefile/StoredTable.h"

#include "driver/ErrorCodes.h"
#include "driver/ErrorMessages.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "driver/StateCheck.h"

namespace songloft::tools {
namespace {

namespace error = driver::error;
namespace type = driver::field_type;

}  // namespace

TableArgument ParseTableArgument(const std::string& argument) {
  TableArgument parsed;
  const storage::ResolvedName resolved = storage::ResolveName(argument);
  const size_t separator = argument.find(storage::kTableSeparator);
  parsed.file = separator == std::string::npos ? argument : argument.substr(0, separator);
  parsed.table = resolved.table;
  parsed.names_table = resolved.has_table_part;
  return parsed;
}

std::string ResolvedFile(const std::string& file) {
  const storage::ResolvedName resolved = storage::ResolveFileName(file);
  return resolved.error != 0 ? file : resolved.file;
}

DeclaredTable::~DeclaredTable() {
  if (IsOpen()) Call(driver::op::kClose);
  driver::UnregisterOpenFile(&block);
}

int32_t DeclaredTable::Call(int32_t code, std::initializer_list<int32_t> arguments) {
  return storage::PageFileDispatch(code, block, driver::Arguments(arguments));
}

bool DeclaredTable::IsOpen() const {
  return block.state && (block.state->state_bits & driver::kStateOpen);
}

std::string Declare(const storage::TableDefinition& definition, const std::string& file,
                    const std::string& name, DeclaredTable* table) {
  table->definition = definition;
  table->record.assign(definition.record_length, 0);
  driver::FileControlBlock& block = table->block;
  block.state.reset();
  block.dispatch = storage::PageFileDispatch;
  block.name = file + std::string(storage::kTableSeparator) + name;
  block.record = table->record.data();
  block.record_length = definition.record_length;
  block.flags = driver::kDeclaredCreatable;
  block.fields.clear();
  if (definition.fields.empty() || definition.fields[0].type != type::kGroup)
    return "the definition does not begin with the record group";
  // The stream keeps no member counts: a field belongs to the innermost
  // open group whose bytes hold it.
  struct Open {
    size_t index;
    uint32_t begin, end;
  };
  std::vector<Open> groups;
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
    if (part.type == type::kDecimal || part.type == type::kPackedDecimal) {
      entry.element_size = part.decimal_size;
    }
    entry.string_length = part.string_length;
    entry.picture = part.picture;
    const uint32_t begin = part.offset, end = uint32_t{part.offset} + part.size;
    if (i > 0) {
      while (groups.size() > 1 && (begin < groups.back().begin || end > groups.back().end))
        groups.pop_back();
      block.fields[groups.back().index].member_count++;
    }
    block.fields.push_back(std::move(entry));
    if (part.type == type::kGroup) groups.push_back({i, begin, end});
  }
  // Groups that were announced but hold nothing would swallow what follows.
  block.keys.clear();
  for (const auto& part : definition.keys) {
    driver::KeyBlock key;
    key.name = part.name;
    key.external_name = part.external_name;
    key.flags = part.flags & (driver::kKeyDuplicates | driver::kKeyOptional | driver::kKeyNoCase |
                              driver::kKeyMark08 | driver::kKeyMark10);
    if (part.flags & storage::kStoredKeyIndex) key.flags |= driver::kKeyIndex;
    for (const auto& component : part.components) {
      const int32_t number = component.field;
      key.components.push_back((component.flags & kComponentDescending) ? -number : number);
    }
    block.keys.push_back(std::move(key));
  }
  block.memos.clear();
  for (const auto& part : definition.memos) {
    driver::MemoBlock memo;
    memo.name = part.name;
    memo.external_name = part.external_name;
    memo.maximum_size = part.maximum_size;
    memo.flags = static_cast<uint8_t>(part.flags);
    block.memos.push_back(std::move(memo));
  }
  // The engine compares every number of the definition at open; build the
  // definition here to say plainly when this declaration would not match.
  storage::TableDefinition declared;
  if (const int32_t result = storage::DeclaredDefinition(block, &declared); result != 0)
    return "the stored declaration is refused: " + ErrorText(result);
  if (!storage::SameNumbers(declared, definition))
    return "the stored declaration cannot be rebuilt exactly (overlaying groups)";
  return {};
}

int32_t OpenStoredTable(const TableArgument& argument, int32_t mode, DeclaredTable* table,
                        std::string* problem) {
  storage::TableDefinition definition;
  int32_t result = ReadDefinition(argument.file, argument.table, &definition);
  if (result != 0) {
    *problem = result == kNoSuchTable
                   ? "no table " + argument.table + " in " + ResolvedFile(argument.file)
                   : ResolvedFile(argument.file) + ": " + ErrorText(result);
    if (result == error::kInvalidRecordDeclaration)
      *problem = "the definition of table " + argument.table + " is missing or damaged";
    return result;
  }
  if (std::string why = Declare(definition, argument.file, argument.table, table); !why.empty()) {
    *problem = why;
    return error::kInvalidRecordDeclaration;
  }
  table->Call(driver::op::kOpen, {mode});
  result = driver::LastError();
  if (result != 0) *problem = ErrorText(result);
  return result;
}

std::string ErrorText(int32_t number) {
  return driver::ErrorMessage(number) + " (" + std::to_string(number) + ")";
}

}  // namespace songloft::tools
