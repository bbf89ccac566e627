// Opening, creating, closing, naming, removing, copying and renaming tables.
#include "storage/tables/TableOperations.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "driver/ErrorCodes.h"
#include "driver/Runtime.h"
#include "driver/StateCheck.h"
#include "os/FileSystem.h"
#include "storage/PageFile.h"
#include "storage/format/FileLayout.h"
#include "storage/format/Items.h"
#include "storage/pager/InternalError.h"
#include "storage/pager/PhysicalFile.h"
#include "storage/tables/DefinitionStream.h"
#include "storage/tables/Keys.h"
#include "storage/tables/Memos.h"
#include "storage/tables/Naming.h"
#include "storage/tables/Records.h"
#include "storage/tables/Transactions.h"
#include "values/CharacterTables.h"

namespace songloft::storage {
namespace {

namespace error = driver::error;

constexpr std::string_view kTransactionFileOption = "TCF=";
constexpr std::string_view kNextTableOption = "PNM=";

// The table number a TableNameItem gives; 0 when there is none.
int32_t FindTableNumber(PhysicalFile& file, const std::string& name, uint32_t* table_number) {
  Item item;
  if (!file.FindExact(TableNameKey(name), &item)) return error::kFileNotFound;
  if (!ParseTableNameData(item.data, table_number) || *table_number == 0)
    return error::kInvalidDataFile;
  return 0;
}

// The stored definition stream of table T joined from its blocks.
std::string StoredDefinition(PhysicalFile& file, uint32_t table_number) {
  std::string stream;
  Item item;
  for (uint32_t block = 0; block <= 0xFFFF; ++block) {
    if (!file.FindExact(DefinitionKey(table_number, static_cast<uint16_t>(block)), &item)) break;
    stream += item.data;
  }
  return stream;
}

bool SameDefinition(PhysicalFile& file, const OpenTable& table) {
  const std::string stream = StoredDefinition(file, table.table_number);
  const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
  const auto stored = DecodeDefinition(bytes, bytes + stream.size());
  return stored && SameNumbers(*stored, DefinitionOf(table));
}

// Deletes every item whose key starts with prefix.
void DeleteItemsWithPrefix(PhysicalFile& file, const std::string& prefix) {
  Item item;
  // A damaged tree can show an item that its delete cannot find, which
  // would be found again for ever.
  while (file.FindNext(prefix, &item) && item.key.starts_with(prefix))
    if (!file.Delete(item.key)) InternalError(InternalCheck::kDeleteMissingItem);
}

// Another table's name item besides name.
bool OtherTableRemains(PhysicalFile& file, const std::string& name) {
  const std::string first(1, static_cast<char>(kTableNameKind));
  Item item;
  std::string from = first;
  while (file.FindNext(from, &item) && item.key.starts_with(first)) {
    if (item.key != TableNameKey(name)) return true;
    from = item.key;
  }
  return false;
}

void ResetCursors(OpenTable& table) {
  table.append_cursor.reset();
  table.count_cursor.reset();
  for (KeyDescriptor& key : table.keys) {
    key.count_cursor.reset();
    key.cursor.reset();
    if (key.dynamic()) key.file.reset();
  }
  for (MemoDescriptor& memo : table.memos) memo.append_cursor.reset();
}

void PrepareCursors(OpenTable& table) {
  table.append_cursor = std::make_shared<Cursor>();
  table.count_cursor = std::make_shared<Cursor>();
  Item item;
  table.file->FindExact(CountKey(table.table_number, kTableCountIndex), &item,
                        table.count_cursor.get());
  for (KeyDescriptor& key : table.keys) {
    key.cursor = std::make_shared<Cursor>();
    key.count_cursor = std::make_shared<Cursor>();
    if (!key.dynamic()) {
      key.file.reset();
      table.file->FindExact(CountKey(table.table_number, key.number), &item,
                            key.count_cursor.get());
    }
  }
  for (MemoDescriptor& memo : table.memos) memo.append_cursor = std::make_shared<Cursor>();
}

// Gives the file up; the last user closes the handle.
void ReleaseFile(OpenTable& table) {
  ResetCursors(table);
  table.file.reset();
  table.table_number = 0;
}

// Open failures as the system words them: a missing directory is a
// missing path, not a missing file.
int32_t OpenError(const std::string& path, int result) {
  if (result != error::kFileNotFound) return result;
  std::error_code failure;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty() && !std::filesystem::is_directory(parent, failure))
    return error::kPathNotFound;
  return result;
}

// An open that fails once it has looked into the file ends the bracket its
// looks began; another open's transaction owns the bracket it found open,
// and ending that would commit half of the transaction.
void EndFailedOpen(PhysicalFile& file) {
  if (!InTransaction(file)) file.EndOperation();
}

// Ends an operation that changed `file`: commits it and returns the file to
// read mode. While another open's transaction holds the file, the changes
// join that transaction, which commits or rolls them back with its own.
int32_t EndChange(PhysicalFile& file) {
  if (InTransaction(file)) return 0;
  const int32_t result = file.EndOperation();
  file.ReturnToReadMode();
  return result;
}

// Opens table.file for the block's name; remove_form deletes the name item
// and ignores a definition mismatch.
int32_t OpenNamed(OpenTable& table, int32_t mode, bool remove_form) {
  const ResolvedName resolved = ResolveName(table.declared_name);
  if (resolved.error != 0) return resolved.error;
  std::shared_ptr<PhysicalFile> file;
  if (const int result = PhysicalFile::Open(resolved.file, static_cast<uint32_t>(mode), &file);
      result != 0) {
    return OpenError(resolved.file, result);
  }
  uint32_t table_number = 0;
  if (const int32_t result = FindTableNumber(*file, resolved.table, &table_number); result != 0) {
    EndFailedOpen(*file);
    return result;
  }
  table.file = file;
  table.file_name = resolved.file;
  table.table_name = resolved.table;
  table.names_table = resolved.has_table_part;
  table.table_number = table_number;
  table.open_mode = mode;
  PrepareCursors(table);
  if (!remove_form && !SameDefinition(*file, table)) {
    EndFailedOpen(*file);
    ReleaseFile(table);
    return error::kInvalidRecordDeclaration;
  }
  return 0;
}

void WriteDefinition(PhysicalFile& file, uint32_t table_number, const OpenTable& table) {
  const std::string stream = EncodeDefinition(DefinitionOf(table));
  uint16_t block = 0;
  for (size_t at = 0; at < stream.size(); at += kDefinitionBlockSize, ++block) {
    file.Insert(DefinitionKey(table_number, block), stream.substr(at, kDefinitionBlockSize));
  }
}

// Whole-file copy or move by the operating system: into the new name taken
// as a directory, else to it taken as a file name.
bool CopyWholeFile(const std::string& source, std::string_view new_name, bool rename) {
  os::FileSystem& files = os::CurrentFileSystem();
  const ResolvedName as_file = ResolveFileName(new_name, false);
  if (as_file.error != 0) return false;
  auto transfer = [&](const std::string& target) {
    if (target == source) return false;
    return (rename ? files.Rename(source, target) : files.Copy(source, target, false)) == 0;
  };
  std::error_code failure;
  if (std::filesystem::is_directory(as_file.file, failure)) {
    if (transfer((std::filesystem::path(as_file.file) / std::filesystem::path(source).filename())
                     .string())) {
      return true;
    }
  }
  std::string target = as_file.file;
  if (std::filesystem::path(target).extension().empty())
    target += std::filesystem::path(source).extension().string();
  return transfer(target);
}

// The key index whose entries start with number, or -1.
int KeyIndexOf(const OpenTable& table, uint8_t number) {
  for (size_t k = 0; k < table.keys.size(); ++k) {
    if (table.keys[k].number == number) return static_cast<int>(k);
  }
  return -1;
}

// An item of the source table under the target's number, its record numbers
// raised by offset; *highest receives the largest record number made.
Item Renumbered(const OpenTable& source, const Item& item, uint32_t target_table, uint32_t offset,
                uint32_t* highest) {
  Item copy;
  copy.key = NumberBytes(target_table) + item.key.substr(4);
  copy.data = item.data;
  auto raise_at = [&](std::string& bytes, size_t at) {
    if (bytes.size() < at + 4) return;
    const uint32_t number = NumberFromBytes(std::string_view(bytes).substr(at)) + offset;
    bytes.replace(at, 4, NumberBytes(number));
    if (number > *highest) *highest = number;
  };
  const uint8_t kind = item.key.size() > kKindAt ? static_cast<uint8_t>(item.key[kKindAt]) : 0;
  if (kind == kDataKind || kind == kMemoKind) {
    raise_at(copy.key, 5);
  } else if (kind == kCountKind) {
    uint32_t count = 0, limit = 0;
    if (ParseCountData(copy.data, &count, &limit) && limit != 0)
      copy.data = CountData(count, limit + offset);
  } else if (kind <= kMaxKeyNumber) {
    const int key = KeyIndexOf(source, kind);
    if (key >= 0 && source.keys[static_cast<size_t>(key)].duplicates()) {
      raise_at(copy.key, copy.key.size() - 4);
    } else if (copy.data.size() == 4) {
      raise_at(copy.data, 0);
    }
  }
  return copy;
}

}  // namespace

