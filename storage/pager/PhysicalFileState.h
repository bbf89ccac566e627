// The inside of a PhysicalFile, shared by the files that implement it:
// PhysicalFile.cpp (sharing, brackets, the public operations), PageTree.cpp
// (searching, inserting, splitting, deleting), ZonePlacement.cpp (placing and
// moving pages in their zones), Commit.cpp (the two-phase commit) and
// Recovery.cpp (finishing an unfinished commit). Not for use outside them.
//
// Every member function REQUIRES: `mutex` held by the caller.
#pragma once

#include "storage/pager/Layer.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "os/FileSystem.h"
#include "storage/format/CachedPage.h"
#include "storage/format/FileLayout.h"
#include "storage/pager/PageCache.h"
#include "storage/pager/ParentTable.h"
#include "storage/pager/PhysicalFile.h"
#include "storage/pager/SpilledPages.h"

namespace songloft::storage {

// The commit protocol, step by step. Debug builds check, at each step, what
// it says after "checked:".
//  1. kIdle: no phase one is outstanding. Checked: no changed page holds a
//     prepared image (an unchanged page never does), and the remap list of
//     an unfinished commit is kept only while the file is in read mode or
//     open without writing.
//  2. kPlaced: checked: the zones are consistent, and every changed page has
//     a prepared image and a placed number, in the zone of its image's size
//     and shared with no other page.
//  3. kPendingWritten: the pages below the old end and the header went into
//     the pending area, the others to their own offsets. Checked:
//     PendingStart <= PendingEnd, and PendingStart is at or beyond both the
//     old and the new used end, so the pending area overwrites nothing
//     committed.
//  4. kPhaseOneDurable: the pending area and the pointers to it at offset 0
//     are flushed; from here the commit completes even if the program stops.
//     Checked: as in 3.
//  5. back to kIdle after phase two has reset the pending area, or after
//     AbandonPhaseOne / Discard.
enum class CommitStep { kIdle = 1, kPlaced = 2, kPendingWritten = 3, kPhaseOneDurable = 4 };

enum class HeldFileLock { kNone, kReader, kWriter };

struct PhysicalFile::State {
  using Guard = std::unique_lock<std::mutex>;

  std::mutex mutex;
  bool in_memory = false;
  const std::string* name = nullptr;  // the owning file's canonical path
  std::unique_ptr<os::File> handle;
  bool writable_handle = false;

  // Marks fixed by the first open's mode.
  bool locking_needed = false;
  bool deny_write = false;
  bool read_mode = true;

  // The bracket.
  bool bracket_open = false;
  bool header_checked = false;  // validated in this bracket
  HeldFileLock held_lock = HeldFileLock::kNone;
  uint32_t reader_slot = 0;
  uint32_t held_reader_slot = 0;

  // A read run (ReadRuns.cpp): a read bracket kept open after sequential
  // reads. `run_kept` while no operation uses it, so that the watchdog may
  // end it; cleared by the next access.
  bool run_active = false;
  bool run_kept = false;
  int run_reads = 0;
  int64_t run_started = 0;  // milliseconds since program start

  // The header in memory, and the header as committed at offset 0.
  FileHeader header = EmptyFileHeader();
  bool header_valid = false;
  FileHeader disk_header = EmptyFileHeader();
  bool header_changed = false;
  bool has_root = false;
  int64_t root = 0;

  // The running commit.
  CommitStep commit_step = CommitStep::kIdle;
  uint64_t old_end = kFileHeaderSize;
  int64_t next_temporary = 0;
  int write_error = 0;

  PageCache cache;
  // Changed leaves the cache let go of before the commit (PageTree.cpp).
  SpilledPages spilled;
  // Offsets of pages of an unfinished commit -> their place in the pending area.
  std::unordered_map<uint64_t, uint64_t> remap;
  // Places of pages that became empty, released at the next commit.
  std::vector<int64_t> freed_places;

