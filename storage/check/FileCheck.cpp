// The page-file verifier (CheckPageFile in PageFile.h). It checks the header
// and zones, an unfinished commit's pending area, that every page decodes to
// its sizes, the items' order across the tree, index items against their
// child's first key, the levels, pages no index reaches, then per table its
// name, definition, counts, key entries against the records they index, and
// memo chunks. The same walk gathers the figures that `pagefile stats`
// prints. It walks the raw bytes with the page codec's decoders, which
// report instead of stopping, and holds every offset and count read from
// disk against the image's limits before use.
#include "storage/PageFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>

#include "driver/ErrorMessages.h"
#include "os/Clock.h"
#include "os/Errors.h"
#include "os/FileSystem.h"
#include "os/Paths.h"
#include "os/Wait.h"
#include "storage/format/Coding.h"
#include "storage/format/FileLayout.h"
#include "storage/format/Items.h"
#include "storage/format/MemoChunks.h"
#include "storage/format/PageCodec.h"
#include "storage/pager/FileLocks.h"
#include "storage/pager/PhysicalFile.h"
#include "storage/tables/DefinitionStream.h"
#include "storage/tables/Keys.h"
#include "storage/tables/OpenTable.h"
#include "storage/tables/StoredDeclaration.h"

namespace songloft::storage {
namespace {

// Beyond this many findings only their number is told.
constexpr size_t kFindingsShown = 200;

std::string Hex(std::string_view bytes, size_t limit = 24) {
  std::string text;
  char buffer[4];
  for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
    std::snprintf(buffer, sizeof buffer, "%02X", static_cast<uint8_t>(bytes[i]));
    if (i > 0) text.push_back(' ');
    text.append(buffer);
  }
  if (bytes.size() > limit) text.append(" ...");
  return text.empty() ? "(empty)" : text;
}

std::string Number(uint64_t value) {
  return std::to_string(value);
}

struct TableItems;

class Checker {
 public:
  Checker(std::string_view image, FileCheckReport& report) : image_(image), report_(report) {
    report_.pages_in_zone.assign(kZoneCount, 0);
  }

  void Run();

 private:
  void Find(std::string text) {
    ++finding_count_;
    if (report_.findings.size() < kFindingsShown) report_.findings.push_back(std::move(text));
  }

  // The bytes a page or header at `offset` is read from: through the
  // pending area of an unfinished commit when it holds a copy.
  bool Read(uint64_t offset, uint64_t size, std::string_view* bytes) const {
    auto remapped = remap_.find(offset);
    const uint64_t at = remapped != remap_.end() ? remapped->second : offset;
    if (at > image_.size() || size > image_.size() - at) return false;
    *bytes = image_.substr(at, size);
    return true;
  }

  bool CheckHeader();
  bool WalkPendingArea(const FileHeader& disk_header);
  void CheckZones();
  void WalkTree();
  void VisitPage(uint32_t page, int expected_level, const std::string* expected_first_key,
                 int depth);
  void CheckUnreachedPages();
  void CheckItems();
  // Per table: its items gathered by kind, then checked section by section.
  void CheckTable(uint32_t table, size_t begin, size_t end);
  void GatherTableItems(size_t begin, size_t end, TableItems& items);
  void CheckRecords(const TableItems& items, const OpenTable& state);
  void CheckKeys(const TableItems& items, const OpenTable& state);
  void CheckKey(const TableItems& items, const OpenTable& state, size_t k);
  void CheckMemos(const TableItems& items, const TableDefinition& definition);

  std::string_view image_;
  FileCheckReport& report_;
  size_t finding_count_ = 0;
  std::map<uint64_t, uint64_t> remap_;
  bool zones_usable_ = false;
  std::unordered_set<uint32_t> visited_;
  bool have_last_key_ = false;
  std::string last_key_;
  std::vector<Item> items_;  // the leaf items in tree order
  std::map<uint32_t, std::vector<std::string>> names_;
  FileHeader header_{};  // as recovery would take it

