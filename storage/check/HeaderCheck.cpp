// The verifier's passes over the header, the pending area of an unfinished
// commit, and the zones.
#include "storage/check/Checking.h"

#include "storage/format/Coding.h"
#include "storage/format/PageCodec.h"

namespace songloft::storage {
namespace {

// Steps from copy to copy by each one's stored size and records in remap where it lies, so that
// Read later serves a page's pending bytes instead of those at its own offset. Returns false at
// the first copy it cannot step over, since the start of the next one is then unknown.
bool WalkPendingArea(CheckContext& context, const FileHeader& disk) {
  // A note and not a finding, so an unfinished commit alone leaves the report Sound().
  context.report.notes.push_back("an unfinished commit is pending between offsets " +
                                 Number(disk.pending_start) + " and " + Number(disk.pending_end) +
                                 "; the next access completes it, and it is checked as completed");
  // Everything below relies on the area lying within the image: an area from 4096 to 8192 in a
  // 6000-byte file is refused here, before any of its bytes are read.
  if (disk.pending_end < disk.pending_start || disk.pending_end > context.image.size()) {
    context.Find("the pending area " + Number(disk.pending_start) + " to " +
                 Number(disk.pending_end) + " lies outside the file of " +
                 Number(context.image.size()) + " bytes");
    return false;
  }
  uint64_t at = disk.pending_start;
  while (at < disk.pending_end) {
    // The stored size must itself lie inside the area before it is read; the subtraction cannot
    // wrap because at is below pending_end.
    if (disk.pending_end - at < kPageStoredSizeAt + 2) {
      context.Find("the pending area does not walk: a copy at " + Number(at) + " is cut short");
      return false;
    }
    const auto* start = reinterpret_cast<const uint8_t*>(context.image.data() + at);
    const uint32_t own_offset = GetLittle32(start);
    const uint32_t units = StoredUnitsOf(context.image.substr(at, kPageStoredSizeAt + 2));
    // Zero units would leave the walk in place for ever. A copy may end exactly at pending_end,
    // which is how the loop finishes; the 64-bit product keeps a large size from wrapping past the
    // test.
    if (units == 0 || at + uint64_t{units} * kUnitSize > disk.pending_end) {
      context.Find("the pending area does not walk: the copy at " + Number(at) + " has a bad size");
      return false;
    }
    // When two copies name the same offset, the later one replaces the earlier.
    context.remap[own_offset] = at;
    at += uint64_t{units} * kUnitSize;
  }
  return true;
}

}  // namespace

// Readable is decided before the header's contents are judged, and the later passes run only on
// true. A false answer need not mean damage: a file whose header was never written ends here
// readable and without findings.
bool CheckHeader(CheckContext& context) {
  context.report.file_size = context.image.size();
  const std::string_view header_bytes = context.image.substr(0, kFileHeaderSize);
  // Tested before the length and the magic, which would otherwise report a new file as damaged or
  // foreign.
  if (HeaderNeverWritten(header_bytes)) {
    // The engine takes such a file as new: nothing in it was committed.
    context.report.readable = true;
    context.header = EmptyFileHeader();
    context.report.used_end = kFileHeaderSize;
    if (!context.image.empty()) {
      context.report.notes.push_back(
          "no header was ever written: nothing is committed in the file (a "
          "create stopped before its first commit), so it counts as empty");
    }
    return false;
  }
  if (context.image.size() < kFileHeaderSize) {
    uint32_t magic = 0;
    // With too few bytes to hold the magic it stays 0, and the file counts as unreadable.
    if (context.image.size() >= kMagicAt + 4)
      magic = GetLittle32(reinterpret_cast<const uint8_t*>(context.image.data()) + kMagicAt);
    context.report.readable = magic == kFileMagic;
    context.Find(context.report.readable
                     ? "the file is " + Number(context.image.size()) +
                           " bytes long, shorter than its 512-byte header: it is cut short"
                     : "not a page file: " + Number(context.image.size()) +
                           " bytes without the header magic \"pGfL\"");
    return false;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(context.image.data());
  FileHeader disk;
  if (!DecodeFileHeader(bytes, bytes + context.image.size(), &disk)) return false;
  if (disk.magic != kFileMagic) {
    context.report.readable = false;
    context.Find("not a page file: the header does not carry the magic \"pGfL\" (found " +
                 Hex(context.image.substr(kMagicAt, 4)) + ")");
    return false;
  }
  context.report.readable = true;
  // Compared for inequality, so that a pair running backwards also reaches the walk and is
  // reported there.
  context.report.unfinished_commit = disk.pending_start != disk.pending_end;
  FileHeader header = disk;
  if (disk.pending_start != disk.pending_end) {
    if (!WalkPendingArea(context, disk)) return false;
    std::string_view copy;
    // A commit writes the header into its pending area last; recovery takes
    // that copy, and stops the engine without one.
    if (context.remap.count(0) == 0) {
      context.Find("the pending area holds no copy of the header");
      return false;
    }
    // Offset 0 is in remap by now, so this reads the pending copy and not the start of the file.
    if (context.Read(0, kFileHeaderSize, &copy)) {
      const auto* start = reinterpret_cast<const uint8_t*>(copy.data());
      if (!DecodeFileHeader(start, start + copy.size(), &header) || header.magic != kFileMagic) {
        context.Find("the pending copy of the header does not carry the magic");
        return false;
      }
    }
  }
  context.header = header;
  context.report.change_count = header.change_count;
  context.report.last_number = header.last_number;
  // These three read the header at the start of the file, even when a pending copy was taken, and
  // none of them stops the later passes.
  if (GetLittle32(bytes + kHeaderOwnOffsetAt) != 0)
    context.Find("the header's own offset is " + Number(GetLittle32(bytes + kHeaderOwnOffsetAt)) +
                 ", not 0");
  if (GetLittle16(bytes + kHeaderSizeAt) != kFileHeaderSize)
    context.Find("the header size is " + Number(GetLittle16(bytes + kHeaderSizeAt)) + ", not 512");
  if (GetLittle16(bytes + kReservedAt) != 0)
    context.Find("the header's reserved bytes are not zero");
  return true;
}

bool CheckZones(CheckContext& context) {
  const FileHeader& header = context.header;
  // Zone 0 must be empty; its page count stays at the 0 the context's constructor gave it.
  if (!ZonesAreConsistent(header) || header.zone_start[0] != header.zone_end[0]) {
    context.Find("the header's zones overlap, run backwards or hold part of a page");
    return false;
  }
  for (int zone = 1; zone < kZoneCount; ++zone)
    context.report.pages_in_zone[zone] = ZonePageCount(header, zone);
  context.report.used_end = UsedEnd(header);
  // A short file is still walked: Read refuses any range past the image's end, so the pages that
  // remain can be checked.
  if (context.report.used_end > context.image.size()) {
    context.Find("the file is cut short: it ends at " + Number(context.image.size()) +
                 " bytes but its pages reach " + Number(context.report.used_end));
  }
  return true;
}

}  // namespace songloft::storage
