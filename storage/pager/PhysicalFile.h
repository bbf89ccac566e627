// PhysicalFile: one page file as one ordered tree of items, shared by every
// open of a table in that file within the process (found by canonical path,
// released when its last user lets go). It owns the operating-system handle,
// the in-memory FileHeader, the page cache, the brackets with their header
// check and file lock, the B-tree operations, zone placement, the two-phase
// commit with its pending area, and the recovery of an unfinished commit.
//
// Every tree access opens a bracket when none is open: it takes the reader
// lock (read mode) or writer lock (write mode) when the file needs locking,
// and checks the header on disk: a larger ChangeCount than the one in memory
// drops the cache. EndOperation commits and ends the bracket.
//
// Several threads may share one PhysicalFile; its structures are guarded by
// a mutex, released while a lock request waits. Cursors are per user.
//
// Failures of the operating system come back as error numbers (os/Errors.h);
// inconsistencies in the file stop through InternalError.
//
// An operation of the record, key or memo layers: EnterWriteMode before the
// first change; the searches and changes; then, unless a stream or a
// transaction keeps the bracket open, EndOperation (which commits) and
// ReturnToReadMode. A commit of several files runs CommitPhaseOne on each,
// then CommitPhaseTwo on each, or AbandonPhaseOne on those done when one
// fails.
#pragma once

#include "storage/pager/Layer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "driver/ErrorCodes.h"
#include "os/FileSystem.h"
#include "storage/format/FileLayout.h"
#include "storage/format/Items.h"
#include "storage/pager/Cursor.h"

namespace songloft::storage {

// Open mode bits: bits 0-1 access, bits 4-6 sharing, 0x100 create.
inline constexpr uint32_t kModeAccessMask = 0x03;
inline constexpr uint32_t kAccessRead = 0x00;
inline constexpr uint32_t kAccessWriteOnly = 0x01;
inline constexpr uint32_t kModeSharingMask = 0x70;
inline constexpr uint32_t kModeCreate = 0x100;
inline constexpr uint32_t kShareCompatible = 0x00;
inline constexpr uint32_t kShareDenyAll = 0x10;
inline constexpr uint32_t kShareDenyWrite = 0x20;
inline constexpr uint32_t kShareDenyRead = 0x30;
inline constexpr uint32_t kShareDenyNone = 0x40;

// What an open in `mode` does and denies, as the operating system's sharing
// knows it: compatible counts as deny none.
os::Sharing SharingOfMode(uint32_t mode);

// The header check found no "pGfL": the open fails with "Invalid Data File".
inline constexpr int kInvalidDataFileError = driver::error::kInvalidDataFile;

// A stream commits once this many pages are changed.
inline constexpr size_t kStreamCommitPages = 40;

// A read run holds one reader lock across this many sequential reads at
// most, or this long, so that a writer waits little.
inline constexpr int kReadRunReads = 1000;
inline constexpr int64_t kReadRunMilliseconds = 10;

enum class LockWait { kNoWait, kWait };

// How an unfinished commit is finished at the next access.
enum class RecoveryDecision { kRollForward, kRollBack };

// Consulted by recovery when the pending state of a file holds a
// CommitMarkItem; receives its data part. Installed by the transaction
// rules; without one (or without a mark) the commit is rolled forward.
using CommitMarkResolver = std::function<RecoveryDecision(std::string_view mark_data)>;
void SetCommitMarkResolver(CommitMarkResolver resolver);

class PhysicalFile {
 public:
  // Obtains the physical file for `name` (resolved by the caller; found by
  // its canonical path), opening it when no user has it yet; `mode` is the
  // first open's mode and fixes the sharing marks. An open whose access or
  // sharing conflicts with another program's open of the file is refused
  // with os::kSharingViolation, whichever came first. The header is checked:
  // 0, an operating-system error number, or kInvalidDataFileError.
  static int Open(const std::string& name, uint32_t mode, std::shared_ptr<PhysicalFile>* file);