 public:
  size_t FindingCount() const { return finding_count_; }
};

bool Checker::CheckHeader() {
  report_.file_size = image_.size();
  const std::string_view header_bytes = image_.substr(0, kFileHeaderSize);
  if (HeaderNeverWritten(header_bytes)) {
    // The engine takes such a file as new: nothing in it was committed.
    report_.readable = true;
    header_ = EmptyFileHeader();
    report_.used_end = kFileHeaderSize;
    if (!image_.empty()) {
      report_.notes.push_back(
          "no header was ever written: nothing is committed in the file (a "
          "create stopped before its first commit), so it counts as empty");
    }
    return false;
  }
  if (image_.size() < kFileHeaderSize) {
    uint32_t magic = 0;
    if (image_.size() >= kMagicAt + 4)
      magic = GetLittle32(reinterpret_cast<const uint8_t*>(image_.data()) + kMagicAt);
    report_.readable = magic == kFileMagic;
    Find(report_.readable ? "the file is " + Number(image_.size()) +
                                " bytes long, shorter than its 512-byte header: it is cut short"
                          : "not a page file: " + Number(image_.size()) +
                                " bytes without the header magic \"pGfL\"");
    return false;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(image_.data());
  FileHeader disk;
  if (!DecodeFileHeader(bytes, bytes + image_.size(), &disk)) return false;
  if (disk.magic != kFileMagic) {
    report_.readable = false;
    Find("not a page file: the header does not carry the magic \"pGfL\" (found " +
         Hex(image_.substr(kMagicAt, 4)) + ")");
    return false;
  }
  report_.readable = true;
  report_.unfinished_commit = disk.pending_start != disk.pending_end;
  FileHeader header = disk;
  if (disk.pending_start != disk.pending_end) {
    if (!WalkPendingArea(disk)) return false;
    std::string_view copy;
    // A commit writes the header into its pending area last; recovery takes
    // that copy, and stops the engine without one.
    if (remap_.count(0) == 0) {
      Find("the pending area holds no copy of the header");
      return false;
    }
    if (Read(0, kFileHeaderSize, &copy)) {
      const auto* start = reinterpret_cast<const uint8_t*>(copy.data());
      if (!DecodeFileHeader(start, start + copy.size(), &header) || header.magic != kFileMagic) {
        Find("the pending copy of the header does not carry the magic");
        return false;
      }
    }
  }
  header_ = header;
  report_.change_count = header.change_count;
  report_.last_number = header.last_number;
  if (GetLittle32(bytes + kHeaderOwnOffsetAt) != 0)
    Find("the header's own offset is " + Number(GetLittle32(bytes + kHeaderOwnOffsetAt)) +
         ", not 0");
  if (GetLittle16(bytes + kHeaderSizeAt) != kFileHeaderSize)
    Find("the header size is " + Number(GetLittle16(bytes + kHeaderSizeAt)) + ", not 512");
  if (GetLittle16(bytes + kReservedAt) != 0) Find("the header's reserved bytes are not zero");
  return true;
}

bool Checker::WalkPendingArea(const FileHeader& disk) {
  report_.notes.push_back("an unfinished commit is pending between offsets " +
                          Number(disk.pending_start) + " and " + Number(disk.pending_end) +
                          "; the next access completes it, and it is checked as completed");
  if (disk.pending_end < disk.pending_start || disk.pending_end > image_.size()) {
    Find("the pending area " + Number(disk.pending_start) + " to " + Number(disk.pending_end) +
         " lies outside the file of " + Number(image_.size()) + " bytes");
    return false;
  }
  uint64_t at = disk.pending_start;
  while (at < disk.pending_end) {
    if (disk.pending_end - at < kPageStoredSizeAt + 2) {
      Find("the pending area does not walk: a copy at " + Number(at) + " is cut short");
      return false;
    }
    const auto* start = reinterpret_cast<const uint8_t*>(image_.data() + at);
    const uint32_t own_offset = GetLittle32(start);
    const uint32_t units = StoredUnitsOf(image_.substr(at, kPageStoredSizeAt + 2));
    if (units == 0 || at + uint64_t{units} * kUnitSize > disk.pending_end) {
      Find("the pending area does not walk: the copy at " + Number(at) + " has a bad size");
      return false;
    }
    remap_[own_offset] = at;
    at += uint64_t{units} * kUnitSize;
  }
  return true;
}

void Checker::CheckZones() {
  const FileHeader& header = header_;
  zones_usable_ = ZonesAreConsistent(header) && header.zone_start[0] == header.zone_end[0];
  if (!zones_usable_) {
    Find("the header's zones overlap, run backwards or hold part of a page");
    return;
  }
  for (int zone = 1; zone < kZoneCount; ++zone)
    report_.pages_in_zone[zone] = ZonePageCount(header, zone);
  report_.used_end = UsedEnd(header);
  if (report_.used_end > image_.size()) {
    Find("the file is cut short: it ends at " + Number(image_.size()) +
         " bytes but its pages reach " + Number(report_.used_end));
  }
}

void Checker::WalkTree() {
  const FileHeader& header = header_;
  bool any_page = false;
  for (uint32_t pages : report_.pages_in_zone) any_page |= pages > 0;
  if (!any_page) {
    // The engine makes the root at its first access only while nothing was
    // ever committed; afterwards it looks for the root in its zone.
    if (header.change_count != 0) {
      Find("no zone holds a page, yet " + Number(static_cast<uint32_t>(header.change_count)) +
           " commits are counted and page " + Number(header.root_page) + " is the root");
      return;
    }
    // Nothing committed yet: no root, no items.
    report_.notes.push_back("the file holds no pages yet");
    return;
  }
  VisitPage(header.root_page, -1, nullptr, 0);
  CheckUnreachedPages();
}

void Checker::VisitPage(uint32_t page, int expected_level, const std::string* expected_first_key,
                        int depth) {
  const std::string name = "page " + Number(page);
  const FileHeader& header = header_;
  const int zone = ZoneOfPage(header, page);
  if (zone == 0) {
    Find(name + " lies in no zone");
    return;
  }
  if ((page - header.zone_start[zone]) % static_cast<uint32_t>(zone) != 0) {
    Find(name + " does not start a page of zone " + Number(zone));
    return;
  }
  if (!visited_.insert(page).second) {
    Find(name + " is reached twice from the root");
    return;
  }
  std::string_view image;
  if (!Read(PageOffset(page), uint64_t{static_cast<uint32_t>(zone)} * kUnitSize, &image)) {
    Find(name + " lies beyond the end of the file");
    return;
  }
  DecodedPage decoded;
  switch (DecodePage(image, PageOffset(page), &decoded)) {
    case PageDecodeResult::kOk:
      break;
    case PageDecodeResult::kSizeNotZoneSize:
      Find(name + ": its stored size does not match zone " + Number(zone));
      return;
    case PageDecodeResult::kBodyDoesNotDecode:
      Find(name + ": its body does not decode to its unpacked size and item count");
      return;
    case PageDecodeResult::kWrongOffset:
      Find(name + ": it names another offset as its own");
      return;
  }
  ++report_.pages_reached;
  const auto* head = reinterpret_cast<const uint8_t*>(image.data());
  report_.stored_page_bytes += GetLittle16(head + kPageStoredSizeAt);
  report_.unpacked_page_bytes += GetLittle16(head + kPageUnpackedSizeAt);
  if (expected_level >= 0 && decoded.level != expected_level) {
    Find(name + " is at level " + Number(decoded.level) + " under an index page expecting " +
         Number(expected_level));
    return;
  }
  if (expected_level < 0) report_.tree_height = decoded.level + 1;
  if (decoded.items.empty()) {
    Find(name + " holds no items");
    return;
  }
  const uint32_t stored_accounting = GetLittle16(head + kPageAccountingAt);
  if (stored_accounting != AccountingSize(decoded.level, decoded.items)) {
    Find(name + ": its accounting size " + Number(stored_accounting) +
         " does not match its items (" + Number(AccountingSize(decoded.level, decoded.items)) +
         ")");
  }
  if (expected_first_key != nullptr && decoded.items.front().Key() != *expected_first_key) {
    Find(name + ": its first key " + Hex(decoded.items.front().Key()) +
         " differs from its index item " + Hex(*expected_first_key));
  }
  if (decoded.level > 0) {
    ++report_.index_pages;
    for (size_t k = 0; k < decoded.items.size(); ++k) {
      const PageItem& item = decoded.items[k];
      if (k > 0 && !(decoded.items[k - 1].Key() < item.Key())) {
        Find(name + ": index item " + Number(k) + " is not above the one before it");
      }
      if (item.child < 0 || item.child > UINT32_MAX) {
        Find(name + ": index item " + Number(k) + " has no valid child");
        continue;
      }
      const std::string key(item.Key());
      VisitPage(static_cast<uint32_t>(item.child), decoded.level - 1, &key, depth + 1);
    }
    return;
  }
  ++report_.leaf_pages;
  for (const PageItem& item : decoded.items) {
    const std::string_view key = item.Key();
    if (have_last_key_ && !(std::string_view(last_key_) < key)) {
      Find(name + ": item " + Hex(key) + " is out of order after " + Hex(last_key_));
    }
    have_last_key_ = true;
    last_key_.assign(key);
    ++report_.items;
    report_.item_bytes += item.Size();
    items_.push_back({std::string(key), std::string(item.Data())});
  }
}

void Checker::CheckUnreachedPages() {
  // The header's zones may claim far more pages than the file holds: the
  // pages are counted, and only those the tree reached are walked past, so
  // that the cost follows the file, not the claim. Every visited page lies
  // in a zone on a page boundary (VisitPage checks that before it counts).
  const FileHeader& header = header_;
  uint64_t claimed = 0;
  std::string first;
  for (int zone = 1; zone < kZoneCount; ++zone) {
    claimed += ZonePageCount(header, zone);
    if (!first.empty()) continue;
    uint32_t page = header.zone_start[zone];
    while (page < header.zone_end[zone] && visited_.count(page))
      page += static_cast<uint32_t>(zone);
    if (page < header.zone_end[zone]) first = Number(page);
  }
  const uint64_t unreached = claimed - visited_.size();
  if (unreached > 0) {
    Find(Number(unreached) + " page(s) of the zones are not in the tree (the first: page " + first +
         ")");
  }
}

void Checker::CheckItems() {
  if (items_.empty()) return;
  if (!items_.front().key.empty() || !items_.front().data.empty())
    Find("the file's first item is not the empty item");
  const uint32_t last_number = header_.last_number;
  // Name items sort after every table item: gather them first, so that each
  // table can be told by its name.
  for (const Item& item : items_) {
    if (item.key.empty() || static_cast<uint8_t>(item.key[0]) != kTableNameKind) continue;
    uint32_t table = 0;
    if (!ParseTableNameData(item.data, &table) || table == 0) {
      Find("the table name item " + Hex(item.key) + " does not hold a table number");
    } else {
      names_[table].push_back(item.key.substr(kTableNameAt));
    }
  }
  size_t at = items_.front().key.empty() ? 1 : 0;
  while (at < items_.size()) {
    const Item& item = items_[at];
    const auto first = static_cast<uint8_t>(item.key.empty() ? 0 : item.key[0]);
    if (first == kTableNameKind) {
      ++at;
      continue;
    }
    if (first == kCommitMarkKind) {
      report_.notes.push_back("the file carries a commit mark of a commit of several files");
      ++at;
      continue;
    }
    if (item.key.size() < kTableItemPrefixSize) {
      Find("item " + Hex(item.key) + " is of no kind");
      ++at;
      continue;
    }
    const uint32_t table = NumberFromBytes(item.key);
    size_t end = at;
    while (end < items_.size() && items_[end].key.size() >= kTableItemPrefixSize &&
           NumberFromBytes(items_[end].key) == table &&
           static_cast<uint8_t>(items_[end].key[0]) < kTableNameKind)
      ++end;
    if (table > last_number)
      Find("table " + Number(table) + " is numbered above the file's last number " +
           Number(last_number));
    CheckTable(table, at, end);
    at = end;
  }
  report_.tables = static_cast<uint32_t>(names_.size());
}

using RecordList = std::vector<std::pair<uint32_t, const std::string*>>;

bool HasRecord(const RecordList& records, uint32_t record) {
  auto found =
      std::lower_bound(records.begin(), records.end(), record,
                       [](const auto& entry, uint32_t number) { return entry.first < number; });
  return found != records.end() && found->first == record;
}

// The table state the key encoder needs, from a decoded definition; nullopt
// when the definition names fields or components outside the record.
std::optional<OpenTable> TableOfDefinition(uint32_t table_number, const TableDefinition& definition,
                                           std::string* problem) {
  OpenTable table;
  table.table_number = table_number;
  table.record_length = definition.record_length;
  for (size_t i = 0; i < definition.fields.size(); ++i) {
    const auto& part = definition.fields[i];
    if (uint32_t{part.offset} + part.size > definition.record_length) {
      *problem = "field " + part.name + " lies beyond the record";
      return std::nullopt;
    }
    Field field;
    field.type = part.type;
    field.offset = part.offset;
    field.name = part.name;
    field.elements = part.elements;
    field.size = part.size;
    field.number = static_cast<uint16_t>(i);
    table.fields.push_back(std::move(field));
  }
  for (size_t k = 0; k < definition.keys.size(); ++k) {
    const auto& part = definition.keys[k];
    KeyDescriptor key;
    key.name = part.name;
    key.flags = part.flags;
    key.number = static_cast<uint8_t>(k);
    for (const auto& component : part.components) {
      if (component.field >= table.fields.size()) {
        *problem = "key " + part.name + " names field " + Number(component.field) +
                   ", which is not declared";
        return std::nullopt;
      }
      key.components.push_back({component.field, (component.flags & kComponentDescending) != 0});
    }
    table.keys.push_back(std::move(key));
  }
  return table;
}

// The items of one table by kind, as CheckTable gathers them.
struct TableItems {
  std::string name;    // "table NAME" or "table number T", for findings
  RecordList records;  // ordered by record number
  std::map<uint8_t, std::vector<const Item*>> entries;       // by key number
  std::map<uint8_t, std::pair<uint32_t, uint32_t>> counts;   // by index: count, build limit
  std::map<uint16_t, const std::string*> definition_blocks;  // by block number
  std::string definition_stream;
  bool definition_broken = false;
  std::vector<const Item*> memos;
};

// The value bytes of a key's entries: the sum of its components' sizes.
size_t KeyValueLength(const OpenTable& state, const KeyDescriptor& key) {
  size_t length = 0;
  for (const KeyComponent& component : key.components) length += state.fields[component.field].size;
  return length;
}

// The entries the records call for, under the weighing `rules` give, against
// those stored; what disagrees, in words. Records from the build limit on
// may lack entries or have stale ones.
std::vector<std::string> CompareEntries(const TableItems& items, const OpenTable& rules,
                                        size_t key_index, const std::vector<const Item*>& stored,
                                        uint32_t limit, const std::string& key_name) {
  const KeyDescriptor& key = rules.keys[key_index];
  const size_t value_length = KeyValueLength(rules, key);
  const uint32_t record_length = rules.record_length;
  auto covered = [limit](uint32_t record) { return limit == 0 || record < limit; };
  std::vector<uint8_t> buffer(record_length);
  std::vector<std::string> problems;
  std::vector<std::pair<std::string, uint32_t>> expected;
  for (const auto& [record, data] : items.records) {
    if (!covered(record) || data->size() != record_length) continue;
    std::copy(data->begin(), data->end(), buffer.begin());
    auto value = EncodeKeyValue(rules, static_cast<int>(key_index), buffer.data());
    if (!value) continue;
    expected.emplace_back(KeyEntryKey(rules, static_cast<int>(key_index), *value, record), record);
  }
  std::sort(expected.begin(), expected.end());
  std::vector<bool> matched(expected.size(), false);
  size_t matched_count = 0;
  const size_t entry_length =
      kTableItemPrefixSize + value_length + (key.duplicates() ? kNumberSize : 0);
  size_t wrong = 0, missing_records = 0;
  std::string first_wrong;
  for (const Item* entry : stored) {
    uint32_t record = 0;
    bool shaped = entry->key.size() == entry_length;
    if (shaped && key.duplicates()) {
      shaped = entry->data.empty();
      record = NumberFromBytes(std::string_view(entry->key).substr(entry_length - kNumberSize));
    } else if (shaped) {
      shaped = entry->data.size() == kNumberSize;
      if (shaped) record = NumberFromBytes(entry->data);
    }
    if (!shaped) {
      if (wrong++ == 0) first_wrong = "a malformed entry " + Hex(entry->key);
      continue;
    }
    if (!covered(record)) continue;
    if (!HasRecord(items.records, record)) {
      ++missing_records;
      continue;
    }
    auto found = std::lower_bound(expected.begin(), expected.end(), entry->key,
                                  [](const std::pair<std::string, uint32_t>& a,
                                     const std::string& b) { return a.first < b; });
    if (found == expected.end() || found->first != entry->key || found->second != record) {
      if (wrong++ == 0)
        first_wrong = "record " + Number(record) + " has an entry that is not its value";
      continue;
    }
    const auto index = static_cast<size_t>(found - expected.begin());
    if (!matched[index]) ++matched_count;
    matched[index] = true;
  }
  if (missing_records > 0)
    problems.push_back(key_name + ": " + Number(missing_records) +
                       " entries point to records that are gone");
  if (wrong > 0)
    problems.push_back(key_name + ": " + Number(wrong) + " wrong entries (" + first_wrong + ")");
  if (matched_count < expected.size()) {
    uint32_t first_missing = 0;
    for (size_t e = 0; e < expected.size(); ++e) {
      if (!matched[e]) {
        first_missing = expected[e].second;
        break;
      }
    }
    problems.push_back(key_name + ": " + Number(expected.size() - matched_count) +
                       " records lack their entry (the first: record " + Number(first_missing) +
                       ")");
  }
  return problems;
}

void Checker::GatherTableItems(size_t begin, size_t end, TableItems& items) {
  const uint32_t last_number = header_.last_number;
  for (size_t i = begin; i < end; ++i) {
    const Item& item = items_[i];
    const auto kind = static_cast<uint8_t>(item.key[kKindAt]);
    if (kind <= kMaxKeyNumber) {
      items.entries[kind].push_back(&item);
    } else if (kind == kDataKind) {
      uint32_t t = 0, record = 0;
      if (!ParseDataKey(item.key, &t, &record) || record == 0) {
        Find(items.name + ": record item " + Hex(item.key) + " is malformed");
        continue;
      }
      if (record > last_number)
        Find(items.name + ": record " + Number(record) +
             " is numbered above the file's last number");
      items.records.emplace_back(record, &item.data);
    } else if (kind == kCountKind) {
      uint32_t count = 0, limit = 0;
      if (item.key.size() != kCountKeySize || !ParseCountData(item.data, &count, &limit)) {
        Find(items.name + ": count item " + Hex(item.key) + " is malformed");
        continue;
      }
      items.counts[static_cast<uint8_t>(item.key[kCountIndexAt])] = {count, limit};
    } else if (kind == kDefinitionKind) {
      if (item.key.size() != kDefinitionKeySize) {
        Find(items.name + ": definition item " + Hex(item.key) + " is malformed");
        items.definition_broken = true;
        continue;
      }
      // Block numbers are little-endian, so key order is not their order
      // (block 256 sorts before block 1): gather them, then join in order.
      const uint16_t block =
          GetLittle16(reinterpret_cast<const uint8_t*>(item.key.data() + kDefinitionBlockAt));
      items.definition_blocks[block] = &item.data;
    } else if (kind == kMemoKind) {
      items.memos.push_back(&item);
    } else {
      Find(items.name + ": item " + Hex(item.key) + " is of no kind");
    }
  }
  // Every block but the last is full.
  uint32_t next_block = 0;
  for (const auto& [block, data] : items.definition_blocks) {
    if (block != next_block || data->size() > kDefinitionBlockSize ||
        items.definition_stream.size() % kDefinitionBlockSize != 0)
      items.definition_broken = true;
    ++next_block;
    items.definition_stream.append(*data);
  }
  std::sort(items.records.begin(), items.records.end());
  report_.records += items.records.size();
  report_.memo_items += items.memos.size();
  for (const auto& [key, list] : items.entries) report_.key_entries += list.size();
}

void Checker::CheckRecords(const TableItems& items, const OpenTable& state) {
  const uint32_t record_length = state.record_length;
  for (const auto& [record, data] : items.records) {
    if (data->size() != record_length)
      Find(items.name + ": record " + Number(record) + " is " + Number(data->size()) +
           " bytes, not the declared " + Number(record_length));
  }
  auto own = items.counts.find(kTableCountIndex);
  if (own == items.counts.end()) {
    Find(items.name + " has no record count");
  } else if (own->second.first != items.records.size()) {
    Find(items.name + ": its record count is " + Number(own->second.first) + " but it holds " +
         Number(items.records.size()) + " records");
  }
  for (const auto& [index, count] : items.counts) {
    (void)count;
    if (index != kTableCountIndex && index >= state.keys.size())
      Find(items.name + ": a count item for key " + Number(index) + ", which is not declared");
  }
}

void Checker::CheckKeys(const TableItems& items, const OpenTable& state) {
  for (const auto& [number, list] : items.entries) {
    if (number >= state.keys.size())
      Find(items.name + ": " + Number(list.size()) + " entries of key " + Number(number) +
           ", which is not declared");
  }
  for (size_t k = 0; k < state.keys.size(); ++k) CheckKey(items, state, k);
}

void Checker::CheckKey(const TableItems& items, const OpenTable& state, size_t k) {
  const KeyDescriptor& key = state.keys[k];
  const std::string key_name = items.name + ", key " + key.name;
  const auto stored_it = items.entries.find(static_cast<uint8_t>(k));
  const std::vector<const Item*> none;
  const std::vector<const Item*>& stored =
      stored_it == items.entries.end() ? none : stored_it->second;
  if (key.dynamic()) {
    if (!stored.empty()) Find(key_name + ": a dynamic index has entries in the file");
    return;
  }
  const auto count_it = items.counts.find(static_cast<uint8_t>(k));
  if (count_it == items.counts.end()) {
    Find(key_name + " has no count");
    return;
  }
  const size_t value_length = KeyValueLength(state, key);
  if (value_length > kMaxItemLength) {
    // No entry of it could be stored; its definition is damaged.
    Find(key_name + ": its value of " + Number(value_length) + " bytes cannot be an item");
    return;
  }
  const auto [count, limit] = count_it->second;
  std::vector<std::string> problems = CompareEntries(items, state, k, stored, limit, key_name);
  if (!problems.empty()) {
    // The definition does not say whether the table keeps its strings in
    // the OEM set; entries weighed that way are sound too.
    OpenTable oem_rules = state;
    oem_rules.flags |= driver::kDeclaredOem;
    if (CompareEntries(items, oem_rules, k, stored, limit, key_name).empty()) {
      problems.clear();
      report_.notes.push_back(key_name + " weighs its strings in the OEM character set");
    }
  }
  for (std::string& problem : problems) Find(std::move(problem));
  if ((limit == 0 || !key.index()) && count != stored.size())
    Find(key_name + ": its count is " + Number(count) + " but it has " + Number(stored.size()) +
         " entries");
  if (limit != 0)
    report_.notes.push_back(key_name + " is incomplete from record " + Number(limit) +
                            " on (rebuild fills it)");
}

// Memo chunks: per record and memo, numbered from 0 without gaps, each of a
// size the chunking gives, the total within the memo's bounds.
void Checker::CheckMemos(const TableItems& items, const TableDefinition& definition) {
  size_t i = 0;
  while (i < items.memos.size()) {
    uint32_t t = 0, record = 0;
    uint8_t memo = 0;
    uint16_t chunk = 0;
    if (!ParseMemoKey(items.memos[i]->key, &t, &record, &memo, &chunk)) {
      Find(items.name + ": memo item " + Hex(items.memos[i]->key) + " is malformed");
      ++i;
      continue;
    }
    const std::string memo_name =
        items.name + ", record " + Number(record) + ", memo " + Number(uint32_t{memo} + 1);
    size_t j = i;
    uint64_t total = 0;
    uint32_t declared_size = 0;
    bool gap = false, oversized = false;
    const bool large =
        memo < definition.memos.size() && (definition.memos[memo].flags & driver::kMemoLargeObject);
    for (uint16_t expected_chunk = 0; j < items.memos.size(); ++j, ++expected_chunk) {
      uint32_t t2 = 0, r2 = 0;
      uint8_t m2 = 0;
      uint16_t c2 = 0;
      if (!ParseMemoKey(items.memos[j]->key, &t2, &r2, &m2, &c2) || r2 != record || m2 != memo)
        break;
      if (c2 != expected_chunk) gap = true;
      size_t data = items.memos[j]->data.size();
      if (large && c2 == 0) {
        if (data < kLargeObjectSizePrefix) {
          oversized = true;
          continue;
        }
        declared_size = GetLittle32(reinterpret_cast<const uint8_t*>(items.memos[j]->data.data()));
        data -= kLargeObjectSizePrefix;
      }
      if (data == 0 || data > kMemoChunkSize) oversized = true;
      total += data;
    }
    if (!HasRecord(items.records, record)) Find(memo_name + ": the record is gone");
    if (memo >= definition.memos.size()) {
      Find(memo_name + ": the memo is not declared");
    } else {
      if (gap) Find(memo_name + ": its chunks are not numbered 0, 1, 2, ...");
      if (oversized) Find(memo_name + ": a chunk is empty or larger than 256 bytes");
      if (large && total != declared_size)
        Find(memo_name + ": the large object says " + Number(declared_size) + " bytes but holds " +
             Number(total));
      if (!large && total > definition.memos[memo].maximum_size)
        Find(memo_name + ": " + Number(total) + " bytes, beyond the memo's " +
             Number(definition.memos[memo].maximum_size));
    }
    i = j;
  }
}

void Checker::CheckTable(uint32_t table, size_t begin, size_t end) {
  TableItems items;
  auto named = names_.find(table);
  items.name =
      named != names_.end() ? "table " + named->second.front() : "table number " + Number(table);
  GatherTableItems(begin, end, items);
  if (items.definition_stream.empty() || items.definition_broken) {
    Find(items.name + (items.definition_stream.empty()
                           ? " has no definition"
                           : ": its definition blocks are not contiguous"));
    return;
  }
  const auto* stream = reinterpret_cast<const uint8_t*>(items.definition_stream.data());
  const auto definition = DecodeDefinition(stream, stream + items.definition_stream.size());
  if (!definition) {
    Find(items.name + ": its definition does not decode");
    return;
  }
  // The tools open a table through the declaration its definition gives;
  // one that an open refuses leaves the table out of reach.
  if (const int32_t refused = CheckStoredDefinition(*definition); refused != 0) {
    Find(items.name + ": an open refuses its stored declaration: " + driver::ErrorMessage(refused) +
         " (" + Number(static_cast<uint32_t>(refused)) + ")");
  }
  std::string problem;
  const auto state = TableOfDefinition(table, *definition, &problem);
  if (!state) {
    Find(items.name + ": its definition is unusable: " + problem);
    return;
  }
  CheckRecords(items, *state);
  CheckKeys(items, *state);
  CheckMemos(items, *definition);
}

void Checker::Run() {
  if (!CheckHeader()) return;
  CheckZones();
  if (!zones_usable_) return;
  WalkTree();
  CheckItems();
  std::set<uint32_t> tables_with_items;
  for (const Item& item : items_) {
    if (item.key.size() >= kTableItemPrefixSize &&
        static_cast<uint8_t>(item.key[0]) < kTableNameKind)
      tables_with_items.insert(NumberFromBytes(item.key));
  }
  for (const auto& [table, names] : names_) {
    if (!tables_with_items.count(table))
      Find("table " + names.front() + " (number " + Number(table) + ") has no items");
  }
  for (uint32_t table : tables_with_items) {
    if (!names_.count(table)) Find("table number " + Number(table) + " has items but no name");
  }
}

// Reads the whole file as any other reader does: the open takes its part in
// the sharing of every other open, so that a program that denies reading
// keeps the verifier out at once, and a reader lock is held while it reads,
// so that no commit changes the bytes in between. Opens of this process
// already decide who else may have the file; the verifier then takes no
// part of its own, which they would refuse.
bool ReadAsAReader(const std::string& path, std::string* image, std::string* problem) {
  const bool open_here = PhysicalFile::IsOpenInProcess(os::CanonicalPath(path));
  std::optional<os::Sharing> sharing;
  if (!open_here) sharing = os::Sharing{};  // reads, denies nothing
  std::unique_ptr<os::File> file;
  int error = os::CurrentFileSystem().Open(path, os::OpenMode(false, false, sharing), &file);
  if (error == os::kSharingViolation) {
    *problem = "cannot read " + path + ": " + driver::SystemErrorText(error) +
               ": another program has the file open and denies reading it";
    return false;
  }
  if (error != os::kSuccess) {
    *problem = "cannot read " + path + ": " + driver::SystemErrorText(error);
    return false;
  }
  uint32_t slot = InitialReaderSlot(os::MillisecondsSinceStart());
  os::Waiter waiter;
  while ((error = TryReaderLock(*file, slot)) == os::kLockViolation) {
    // A writer holds every slot while it commits; another reader only one.
    slot = (slot + 1) % kReaderSlots;
    if (!waiter.Next()) {
      *problem = "cannot read " + path + ": another program kept it locked for its change";
      return false;
    }
  }
  if (error != os::kSuccess) {
    *problem = "cannot lock " + path + " for reading: " + driver::SystemErrorText(error);
    return false;
  }
  // Offsets in a page file are 32-bit: nothing beyond them is the file's.
  constexpr uint64_t kLongestFile = uint64_t{UINT32_MAX} + kFileHeaderSize;
  constexpr size_t kChunk = size_t{1} << 20;
  bool read_all = true;
  for (;;) {
    const size_t at = image->size();
    image->resize(at + kChunk);
    size_t got = 0;
    error = file->Read(at, image->data() + at, kChunk, &got);
    image->resize(at + (error == os::kSuccess ? got : 0));
    if (error != os::kSuccess) {
      *problem = "cannot read " + path + ": " + driver::SystemErrorText(error);
      read_all = false;
      break;
    }
    if (got == 0) break;
    if (image->size() > kLongestFile) {
      *problem = path + " is longer than any page file can be";
      read_all = false;
      break;
    }
  }
  UnlockReader(*file, slot);
  if (!read_all) image->clear();
  return read_all;
}

}  // namespace

FileCheckReport CheckPageFileImage(std::string_view image) {
  FileCheckReport report;
  Checker checker(image, report);
  checker.Run();
  if (checker.FindingCount() > report.findings.size()) {
    report.findings.push_back("... and " + Number(checker.FindingCount() - report.findings.size()) +
                              " more findings");
  }
  return report;
}

FileCheckReport CheckPageFile(const std::string& path) {
  FileCheckReport report;
  // A device or a pipe could be read without end.
  std::error_code failure;
  if (!std::filesystem::is_regular_file(path, failure)) {
    report.findings.push_back(std::filesystem::exists(path, failure)
                                  ? path + " is not a regular file"
                                  : "cannot read " + path + ": no such file");
    return report;
  }
  std::string image, problem;
  if (!ReadAsAReader(path, &image, &problem)) {
    report.findings.push_back(problem);
    return report;
  }
  return CheckPageFileImage(image);
}

}  // namespace songloft::storage
