// The public functions that belong to no one layer: the wait hook, the
// definition of a declaration, and reading a file's tables through the tree
// without a declaration (see PageFile.h).
#include "storage/PageFile.h"

#include <memory>

#include "driver/ErrorCodes.h"
#include "os/Wait.h"
#include "storage/Declaration.h"
#include "storage/DefinitionStream.h"
#include "storage/Items.h"
#include "storage/Naming.h"
#include "storage/OpenTable.h"
#include "storage/PhysicalFile.h"

namespace songloft::storage {
namespace {

// Open modes: read only sharing with everyone, to look; read and write
// denying everyone, to change.
constexpr int32_t kModeLook = 0x40;
constexpr int32_t kModeChangeAlone = 0x12;

int32_t OpenFile(const std::string& file, int32_t mode, std::shared_ptr<PhysicalFile>* physical) {
  const ResolvedName resolved = ResolveFileName(file);
  if (resolved.error != 0) return resolved.error;
  return PhysicalFile::Open(resolved.file, mode, physical);
}

// The table's number from its TableNameItem; false when it has none.
bool FindTableNumber(PhysicalFile& physical, const std::string& table, uint32_t* number) {
  Item item;
  return physical.FindExact(TableNameKey(table), &item) && ParseTableNameData(item.data, number);
}

}  // namespace

void SetWaitHook(WaitHook hook) {
  os::SetWaitHook(hook);
}

int32_t DeclaredDefinition(const driver::FileControlBlock& block, TableDefinition* definition) {
  // A table built from the block fills the block's memo buffers; build it
  // from a copy so that the caller's block stays as it is.
  driver::FileControlBlock copy;
  copy.record = block.record;
  copy.record_length = block.record_length;
  copy.flags = block.flags;
  copy.fields = block.fields;
  copy.keys = block.keys;
  copy.memos = block.memos;
  OpenTable probe;
  if (const int32_t result = BuildOpenTable(copy, probe); result != 0) return result;
  *definition = DefinitionOf(probe);
  return 0;
}

int32_t ListStoredTables(const std::string& file, std::vector<StoredTable>* tables) {
  std::shared_ptr<PhysicalFile> physical;
  if (const int32_t result = OpenFile(file, kModeLook, &physical); result != 0) return result;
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
  if (const int32_t result = OpenFile(file, kModeLook, &physical); result != 0) return result;
  uint32_t number = 0;
  if (!FindTableNumber(*physical, table, &number)) {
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

int32_t ForgetKeyEntries(const std::string& file, const std::string& table,
                         const TableDefinition& definition) {
  std::shared_ptr<PhysicalFile> physical;
  if (const int32_t result = OpenFile(file, kModeChangeAlone, &physical); result != 0)
    return result;
  uint32_t number = 0;
  if (!FindTableNumber(*physical, table, &number)) {
    physical->EndOperation();
    return kNoStoredTable;
  }
  physical->EnterWriteMode();
  Item item;
  for (size_t k = 0; k < definition.keys.size(); ++k) {
    if (definition.keys[k].flags & (kStoredKeyIndex | kStoredKeyDynamic)) continue;
    const auto key = static_cast<uint8_t>(k);
    const std::string prefix = KeyEntryPrefix(number, key);
    while (physical->FindNext(prefix, &item) && item.key.starts_with(prefix))
      physical->Delete(item.key);
    // Record numbers start at 1 at the lowest, so the whole key is open.
    constexpr uint32_t kFromTheFirstRecord = 1;
    if (!physical->Replace(CountKey(number, key), CountData(0, kFromTheFirstRecord)))
      physical->Insert(CountKey(number, key), CountData(0, kFromTheFirstRecord));
  }
  const int32_t result = physical->EndOperation();
  physical->ReturnToReadMode();
  return result;
}

}  // namespace songloft::storage
