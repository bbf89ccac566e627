// FileCheck: the verifier of a page file. It reads the file's bytes itself,
// never through the page cache, so that no byte on disk can stop it through
// the internal-error handler: every inconsistency becomes a finding. It
// checks the header and zones, an unfinished commit's pending area, that
// every page decodes to its sizes, the items' order across the tree, index
// items against their child's first key, the levels, pages no index reaches,
// then per table its name, definition, counts, key entries against the
// records they index, and memo chunks. The same walk gathers the figures
// that `pagefile stats` prints.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/FileLayout.h"

namespace songloft::storage {

// What the verifier found. `readable` is false when the bytes are not a page
// file at all (no header magic, or the file cannot be read); findings are
// then the reason.
struct FileCheckReport {
  bool readable = false;
  std::vector<std::string> findings;
  std::vector<std::string> notes;  // sound but worth saying (an unfinished commit)

  // Figures of the walk.
  uint64_t file_size = 0;
  uint64_t used_end = 0;
  FileHeader header{};
  std::array<uint32_t, kZoneCount> pages_in_zone{};  // by the header's zones
  uint32_t pages_reached = 0;                        // from the root
  uint32_t leaf_pages = 0;
  uint32_t index_pages = 0;
  int tree_height = 0;  // levels, 0 for a file without pages
  uint64_t items = 0;   // leaf items, the EmptyItem included
  uint64_t item_bytes = 0;
  uint64_t stored_page_bytes = 0;  // pages' stored sizes (after packing)
  uint64_t unpacked_page_bytes = 0;
  uint32_t tables = 0;
  uint64_t records = 0;
  uint64_t key_entries = 0;
  uint64_t memo_items = 0;

  bool Sound() const { return readable && findings.empty(); }
};

// Verifies the file at `path`.
FileCheckReport CheckPageFile(const std::string& path);

// Verifies a file image held in memory.
FileCheckReport CheckPageFileImage(std::string_view image);

}  // namespace songloft::storage