  // A file object without a handle, kept in memory only (dynamic indexes):
  // commits keep its pages in memory instead of writing them.
  static std::shared_ptr<PhysicalFile> CreateInMemory();

  // Whether some open of this process has the file at the canonical path
  // `canonical` now.
  static bool IsOpenInProcess(const std::string& canonical);

  ~PhysicalFile();
  PhysicalFile(const PhysicalFile&) = delete;
  PhysicalFile& operator=(const PhysicalFile&) = delete;

  const std::string& Name() const { return name_; }
  bool InMemory() const { return in_memory_; }

  // --- Searching. Each positions `cursor` (when given) on the item found;
  // a cursor still attached to a page of this file lets the search stay in
  // that page when the answer plainly lies there. Results never depend on it.
  // The item whose key part equals `key`.
  bool FindExact(std::string_view key, Item* item, Cursor* cursor = nullptr);
  // The first item whose key part is greater than `key`.
  bool FindNext(std::string_view key, Item* item, Cursor* cursor = nullptr);
  // The last item whose key part is less than `key`; never the EmptyItem.
  bool FindPrevious(std::string_view key, Item* item, Cursor* cursor = nullptr);

  // --- Changing (write mode only; in read mode an internal error).
  // Adds an item whose key is not yet present (present: internal error).
  void Insert(std::string_view key, std::string_view data);
  // Removes the item with this key; false when there is none.
  bool Delete(std::string_view key);
  // Gives the item with this key a new data part; false when there is none.
  bool Replace(std::string_view key, std::string_view data);

  // --- Stepping from a cursor, for walks in key order: the search runs
  // within the cursor's page while it is attached and the neighbour lies
  // there, else from its key copy. On success the cursor stands on the item
  // returned; otherwise it stays. False for a cursor that stands nowhere.
  // The first item whose key part is greater than the cursor's key.
  bool Next(Cursor& cursor, Item* item);
  // The last item whose key part is less than the cursor's key; never the EmptyItem.
  bool Previous(Cursor& cursor, Item* item);
  // As FindNext and Next, but an item whose key part does not start with
  // `prefix` counts as none (nothing is copied, the cursor stays).
  bool FindNextWithin(std::string_view key, std::string_view prefix, Item* item, Cursor* cursor);
  bool NextWithin(Cursor& cursor, std::string_view prefix, Item* item);

  // --- Through a cursor.
  // Finds the cursor's item again: true with the item when it is still there.
  bool Locate(Cursor& cursor, Item* item);
  // Inserts after the cursor's item (straight into its page when attached and
  // the item belongs there, else as Insert); the cursor then stands on it.
  void InsertAt(Cursor& cursor, std::string_view key, std::string_view data);
  // Deletes the cursor's item; the cursor then stands on the item after it,
  // or nowhere. False (nothing deleted) when its item is gone.
  bool DeleteAt(Cursor& cursor);

  // --- Changes that search the tree once (write mode only).
  // Inserts the item unless one with this key is present; then changes
  // nothing and returns false with the present item in *existing.
  bool InsertNew(std::string_view key, std::string_view data, Item* existing);
  // Removes the item with this key when its data part is `data`, or whatever
  // it is when `data` is not given, and hands that data part back in
  // *removed_data. False, with nothing removed, otherwise.
  bool DeleteMatching(std::string_view key, std::optional<std::string_view> data,
                      std::string* removed_data);
  // Gives the cursor's item a new data part, straight in its page when the
  // cursor is attached; the cursor then stands on it again. False (nothing
  // changed) when its item is gone.
  bool ReplaceAt(Cursor& cursor, std::string_view data);
  // Reads and rewrites the cursor's item in one step, straight in its page
  // when the cursor is attached: `change(data, &replacement)` sees its data
  // part and returns true to give it `replacement` instead. The cursor then
  // stands on it again. False (nothing changed, `change` not called) when
  // its item is gone. `change` runs under the file's lock: it must not use
  // the file.
  template <typename Change>
  bool ChangeAt(Cursor& cursor, Change&& change) {
    using Callable = std::remove_reference_t<Change>;
    return ChangeThrough(
        cursor,
        [](void* context, std::string_view data, std::string* replacement) -> bool {
          return (*static_cast<Callable*>(context))(data, replacement);
        },
        &change);
  }

