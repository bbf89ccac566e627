// Key values, entry maintenance, counts, duplicate checks and builds.
#include "storage/tables/Keys.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "storage/format/KeyEncoding.h"
#include "storage/pager/InternalError.h"
#include "storage/pager/PhysicalFile.h"
#include "storage/tables/RecordForm.h"
#include "storage/tables/StoredDeclaration.h"
#include "values/CharacterTables.h"

namespace songloft::storage {
namespace {

// Keeps a table's key entries and their counts in step with its records, either at once or by a
// later build. MaintainEntries adds and removes entries for a single record and logs each key it
// changes, so that Undo can put them back on a duplicate. For index keys it just lowers the build
// limit, and Build later works from that limit upwards, in batches sorted by entry key. Both paths
// must form identical entry keys and share the CountItem, whose limit says where a build has to
// resume. kNoRecord stands for "no such record" in Build and is larger than the other record
// numbers, so std::min can replace it.
constexpr uint32_t kNoRecord = std::numeric_limits<uint32_t>::max();
constexpr size_t kRecordNumberSize = 4;

std::mutex& FilterHookMutex() {
  static std::mutex mutex;
  return mutex;
}

// Returns the shared hook itself, not a copy, so hold FilterHookMutex while reading or assigning
// through it. Both are function statics and are initialised on first use.
IndexFilterHook& FilterHook() {
  static IndexFilterHook hook;
  return hook;
}

bool ValidKey(const OpenTable& table, int key) {
  return key >= 0 && static_cast<size_t>(key) < table.keys.size();
}

// A key's own file wins over the table's file. Null comes back for a dynamic index that has no
// file yet, so callers that can meet one must test for it. The pointer is borrowed from the
// descriptor or the table.
PhysicalFile* KeyFile(const OpenTable& table, const KeyDescriptor& descriptor) {
  if (descriptor.file) return descriptor.file.get();
  return descriptor.dynamic() ? nullptr : table.file.get();
}

// The record number is stored once: at the end of the key part when the key allows duplicates,
// otherwise as the 4-byte data part. RecordNumberOfEntry reads it back by the same rule, so the
// two must change together.
std::string EntryData(const KeyDescriptor& descriptor, uint32_t record_number) {
  return descriptor.duplicates() ? std::string() : NumberBytes(record_number);
}

// Sums the field sizes of the components and passes over those that name no field, as
// AppendKeyValue does. Build uses the result to size its batches.
uint32_t ValueLength(const OpenTable& table, const KeyDescriptor& descriptor) {
  uint32_t length = 0;
  for (const KeyComponent& component : descriptor.components) {
    if (component.field < table.fields.size()) length += table.fields[component.field].size;
  }
  return length;
}

// With found false the numbers mean nothing, and WriteCounts ignores the whole value. A limit of 0
// means the key is complete, not that record 0 is next.
struct Counts {
  bool found = false;
  uint32_t count = 0;
  uint32_t limit = 0;
};

// The cursor kept on the key's CountItem, so that reading and rewriting the
// counts stays within its page while the page lasts.
Cursor* CountCursor(const KeyDescriptor& descriptor) {
  return descriptor.dynamic() ? nullptr : descriptor.count_cursor.get();
}

// The cursor may be used in place of a search only if it is placed on this very key; one left on
// another item would read or overwrite that item.
bool StandsOn(const Cursor* cursor, std::string_view key) {
  return cursor != nullptr && cursor->Placed() && cursor->Key() == key;
}

Counts ReadCounts(PhysicalFile& file, uint32_t table_number, uint8_t index,
                  Cursor* cursor = nullptr) {
  Counts counts;
  Item item;
  std::string key = CountKey(table_number, index);
  bool present =
      StandsOn(cursor, key) ? file.Locate(*cursor, &item) : file.FindExact(key, &item, cursor);
  if (present) counts.found = ParseCountData(item.data, &counts.count, &counts.limit);
  return counts;
}

void WriteCounts(PhysicalFile& file, uint32_t table_number, uint8_t index, const Counts& counts,
                 Cursor* cursor = nullptr) {
  // A CountItem that could not be read is not created here. It stays missing, which is what makes
  // the next Build drop the key's entries and build it whole.
  if (!counts.found) return;
  std::string key = CountKey(table_number, index);
  if (StandsOn(cursor, key)) {
    file.ReplaceAt(*cursor, CountData(counts.count, counts.limit));
  } else {
    file.Replace(key, CountData(counts.count, counts.limit));
  }
}

// Reads the key's counts and, when `revise(counts)` returns true, writes
// them back as it left them, in one step through the count cursor; the same
// as ReadCounts then WriteCounts. `revise` sees only counts that are there.
// Returns the counts as they were.
template <typename Revise>
Counts ChangeCounts(PhysicalFile& file, uint32_t table_number, uint8_t index, Cursor* cursor,
                    Revise&& revise) {
  Counts before;
  // The slow path searches for the item and hands the cursor to that search; the fast path below
  // reads and rewrites through the cursor in a single call. Both call revise at most once and
  // return the counts from before the change, which MaintainEntries needs for its undo log.
  if (!StandsOn(cursor, CountKey(table_number, index))) {
    before = ReadCounts(file, table_number, index, cursor);
    if (before.found) {
      Counts after = before;
      if (revise(after)) WriteCounts(file, table_number, index, after, cursor);
    }
    return before;
  }
  file.ChangeAt(*cursor, [&](std::string_view data, std::string* replacement) {
    before.found = ParseCountData(data, &before.count, &before.limit);
    if (!before.found) return false;
    Counts after = before;
    if (!revise(after)) return false;
    AssignCountData(replacement, after.count, after.limit);
    return true;
  });
  return before;
}

// The limit applies to key part and data part together. It is checked before an insert, so an
// oversized entry is reported before the tree is touched.
void CheckEntryLength(const std::string& key, const std::string& data) {
  if (key.size() + data.size() > kMaxItemLength) InternalError(InternalCheck::kItemTooLong);
}

void InsertEntry(PhysicalFile& file, const std::string& key, const std::string& data) {
  CheckEntryLength(key, data);
  file.Insert(key, data);
}

// Undo log of one record's maintenance, so that a duplicate leaves every key
// exactly as it was.
struct KeyUndo {
  PhysicalFile* file = nullptr;
  uint8_t index = 0;
  Cursor* count_cursor = nullptr;
  // The counts as before, once read; a key whose count did not change has
  // them written back as they are.
  bool counts_read = false;
  Counts counts;
  // An empty string here, or in deleted_key, means that nothing was inserted or deleted. That is
  // unambiguous because an entry key holds at least the 4-byte table number and the key number
  // byte.
  std::string inserted;
  std::string deleted_key;
  std::string deleted_data;
};

// The undo log and entry keys of MaintainEntries, kept from call to call so
// that their strings keep their room.
struct MaintainScratch {
  std::vector<KeyUndo> log;
  size_t used = 0;
  std::string old_key;
  std::string new_key;