  // --- PhysicalFile.cpp
  int OpenBracket(Guard& guard, bool for_open);
  // Wait while another holder has the lock; 0, or a failure that is not
  // another holder's (never waited for).
  int AcquireFileLock(Guard& guard);
  int WaitForWriterLock(Guard& guard);
  // The writer-waiting byte, held while a bracket in write mode waits.
  bool waiting_as_writer = false;
  void StartWaitingAsWriter();
  void StopWaitingAsWriter();
  void UnlockOrStop(int error);
  void ReleaseFileLock();
  int EndBracket(Guard& guard);
  // --- ReadRuns.cpp. The watchdog there ends kept read runs left idle; a
  // file is watched from its opening to its end. Neither needs `mutex`.
  void WatchReadRuns();
  void ForgetReadRuns();
  int CheckHeader(Guard& guard, bool for_open);
  void TakeHeader(const FileHeader& from_disk);
  void RequireWriteMode();
  bool HasChanges() const;
  void DiscardChanges();
  int ReadAt(uint64_t offset, size_t length, std::string* bytes);
  // Reused by every page load and header check, so that reading allocates
  // no new buffer each time.
  std::string page_image;
  std::string header_image;
  // The header bytes last decoded, and what they gave: most checks find the
  // header as it was and need not decode it again.
  std::string decoded_header_image;
  FileHeader decoded_header;
  int WriteAt(uint64_t offset, std::string_view bytes);

  // Committed pages and the header are read through a read-only map of the
  // file where the handle maps (see os/FileMapping.h): no system call and,
  // for a packed page, no copy beyond its unpacking. Only bytes below
  // `mapped_limit` are read there: the committed used end (of disk_header)
  // and the file's size, both as they were when the limit was set. A read
  // beyond it sets the limit again (mapping a grown file anew); a new header
  // from disk sets it back to 0. Whatever the map cannot serve, a page of
  // the pending area or one cut from under it, is read from the file.
  std::unique_ptr<os::FileMapping> mapping;
  uint64_t mapped_limit = 0;
  bool mapping_refused = false;  // the setting is off, or the handle maps nothing
  // Whether [offset, offset + length) may be read through the map, setting
  // the limit again when the range passes it.
  bool Mappable(uint64_t offset, size_t length);
  // Calls use(bytes, length) on the mapped bytes of [offset, offset +
  // size) under the map's guard; 0, or the map's error when they vanished
  // from under it (`use` may then have been left halfway, so it only
  // computes). REQUIRES: Mappable(offset, size).
  template <typename Use>
  int ReadMapped(uint64_t offset, size_t size, Use& use) {
    return mapping->Read(
        offset, size,
        [](const uint8_t* bytes, size_t length, void* context) {
          (*static_cast<Use*>(context))(bytes, length);
        },
        &use);
  }
  // The page of `size` bytes at `offset` unpacked into page_image through
  // the map, with its checks' result in *result; false when the map cannot
  // serve it.
  bool UnpackMapped(uint64_t offset, size_t size, PageDecodeResult* result);
  // The header's bytes through the map; false when it cannot serve them.
  bool ReadHeaderMapped(std::string* bytes);
  int SyncFile();
  // Puts a new item into its leaf as InsertAtLevel(0, ...) does, unless its
  // key is present: then nothing changes and the result is null, with the
  // present item's data part in *existing_data (a present key is an
  // internal error when that is null). Otherwise the leaf it went into; the
  // item is still there when that leaf kept `*shape`, its shape stamp
  // taken before any split.
  std::shared_ptr<CachedPage> InsertLeafItem(std::string_view key, std::string_view data,
                                             std::string* existing_data, uint64_t* shape,
                                             size_t* index = nullptr);

