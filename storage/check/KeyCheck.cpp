// The verifier's pass over a table's keys: each key's entries against the
// records they index, and its count.
#include "storage/check/Checking.h"

#include <algorithm>

#include "storage/format/Items.h"
#include "storage/tables/Keys.h"

namespace songloft::storage {
namespace {

// The value bytes of a key's entries: the sum of its components' sizes.
size_t KeyValueLength(const OpenTable& state, const KeyDescriptor& key) {
  size_t length = 0;
  // Component field numbers index `fields` without a test here; TableOfDefinition has already
  // refused a definition whose components name a field that does not exist.
  for (const KeyComponent& component : key.components) length += state.fields[component.field].size;
  return length;
}

// The entries the records call for, under the weighing `rules` give, against
// those stored; what disagrees, in words. Records from the build limit on
// may lack entries or have stale ones.
std::vector<std::string> CompareEntries(const TableItems& items, const OpenTable& rules,
                                        size_t key_index, const std::vector<const Item*>& stored,
                                        uint32_t limit, const std::string& key_name) {
  // Works in three steps: encode the entry each sound record calls for, look every stored entry up
  // among them, and then count the expected ones that no stored entry matched. Nothing is reported
  // from here; the caller decides what to do with the words, since it may run the comparison twice
  // under different rules.
  const KeyDescriptor& key = rules.keys[key_index];
  const size_t value_length = KeyValueLength(rules, key);
  const uint32_t record_length = rules.record_length;
  // A limit of 0 means the key is complete. With a limit of 500, records 1 to 499 are compared and
  // those from 500 on are passed over, both as records and as stored entries.
  auto covered = [limit](uint32_t record) { return limit == 0 || record < limit; };
  std::vector<uint8_t> buffer(record_length);
  std::vector<std::string> problems;
  std::vector<std::pair<std::string, uint32_t>> expected;
  for (const auto& [record, data] : items.records) {
    // A record of another length would not fit the buffer, and its fields could not be trusted to
    // lie where the definition puts them. CheckRecords reports it; here it calls for no entry.
    if (!covered(record) || data->size() != record_length) continue;
    std::copy(data->begin(), data->end(), buffer.begin());
    auto value = EncodeKeyValue(rules, static_cast<int>(key_index), buffer.data());
    // A record without a value for this key expects no entry, so a stored entry that names it is
    // later counted as wrong.
    if (!value) continue;
    expected.emplace_back(KeyEntryKey(rules, static_cast<int>(key_index), *value, record), record);
  }
  // The binary search below needs this order: by entry key, then by record number where keys are
  // equal.
  std::sort(expected.begin(), expected.end());
  std::vector<bool> matched(expected.size(), false);
  size_t matched_count = 0;
  // A value of 10 bytes makes an entry key of the table prefix plus 10, and one record number more
  // when the key allows duplicates.
  const size_t entry_length =
      kTableItemPrefixSize + value_length + (key.duplicates() ? kNumberSize : 0);
  size_t wrong = 0, missing_records = 0;
  std::string first_wrong;
  for (const Item* entry : stored) {
    uint32_t record = 0;
    bool shaped = entry->key.size() == entry_length;
    // With duplicates, the record number ends the entry's key and the data must be empty. Without
    // them, the number is the whole of the data. The length is tested first in both cases, so the
    // number is read only from bytes that are there.
    if (shaped && key.duplicates()) {
      shaped = entry->data.empty();
      record = NumberFromBytes(std::string_view(entry->key).substr(entry_length - kNumberSize));
    } else if (shaped) {
      shaped = entry->data.size() == kNumberSize;
      if (shaped) record = NumberFromBytes(entry->data);
    }
    if (!shaped) {
      // Malformed and mismatched entries share one counter, and only the first of them is
      // described.
      if (wrong++ == 0) first_wrong = "a malformed entry " + Hex(entry->key);
      continue;
    }
    // This comes before the search for the record: an entry from the limit on may be stale, so it
    // is no problem even when its record is gone.
    if (!covered(record)) continue;
    if (!HasRecord(items.records, record)) {
      ++missing_records;
      continue;
    }
    // Both the sort and this search compare strings as unsigned bytes, so they agree on the order.
    auto found = std::lower_bound(expected.begin(), expected.end(), entry->key,
                                  [](const std::pair<std::string, uint32_t>& a,
                                     const std::string& b) { return a.first < b; });
    if (found == expected.end() || found->first != entry->key || found->second != record) {
      if (wrong++ == 0)
        first_wrong = "record " + Number(record) + " has an entry that is not its value";
      continue;
    }
    const auto index = static_cast<size_t>(found - expected.begin());
    // An expected entry counts once however many stored entries match it, which keeps
    // `matched_count` equal to the set flags and the subtraction below from going under zero.
    if (!matched[index]) ++matched_count;
    matched[index] = true;
  }
  if (missing_records > 0)
    problems.push_back(key_name + ": " + Number(missing_records) +
                       " entries point to records that are gone");
  if (wrong > 0)
    problems.push_back(key_name + ": " + Number(wrong) + " wrong entries (" + first_wrong + ")");
  // With 5 entries expected and 3 matched, 2 records lack theirs. The one named is first in the
  // order of entry keys, which need not be the lowest record number.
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

void CheckKey(CheckContext& context, const TableItems& items, const OpenTable& state, size_t k) {
  const KeyDescriptor& key = state.keys[k];
  const std::string key_name = items.name + ", key " + key.name;
  const auto stored_it = items.entries.find(static_cast<uint8_t>(k));
  // Stands in for a key without entries. It is declared outside the choice below so that `stored`
  // can refer to it until the function ends.
  const std::vector<const Item*> none;
  const std::vector<const Item*>& stored =
      stored_it == items.entries.end() ? none : stored_it->second;
  // A dynamic index is done here, before the count is looked for, so one without a count item is
  // no finding.
  if (key.dynamic()) {
    if (!stored.empty()) context.Find(key_name + ": a dynamic index has entries in the file");
    return;
  }
  const auto count_it = items.counts.find(static_cast<uint8_t>(k));
  // The count item also carries the build limit; without it there is no telling which records the
  // entries should cover.
  if (count_it == items.counts.end()) {
    context.Find(key_name + " has no count");
    return;
  }
  const size_t value_length = KeyValueLength(state, key);
  if (value_length > kMaxItemLength) {
    // No entry of it could be stored; its definition is damaged.
    context.Find(key_name + ": its value of " + Number(value_length) + " bytes cannot be an item");
    return;
  }
  const auto [count, limit] = count_it->second;
  std::vector<std::string> problems = CompareEntries(items, state, k, stored, limit, key_name);
  if (!problems.empty()) {
    // The definition does not say whether the table keeps its strings in
    // the OEM set; entries weighed that way are sound too.
    OpenTable oem_rules = state;
    // Only the copy's flags change. The second result replaces the first only when it is free of
    // problems; otherwise the problems found under the table's own rules are the ones reported.
    oem_rules.flags |= driver::kDeclaredOem;
    if (CompareEntries(items, oem_rules, k, stored, limit, key_name).empty()) {
      problems.clear();
      context.report.notes.push_back(key_name + " weighs its strings in the OEM character set");
    }
  }
  for (std::string& problem : problems) context.Find(std::move(problem));
  // A complete key must count exactly its stored entries: a count of 10 beside 9 entries is a
  // finding. For an index with a limit the two may differ, but a key that is not an index is held
  // to its count even then.
  if ((limit == 0 || !key.index()) && count != stored.size())
    context.Find(key_name + ": its count is " + Number(count) + " but it has " +
                 Number(stored.size()) + " entries");
  if (limit != 0)
    context.report.notes.push_back(key_name + " is incomplete from record " + Number(limit) +
                                   " on (rebuild fills it)");
}

}  // namespace

void CheckKeys(CheckContext& context, const TableItems& items, const OpenTable& state) {
  // CheckKey runs only for declared keys, so entries under other numbers have to be caught here.
  // With two keys declared, numbers 0 and 1 are known and entries under 2 are reported.
  for (const auto& [number, list] : items.entries) {
    if (number >= state.keys.size())
      context.Find(items.name + ": " + Number(list.size()) + " entries of key " + Number(number) +
                   ", which is not declared");
  }
  for (size_t k = 0; k < state.keys.size(); ++k) CheckKey(context, items, state, k);
}

}  // namespace songloft::storage
