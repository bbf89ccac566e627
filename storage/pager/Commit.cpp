// The two-phase commit. Phase one writes every changed page of the file
// either beyond the old used end (at its own place) or into the pending area
// beyond both ends, then the new header there too, flushes, and points the
// header at offset 0 to the pending area; from that write on the commit is
// completed even if the program stops. Phase two copies the pages to their
// own places and resets the pending area.
#include <algorithm>
#include <functional>
#include <set>
#include <string_view>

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

// Gathers bytes for their offsets, those that follow each other in one
// write of about kLongestRun bytes at most; the first error stops it.
class RunWriter {
 public:
  using Write = std::function<int(uint64_t offset, std::string_view bytes)>;
  explicit RunWriter(Write write) : write_(std::move(write)) {}

  int Add(uint64_t offset, std::string_view bytes) {
    if (error_ != 0) return error_;
    if (!run_.empty() && (offset != start_ + run_.size() || run_.size() >= kLongestRun)) Flush();
    if (run_.empty()) start_ = offset;
    // Grown as a run needs it, never past its largest: a commit of a page
    // or two takes no buffer of a whole run.
    const size_t needed = run_.size() + bytes.size();
    if (needed > run_.capacity())
      run_.reserve(std::min(std::max(needed, 2 * run_.capacity()), kLongestRun + kMaxPageSize));
    run_.append(bytes);
    return error_;
  }
  int Finish() {
    if (error_ == 0 && !run_.empty()) Flush();
    return error_;
  }

 private:
  void Flush() {
    error_ = write_(start_, run_);
    run_.clear();
  }

  Write write_;
  std::string run_;
  uint64_t start_ = 0;
  int error_ = 0;
};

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
      if (!spilled.Empty() && (read_mode || in_memory)) fail();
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
      for (int64_t number : spilled.Numbers()) {
        if (number < 0) fail();
        if (ZoneOfPage(header, static_cast<uint32_t>(number)) * kUnitSize !=
            spilled.SizeOf(number)) {
          fail();
        }
        if (!numbers.insert(number).second) fail();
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
  //    the new header last. The pending area is one run of bytes, written
  //    in pieces from its start; spilled pages are read back one by one.
  const std::vector<std::shared_ptr<CachedPage>> changed = cache.ChangedPages();
  const std::vector<int64_t> spilled_numbers = spilled.Numbers();
  RunWriter pending(
      [this](uint64_t offset, std::string_view bytes) { return WriteAt(offset, bytes); });
  uint64_t pending_size = 0;
  auto add_pending = [&](std::string_view image) {
    pending.Add(header.pending_start + pending_size, image);
    pending_size += image.size();
  };
  //    Cached and spilled pages go in the order they first changed.
  struct Pending {
    uint64_t order;
    const CachedPage* page;  // null: spilled
    int64_t number;
  };
  std::vector<Pending> below_old_end;
  std::vector<CachedPage*> early;
  for (const auto& page : changed) {
    if (PageOffset(page->number) < old_end) {
      below_old_end.push_back({page->change_order, page.get(), page->number});
    } else {
      early.push_back(page.get());
      page->written_early = true;
    }
  }
  for (int64_t number : spilled_numbers) {
    if (PageOffset(number) < old_end)
      below_old_end.push_back({spilled.ChangeOrderOf(number), nullptr, number});
  }
  std::sort(below_old_end.begin(), below_old_end.end(),
            [](const Pending& a, const Pending& b) { return a.order < b.order; });
  std::string image;
  for (const Pending& entry : below_old_end) {
    if (entry.page != nullptr) {
      add_pending(entry.page->image);
      continue;
    }
    write_error = SpilledImage(entry.number, &image);
    if (write_error != 0) break;
    add_pending(image);
  }
  if (write_error == 0) write_error = WriteInRuns(&early);
  if (write_error == 0) write_error = WriteSpilled(spilled_numbers, true);
  header.pending_end += static_cast<uint32_t>(pending_size);
  header.pending_end += kFileHeaderSize;
  add_pending(EncodedHeader(header));
  if (write_error == 0) write_error = pending.Finish();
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
  if (error == 0) error = WriteSpilled(spilled.Numbers(), false);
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
  RunWriter runs(
      [this](uint64_t offset, std::string_view bytes) { return WriteAt(offset, bytes); });
  for (const CachedPage* page : *pages) {
    if (runs.Add(PageOffset(page->number), page->image) != 0) break;
  }
  return runs.Finish();
}

int PhysicalFile::State::WriteSpilled(const std::vector<int64_t>& numbers, bool beyond_old_end) {
  RunWriter runs(
      [this](uint64_t offset, std::string_view bytes) { return WriteAt(offset, bytes); });
  std::string image;
  for (int64_t number : numbers) {
    if ((PageOffset(number) >= old_end) != beyond_old_end) continue;
    int error = SpilledImage(number, &image);
    if (error == 0) error = runs.Add(PageOffset(number), image);
    if (error != 0) return error;
  }
  return runs.Finish();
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
  spilled.Clear();
  next_temporary = 0;
  commit_step = CommitStep::kIdle;
  CheckCommitInvariants();
  cache.Trim();
}

}  // namespace songloft::storage