int32_t OpenTableFile(OpenTable& table, int32_t mode) {
  const int32_t result = OpenNamed(table, mode, false);
  if (result != 0) return result;
  uint32_t bits = driver::kStateOpen;
  if ((mode & kModeAccessMask) != 0) bits |= driver::kStateWrite;
  const auto sharing = static_cast<int32_t>(mode & kModeSharingMask);
  if (sharing == static_cast<int32_t>(kShareDenyAll) ||
      sharing == static_cast<int32_t>(kShareDenyWrite)) {
    bits |= driver::kStateExclusive;
  }
  table.state_bits = bits;
  table.current_record = 0;
  table.mode = SequenceMode::kNone;
  table.sequence_key = -1;
  table.value_key = -1;
  for (MemoDescriptor& memo : table.memos) {
    if (memo.buffer) memo.buffer->assign(memo.maximum_size, ' ');
  }
  return 0;
}

int32_t CreateTable(OpenTable& table) {
  if (!(table.flags & driver::kDeclaredCreatable)) return error::kNoCreateAttribute;
  const ResolvedName resolved = ResolveName(table.declared_name);
  if (resolved.error != 0) return resolved.error;
  std::shared_ptr<PhysicalFile> file;
  if (const int result = PhysicalFile::Open(resolved.file, kModeOpenToCreate, &file); result != 0)
    return OpenError(resolved.file, result);
  file->EnterWriteMode();
  uint32_t old_table = 0;
  const int32_t found = FindTableNumber(*file, resolved.table, &old_table);
  // A name item whose number does not read is damage: its table's items
  // cannot be told, and the name cannot be given again beside it.
  if (found == error::kInvalidDataFile) {
    EndChange(*file);
    return found;
  }
  if (found == 0) {
    DeleteItemsWithPrefix(*file, TablePrefix(old_table));
    file->Delete(TableNameKey(resolved.table));
  }
  const uint32_t table_number = file->NewNumber();
  file->Insert(TableNameKey(resolved.table), NumberBytes(table_number));
  WriteDefinition(*file, table_number, table);
  file->Insert(CountKey(table_number, kTableCountIndex), CountData(0, 0));
  for (const KeyDescriptor& key : table.keys)
    file->Insert(CountKey(table_number, key.number), CountData(0, 0));
  const int32_t result = EndChange(*file);
  if (result == 0 && !InTransaction(*file)) file->Truncate();
  return result;
}

