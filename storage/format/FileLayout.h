// The page file's layout: the 512-byte file header, units, zones, page
// numbers and offsets, and the limits the format fixes. A page file is the
// header at offset 0 followed by pages; page p starts at p * 256 + 512. All
// pages of i units (1..59) lie in zone i, so a page's size follows from its
// number. An empty file, or one whose header was never written (all zero:
// a create stopped before its first commit reached offset 0), is a valid
// empty file; any other file without the magic is not a page file.
//
// FileHeader (512 bytes at offset 0, little-endian unless noted):
// OFFSET SIZE DESCRIPTION
//      0    4 always 0 (the header's own file offset, where a page keeps its own)
//      4    2 header size, 512 (where a page keeps its stored size)
//      6    4 PendingStart: file offset of an unfinished commit's pending area
//     10    4 PendingEnd: its end; equal to PendingStart when there is none
//     14    4 magic "pGfL" (0x4C664770)
//     18    2 zero
//     20    4 LastNumber: the last record or table number issued, big-endian
//     24    4 ChangeCount: raised by every commit, signed
//     28    4 RootPage: page number of the tree's root
//     32  240 ZoneStart[0..59]: first page number of each zone
//    272  240 ZoneEnd[0..59]: one past the last unit of each zone
#pragma once

#include "storage/format/Layer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace songloft::storage {

inline constexpr uint32_t kUnitSize = 256;
inline constexpr uint32_t kFileHeaderSize = 512;
inline constexpr uint32_t kFileMagic = 0x4C664770;  // "pGfL"
inline constexpr int kZoneCount = 60;
inline constexpr int kLargestZone = 59;
inline constexpr uint32_t kMaxPageSize = kLargestZone * kUnitSize;  // 15,104 bytes
// Every read and write of the file is a whole number of these.
inline constexpr uint32_t kTransferGranule = 64;

// Header field offsets.
inline constexpr size_t kHeaderOwnOffsetAt = 0;
inline constexpr size_t kHeaderSizeAt = 4;
inline constexpr size_t kPendingStartAt = 6;
inline constexpr size_t kPendingEndAt = 10;
inline constexpr size_t kMagicAt = 14;
inline constexpr size_t kReservedAt = 18;
inline constexpr size_t kLastNumberAt = 20;
inline constexpr size_t kChangeCountAt = 24;
inline constexpr size_t kRootPageAt = 28;
inline constexpr size_t kZoneStartAt = 32;
inline constexpr size_t kZoneEndAt = 272;

// A new number whose first byte reaches 0xFE stops the engine.
inline constexpr uint32_t kLastNumberLimit = 0xFE000000;

struct FileHeader {
  uint32_t pending_start = 0;
  uint32_t pending_end = 0;
  uint32_t magic = 0;
  uint32_t last_number = 0;  // as an ordinary integer; stored big-endian
  int32_t change_count = 0;
  uint32_t root_page = 0;
  std::array<uint32_t, kZoneCount> zone_start{};
  std::array<uint32_t, kZoneCount> zone_end{};

  friend bool operator==(const FileHeader&, const FileHeader&) = default;
};

// True when the bytes read at offset 0 (up to the header's size) show a
// file that holds nothing yet: none at all, or only zero bytes.
bool HeaderNeverWritten(std::string_view header_bytes);

// The header of a file that holds nothing yet: all zero with the magic set.
FileHeader EmptyFileHeader();

void EncodeFileHeader(const FileHeader& header, uint8_t* destination /* 512 bytes */);
// Fails when fewer than 512 bytes lie in [source, limit). The magic is not
// checked here: the caller decides what a wrong one means.
bool DecodeFileHeader(const uint8_t* source, const uint8_t* limit, FileHeader* header);

inline uint64_t PageOffset(int64_t page) {
  return static_cast<uint64_t>(page) * kUnitSize + kFileHeaderSize;
}

// The zone whose range holds `page` (1..59), or 0 when none does.
int ZoneOfPage(const FileHeader& header, uint32_t page);

// Pages in zone i.
inline uint32_t ZonePageCount(const FileHeader& header, int zone) {
  return (header.zone_end[zone] - header.zone_start[zone]) / static_cast<uint32_t>(zone);
}

// True when a file of `file_size` bytes that begins with `header_bytes`
// (up to the header's size) ends before the pages its header counts, the
// pending area of an unfinished commit included. False for a header the
// open's own check refuses, which is left to the open.
bool EndsBeforeItsPages(std::string_view header_bytes, uint64_t file_size);

// The end of the used space: ZoneEnd * 256 + 512 of the highest zone that is
// not empty; 512 when all are.
uint64_t UsedEnd(const FileHeader& header);

// Zones ascend, do not overlap and hold whole pages.
bool ZonesAreConsistent(const FileHeader& header);

}  // namespace songloft::storage
