// Finishing a commit that did not finish: the pending area is walked into a
// remap list, the pending header read through it, and the commit rolled
// forward (pages copied to their places, or in read mode read through the
// remap list) or, when the transaction rules say its commit of several files
// never reached its decision point, rolled back.
#include <algorithm>

#include "storage/format/Coding.h"
#include "storage/pager/FileLocks.h"
#include "storage/pager/InternalError.h"
#include "storage/pager/PhysicalFileState.h"

namespace songloft::storage {

void PhysicalFile::State::Recover(Guard& guard) {
  const FileHeader at_offset_zero = header;

  // 1. Walk the pending area.
  remap.clear();
  uint64_t position = at_offset_zero.pending_start;
  const uint64_t end = at_offset_zero.pending_end;
  if (position > end || (end - position) % kUnitSize != 0) {
    InternalError(InternalCheck::kPendingAreaCorrupt);
  }
  while (position < end) {
    size_t length = static_cast<size_t>(std::min<uint64_t>(kFileHeaderSize, end - position));
    std::string bytes;
    if (ReadAt(position, length, &bytes) != 0 || bytes.size() != length) {
      InternalError(InternalCheck::kReadFailed);
    }
    uint32_t own_offset = GetLittle32(reinterpret_cast<const uint8_t*>(bytes.data()));
    uint64_t size = static_cast<uint64_t>(StoredUnitsOf(bytes)) * kUnitSize;
    if (size == 0 || size > end - position) InternalError(InternalCheck::kPendingAreaCorrupt);
    remap[own_offset] = position;
    position += size;
  }

  // 2. The pending copy of the header.
  auto copy = remap.find(0);
  if (copy == remap.end()) InternalError(InternalCheck::kPendingAreaCorrupt);
  std::string bytes;
  if (ReadAt(copy->second, kFileHeaderSize, &bytes) != 0 || bytes.size() != kFileHeaderSize) {
    InternalError(InternalCheck::kReadFailed);
  }
  FileHeader pending;
  const auto* start = reinterpret_cast<const uint8_t*>(bytes.data());
  DecodeFileHeader(start, start + bytes.size(), &pending);
  if (pending.magic != kFileMagic || !ZonesAreConsistent(pending)) {
    InternalError(InternalCheck::kPendingAreaCorrupt);
  }
  cache.DropAll();
  TakeHeader(pending);
  disk_header = at_offset_zero;

  // 3. Decide by the commit mark.
  RecoveryDecision decision = RecoveryDecision::kRollForward;
  Item mark;
  if (Find(Rule::kExact, CommitMarkKey(), &mark, nullptr)) decision = ResolveCommitMark(mark.data);
  cache.DropAll();

  // A file shared with a first open that could only read finishes the
  // commit in memory, as a reader does.
  bool writing = !read_mode && writable_handle;
  if (decision == RecoveryDecision::kRollBack) {
    remap.clear();
    TakeHeader(at_offset_zero);
    if (writing && ResetPendingArea() != 0) InternalError(InternalCheck::kRecoveryWriteFailed);
    if (writing) TakeHeader(disk_header);
    return;
  }
  // In read mode the pages are used through the remap list as they are.
  if (!writing) return;

  bool took_writer = false;
  if (deny_write) {
    if (WaitForWriterLock(guard) != 0) InternalError(InternalCheck::kLockFailed);
    took_writer = true;
  }
  for (const auto& [own_offset, place] : remap) {
    std::string page;
    if (ReadAt(place, kUnitSize, &page) != 0 || page.size() != kUnitSize) {
      InternalError(InternalCheck::kReadFailed);
    }
    size_t size = static_cast<size_t>(StoredUnitsOf(page)) * kUnitSize;
    if (ReadAt(place, size, &page) != 0 || page.size() != size) {
      InternalError(InternalCheck::kReadFailed);
    }
    if (WriteAt(own_offset, page) != 0) InternalError(InternalCheck::kRecoveryWriteFailed);
  }
  if (ResetPendingArea() != 0) InternalError(InternalCheck::kRecoveryWriteFailed);
  if (took_writer) UnlockOrStop(UnlockWriter(*handle));
  remap.clear();
  cache.DropAll();
  TakeHeader(disk_header);
}

}  // namespace songloft::storage