  // --- Numbers.
  // The next value of LastNumber (write mode). Stops with an internal error
  // when it would reach 0xFE000000.
  uint32_t NewNumber();
  uint32_t LastNumber();
  // Raises LastNumber to `number` when that is larger (write mode).
  void RaiseLastNumber(uint32_t number);
  // The in-memory header's ChangeCount (after the header check).
  int32_t ChangeCount();

  // --- Brackets and commits.
  // Ends a read-mode bracket and clears the read mode mark, so that the next
  // bracket takes the exclusive lock.
  void EnterWriteMode();
  // Sets the read mode mark again (after an operation, outside streams and
  // transactions). Ends the bracket first when it is open.
  void ReturnToReadMode();
  // Commits, then ends the bracket (releasing the file lock). Returns the
  // commit's error (0 when none).
  int EndOperation();
  // At the end of a sequential read: keeps the read bracket, with its
  // reader lock, for the reads that follow, up to kReadRunReads reads or
  // kReadRunMilliseconds; true when kept. A write, any other operation's
  // end, or a run left idle past its time (ended from a thread of the
  // engine's) ends it, and the next bracket sees other programs' commits.
  bool ContinueReadRun();
  // Whether a read run keeps the bracket open now.
  bool InReadRun() const;
  // Phase one then phase two; 0 or the first write error.
  int Commit();
  // Writes the changes into the pending area and makes them durable there.
  // On failure the changes are discarded and the file is as before.
  int CommitPhaseOne();
  // REQUIRES: a successful CommitPhaseOne. Writes the pages in place and
  // resets the pending area.
  int CommitPhaseTwo();
  // After a successful CommitPhaseOne, gives it up: resets the pending area
  // and discards the changes.
  void AbandonPhaseOne();
  // Forgets every uncommitted change; the header is read again at the next
  // bracket.
  void Discard();
  bool HasChanges() const;
  // Spilled pages too.
  size_t ChangedPageCount() const;
  // Cuts the file at its used end, dropping pending areas left behind.
  int Truncate();

  // --- Record and table locks (byte 0x80000401 + X). `number` is the
  // ordinary record or table number. 0 or the operating system's error
  // (kLockViolation when another holder has it).
  int LockNumber(uint32_t number, LockWait wait);
  // Tries until granted or `milliseconds` have passed, calling the wait hook
  // between tries.
  int LockNumberFor(uint32_t number, int64_t milliseconds);
  // Unlocking a number not locked is an internal error.
  void UnlockNumber(uint32_t number);

  // --- Inspection, for tests and tools.
  // The header in memory, as the last bracket left it (opens no bracket).
  FileHeader Header();
  struct PageSummary {
    int64_t number = 0;
    int level = 0;
    uint32_t accounting_size = 0;
    std::vector<std::string> keys;
    std::vector<int64_t> children;
  };
  int64_t RootPageNumber();
  PageSummary DescribePage(int64_t number);
  size_t CachedPageCount() const;
  // How many changed pages wait spilled for the commit (SpilledPages.h).
  size_t SpilledPageCount() const;
  // The memory the cache counts for its unchanged pages, held to the budget.
  size_t CachedUnchangedBytes() const;
  // How many bytes from the file's start are read through its map now; 0
  // while nothing is (mapping off or refused, or not needed yet).
  uint64_t MappedBytes() const;
  // How many pages searches read through the map without caching them.
  uint64_t PagesSearchedInPlace() const;

 private:
  struct State;
  friend class ReadRunWatchdog;
  PhysicalFile(std::string name, bool in_memory);
  using DataChange = bool (*)(void* context, std::string_view data, std::string* replacement);
  bool ChangeThrough(Cursor& cursor, DataChange change, void* context);

  std::string name_;
  bool in_memory_;
  std::unique_ptr<State> state_;
};

}  // namespace songloft::storage
