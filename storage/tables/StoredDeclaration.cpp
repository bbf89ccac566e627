// Declarations rebuilt from stored definitions, and a file's tables read
// without one (see StoredDeclaration.h).
#include "storage/tables/StoredDeclaration.h"

#include <memory>
#include <string>
#include <vector>

#include "driver/ErrorCodes.h"
#include "os/Errors.h"
#include "os/FileSystem.h"
#include "storage/format/FileLayout.h"
#include "storage/format/Items.h"
#include "storage/tables/Declaration.h"
#include "storage/tables/Naming.h"
#include "storage/tables/OpenTable.h"

namespace songloft::storage {
namespace {

namespace type = driver::field_type;

// Whether the file at `path` holds every page its header counts. Anything
// the header check itself refuses is left to the open.
bool CutShort(const std::string& path) {
  std::unique_ptr<os::File> handle;
  if (os::CurrentFileSystem().Open(path, os::OpenMode(false, false), &handle) != os::kSuccess)
    return false;
  std::string bytes(kFileHeaderSize, '\0');
  size_t got = 0;
  uint64_t size = 0;
  if (handle->Read(0, bytes.data(), bytes.size(), &got) != os::kSuccess ||
      handle->Size(&size) != os::kSuccess)
    return false;
  bytes.resize(got);
  return EndsBeforeItsPages(bytes, size);
}

}  // namespace

int32_t OpenStoredFile(const std::string& file, int32_t mode,
                       std::shared_ptr<PhysicalFile>* physical) {
  const ResolvedName resolved = ResolveFileName(file);
  if (resolved.error != 0) return resolved.error;
  if (CutShort(resolved.file)) return kFileCutShort;
  return PhysicalFile::Open(resolved.file, mode, physical);
}

bool FindStoredTable(PhysicalFile& physical, const std::string& table, uint32_t* number) {
  Item item;
  return physical.FindExact(TableNameKey(table), &item) && ParseTableNameData(item.data, number);
}

int32_t ListStoredTables(const std::string& file, std::vector<StoredTable>* tables) {
  std::shared_ptr<PhysicalFile> physical;
  if (const int32_t result = OpenStoredFile(file, kModeLook, &physical); result != 0) return result;
  tables->clear();
  std::string after = TableNameKey("");
  Item item;
  while (physical->FindNext(after, &item) && !item.key.empty() &&
         static_cast<uint8_t>(item.key[0]) == kTableNameKind) {
    uint32_t number = 0;
    if (ParseTableNameData(item.data, &number))
      tables->push_back({item.key.substr(kTableNameAt), number});
    after = item.key;
  }
  physical->EndOperation();
  return 0;
}

int32_t ReadStoredDefinition(const std::string& file, const std::string& table,
                             TableDefinition* definition) {
  std::shared_ptr<PhysicalFile> physical;
  if (const int32_t result = OpenStoredFile(file, kModeLook, &physical); result != 0) return result;
  uint32_t number = 0;
  if (!FindStoredTable(*physical, table, &number)) {
    physical->EndOperation();
    return kNoStoredTable;
  }
  std::string stream;
  Item item;
  for (uint32_t block = 0; block <= UINT16_MAX; ++block) {
    if (!physical->FindExact(DefinitionKey(number, static_cast<uint16_t>(block)), &item)) break;
    stream += item.data;
  }
  physical->EndOperation();
  const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
  auto decoded = DecodeDefinition(bytes, bytes + stream.size());
  if (!decoded) return driver::error::kInvalidRecordDeclaration;
  *definition = std::move(*decoded);
  return 0;
}

int32_t HoldPageFileAlone(const std::string& file, std::shared_ptr<void>* hold, bool create) {
  std::shared_ptr<PhysicalFile> physical;
  const int32_t mode = kModeChangeAlone | (create ? static_cast<int32_t>(kModeCreate) : 0);
  if (const int32_t result = OpenStoredFile(file, mode, &physical); result != 0) return result;
  *hold = std::move(physical);
  return 0;
}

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
