// The verifier's pass over the tables: the leaf items split into tables,
// each one's items gathered by kind and its definition decoded for the
// record, key and memo passes, and the names against the items.
#include "storage/check/Checking.h"

#include <algorithm>
#include <optional>
#include <set>

#include "driver/ErrorMessages.h"
#include "storage/format/Coding.h"
#include "storage/tables/DefinitionStream.h"
#include "storage/tables/StoredDeclaration.h"

namespace songloft::storage {
namespace {

// The table state the key encoder needs, from a decoded definition; nullopt
// when the definition names fields or components outside the record.
std::optional<OpenTable> TableOfDefinition(uint32_t table_number, const TableDefinition& definition,
                                           std::string* problem) {
  OpenTable table;
  table.table_number = table_number;
  table.record_length = definition.record_length;
  for (size_t i = 0; i < definition.fields.size(); ++i) {
    const auto& part = definition.fields[i];
    // The key pass encodes values from a buffer of exactly `record_length` bytes. In a record of
    // 100 bytes, a field of 4 bytes at offset 96 just fits; one of 5 does not.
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
    // A field's number is its place in the definition, the same number that key components refer
    // to.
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
      // The later passes index `fields` by this number without a test of their own, so an
      // undeclared one must stop the table here.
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

// Sorts the items from `begin` up to `end` into `items` by the kind in their keys. A malformed
// item is reported and left out, and the rest are still gathered. The results hold pointers into
// `leaf_items`, which must stay unchanged while they are in use.
void GatherTableItems(CheckContext& context, const std::vector<Item>& leaf_items, size_t begin,
                      size_t end, TableItems& items) {
  const uint32_t last_number = context.header.last_number;
  for (size_t i = begin; i < end; ++i) {
    const Item& item = leaf_items[i];
    const auto kind = static_cast<uint8_t>(item.key[kKindAt]);
    // For key entries the kind byte is itself the key's number, so it serves directly as the index
    // of their list.
    if (kind <= kMaxKeyNumber) {
      items.entries[kind].push_back(&item);
    } else if (kind == kDataKind) {
      uint32_t t = 0, record = 0;
      // Record 0 is refused along with keys that do not parse; a limit of 0 can therefore mean
      // "complete" in the key pass.
      if (!ParseDataKey(item.key, &t, &record) || record == 0) {
        context.Find(items.name + ": record item " + Hex(item.key) + " is malformed");
        continue;
      }
      // The record is kept all the same, so it still takes part in the count, key and memo checks.
      if (record > last_number)
        context.Find(items.name + ": record " + Number(record) +
                     " is numbered above the file's last number");
      items.records.emplace_back(record, &item.data);
    } else if (kind == kCountKind) {
      uint32_t count = 0, limit = 0;
      if (item.key.size() != kCountKeySize || !ParseCountData(item.data, &count, &limit)) {
        context.Find(items.name + ": count item " + Hex(item.key) + " is malformed");
        continue;
      }
      // Kept as the count and then the build limit, the order in which CheckKey unpacks them;
      // CheckRecords reads the count alone.
      items.counts[static_cast<uint8_t>(item.key[kCountIndexAt])] = {count, limit};
    } else if (kind == kDefinitionKind) {
      if (item.key.size() != kDefinitionKeySize) {
        context.Find(items.name + ": definition item " + Hex(item.key) + " is malformed");
        // A block left out could make the joined stream decode to something else, so the flag
        // stops CheckTable before it decodes.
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
      context.Find(items.name + ": item " + Hex(item.key) + " is of no kind");
    }
  }
  // Every block but the last is full.
  uint32_t next_block = 0;
  // The size test looks at the stream before the block is added, so it fails when an earlier block
  // was short. For a block size B, lengths B, B, 10 pass, while B, 10, B fail at the third block,
  // with B + 10 bytes joined so far. Blocks 0 and 2 fail because 1 is due.
  for (const auto& [block, data] : items.definition_blocks) {
    if (block != next_block || data->size() > kDefinitionBlockSize ||
        items.definition_stream.size() % kDefinitionBlockSize != 0)
      items.definition_broken = true;
    ++next_block;
    items.definition_stream.append(*data);
  }
  // HasRecord searches by halves and needs ascending record numbers, which a file with items out
  // of order would not give by itself.
  std::sort(items.records.begin(), items.records.end());
  // Added before the definition is looked at, so the totals include tables whose checks stop
  // early.
  context.report.records += items.records.size();
  context.report.memo_items += items.memos.size();
  for (const auto& [key, list] : items.entries) context.report.key_entries += list.size();
}

// Takes one table through its checks in the order they depend on each other: gather the items,
// decode the definition, build the state from it, then run the record, key and memo passes. A
// definition that is absent, broken, undecodable or unusable ends the table with a finding, as the
// passes have nothing to measure against.
void CheckTable(CheckContext& context, const std::vector<Item>& leaf_items,
                const TableNames& table_names, uint32_t table, size_t begin, size_t end) {
  TableItems items;
  // A table with several names goes by the first gathered. Its list is never empty, since
  // CheckTables creates one only to add a name to it.
  auto named = table_names.find(table);
  items.name = named != table_names.end() ? "table " + named->second.front()
                                          : "table number " + Number(table);
  GatherTableItems(context, leaf_items, begin, end, items);
  // Both cases end here; when the stream is empty, the message says so even if the blocks were
  // also marked broken.
  if (items.definition_stream.empty() || items.definition_broken) {
    context.Find(items.name + (items.definition_stream.empty()
                                   ? " has no definition"
                                   : ": its definition blocks are not contiguous"));
    return;
  }
  const auto* stream = reinterpret_cast<const uint8_t*>(items.definition_stream.data());
  const auto definition = DecodeDefinition(stream, stream + items.definition_stream.size());
  if (!definition) {
    context.Find(items.name + ": its definition does not decode");
    return;
  }
  // The tools open a table through the declaration its definition gives;
  // one that an open refuses leaves the table out of reach.
  if (const int32_t refused = CheckStoredDefinition(*definition); refused != 0) {
    context.Find(items.name +
                 ": an open refuses its stored declaration: " + driver::ErrorMessage(refused) +
                 " (" + Number(static_cast<uint32_t>(refused)) + ")");
  }
  std::string problem;
  const auto state = TableOfDefinition(table, *definition, &problem);
  if (!state) {
    context.Find(items.name + ": its definition is unusable: " + problem);
    return;
  }
  CheckRecords(context, items, *state);
  CheckKeys(context, items, *state);
  CheckMemos(context, items, *definition);
}

}  // namespace

// Needs `records` in ascending order of number, as GatherTableItems leaves them. The search gives
// the first record not below the one asked for, so with records 1, 3, 7 a search for 4 lands on 7
// and the answer is no.
bool HasRecord(const RecordList& records, uint32_t record) {
  auto found =
      std::lower_bound(records.begin(), records.end(), record,
                       [](const auto& entry, uint32_t number) { return entry.first < number; });
  return found != records.end() && found->first == record;
}

// Goes over the leaf items twice, first for the names and then for each table's run of items. The
// names are returned because CheckTableNames needs them to compare both sides.
TableNames CheckTables(CheckContext& context, const std::vector<Item>& leaf_items) {
  TableNames table_names;
  if (leaf_items.empty()) return table_names;
  if (!leaf_items.front().key.empty() || !leaf_items.front().data.empty())
    context.Find("the file's first item is not the empty item");
  const uint32_t last_number = context.header.last_number;
  // Name items sort after every table item: gather them first, so that each
  // table can be told by its name.
  for (const Item& item : leaf_items) {
    if (item.key.empty() || static_cast<uint8_t>(item.key[0]) != kTableNameKind) continue;
    uint32_t table = 0;
    // Table number 0 is refused like data that does not parse, and such a name is left out of the
    // map.
    if (!ParseTableNameData(item.data, &table) || table == 0) {
      context.Find("the table name item " + Hex(item.key) + " does not hold a table number");
    } else {
      // Names are gathered in a list, as more than one name item may give the same table number.
      table_names[table].push_back(item.key.substr(kTableNameAt));
    }
  }
  // The empty item is stepped over only if it is there; otherwise the first item is handled like
  // the others.
  size_t at = leaf_items.front().key.empty() ? 1 : 0;
  while (at < leaf_items.size()) {
    const Item& item = leaf_items[at];
    // An empty key further on is read as 0, so that `key[0]` is not touched when there is no first
    // byte.
    const auto first = static_cast<uint8_t>(item.key.empty() ? 0 : item.key[0]);
    if (first == kTableNameKind) {
      ++at;
      continue;
    }
    if (first == kCommitMarkKind) {
      context.report.notes.push_back("the file carries a commit mark of a commit of several files");
      ++at;
      continue;
    }
    // The table number is read from the front of the key, so a key shorter than the prefix has to
    // be turned away first.
    if (item.key.size() < kTableItemPrefixSize) {
      context.Find("item " + Hex(item.key) + " is of no kind");
      ++at;
      continue;
    }
    const uint32_t table = NumberFromBytes(item.key);
    // Finds where the table's run stops: at another table number, a name item or a key too short
    // for the prefix. For items of tables 3, 3, 3, 5 the first run is three items long and the
    // next begins at 5.
    size_t end = at;
    while (end < leaf_items.size() && leaf_items[end].key.size() >= kTableItemPrefixSize &&
           NumberFromBytes(leaf_items[end].key) == table &&
           static_cast<uint8_t>(leaf_items[end].key[0]) < kTableNameKind)
      ++end;
    // The table is still checked in full; the number alone is the finding.
    if (table > last_number)
      context.Find("table " + Number(table) + " is numbered above the file's last number " +
                   Number(last_number));
    CheckTable(context, leaf_items, table_names, table, at, end);
    at = end;
  }
  // Counts the table numbers that have a name. A table with items but no name is not in it, and
  // two names for one number count once.
  context.report.tables = static_cast<uint32_t>(table_names.size());
  return table_names;
}

void CheckTableNames(CheckContext& context, const std::vector<Item>& leaf_items,
                     const TableNames& table_names) {
  // A set holds each table number once, however many items the table has, so a missing name is
  // reported once per table.
  std::set<uint32_t> tables_with_items;
  for (const Item& item : leaf_items) {
    // The same test that bounds a table's run in CheckTables; it keeps name items from being read
    // as if they began with a table number.
    if (item.key.size() >= kTableItemPrefixSize &&
        static_cast<uint8_t>(item.key[0]) < kTableNameKind)
      tables_with_items.insert(NumberFromBytes(item.key));
  }
  // The comparison runs both ways: names without items here, items without a name in the loop
  // after it.
  for (const auto& [table, names] : table_names) {
    if (!tables_with_items.count(table))
      context.Find("table " + names.front() + " (number " + Number(table) + ") has no items");
  }
  for (uint32_t table : tables_with_items) {
    if (!table_names.count(table))
      context.Find("table number " + Number(table) + " has items but no name");
  }
}

}  // namespace songloft::storage
