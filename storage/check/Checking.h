// The verifier's passes (CheckPageFile in PageFile.h), one per structure,
// and what they share. They run in this order, each on what the ones before
// it established: the header with an unfinished commit's pending area, the
// zones, the page tree, the pages no index reaches, then per table its
// records, keys and memos, and last the tables' names against their items.
// Each walks the raw bytes with the page codec's decoders, which report
// instead of stopping, and holds every offset and count read from disk
// against the image's limits before use.
#pragma once

#include "storage/check/Layer.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "storage/PageFile.h"
#include "storage/format/FileLayout.h"
#include "storage/format/Items.h"
#include "storage/tables/OpenTable.h"

namespace songloft::storage {

// The file image as the passes read it, the report whose figures they fill,
// and their findings.
class CheckContext {
 public:
  CheckContext(std::string_view image, FileCheckReport& report);

  void Find(std::string text);
  size_t FindingCount() const { return finding_count_; }

  // The bytes a page or header at `offset` is read from: through the
  // pending area of an unfinished commit when it holds a copy.
  bool Read(uint64_t offset, uint64_t size, std::string_view* bytes) const;

  const std::string_view image;
  FileCheckReport& report;
  std::map<uint64_t, uint64_t> remap;  // an offset's copy in the pending area
  FileHeader header{};                 // as recovery would take it

 private:
  size_t finding_count_ = 0;
};

// The first `limit` bytes in hexadecimal, "(empty)" for none.
std::string Hex(std::string_view bytes, size_t limit = 24);
std::string Number(uint64_t value);

// The header, walking the pending area of an unfinished commit; sets the
// header the later passes use. False when there is nothing more to check.
bool CheckHeader(CheckContext& context);

// The header's zones and the file's length against them; false when the
// zones cannot be walked.
bool CheckZones(CheckContext& context);

// What the tree walk leaves for the later passes.
struct TreeContents {
  std::unordered_set<uint32_t> visited;  // pages reached from the root
  std::vector<Item> items;               // the leaf items in tree order
};

// The pages from the root: each decodes to its sizes and lies where its
// zone says, its level and first key agree with its index item, the items
// are in order across the tree. False when the file holds no pages.
bool CheckPageTree(CheckContext& context, TreeContents* contents);

// The pages of the zones that no index reaches.
void CheckUnreachedPages(CheckContext& context, const std::unordered_set<uint32_t>& visited);

// The items of one table, by kind.
using RecordList = std::vector<std::pair<uint32_t, const std::string*>>;  // by record number
struct TableItems {
  std::string name;  // "table NAME" or "table number T", for findings
  RecordList records;
  std::map<uint8_t, std::vector<const Item*>> entries;       // by key number
  std::map<uint8_t, std::pair<uint32_t, uint32_t>> counts;   // by index: count, build limit
  std::map<uint16_t, const std::string*> definition_blocks;  // by block number
  std::string definition_stream;
  bool definition_broken = false;
  std::vector<const Item*> memos;
};

bool HasRecord(const RecordList& records, uint32_t record);

// Table numbers with the names their name items give them.
using TableNames = std::map<uint32_t, std::vector<std::string>>;

// The leaf items split into tables, each one's definition decoded and its
// contents checked by the passes below; answers the tables' names.
TableNames CheckTables(CheckContext& context, const std::vector<Item>& items);

// Every named table has items, and every table with items a name.
void CheckTableNames(CheckContext& context, const std::vector<Item>& items,
                     const TableNames& names);

// `state` is the table as its stored definition declares it.
void CheckRecords(CheckContext& context, const TableItems& items, const OpenTable& state);
void CheckKeys(CheckContext& context, const TableItems& items, const OpenTable& state);
void CheckMemos(CheckContext& context, const TableItems& items, const TableDefinition& definition);

}  // namespace songloft::storage
