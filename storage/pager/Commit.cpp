// The two-phase commit. Phase one writes every changed page of the file
// either beyond the old used end (at its own place) or into the pending area
// beyond both ends, then the new header there too, flushes, and points the
// header at offset 0 to the pending area; from that write on the commit is
// completed even if the program stops. Phase two copies the pages to their
// own places and resets the pending area.
#include <algorithm>
#include <set>

#include "os/Errors.h"
#include "storage/pager/FileLocks.h"
#include "storage/pager/InternalError.h"
#include "storage/pager/PhysicalFileState.h"

namespace songloft::storage {

namespace {

std::string EncodedHeader(const FileHeader& header) {
  std::string bytes(kFileHeaderSize, '\0');
  EncodeFileHeader(header, reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes;
}

// A run of adjacent pages is written in pieces of about this many bytes,
// so that a large commit needs no second copy of all its pages at once.
constexpr size_t kLongestRun = size_t{1} << 20;

}  // namespace

void PhysicalFile::State::CheckCommitInvariants() const {
#ifndef NDEBUG
  auto fail = [] { InternalError(InternalCheck::kCommitInvariant); };
  switch (commit_step) {
    case CommitStep::kIdle:
      for (const auto& page : cache.ChangedPages()) {
        if (page->image_valid) fail();
      }
      if (!remap.empty() && !read_mode && writable_handle) fail();
      break;
    case CommitStep::kPlaced: {
      if (!ZonesAreConsistent(header)) fail();
      std::set<int64_t> numbers;
      for (const auto& page : cache.ChangedPages()) {
        if (page->number < 0 || !page->image_valid) fail();
        if (ZoneOfPage(header, static_cast<uint32_t>(page->number)) * kUnitSize !=
            page->image.size()) {
          fail();
        }
        if (!numbers.insert(page->number).second) fail();
      }
      break;
    }
    case CommitStep::kPendingWritten:
    case CommitStep::kPhaseOneDurable:
      if (header.pending_start > header.pending_end) fail();
      if (header.pending_start < old_end || header.pending_start < UsedEnd(header)) fail();
      break;
  }
#endif
}

int PhysicalFile::State::CommitPhaseOne(Guard& guard) {
  (void)guard;
  if (commit_step == CommitStep::kPhaseOneDurable) return 0;
  if (!HasChanges()) return 0;
  // A file without a handle keeps its pages in memory.
  if (in_memory) return 0;

  // 1. The header as committed, and the old end.
  const FileHeader committed = disk_header;
  old_end = UsedEnd(header);

  // 2. Place every changed page and pack the zones. A committed file always
  //    has a root, even when only its header changed.
  EnsureRoot();
  PrepareImages();
  header.root_page = static_cast<uint32_t>(root);
  commit_step = CommitStep::kPlaced;
  CheckCommitInvariants();

  // 3. The pending area starts beyond both the old and the new used end.
  header.pending_start = static_cast<uint32_t>(std::max(UsedEnd(header), old_end));
  header.pending_end = header.pending_start;
  header.change_count += 1;
  write_error = 0;

  // 4. Pages below the old end go into the pending area, the others to their
  //    own places (nothing valid lies there), adjacent ones in one write;
  //    the new header last. The pending area is one run of bytes, so it is
  //    written in one piece.
  const std::vector<std::shared_ptr<CachedPage>> changed = cache.ChangedPages();
  size_t pending_size = kFileHeaderSize;
  for (const auto& page : changed) {
    if (PageOffset(page->number) < old_end) pending_size += page->image.size();
  }
  std::string pending;
  pending.reserve(pending_size);
  std::vector<CachedPage*> early;
  for (const auto& page : changed) {
    if (PageOffset(page->number) < old_end) {
      pending.append(page->image);
    } else {
      early.push_back(page.get());
      page->written_early = true;
    }
  }
  write_error = WriteInRuns(&early);
  header.pending_end += static_cast<uint32_t>(pending.size());
  header.pending_end += kFileHeaderSize;
  pending.append(EncodedHeader(header));
  if (write_error == 0) write_error = WriteAt(header.pending_start, pending);
  commit_step = CommitStep::kPendingWritten;
  CheckCommitInvariants();

  // 5. Make the pending area durable, then point offset 0 at it.
  if (write_error == 0) write_error = SyncFile();
  FileHeader pointing = committed;
  pointing.pending_start = header.pending_start;
  pointing.pending_end = header.pending_end;
  if (write_error == 0) write_error = WriteAt(0, EncodedHeader(pointing));
  if (write_error == 0) {
    int error = SyncFile();
    if (error != 0) {
      // Whether the pointers reached the disk is unknown: put the committed
      // header back so that the failed commit leaves the file as it was.
      WriteAt(0, EncodedHeader(committed));
      SyncFile();
      write_error = error;
    }
  }
  if (write_error != 0) {
    int error = write_error;
    DiscardChanges();
    return error;
  }
  commit_step = CommitStep::kPhaseOneDurable;
  CheckCommitInvariants();
  return 0;
}

int PhysicalFile::State::CommitPhaseTwo(Guard& guard) {
  if (commit_step != CommitStep::kPhaseOneDurable) return 0;
  // 1. A deny-write file keeps out readers that opened it deny-none.
  bool took_writer = false;
  if (deny_write) {
    if (WaitForWriterLock(guard) != 0) {
      // The pending area is durable: the next bracket rolls the commit forward.
      DiscardChanges();
      return 0;
    }
    took_writer = true;
  }
  // 2. Every page to its own place, then the header.
  //    Pages that lie next to each other go out in one write.
  const std::vector<std::shared_ptr<CachedPage>> changed = cache.ChangedPages();
  std::vector<CachedPage*> in_place;
  for (const auto& page : changed) {
    if (!page->written_early) in_place.push_back(page.get());
  }
  //    The header is written once, by the reset: until then offset 0 points
  //    at the pending area, whose copy of the header recovery would take.
  int error = WriteInRuns(&in_place);
  // 3. Reset the pending area.
  if (error == 0) error = ResetPendingAreaTo(header);
  // 4. Release the lock of step 1.
  if (took_writer) UnlockOrStop(UnlockWriter(*handle));
  if (error != 0) {
    // The pending area is durable: the next bracket rolls the commit forward.
    DiscardChanges();
    return 0;
  }
  FinishCommit();
  return 0;
}

int PhysicalFile::State::WriteInRuns(std::vector<CachedPage*>* pages) {
  std::sort(pages->begin(), pages->end(),
            [](const CachedPage* a, const CachedPage* b) { return a->number < b->number; });
  size_t all_bytes = 0;
  for (const CachedPage* page : *pages) all_bytes += page->image.size();
  std::string run;
  run.reserve(std::min(all_bytes, kLongestRun + kMaxPageSize));
  uint64_t run_start = 0;
  for (const CachedPage* page : *pages) {
    uint64_t offset = PageOffset(page->number);
    if (!run.empty() && (offset != run_start + run.size() || run.size() >= kLongestRun)) {
      int error = WriteAt(run_start, run);
      if (error != 0) return error;
      run.clear();
    }
    if (run.empty()) run_start = offset;
    run.append(page->image);
  }
  return run.empty() ? 0 : WriteAt(run_start, run);
}

int PhysicalFile::State::ResetPendingArea() {
  int error = SyncFile();
  if (error != 0) return error;
  std::string bytes;
  error = ReadAt(0, kFileHeaderSize, &bytes);
  if (error != 0) return error;
  if (bytes.size() < kFileHeaderSize) return os::kReadFault;
  FileHeader on_disk;
  const auto* start = reinterpret_cast<const uint8_t*>(bytes.data());
  DecodeFileHeader(start, start + bytes.size(), &on_disk);
  return WriteResetHeader(on_disk);
}

int PhysicalFile::State::ResetPendingAreaTo(const FileHeader& committed) {
  int error = SyncFile();
  if (error != 0) return error;
  return WriteResetHeader(committed);
}

int PhysicalFile::State::WriteResetHeader(FileHeader on_disk) {
  auto end = static_cast<uint32_t>(UsedEnd(on_disk));
  on_disk.pending_start = end;
  on_disk.pending_end = end;
  int error = WriteAt(0, EncodedHeader(on_disk));
  if (error != 0) return error;
  error = SyncFile();
  if (error != 0) return error;
  disk_header = on_disk;
  return 0;
}

void PhysicalFile::State::AbandonPhaseOne() {
  if (commit_step == CommitStep::kPhaseOneDurable && !in_memory) ResetPendingArea();
  DiscardChanges();
}

void PhysicalFile::State::FinishCommit() {
  for (const auto& page : cache.ChangedPages()) {
    page->image.clear();
    page->image_valid = false;
    page->written_early = false;
    cache.MarkUnchanged(*page);
  }
  header.pending_start = disk_header.pending_start;
  header.pending_end = disk_header.pending_end;
  header_changed = false;
  freed_places.clear();
  next_temporary = 0;
  commit_step = CommitStep::kIdle;
  CheckCommitInvariants();
  cache.Trim();
}

}  // namespace songloft::storage
