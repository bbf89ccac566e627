// The verifier's pass over a table's records and counts.
#include "storage/check/Checking.h"

#include "storage/format/Items.h"

namespace songloft::storage {

void CheckRecords(CheckContext& context, const TableItems& items, const OpenTable& state) {
  const uint32_t record_length = state.record_length;
  for (const auto& [record, data] : items.records) {
    // The key pass skips these records, so this is where their length gets reported.
    if (data->size() != record_length)
      context.Find(items.name + ": record " + Number(record) + " is " + Number(data->size()) +
                   " bytes, not the declared " + Number(record_length));
  }
  // The table's own record count sits among the key counts under a reserved index. Of its pair
  // only the count is used, not the limit.
  auto own = items.counts.find(kTableCountIndex);
  if (own == items.counts.end()) {
    // Record items that GatherTableItems found malformed are not in `records`, so one of them can
    // also show up as a difference in the count.
    context.Find(items.name + " has no record count");
  } else if (own->second.first != items.records.size()) {
    context.Find(items.name + ": its record count is " + Number(own->second.first) +
                 " but it holds " + Number(items.records.size()) + " records");
  }
  for (const auto& [index, count] : items.counts) {
    (void)count;
    // With two keys declared, indexes 0, 1 and the reserved one are accepted; a count under 2 is
    // reported.
    if (index != kTableCountIndex && index >= state.keys.size())
      context.Find(items.name + ": a count item for key " + Number(index) +
                   ", which is not declared");
  }
}

}  // namespace songloft::storage
