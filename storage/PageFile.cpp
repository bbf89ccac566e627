// The public functions that belong to no one layer: the wait hook, the
// definition of a declaration, and reading a file's tables through the tree
// without a declaration (see PageFile.h).
#include "storage/PageFile.h"

#include <algorithm>
#include <memory>

#include "driver/ErrorCodes.h"
#include "os/Errors.h"
#include "os/FileSystem.h"
#include "os/Wait.h"
#include "storage/format/Coding.h"
#include "storage/format/FileLayout.h"
#include "storage/format/Items.h"
#include "storage/pager/InternalError.h"
#include "storage/pager/PhysicalFile.h"
#include "storage/tables/Declaration.h"
#include "storage/tables/DefinitionStream.h"
#include "storage/tables/Naming.h"
#include "storage/tables/OpenTable.h"

namespace songloft::storage {
namespace {

// Open modes: read only sharing with everyone, to look; read and write
// denying everyone, to change.
constexpr int32_t kModeLook = 0x40;
constexpr int32_t kModeChangeAlone = 0x12;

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
  if (HeaderNeverWritten(bytes)) return false;
  const auto* start = reinterpret_cast<const uint8_t*>(bytes.data());
  if (bytes.size() < kFileHeaderSize) {
    // What is left of a header that still carries its magic.
    return bytes.size() >= kMagicAt + 4 && GetLittle32(start + kMagicAt) == kFileMagic;
  }
  FileHeader header;
  if (!DecodeFileHeader(start, start + bytes.size(), &header) || header.magic != kFileMagic ||
      !ZonesAreConsistent(header))
    return false;
  uint64_t needed = UsedEnd(header);
  if (header.pending_start != header.pending_end)
    needed = std::max<uint64_t>(needed, header.pending_end);
  return size < needed;
}

int32_t OpenFile(const std::string& file, int32_t mode, std::shared_ptr<PhysicalFile>* physical) {
  const ResolvedName resolved = ResolveFileName(file);
  if (resolved.error != 0) return resolved.error;
  if (CutShort(resolved.file)) return kFileCutShort;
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

int32_t ReadKeyBuildLimit(const std::string& file, const std::string& table, size_t key,
                          uint32_t* limit) {
  std::shared_ptr<PhysicalFile> physical;
  if (const int32_t result = OpenFile(file, kModeLook, &physical); result != 0) return result;
  uint32_t number = 0, count = 0;
  Item item;
  const bool found = key <= UINT8_MAX && FindTableNumber(*physical, table, &number) &&
                     physical->FindExact(CountKey(number, static_cast<uint8_t>(key)), &item) &&
                     ParseCountData(item.data, &count, limit);
  physical->EndOperation();
  return found ? 0 : kNoStoredTable;
}

int32_t HoldPageFileAlone(const std::string& file, std::shared_ptr<void>* hold, bool create) {
  std::shared_ptr<PhysicalFile> physical;
  const int32_t mode = kModeChangeAlone | (create ? static_cast<int32_t>(kModeCreate) : 0);
  if (const int32_t result = OpenFile(file, mode, &physical); result != 0) return result;
  *hold = std::move(physical);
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
    // A damaged tree can show an entry that its delete cannot find, which
    // would be found again for ever.
    while (physical->FindNext(prefix, &item) && item.key.starts_with(prefix))
      if (!physical->Delete(item.key)) InternalError(InternalCheck::kDeleteMissingItem);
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