int32_t CloseTable(OpenTable& table) {
  if (!table.file) return 0;
  ReleaseHeldRecord(table);
  if (table.state_bits & driver::kStateLocked) table.file->UnlockNumber(table.table_number);
  int32_t result = 0;
  // Another open's transaction owns the file's changes: committing them
  // here would commit half of it. The transaction keeps the file alive.
  if (!InTransaction(*table.file)) {
    result = table.file->EndOperation();
    table.file->ReturnToReadMode();
    if (result == 0) result = table.file->Truncate();
  }
  ReleaseLargeObjects(table);
  for (MemoDescriptor& memo : table.memos) {
    if (memo.buffer) memo.buffer->clear();
  }
  ReleaseFile(table);
  table.state_bits = 0;
  driver::UnregisterOpenFile(table.block);
  return result;
}

std::string TableName(const OpenTable& table) {
  return (table.state_bits & driver::kStateOpen) ? table.file_name : table.declared_name;
}

std::string Send(OpenTable& table, std::string_view text) {
  if (const size_t at = text.find(kTransactionFileOption); at != std::string_view::npos) {
    std::string path(text.substr(at + kTransactionFileOption.size()));
    while (!path.empty() && path.back() == ' ') path.pop_back();
    // Fixed now, so that a later change of directory does not move it.
    std::error_code failure;
    if (!path.empty() && std::filesystem::path(path).is_relative()) {
      const std::filesystem::path absolute = std::filesystem::absolute(path, failure);
      if (!failure) path = absolute.lexically_normal().string();
    }
    SetTransactionFilePath(path);
    return {};
  }
  if (text == kCommitCountOption) {
    if (!(table.state_bits & driver::kStateOpen) || !table.file) return {};
    return std::to_string(table.file->ChangeCount());
  }
  if (const size_t at = text.find(kNextTableOption); at != std::string_view::npos) {
    if (!(table.state_bits & driver::kStateOpen) || !table.file) return {};
    std::string name(text.substr(at + kNextTableOption.size()));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    name = values::CurrentCharacterTables().ToUpper(name);
    const std::string first(1, static_cast<char>(kTableNameKind));
    Item item;
    if (table.file->FindNext(TableNameKey(name), &item) && item.key.starts_with(first))
      return item.key.substr(kTableNameAt);
    return {};
  }
  return std::string(kSendNotRecognised);
}