  // --- PageTree.cpp
  std::shared_ptr<CachedPage> Load(int64_t number);
  std::shared_ptr<CachedPage> NewPage(int level);
  // Trims the cache to its budget, spilling changed leaves when that is not
  // enough: only between commits, and for a file written in place.
  void TrimCache();
  // Takes a spilled page back into the cache, changed.
  std::shared_ptr<CachedPage> LoadSpilled(int64_t number);
  std::string spilled_image;
  // While pages are placed: the pages taken back from the spill, by their
  // change order, so that a pass finds them wherever they went.
  bool placing = false;
  std::unordered_map<uint64_t, std::weak_ptr<CachedPage>> placement_unspilled;
  // The image of a spilled page, its own offset written in, for a commit.
  int SpilledImage(int64_t number, std::string* image) const;
  void Changed(CachedPage& page);
  void EnsureRoot();
  struct Step {
    std::shared_ptr<CachedPage> page;  // pinned: a trim while loading never drops it
    size_t index = 0;                  // the item followed down to the next step
  };
  // A path buffer lent for one search and given back emptied, so that
  // searches allocate nothing once the buffers have grown. Searches nest
  // (a split inserts into the parent), hence several buffers.
  std::vector<std::vector<Step>> spare_paths;
  class BorrowedPath {
   public:
    explicit BorrowedPath(State& state);
    ~BorrowedPath();
    BorrowedPath(const BorrowedPath&) = delete;
    BorrowedPath& operator=(const BorrowedPath&) = delete;
    std::vector<Step>* operator->() { return &steps_; }
    std::vector<Step>* get() { return &steps_; }

   private:
    State& state_;
    std::vector<Step> steps_;
  };
  // The pages from the root down to `level` along `key`.
  void Descend(std::string_view key, int level, std::vector<Step>* path) {
    Descend(key, KeyHead::Of(key), level, path);
  }
  // The same, `head` being the key's head.
  void Descend(std::string_view key, const KeyHead& head, int level, std::vector<Step>* path);
  bool NextLeaf(std::vector<Step>* path);
  bool PreviousLeaf(std::vector<Step>* path);
  enum class Rule { kExact, kNext, kPrevious };
  // Searches by `rule`; an attached `cursor` of this file serves as a hint
  // (see InCursorPage). On success the cursor stands on the item found.
  // An item found whose key does not start with `within` counts as none.
  bool Find(Rule rule, std::string_view key, Item* item, Cursor* cursor,
            std::string_view within = {});
  enum class Uncached { kNotSearched, kFound, kAbsent };
  // A search by kExact or kNext while the cache is full: from the root
  // down, a page that is not cached is searched where it lies in the map
  // and not cached, unless it was searched so lately that it is worth
  // caching (PageCache::SearchedLately). A cursor given is left standing on
  // the item found, detached, noting the key after it. kNotSearched: the
  // search is to descend and search as usual (it met a cached leaf, a page
  // worth caching or one the map cannot serve, or a leaf with no item
  // after a kNext key).
  Uncached SearchUncached(Rule rule, std::string_view key, const KeyHead& head,
                          std::string_view within, Item* item, Cursor* cursor);
  // Searches page `number` in place into `search`: false when it cannot.
  bool SearchInPlace(int64_t number, ImageSearch* search);
  // The two items such a search decodes at a time.
  std::string first_item_buffer;
  std::string second_item_buffer;
  uint64_t pages_searched_in_place = 0;
  enum class InPage { kSearchTree, kFound, kAbsent };
  // Answers a search within the cursor's page when the cursor is attached to
  // a leaf of this file and the answer plainly lies inside that page.
  InPage InCursorPage(Rule rule, std::string_view key, const KeyHead& head, const Cursor& cursor,
                      std::string_view within, std::shared_ptr<CachedPage>* page, size_t* at);
  // For a search by kNext that passed the last item of the cursor's leaf:
  // kAbsent when the cursor's range shows that no item after the leaf
  // starts with `within`, so that the next leaf need not be read.
  static InPage PastLeaf(const Cursor& cursor, std::string_view within);
  // The same for a path from Descend ending in a leaf passed: true when no
  // item after that leaf starts with a non-empty `within`.
  static bool NothingFollowsWithin(const std::vector<Step>& path, std::string_view within);
  void InsertAtLevel(int level, std::string_view key, std::string_view data, int64_t child);
  void SplitIfNeeded(std::shared_ptr<CachedPage> page);
  bool DeleteItem(std::string_view key);
  // Removes the leaf item `at` of a path from Descend, repairing the index
  // items above.
  void RemoveFromLeaf(const std::vector<Step>& path, size_t at);
  bool ReplaceItem(std::string_view key, std::string_view data);
  // `index`: where the item stands in the page, when known.
  void Attach(Cursor* cursor, const std::shared_ptr<CachedPage>& page, std::string_view key,
              size_t index = SIZE_MAX);
  // The index item after the path's leaf in tree order: the next entry of
  // the nearest page above that has one. Every item after the leaf sorts at
  // or after its key. Null past the last leaf.
  static const PageItem* NextSeparator(const std::vector<Step>& path);
  // Gives an attached cursor the range of the leaf a path ends in.
  static void SetRange(Cursor* cursor, const std::vector<Step>& path);