  // Hands out the next slot and reuses old ones without freeing their strings. Growing the log can
  // move its slots, so a returned reference must not be used after another call to Next.
  KeyUndo& Next(PhysicalFile* file, uint8_t index, Cursor* count_cursor) {
    if (used == log.size()) log.emplace_back();
    KeyUndo& undo = log[used++];
    undo.file = file;
    undo.index = index;
    undo.count_cursor = count_cursor;
    // Together with the empty counts below, this makes Undo write nothing for a slot whose counts
    // were never filled in, since WriteCounts skips counts that were not found.
    undo.counts_read = true;
    undo.counts = {};
    undo.inserted.clear();
    undo.deleted_key.clear();
    undo.deleted_data.clear();
    return undo;
  }
};

// Walks the log backwards. Within a key it removes the new entry first, then restores the old one
// with its original data part, and last the counts. The log is marked empty at the start, so it
// cannot be replayed.
void Undo(const OpenTable& table, MaintainScratch& scratch) {
  std::span<KeyUndo> log(scratch.log.data(), scratch.used);
  scratch.used = 0;
  for (auto it = log.rbegin(); it != log.rend(); ++it) {
    if (!it->inserted.empty()) it->file->Delete(it->inserted);
    if (!it->deleted_key.empty()) it->file->Insert(it->deleted_key, it->deleted_data);
    if (it->counts_read) {
      WriteCounts(*it->file, table.table_number, it->index, it->counts, it->count_cursor);
    } else {
      ChangeCounts(*it->file, table.table_number, it->index, it->count_cursor,
                   [](Counts&) { return true; });
    }
  }
}

// True when the record already lies in the range a build will cover. With limit 50, records 50 and
// 70 are excluded and 20 is not; with limit 0 the key is complete and no record is excluded.
bool LimitExcludes(const Counts& counts, uint32_t record_number) {
  return counts.limit != 0 && record_number >= counts.limit;
}

// Appends the key's encoded value of the record to *out; false when an
// optional key leaves the record out.
bool AppendKeyValue(const OpenTable& table, const KeyDescriptor& descriptor,
                    std::span<const uint8_t> bytes, std::string* out) {
  KeyTextRules rules{descriptor.no_case(), table.oem()};
  bool all_empty = true;
  for (const KeyComponent& component : descriptor.components) {
    if (component.field >= table.fields.size()) continue;
    const Field& field = table.fields[component.field];
    KeyComponentField encoded{field.type, field.offset, field.size, component.descending};
    // A single non-empty component is enough to keep the record in an optional key. Bytes are
    // appended even when the result is false, so the caller must then discard *out.
    if (all_empty && !IsEmptyKeyComponent(encoded, bytes)) all_empty = false;
    EncodeKeyComponent(encoded, bytes, rules, *out);
  }
  return !(descriptor.optional() && all_empty);
}

// The record's entry key part for the key into *entry; false when an
// optional key leaves the record out.
bool EntryKeyOf(const OpenTable& table, const KeyDescriptor& descriptor, const uint8_t* record,
                uint32_t record_number, std::string* entry) {
  entry->clear();
  AppendBig32(entry, table.table_number);
  entry->push_back(static_cast<char>(descriptor.number));
  if (!AppendKeyValue(table, descriptor, {record, table.record_length}, entry)) return false;
  if (descriptor.duplicates()) AppendBig32(entry, record_number);
  return true;
}

// Whether two records hold the same bytes in every component of the key,
// so that their entries are the same without encoding either.
bool SameComponents(const OpenTable& table, const KeyDescriptor& descriptor, const uint8_t* a,
                    const uint8_t* b) {
  for (const KeyComponent& component : descriptor.components) {
    if (component.field >= table.fields.size()) continue;
    const Field& field = table.fields[component.field];
    if (field.offset >= table.record_length) continue;  // zeros in both
    // Compares only the part of the field that lies inside the record, so a field running past the
    // end does not read beyond either buffer.
    size_t size = std::min<size_t>(field.size, table.record_length - field.offset);
    if (std::memcmp(a + field.offset, b + field.offset, size) != 0) return false;
  }
  return true;
}

// A null old_record means an add, a null new_record a delete, and both present a change. Keys are
// handled in order, and a duplicate in a later key rolls back the earlier ones. The scratch is
// shared by all calls on a thread, so this must not be entered again while it is running.
int32_t MaintainEntries(OpenTable& table, uint32_t record_number, const uint8_t* old_record,
                        const uint8_t* new_record) {
  thread_local MaintainScratch scratch;
  scratch.used = 0;
  std::string& old_key = scratch.old_key;
  std::string& new_key = scratch.new_key;
  for (size_t k = 0; k < table.keys.size(); ++k) {
    const KeyDescriptor& descriptor = table.keys[k];
    // A dynamic index is not maintained; it keeps the entries of its last build until it is built
    // again.
    if (descriptor.dynamic()) continue;
    PhysicalFile* file = KeyFile(table, descriptor);
    if (file == nullptr) continue;
    int key = static_cast<int>(k);
    // A cheap test before any encoding. It also keeps an index key's build limit where it is when
    // a change touches none of its fields.
    if (old_record != nullptr && new_record != nullptr &&
        SameComponents(table, descriptor, old_record, new_record)) {
      continue;  // the same entry, or none either way
    }
    bool has_old =
        old_record != nullptr && EntryKeyOf(table, descriptor, old_record, record_number, &old_key);
    bool has_new =
        new_record != nullptr && EntryKeyOf(table, descriptor, new_record, record_number, &new_key);
    // Records that differ in their bytes may still encode to the same entry, or may both be left
    // out of an optional key. Past this point the key really has something to change.
    if (has_old == has_new && (!has_old || old_key == new_key)) {
      continue;  // the same entry, or none either way
    }

    Cursor* count_cursor = CountCursor(descriptor);
    KeyUndo& undo = scratch.Next(file, descriptor.number, count_cursor);
    // Index keys get no entry here. Their limit drops to this record, and the next build removes
    // and re-adds entries from there on: limit 0 or 80 becomes 20 for record 20, while limit 10
    // already covers it and stays.
    if (descriptor.index()) {
      bool excluded = false;
      undo.counts = ChangeCounts(*file, table.table_number, descriptor.number, count_cursor,
                                 [&](Counts& counts) {
                                   excluded = LimitExcludes(counts, record_number);
                                   // Not excluded: no limit, or a higher one.
                                   counts.limit = record_number;
                                   return !excluded;
                                 });
      // Nothing was written for this key, so its slot is handed back and Undo will not visit it.
      if (excluded) --scratch.used;
      continue;
    }
    int64_t change = 0;
    if (has_new) {
      std::string data = EntryData(descriptor, record_number);
      CheckEntryLength(new_key, data);
      Item existing;
      // The new entry goes in before the old one comes out, so a duplicate is found while this key
      // is still untouched. Finding the entry already there under this record's own number is no
      // duplicate; it is left as it is and not counted again.
      if (file->InsertNew(new_key, data, &existing)) {
        undo.inserted = new_key;
        ++change;
      } else if (RecordNumberOfEntry(table, key, existing) != record_number) {
        --scratch.used;  // this key's own entry was not changed
        Undo(table, scratch);
        return kKeysDuplicateKey;
      }
    }
    if (has_old) {
      // The entry goes only when it is this record's: for a key with
      // duplicates its key part says so, otherwise its data part.
      std::string number;
      std::optional<std::string_view> owner;
      if (!descriptor.duplicates()) {
        number = NumberBytes(record_number);
        owner = number;
      }
      std::string removed;
      // For a key without duplicates the same value may be held by another record, for instance
      // when this one lies above the build limit and never got its entry. Passing the number as
      // owner leaves that other entry in place.
      if (file->DeleteMatching(old_key, owner, &removed)) {
        undo.deleted_key = old_key;
        undo.deleted_data = std::move(removed);
        --change;
      }
    }
    // A change that both inserts and deletes nets to 0, so the CountItem is neither read nor
    // written. Undo then takes the path that writes the counts back unchanged.
    if (change != 0) {
      undo.counts = ChangeCounts(
          *file, table.table_number, descriptor.number, count_cursor, [change](Counts& counts) {
            // Signed 64-bit arithmetic keeps a delete at count 0 from wrapping: 0 - 1 is raised to
            // 0 instead of becoming 4294967295.
            int64_t count = static_cast<int64_t>(counts.count) + change;
            counts.count = static_cast<uint32_t>(std::max<int64_t>(count, 0));
            return true;
          });
    } else {
      undo.counts_read = false;
    }
    if (undo.inserted.empty() && undo.deleted_key.empty()) --scratch.used;
  }
  return kKeysNoError;
}

// The first DataItem of the table numbered at or above `start`.
bool FirstRecordFrom(OpenTable& table, uint32_t start, Item* item) {
  std::string key = DataKey(table.table_number, start);
  bool found = table.file->FindExact(key, item) || table.file->FindNext(key, item);
  uint32_t table_number = 0;
  uint32_t record = 0;
  return found && ParseDataKey(item->key, &table_number, &record) &&
         table_number == table.table_number;
}

bool NextRecord(OpenTable& table, const std::string& after, Item* item) {
  uint32_t table_number = 0;
  uint32_t record = 0;
  return table.file->FindNext(after, item) && ParseDataKey(item->key, &table_number, &record) &&
         table_number == table.table_number;
}

uint32_t RecordOfDataKey(const std::string& key) {
  uint32_t table_number = 0;
  uint32_t record = 0;
  ParseDataKey(key, &table_number, &record);
  return record;
}

bool PassesFilter(OpenTable& table, std::string_view filter) {
  if (filter.empty()) return true;
  IndexFilterHook hook;
  {
    std::lock_guard<std::mutex> lock(FilterHookMutex());
    // The hook is copied under the lock and called after the lock is released, so a hook that
    // itself calls SetIndexFilterHook does not deadlock.
    hook = FilterHook();
  }
  return !hook || hook(table.record, filter);
}

// Deletes an index key's entries of records numbered `limit` and above;
// returns the number of entries left below it.
uint32_t DropEntriesFrom(OpenTable& table, int key, PhysicalFile& file, uint32_t limit) {
  const KeyDescriptor& descriptor = table.keys[key];
  std::string prefix = KeyEntryPrefix(table.table_number, descriptor.number);
  uint32_t kept = 0;
  std::string after = prefix;
  // Doomed keys are gathered first and deleted after the scan, so the tree does not change under
  // the walk. A limit of 0 drops every entry, since no record number is below it, and returns 0.
  std::vector<std::string> doomed;
  Item item;
  while (file.FindNext(after, &item) && item.key.compare(0, prefix.size(), prefix) == 0) {
    if (RecordNumberOfEntry(table, key, item) >= limit) {
      doomed.push_back(item.key);
    } else {
      ++kept;
    }
    after = item.key;
  }
  for (const std::string& entry : doomed) file.Delete(entry);
  return kept;
}

// Picks a starting record, then repeats: read a batch of records, sort their entries, insert the
// ones not yet there. A duplicate does not stop it. If record 3 of 5 repeats the value of record
// 2, then 1, 2, 4 and 5 get entries, the limit becomes 3 and 40 is returned; the next build
// resumes at 3 and finds 4 and 5 already in place.
int32_t Build(OpenTable& table, int key, std::string_view filter) {
  KeyDescriptor& descriptor = table.keys[key];
  if (descriptor.components.empty()) return kKeysNoError;
  // A dynamic index changes only its own tree in memory, so a table open
  // for reading can have one.
  if (!descriptor.dynamic()) table.file->EnterWriteMode();

  uint32_t start = 0;
  Counts counts;
  if (descriptor.dynamic()) {
    // Each build of a dynamic index starts from an empty file, which replaces the previous one
    // along with its entries.
    descriptor.file = PhysicalFile::CreateInMemory();
    descriptor.file->EnterWriteMode();
    descriptor.file->Insert(CountKey(table.table_number, descriptor.number), CountData(0, 0));
    counts.found = true;
  } else {
    PhysicalFile* own = KeyFile(table, descriptor);
    counts = ReadCounts(*own, table.table_number, descriptor.number);
    if (!counts.found) {
      // A missing or damaged CountItem leaves nothing to trust: the key is
      // built again whole, under a new CountItem.
      std::string count_key = CountKey(table.table_number, descriptor.number);
      if (!own->Replace(count_key, CountData(0, 0))) own->Insert(count_key, CountData(0, 0));
      counts = Counts{true, DropEntriesFrom(table, key, *own, 0), 0};
    } else if (counts.limit == 0) {
      return kKeysNoError;
    } else {
      start = counts.limit;
      // An index key can hold stale entries from the limit upwards, so they are dropped and the
      // rest recounted. Other keys keep theirs, and the insert loop recognises those already
      // present and does not count them twice.
      if (descriptor.index()) counts.count = DropEntriesFrom(table, key, *own, start);
    }
  }
  PhysicalFile& file = *KeyFile(table, descriptor);

  uint32_t duplicate = kNoRecord;
  // With values of 62 bytes a batch takes 1000000 / (62 + 38) = 10000 records. The lower bound of
  // 1 matters for very long values: a batch of 0 would read nothing and the outer loop would never
  // advance.
  uint32_t batch_size = std::max<uint32_t>(
      1, kBuildBatchBytes / (ValueLength(table, descriptor) + kBuildBatchEntryOverhead));
  std::optional<uint32_t> next_start = start;
  Item item;
  if (!FirstRecordFrom(table, start, &item)) next_start.reset();
  while (next_start) {
    uint32_t batch_start = *next_start;
    // Entry key part -> record number; for a key without duplicates the key
    // part is the value alone, so a repeated value is a duplicate.
    std::map<std::string, uint32_t> sorted;
    bool more = true;
    for (uint32_t taken = 0; more && taken < batch_size; ++taken) {
      uint32_t record_number = RecordOfDataKey(item.key);
      std::string caller = CallerForm(table, item.data);
      std::optional<std::string> value =
          EncodeKeyValue(table, key, reinterpret_cast<const uint8_t*>(caller.data()));
      // This happens with or without a filter, so a build overwrites the program's record buffer,
      // which ends up holding the last record that gave a value.
      if (value && table.record != nullptr) {
        // The filter reads the record where the program keeps it.
        std::memcpy(table.record, caller.data(),
                    std::min<size_t>(caller.size(), table.record_length));
      }
      if (value && PassesFilter(table, filter)) {
        std::string entry = KeyEntryKey(table, key, *value, record_number);
        auto [place, added] = sorted.emplace(std::move(entry), record_number);
        // Records are read in ascending number, so the first holder of a value keeps it and the
        // later one is reported. Only the lowest such number is remembered, because the next build
        // has to start there.
        if (!added && place->second != record_number) {
          duplicate = std::min(duplicate, record_number);
        }
      }
      std::string after = item.key;
      more = NextRecord(table, after, &item);
    }
    next_start.reset();
    if (more) next_start = RecordOfDataKey(item.key);

    for (const auto& [entry, record_number] : sorted) {
      Item existing;
      // An entry already stored under this record comes from an earlier build or from maintenance
      // and is skipped uncounted. One stored under another record makes this record the duplicate.
      if (file.FindExact(entry, &existing)) {
        if (RecordNumberOfEntry(table, key, existing) != record_number) {
          duplicate = std::min(duplicate, record_number);
        }
        continue;
      }
      InsertEntry(file, entry, EntryData(descriptor, record_number));
      ++counts.count;
      if (!descriptor.dynamic() && file.ChangedPageCount() >= kBuildCommitPages) {
        // The batch goes in by value, not by record number, so at this moment any of its records
        // may still lack an entry. For a batch starting at record 10001 the committed limit is
        // 10001, or a lower duplicate, and a build cut off here resumes from that record.
        counts.limit = std::min(duplicate, batch_start);
        WriteCounts(file, table.table_number, descriptor.number, counts);
        if (int error = file.Commit(); error != 0) return error;
      }
    }
  }

  uint32_t resume = std::min(duplicate, next_start.value_or(kNoRecord));
  // Without a duplicate the limit is 0 and the key is complete. A dynamic index gets 0 even with
  // duplicates, as its next build starts afresh and has nothing to resume.
  counts.limit = descriptor.dynamic() || resume == kNoRecord ? 0 : resume;
  WriteCounts(file, table.table_number, descriptor.number, counts);
  if (!descriptor.dynamic()) {
    if (int error = file.Commit(); error != 0) return error;
  }
  return duplicate == kNoRecord ? kKeysNoError : kKeysDuplicateKey;
}

}  // namespace

// A null record is encoded as an empty span of bytes. No value is returned both for an invalid key
// and for a record that an optional key leaves out, so callers cannot tell the two apart.
std::optional<std::string> EncodeKeyValue(const OpenTable& table, int key, const uint8_t* record) {
  if (!ValidKey(table, key)) return std::nullopt;
  const KeyDescriptor& descriptor = table.keys[key];
  std::span<const uint8_t> bytes(record, record == nullptr ? 0 : table.record_length);
  std::string value;
  if (!AppendKeyValue(table, descriptor, bytes, &value)) return std::nullopt;
  return value;
}

std::string KeyEntryKey(const OpenTable& table, int key, std::string_view value,
                        uint32_t record_number) {
  if (!ValidKey(table, key)) return {};
  const KeyDescriptor& descriptor = table.keys[key];
  std::string entry = KeyEntryPrefix(table.table_number, descriptor.number);
  entry.append(value);
  if (descriptor.duplicates()) AppendBig32(&entry, record_number);
  return entry;
}

uint32_t RecordNumberOfEntry(const OpenTable& table, int key, const Item& entry) {
  if (!ValidKey(table, key)) return 0;
  if (table.keys[key].duplicates()) {
    if (entry.key.size() < kRecordNumberSize) return 0;
    return NumberFromBytes(
        std::string_view(entry.key).substr(entry.key.size() - kRecordNumberSize));
  }
  return entry.data.size() == kRecordNumberSize ? NumberFromBytes(entry.data) : 0;
}

int32_t AddKeyEntries(OpenTable& table, uint32_t record_number, const uint8_t* record) {
  return MaintainEntries(table, record_number, nullptr, record);
}

int32_t UpdateKeyEntries(OpenTable& table, uint32_t record_number, const uint8_t* old_record,
                         const uint8_t* new_record) {
  return MaintainEntries(table, record_number, old_record, new_record);
}

// The result can be dropped because a duplicate arises only from an insert, and with no new record
// nothing is inserted.
void DeleteKeyEntries(OpenTable& table, uint32_t record_number, const uint8_t* record) {
  MaintainEntries(table, record_number, record, nullptr);
}

void LowerBuildLimits(OpenTable& table, uint32_t record_number) {
  for (const KeyDescriptor& descriptor : table.keys) {
    if (descriptor.dynamic()) continue;
    PhysicalFile* file = KeyFile(table, descriptor);
    if (file == nullptr) continue;
    ChangeCounts(*file, table.table_number, descriptor.number, CountCursor(descriptor),
                 [record_number](Counts& counts) {
                   // The same test as LimitExcludes: appending records 12, 13 and 14 to a complete
                   // key writes the limit once, as 12, and the later two leave it alone.
                   if (counts.limit != 0 && record_number >= counts.limit) return false;
                   counts.limit = record_number;
                   return true;
                 });
  }
}

// Goes on after a failed key so that the others still get built, and returns the first error met.
// Index keys are left to BuildKey or BuildIndex.
int32_t BuildFile(OpenTable& table) {
  int32_t first_error = kKeysNoError;
  for (size_t k = 0; k < table.keys.size(); ++k) {
    if (table.keys[k].index()) continue;
    int32_t error = Build(table, static_cast<int>(k), {});
    if (first_error == kKeysNoError) first_error = error;
  }
  return first_error;
}

// A stored key whose limit is 0 returns at once without reading any record. A dynamic index is
// rebuilt from the components it has now and without a filter; if it has none, nothing is done.
int32_t BuildKey(OpenTable& table, int key) {
  if (!ValidKey(table, key)) return kKeysUnableToAccessIndex;
  return Build(table, key, {});
}

int32_t BuildIndex(OpenTable& table, int key, std::string_view components,
                   std::string_view filter) {
  if (!ValidKey(table, key)) return kKeysUnableToAccessIndex;
  KeyDescriptor& descriptor = table.keys[key];
  if (!descriptor.dynamic()) return kKeysInvalidIndexString;
  // Parsed into a local list, so a bad component text leaves the index with its previous
  // components and entries.
  std::vector<KeyComponent> parsed;
  int32_t error = ParseIndexComponents(table, components, &parsed);
  if (error != kKeysNoError) return error;
  descriptor.components = std::move(parsed);
  return Build(table, key, filter);
}

int32_t DuplicateKey(OpenTable& table, int key) {
  if (!ValidKey(table, key) || table.record == nullptr) return 0;
  const KeyDescriptor& descriptor = table.keys[key];
  if (descriptor.duplicates()) return 0;
  PhysicalFile* file = KeyFile(table, descriptor);
  if (file == nullptr) return 0;
  std::optional<std::string> value = EncodeKeyValue(table, key, table.record);
  if (!value) return 0;
  Item existing;
  // The 0 passed as record number does not reach the entry key, because keys that allow duplicates
  // have already returned. Finding the record's own entry, the one numbered current_record, does
  // not count as a duplicate.
  if (!file->FindExact(KeyEntryKey(table, key, *value, 0), &existing)) return 0;
  return RecordNumberOfEntry(table, key, existing) != table.current_record ? 1 : 0;
}

int32_t DuplicateFile(OpenTable& table) {
  for (size_t k = 0; k < table.keys.size(); ++k) {
    if (DuplicateKey(table, static_cast<int>(k)) != 0) return 1;
  }
  return 0;
}

// *count and *limit are written even when the CountItem is missing, but left untouched for an
// invalid key or a dynamic index without a file.
bool ReadKeyCounts(OpenTable& table, int key, uint32_t* count, uint32_t* limit) {
  if (!ValidKey(table, key)) return false;
  PhysicalFile* file = KeyFile(table, table.keys[key]);
  if (file == nullptr) return false;
  Counts counts = ReadCounts(*file, table.table_number, table.keys[key].number);
  *count = counts.count;
  *limit = counts.limit;
  return counts.found;
}

int32_t RecordsInKey(OpenTable& table, int key) {
  uint32_t count = 0;
  uint32_t limit = 0;
  if (!ReadKeyCounts(table, key, &count, &limit)) return 0;
  // The count is unsigned and the result signed, so counts above 2147483647 are held at that value
  // instead of turning negative.
  return static_cast<int32_t>(std::min<uint32_t>(count, std::numeric_limits<int32_t>::max()));
}

// "+Name, -Date" gives Name ascending and Date descending. Blanks are skipped only before the
// sign, so "- Date" and "Name ,Date" fail with 76, as does a trailing comma, which leaves an empty
// name. On an error the list is empty.
int32_t ParseIndexComponents(const OpenTable& table, std::string_view text,
                             std::vector<KeyComponent>* components) {
  components->clear();
  if (text.find_first_not_of(' ') == std::string_view::npos) return kKeysInsufficientMemory;
  const values::CharacterTables& tables = values::CurrentCharacterTables();
  size_t at = 0;
  while (true) {
    while (at < text.size() && text[at] == ' ') ++at;
    bool descending = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
      descending = text[at] == '-';
      ++at;
    }
    size_t comma = text.find(',', at);
    std::string_view name =
        text.substr(at, comma == std::string_view::npos ? text.npos : comma - at);
    std::string wanted = tables.ToUpper(name);
    auto match = std::find_if(table.fields.begin(), table.fields.end(), [&](const Field& field) {
      // A field with more than one element cannot be a component. If two names are equal apart
      // from letter case, the first field wins.
      return field.elements <= 1 && tables.ToUpper(field.name) == wanted;
    });
    if (name.empty() || match == table.fields.end()) {
      components->clear();
      return kKeysInvalidIndexString;
    }
    components->push_back({static_cast<uint32_t>(match - table.fields.begin()), descending});
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return kKeysNoError;
}

void SetIndexFilterHook(IndexFilterHook hook) {
  std::lock_guard<std::mutex> lock(FilterHookMutex());
  FilterHook() = std::move(hook);
}

int32_t ReadKeyBuildLimit(const std::string& file, const std::string& table, size_t key,
                          uint32_t* limit) {
  std::shared_ptr<PhysicalFile> physical;
  if (const int32_t result = OpenStoredFile(file, kModeLook, &physical); result != 0) return result;
  uint32_t number = 0, count = 0;
  Item item;
  // The range test must come first: key 256 cast to uint8_t would become 0 and read the counts of
  // another key. A missing table and a missing or unreadable CountItem give the same result.
  const bool found = key <= UINT8_MAX && FindStoredTable(*physical, table, &number) &&
                     physical->FindExact(CountKey(number, static_cast<uint8_t>(key)), &item) &&
                     ParseCountData(item.data, &count, limit);
  physical->EndOperation();
  return found ? 0 : kNoStoredTable;
}

// Empties each key that is neither an index nor dynamic and leaves it to be built from record 1.
// The table is looked up before write mode is entered, so an unknown table ends the operation
// without any change.
int32_t ForgetKeyEntries(const std::string& file, const std::string& table,
                         const TableDefinition& definition) {
  std::shared_ptr<PhysicalFile> physical;
  if (const int32_t result = OpenStoredFile(file, kModeChangeAlone, &physical); result != 0)
    return result;
  uint32_t number = 0;
  if (!FindStoredTable(*physical, table, &number)) {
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
    // The limit must be 1 and not 0, since 0 would declare the emptied key complete and Build
    // would return without adding anything.
    if (!physical->Replace(CountKey(number, key), CountData(0, kFromTheFirstRecord)))
      physical->Insert(CountKey(number, key), CountData(0, kFromTheFirstRecord));
  }
  const int32_t result = physical->EndOperation();
  physical->ReturnToReadMode();
  return result;
}

}  // namespace songloft::storage
