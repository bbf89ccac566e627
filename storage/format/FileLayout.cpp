// Encoding of the file header and the zone arithmetic.
#include "storage/format/FileLayout.h"

#include <algorithm>

#include "storage/format/Coding.h"

namespace songloft::storage {

// Converts the file header between a FileHeader and its 512 bytes, and answers from the zone table
// which zone holds a page and how far the file must reach. Decoding checks only the length, so a
// header's magic and zones have to be judged before its numbers are used. EndsBeforeItsPages shows
// that order: blank header, short header, decode, magic, zone consistency, and only then UsedEnd.
// Nothing is kept between calls.
FileHeader EmptyFileHeader() {
  FileHeader header;
  header.magic = kFileMagic;
  return header;
}

bool HeaderNeverWritten(std::string_view header_bytes) {
  for (char byte : header_bytes)
    if (byte != 0) return false;
  return true;
}

void EncodeFileHeader(const FileHeader& header, uint8_t* destination) {
  for (size_t i = 0; i < kFileHeaderSize; ++i) destination[i] = 0;
  PutLittle32(destination + kHeaderOwnOffsetAt, 0);
  PutLittle16(destination + kHeaderSizeAt, static_cast<uint16_t>(kFileHeaderSize));
  PutLittle32(destination + kPendingStartAt, header.pending_start);
  PutLittle32(destination + kPendingEndAt, header.pending_end);
  PutLittle32(destination + kMagicAt, header.magic);
  PutLittle16(destination + kReservedAt, 0);
  PutBig32(destination + kLastNumberAt, header.last_number);
  // A negative count survives the unsigned cast: -1 is stored as FF FF FF FF and decoded back to
  // -1.
  PutLittle32(destination + kChangeCountAt, static_cast<uint32_t>(header.change_count));
  PutLittle32(destination + kRootPageAt, header.root_page);
  for (int i = 0; i < kZoneCount; ++i) {
    PutLittle32(destination + kZoneStartAt + 4 * static_cast<size_t>(i), header.zone_start[i]);
    PutLittle32(destination + kZoneEndAt + 4 * static_cast<size_t>(i), header.zone_end[i]);
  }
}

bool DecodeFileHeader(const uint8_t* source, const uint8_t* limit, FileHeader* header) {
  if (limit - source < static_cast<ptrdiff_t>(kFileHeaderSize)) return false;
  header->pending_start = GetLittle32(source + kPendingStartAt);
  header->pending_end = GetLittle32(source + kPendingEndAt);
  header->magic = GetLittle32(source + kMagicAt);
  header->last_number = GetBig32(source + kLastNumberAt);
  header->change_count = static_cast<int32_t>(GetLittle32(source + kChangeCountAt));
  header->root_page = GetLittle32(source + kRootPageAt);
  for (int i = 0; i < kZoneCount; ++i) {
    header->zone_start[i] = GetLittle32(source + kZoneStartAt + 4 * static_cast<size_t>(i));
    header->zone_end[i] = GetLittle32(source + kZoneEndAt + 4 * static_cast<size_t>(i));
  }
  return true;
}

// Zone 0 is skipped, which keeps the remainder below from dividing by zero. A page of zone i takes
// i consecutive numbers and is known by the first, so a number inside a page also yields 0: with
// zone 3 starting at 10, pages are 10, 13, 16, and 11 gives 0.
int ZoneOfPage(const FileHeader& header, uint32_t page) {
  for (int zone = 1; zone < kZoneCount; ++zone) {
    if (page >= header.zone_start[zone] && page < header.zone_end[zone]) {
      if ((page - header.zone_start[zone]) % static_cast<uint32_t>(zone) != 0) return 0;
      return zone;
    }
  }
  return 0;
}

// Relies on ascending zones: the first non-empty one from the top then ends furthest. If that is
// zone 2 with range 4 to 8, the result is 8 * 256 + 512 = 2560.
uint64_t UsedEnd(const FileHeader& header) {
  for (int zone = kLargestZone; zone >= 1; --zone) {
    if (header.zone_start[zone] != header.zone_end[zone]) return PageOffset(header.zone_end[zone]);
  }
  return kFileHeaderSize;
}

bool EndsBeforeItsPages(std::string_view header_bytes, uint64_t file_size) {
  if (HeaderNeverWritten(header_bytes)) return false;
  const auto* start = reinterpret_cast<const uint8_t*>(header_bytes.data());
  if (header_bytes.size() < kFileHeaderSize) {
    // What is left of a header that still carries its magic.
    return header_bytes.size() >= kMagicAt + 4 && GetLittle32(start + kMagicAt) == kFileMagic;
  }
  FileHeader header;
  if (!DecodeFileHeader(start, start + header_bytes.size(), &header) ||
      header.magic != kFileMagic || !ZonesAreConsistent(header))
    return false;
  uint64_t needed = UsedEnd(header);
  // The pending area can reach past the last zone, so the larger end counts.
  if (header.pending_start != header.pending_end)
    needed = std::max<uint64_t>(needed, header.pending_end);
  return file_size < needed;
}

bool ZonesAreConsistent(const FileHeader& header) {
  uint32_t previous_end = header.zone_end[0];
  if (header.zone_start[0] != header.zone_end[0]) return false;
  for (int zone = 1; zone < kZoneCount; ++zone) {
    uint32_t start = header.zone_start[zone];
    uint32_t end = header.zone_end[zone];
    // Gaps between zones are allowed, overlaps are not, and an empty zone must keep the order too.
    // Refusing end < start here keeps the subtraction below from wrapping.
    if (end < start || start < previous_end) return false;
    if ((end - start) % static_cast<uint32_t>(zone) != 0) return false;
    previous_end = end;
  }
  return true;
}

}  // namespace songloft::storage