  // --- ZonePlacement.cpp
  int64_t NewTemporaryNumber() { return --next_temporary; }
  uint32_t EncodedUnits(CachedPage& page);
  // While pages are placed: so that a page moved again, or a sibling of
  // one moved before, needs no search from the root. An entry is trusted
  // only while its page is cached and still holds that child there;
  // `placement_pins` keeps the pages pointed to alive.
  ParentTable placement_parents;
  std::vector<std::shared_ptr<CachedPage>> placement_pins;
  // The index page at `level` + 1 holding `from`, the number of the page
  // whose first key is `key`, and where in it.
  CachedPage* ParentForMove(std::string_view key, int level, int64_t from, size_t* index);
  void MovePage(CachedPage& page, int64_t to);
  // Points the parent of the page moved from `from` at `to`.
  void Relink(std::string_view key, int level, int64_t from, int64_t to);
  // Moves the page numbered `from`, cached, spilled or on disk, to `to`.
  void MoveNumber(int64_t from, int64_t to);
  void ReleasePlace(uint32_t number, int zone);
  void ReleaseFreedPlaces();
  bool MakeGapBelow(int zone, uint32_t units);
  void MakeGapAbove(int zone, uint32_t units);
  uint32_t FindPlace(int zone);
  void PlaceChangedPages();
  // The zone of a spilled page: its image's size in units.
  int SpilledZone(int64_t number) const;
  // Whether every changed page, spilled ones too, lies in its zone.
  bool AllPlaced();
  void PackZones();
  void PrepareImages();
  // Completes the image EncodedUnits left for a placed page.
  void PlaceImage(CachedPage& page);

  // --- Commit.cpp
  int CommitPhaseOne(Guard& guard);
  int CommitPhaseTwo(Guard& guard);
  // Writes changed pages at their own places, sorted by number, pages that
  // lie next to each other in one write; stops at the first error.
  int WriteInRuns(std::vector<CachedPage*>* pages);
  // The same for spilled pages (numbers ascending), those at or beyond the
  // old end or those below it.
  int WriteSpilled(const std::vector<int64_t>& numbers, bool beyond_old_end);
  // Flushes, then writes the header found at offset 0 with its pending
  // area reset to the used end, and flushes again.
  int ResetPendingArea();
  // The same for a header known already: phase two's, whose pages are in
  // place; offset 0 is neither read back nor written twice.
  int ResetPendingAreaTo(const FileHeader& committed);
  int WriteResetHeader(FileHeader on_disk);
  void AbandonPhaseOne();
  void FinishCommit();
  void CheckCommitInvariants() const;

  // --- Recovery.cpp
  void Recover(Guard& guard);
};

// The installed resolver's decision for a commit mark (roll forward without one).
RecoveryDecision ResolveCommitMark(std::string_view mark_data);

}  // namespace songloft::storage
