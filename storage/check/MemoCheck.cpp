// The verifier's pass over a table's memo chunks.
#include "storage/check/Checking.h"

#include "storage/format/Coding.h"
#include "storage/format/MemoChunks.h"

namespace songloft::storage {

// Memo chunks: per record and memo, numbered from 0 without gaps, each of a
// size the chunking gives, the total within the memo's bounds.
void CheckMemos(CheckContext& context, const TableItems& items, const TableDefinition& definition) {
  // Each round takes one run of neighbouring items with the same record and memo: `i` is its first
  // item and `j` ends up just past its last. The grouping relies on `memos` keeping the order of
  // the leaf items.
  size_t i = 0;
  while (i < items.memos.size()) {
    uint32_t t = 0, record = 0;
    uint8_t memo = 0;
    uint16_t chunk = 0;
    if (!ParseMemoKey(items.memos[i]->key, &t, &record, &memo, &chunk)) {
      context.Find(items.name + ": memo item " + Hex(items.memos[i]->key) + " is malformed");
      ++i;
      continue;
    }
    // Memos are numbered from 0 in the key but from 1 in the messages.
    const std::string memo_name =
        items.name + ", record " + Number(record) + ", memo " + Number(uint32_t{memo} + 1);
    size_t j = i;
    uint64_t total = 0;
    uint32_t declared_size = 0;
    bool gap = false, oversized = false;
    // The range test comes first, as the memo number is read from the file and may exceed what the
    // definition declares.
    const bool large =
        memo < definition.memos.size() && (definition.memos[memo].flags & driver::kMemoLargeObject);
    // The expected number rises with each item, so chunks 0, 1, 3 show a gap at the third, where 2
    // was due.
    for (uint16_t expected_chunk = 0; j < items.memos.size(); ++j, ++expected_chunk) {
      uint32_t t2 = 0, r2 = 0;
      uint8_t m2 = 0;
      uint16_t c2 = 0;
      // A malformed key ends the run too; the outer loop then meets it as the next first item and
      // reports it.
      if (!ParseMemoKey(items.memos[j]->key, &t2, &r2, &m2, &c2) || r2 != record || m2 != memo)
        break;
      if (c2 != expected_chunk) gap = true;
      size_t data = items.memos[j]->data.size();
      // A large object's chunk 0 opens with the object's size, which is not part of its contents.
      // If 10 bytes follow that prefix and chunk 1 holds 20, the total is 30 and the prefix must
      // say 30.
      if (large && c2 == 0) {
        if (data < kLargeObjectSizePrefix) {
          oversized = true;
          continue;
        }
        declared_size = GetLittle32(reinterpret_cast<const uint8_t*>(items.memos[j]->data.data()));
        data -= kLargeObjectSizePrefix;
      }
      // For chunk 0 of a large object this weighs what remains after the prefix, so a chunk with
      // the prefix alone counts as empty.
      if (data == 0 || data > kMemoChunkSize) oversized = true;
      total += data;
    }
    if (!HasRecord(items.records, record)) context.Find(memo_name + ": the record is gone");
    // Without a declaration there is no maximum size or kind to measure against, so the remaining
    // tests are left out.
    if (memo >= definition.memos.size()) {
      context.Find(memo_name + ": the memo is not declared");
    } else {
      if (gap) context.Find(memo_name + ": its chunks are not numbered 0, 1, 2, ...");
      if (oversized) context.Find(memo_name + ": a chunk is empty or larger than 256 bytes");
      // A large object is held to its own stated size, any other memo to the declared maximum,
      // which it may fall short of.
      if (large && total != declared_size)
        context.Find(memo_name + ": the large object says " + Number(declared_size) +
                     " bytes but holds " + Number(total));
      if (!large && total > definition.memos[memo].maximum_size)
        context.Find(memo_name + ": " + Number(total) + " bytes, beyond the memo's " +
                     Number(definition.memos[memo].maximum_size));
    }
    // The inner loop has taken at least the item at `i`, whose key parsed above, so this moves
    // forward.
    i = j;
  }
}

}  // namespace songloft::storage