int32_t RemoveTable(OpenTable& table) {
  if (const int32_t result = OpenNamed(table, kModeOpenShared, true); result != 0) return result;
  PhysicalFile& file = *table.file;
  const bool other_tables = OtherTableRemains(file, table.table_name);
  if (!other_tables && table.file.use_count() > 1) {
    // Another open still uses the file: deleting it from under them would
    // lose their work.
    EndFailedOpen(file);
    ReleaseFile(table);
    return error::kSystemSharingViolation;
  }
  int32_t result = 0;
  if (other_tables) {
    file.EnterWriteMode();
    file.Delete(TableNameKey(table.table_name));
    DeleteItemsWithPrefix(file, TablePrefix(table.table_number));
    result = EndChange(file);
  }
  const std::string path = table.file_name;
  ReleaseFile(table);
  // The last table goes with its file; while another program has the file
  // open the deletion is refused and the file stays as it was.
  if (result == 0 && !other_tables) result = os::CurrentFileSystem().Delete(path);
  return result;
}

int32_t CopyTable(OpenTable& table, std::string_view new_name, bool rename) {
  const ResolvedName source_name = ResolveName(table.declared_name);
  if (source_name.error != 0) return source_name.error;
  const ResolvedName target_name = ResolveName(new_name);
  if (target_name.error != 0) return target_name.error;
  if (!source_name.has_table_part && !target_name.has_table_part) {
    const bool source_exists = os::CurrentFileSystem().Exists(source_name.file);
    if (!source_exists) return error::kFileNotFound;
    if (CopyWholeFile(source_name.file, new_name, rename)) return 0;
  }

  std::shared_ptr<PhysicalFile> target;
  if (const int result = PhysicalFile::Open(target_name.file, kModeOpenToCreate, &target);
      result != 0)
    return OpenError(target_name.file, result);
  uint32_t existing = 0;
  const int32_t found = FindTableNumber(*target, target_name.table, &existing);
  if (found == error::kInvalidDataFile) {
    EndFailedOpen(*target);
    return found;
  }
  const bool target_exists = found == 0;
  if (target_exists && rename) {
    EndFailedOpen(*target);
    return error::kAccessDenied;
  }
  if (const int32_t result = OpenNamed(table, kModeOpenShared, false); result != 0) {
    EndFailedOpen(*target);
    return result;
  }
  PhysicalFile& source = *table.file;
  const bool same_file = &source == target.get();
  if (same_file && target_exists && existing == table.table_number) {
    // Copying a table onto itself changes nothing.
    EndFailedOpen(*target);
    ReleaseFile(table);
    return 0;
  }
  target->EnterWriteMode();
  if (rename && !same_file) source.EnterWriteMode();
  // Raised numbers must stay below the counter's limit. Refused before any
  // change, so that nothing need be discarded: a discard would take a
  // transaction's changes to either file with it.
  if (!(same_file && rename) &&
      static_cast<uint64_t>(target->LastNumber()) + 2 + source.LastNumber() >= kLastNumberLimit) {
    EndChange(*target);
    if (!same_file) EndChange(source);
    ReleaseFile(table);
    return error::kAccessDenied;
  }
  if (target_exists) {
    DeleteItemsWithPrefix(*target, TablePrefix(existing));
    target->Delete(TableNameKey(target_name.table));
  }
  if (rename) source.Delete(TableNameKey(table.table_name));

  if (same_file && rename) {
    target->Insert(TableNameKey(target_name.table), NumberBytes(table.table_number));
  } else {
    const uint32_t new_table = target->NewNumber();
    const uint32_t offset = target->LastNumber() + 1;
    uint32_t highest = 0;
    const std::string prefix = TablePrefix(table.table_number);
    std::string from = prefix;
    Item item;
    while (source.FindNext(from, &item) && item.key.starts_with(prefix)) {
      from = item.key;
      const Item copy = Renumbered(table, item, new_table, offset, &highest);
      target->Insert(copy.key, copy.data);
      if (rename) source.Delete(item.key);
    }
    if (highest > target->LastNumber()) target->RaiseLastNumber(highest);
    target->Insert(TableNameKey(target_name.table), NumberBytes(new_table));
  }
  int32_t result = EndChange(*target);
  if (!same_file) {
    const int32_t source_result = EndChange(source);
    if (result == 0) result = source_result;
  }
  ReleaseFile(table);
  return result;
}

int32_t EmptyTable(OpenTable& table) {
  PhysicalFile& file = *table.file;
  file.EnterWriteMode();
  ReleaseHeldRecord(table);
  table.current_record = 0;
  const std::string prefix = TablePrefix(table.table_number);
  std::string from = prefix;
  Item item;
  while (file.FindNext(from, &item) && item.key.starts_with(prefix)) {
    from = item.key;
    const uint8_t kind = static_cast<uint8_t>(item.key[kKindAt]);
    if (kind == kCountKind) {
      file.Replace(item.key, CountData(0, 0));
    } else if (kind != kDefinitionKind) {
      file.Delete(item.key);
    }
  }
  for (KeyDescriptor& key : table.keys) {
    if (key.dynamic()) key.file.reset();
  }
  return 0;
}

int32_t PackTable(OpenTable& table) {
  ReleaseHeldRecord(table);
  table.current_record = 0;
  table.mode = SequenceMode::kNone;
  table.sequence_key = -1;
  if (InTransaction(*table.file)) return 0;
  return table.file->Truncate();
}

}  // namespace songloft::storage
