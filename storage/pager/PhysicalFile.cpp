// PhysicalFile: sharing by canonical path, brackets with the header check and
// the file lock, and the public operations, each under the file's mutex.
#include "storage/pager/PhysicalFile.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>

#include "os/Clock.h"
#include "os/Errors.h"
#include "os/Paths.h"
#include "os/Wait.h"
#include "storage/pager/FileLocks.h"
#include "storage/pager/InternalError.h"
#include "storage/pager/PhysicalFileState.h"

namespace songloft::storage {

namespace {

// Guards the map behind Registry(). Open holds it from the lookup through the file system's open
// to the insertion, so two threads opening one path end up with one PhysicalFile and one handle.
// It is let go before a file's own mutex is taken.
std::mutex registry_mutex;

// The pointers are weak so that the registry keeps no file open by itself. An entry may therefore
// be expired for a while, between the last owner letting go and the destructor erasing it, and
// every reader of the map must allow for that.
std::map<std::string, std::weak_ptr<PhysicalFile>>& Registry() {
  static std::map<std::string, std::weak_ptr<PhysicalFile>> files;
  return files;
}

std::mutex resolver_mutex;

CommitMarkResolver& InstalledResolver() {
  static CommitMarkResolver resolver;
  return resolver;
}

// Only the exact text "0" turns mapping off; an unset variable, or a value such as "00", leaves it
// on.
bool MappingFromEnvironment() {
  const char* setting = std::getenv("SONGLOFT_PAGEFILE_MAP");
  return setting == nullptr || std::string_view(setting) != "0";
}

// Open copies this flag into a file's state when it creates the PhysicalFile, so a later
// SetFileMapping does not reach files that are already open. Relaxed order is enough, as no other
// data is published through it.
std::atomic<bool> mapping_enabled{MappingFromEnvironment()};

// A map reaches this far beyond the limit that asked for it, so that a file
// growing by commits is mapped again only now and then.
constexpr uint64_t kMappingGranule = uint64_t{1} << 20;

}  // namespace

// Splits the mode into its access and sharing parts and turns each into two flags. For example,
// kAccessRead with kShareDenyWrite gives reads true, writes false, deny_read false and deny_write
// true. A sharing value that is none of the three deny modes refuses nothing.
os::Sharing SharingOfMode(uint32_t mode) {
  const uint32_t access = mode & kModeAccessMask;
  const uint32_t sharing = mode & kModeSharingMask;
  os::Sharing result;
  result.reads = access != kAccessWriteOnly;
  result.writes = access != kAccessRead;
  result.deny_read = sharing == kShareDenyAll || sharing == kShareDenyRead;
  result.deny_write = sharing == kShareDenyAll || sharing == kShareDenyWrite;
  return result;
}

bool FileMappingEnabled() {
  return mapping_enabled.load(std::memory_order_relaxed);
}

void SetFileMapping(bool on) {
  mapping_enabled.store(on, std::memory_order_relaxed);
}

void SetWaitHook(WaitHook hook) {
  os::SetWaitHook(hook);
}

void SetCommitMarkResolver(CommitMarkResolver resolver) {
  std::lock_guard<std::mutex> guard(resolver_mutex);
  InstalledResolver() = std::move(resolver);
}

// With no resolver installed the answer is kRollForward.
RecoveryDecision ResolveCommitMark(std::string_view mark_data) {
  CommitMarkResolver resolver;
  {
    std::lock_guard<std::mutex> guard(resolver_mutex);
    // The resolver is copied under the lock and called after it is released, so a slow resolver
    // holds up nobody, and one that calls SetCommitMarkResolver does not block on itself.
    resolver = InstalledResolver();
  }
  return resolver ? resolver(mark_data) : RecoveryDecision::kRollForward;
}

PhysicalFile::PhysicalFile(std::string name, bool in_memory)
    : name_(std::move(name)), in_memory_(in_memory), state_(std::make_unique<State>()) {
  state_->in_memory = in_memory;
  // The state borrows the name from this object, which owns the state; the pointer stays good
  // because both live and die together.
  state_->name = &name_;
}

PhysicalFile::~PhysicalFile() {
  if (in_memory_) return;
  state_->ForgetReadRuns();
  std::lock_guard<std::mutex> guard(registry_mutex);
  auto& files = Registry();
  auto it = files.find(name_);
  // The last reference is gone before this lock is taken, and in between another thread may have
  // opened the same path and stored a new PhysicalFile under it. Only an expired entry is erased,
  // so the newcomer keeps its place.
  if (it != files.end() && it->second.expired()) files.erase(it);
}

// Finds or creates the one PhysicalFile for the path, then checks its header. *file is set only on
// success; on a failure the local reference is dropped, and with it a file nobody else holds.
int PhysicalFile::Open(const std::string& name, uint32_t mode,
                       std::shared_ptr<PhysicalFile>* file) {
  // The canonical path is the registry's key, so that different spellings of one path share a
  // file.
  std::string canonical = os::CanonicalPath(name);
  // Declared outside the locked block on purpose: if this turns out to be the last reference on an
  // error return, the destructor takes registry_mutex itself and must run after the guard has let
  // it go.
  std::shared_ptr<PhysicalFile> result;
  {
    std::lock_guard<std::mutex> guard(registry_mutex);
    auto& files = Registry();
    auto it = files.find(canonical);
    // lock() gives null for an expired entry; the file is then opened anew and the entry
    // overwritten below.
    if (it != files.end()) result = it->second.lock();
    if (result == nullptr) {
      bool write = (mode & kModeAccessMask) != 0;
      std::unique_ptr<os::File> handle;
      int error = os::CurrentFileSystem().Open(
          canonical, os::OpenMode{write, (mode & kModeCreate) != 0, SharingOfMode(mode)}, &handle);
      if (error != os::kSuccess) return error;
      result.reset(new PhysicalFile(canonical, false));
      State& state = *result->state_;
      state.handle = std::move(handle);
      state.writable_handle = write;
      uint32_t sharing = mode & kModeSharingMask;
      // Byte locks are used under these two sharing modes only. Under the others OpenBracket takes
      // no lock and, once a header has been taken, usually does not read it again.
      state.locking_needed = sharing == kShareCompatible || sharing == kShareDenyNone;
      state.deny_write = sharing == kShareDenyWrite;
      state.read_mode = !write;
      state.reader_slot = InitialReaderSlot(os::MillisecondsSinceStart());
      state.mapping_refused = !FileMappingEnabled();
      state.WatchReadRuns();
      // Registered before the header check, so another thread can already find the file; it then
      // waits on the state's mutex. Should the check fail, the destructor takes the entry out
      // again.
      files[canonical] = result;
    } else if (!result->in_memory_) {
      // Opens in the process share the handle and refuse each other
      // nothing; the handle answers to other programs for the strictest of
      // them, until the last one lets go.
      int error = result->state_->handle->Share(SharingOfMode(mode));
      if (error != os::kSuccess) return error;
    }
  }
  // The header check runs outside the registry's lock: recovery may open
  // the transaction file.
  State& state = *result->state_;
  State::Guard guard(state.mutex);
  // An open bracket belongs to operations already under way in this process, and ending it here
  // would end it under them. Only a bracket opened for this check is closed again, which gives
  // back the file lock.
  if (!state.bracket_open) {
    int error = state.OpenBracket(guard, true);
    if (error != 0) return error;
    error = state.EndBracket(guard);
    if (error != 0) return error;
  }
  *file = std::move(result);
  return 0;
}

// Compares with the registry's keys as they are, so the caller must pass a canonical path. The
// answer can be out of date as soon as the lock is released.
bool PhysicalFile::IsOpenInProcess(const std::string& canonical) {
  std::lock_guard<std::mutex> guard(registry_mutex);
  auto& files = Registry();
  auto it = files.find(canonical);
  return it != files.end() && !it->second.expired();
}

// The file is not put in the registry, so each call gives a separate one. Read mode is turned off
// at once, since no lock or handle stands behind an in-memory file.
std::shared_ptr<PhysicalFile> PhysicalFile::CreateInMemory() {
  std::shared_ptr<PhysicalFile> file(new PhysicalFile(std::string(), true));
  file->state_->read_mode = false;
  return file;
}

// --- Brackets ---------------------------------------------------------------

int PhysicalFile::State::OpenBracket(Guard& guard, bool for_open) {
  // There is nothing to lock or read here. The header is made on the first operation, and again
  // after DiscardChanges, which marks it invalid; the file is then empty.
  if (in_memory) {
    if (!header_valid) TakeHeader(EmptyFileHeader());
    return 0;
  }
  NoteFileInUse(*name);
  // The bracket now serves this operation: no longer the watchdog's to end.
  run_kept = false;
  // Further operations in the same bracket stop here, so they share one lock and one header check.
  if (bracket_open && header_checked) return 0;
  if (!bracket_open) {
    if (locking_needed) {
      // Open hands a failure to its caller. The ordinary operations do not look at the return
      // value, so for them it goes to InternalError.
      if (int error = AcquireFileLock(guard); error != 0) {
        if (for_open) return error;
        InternalError(InternalCheck::kLockFailed);
      }
    }
    bracket_open = true;
    // Whatever was known of the header dates from before the lock was held, when another program
    // could still commit, so it has to be looked at again.
    header_checked = false;
  }
  if (header_checked) return 0;
  bool unfinished_commit_in_memory = header.pending_start != header.pending_end;
  // Without byte locks the header in memory is taken as current and the disk is left alone. The
  // exception is a commit that was finished only in memory: once writing is possible, CheckHeader
  // must run so that Recover can finish it.
  if (!locking_needed && header_valid &&
      !(unfinished_commit_in_memory && !read_mode && writable_handle)) {
    header_checked = true;
    return 0;
  }
  int error = CheckHeader(guard, for_open);
  if (error != 0) {
    // The bracket is undone completely, so that a failed check leaves no file lock behind and the
    // next operation starts from the beginning.
    ReleaseFileLock();
    bracket_open = false;
    return error;
  }
  header_checked = true;
  return 0;
}

// Takes the lock that read_mode calls for by trying and waiting in turn. The mutex is released
// during each wait, so the state may have changed whenever a pass begins. Returns 0 when the
// bracket is covered by a lock, whether this thread took it or another did.
int PhysicalFile::State::AcquireFileLock(Guard& guard) {
  os::Waiter waiter;
  for (;;) {
    // Another thread opened the bracket while this one waited. The lock belongs to the bracket and
    // not to a thread, so it serves both, and taking a second one would leave one that
    // ReleaseFileLock does not know of.
    if (bracket_open) {
      StopWaitingAsWriter();
      return 0;
    }
    int error;
    if (read_mode) {
      error = TryReaderLock(*handle, reader_slot);
      if (error == 0) {
        held_lock = HeldFileLock::kReader;
        // The slot is noted apart from reader_slot, which can move on after a refusal; the unlock
        // must name the very byte that was locked.
        held_reader_slot = reader_slot;
        return 0;
      }
      // Readers spread over distinct bytes.
      if (error == os::kLockViolation) reader_slot = (reader_slot + 1) % kReaderSlots;
    } else {
      error = TryWriterLock(*handle);
      if (error == 0) {
        held_lock = HeldFileLock::kWriter;
        // Once the writer lock is held the waiting mark has done its work; left standing, it would
        // go on holding back readers elsewhere.
        StopWaitingAsWriter();
        return 0;
      }
      // Readers elsewhere start no read run while a writer waits for them.
      if (error == os::kLockViolation) StartWaitingAsWriter();
    }
    // Only another holder is worth waiting for.
    if (error != os::kLockViolation) {
      StopWaitingAsWriter();
      return error;
    }
    // Waiting with the mutex held would stop every other thread that uses this file, among them
    // one whose EndBracket might release what is being waited for.
    guard.unlock();
    const bool waited = waiter.Next();
    guard.lock();
    if (!waited) return error;
  }
}

// Unlike AcquireFileLock, this neither looks at bracket_open nor records anything in held_lock.
// ReleaseFileLock will not give this lock back; a caller that gets 0 must unlock it itself, as
// Truncate does.
int PhysicalFile::State::WaitForWriterLock(Guard& guard) {
  os::Waiter waiter;
  for (;;) {
    int error = TryWriterLock(*handle);
    if (error != os::kLockViolation) return error;
    guard.unlock();
    const bool waited = waiter.Next();
    guard.lock();
    if (!waited) return error;
  }
}

void PhysicalFile::State::StartWaitingAsWriter() {
  // Refused when another writer waits already: it tells readers the same.
  if (!waiting_as_writer) waiting_as_writer = TryWriterWaitingLock(*handle) == 0;
}

void PhysicalFile::State::StopWaitingAsWriter() {
  // Makes the call harmless when no mark is held, so the paths through AcquireFileLock need not
  // know whether they ever had to wait.
  if (!waiting_as_writer) return;
  waiting_as_writer = false;
  UnlockOrStop(UnlockWriterWaiting(*handle));
}

void PhysicalFile::State::UnlockOrStop(int error) {
  if (error != 0) InternalError(InternalCheck::kUnlockFailed);
}

// Goes by what was recorded when the lock was taken, not by read_mode or reader_slot. Having no
// lock is normal here, as for a file that needs no locking. The record is cleared before the
// unlock, so it does not claim a lock after a failed one.
void PhysicalFile::State::ReleaseFileLock() {
  switch (held_lock) {
    case HeldFileLock::kReader:
      held_lock = HeldFileLock::kNone;
      UnlockOrStop(UnlockReader(*handle, held_reader_slot));
      break;
    case HeldFileLock::kWriter:
      held_lock = HeldFileLock::kNone;
      UnlockOrStop(UnlockWriter(*handle));
      break;
    case HeldFileLock::kNone:
      break;
  }
}

// Commits what is pending and then closes the bracket, whether or not the commit succeeded; the
// commit's error is what the caller gets.
int PhysicalFile::State::EndBracket(Guard& guard) {
  int error = 0;
  if (HasChanges()) {
    error = CommitPhaseOne(guard);
    if (error == 0) error = CommitPhaseTwo(guard);
  }
  if (bracket_open) {
    // The file lock goes only after both phases have run, so that programs that respect the locks
    // do not read the file in the middle of the commit.
    ReleaseFileLock();
    bracket_open = false;
  }
  // Without the lock another program may commit, so the next bracket has to check the header
  // again.
  header_checked = false;
  run_active = false;
  run_kept = false;
  return error;
}

// Compares the header on disk with the one in memory and, if the disk is ahead, throws away all
// cached pages and takes the new header. With for_open set, a bad file is reported as an error
// code; otherwise it goes to InternalError.
int PhysicalFile::State::CheckHeader(Guard& guard, bool for_open) {
  std::string& bytes = header_image;
  // A copy through the map spares a read call. When the map cannot serve it, ReadAt fills the same
  // buffer from the start.
  int error = ReadHeaderMapped(&bytes) ? 0 : ReadAt(0, kFileHeaderSize, &bytes);
  if (error != 0) {
    if (for_open) return error;
    InternalError(InternalCheck::kReadFailed);
  }
  FileHeader on_disk;
  if (HeaderNeverWritten(bytes)) {
    // Nothing was ever committed: the file is new.
    on_disk = header_valid ? header : EmptyFileHeader();
    // Filled in so that a new file passes the magic check below.
    on_disk.magic = kFileMagic;
  } else if (bytes.size() < kFileHeaderSize) {
    // Anything else short of a header is not a page file, or a cut one.
    on_disk = FileHeader{};
  } else if (bytes == decoded_header_image) {
    // The bytes equal those decoded last time, so the decoded form is reused. This is the usual
    // case when nobody has committed since.
    on_disk = decoded_header;
  } else {
    const auto* start = reinterpret_cast<const uint8_t*>(bytes.data());
    DecodeFileHeader(start, start + bytes.size(), &on_disk);
    // The image and its decoded form must change together; the comparison above relies on the one
    // belonging to the other.
    decoded_header_image = bytes;
    decoded_header = on_disk;
  }
  if (on_disk.magic != kFileMagic) {
    if (for_open) return kInvalidDataFileError;
    InternalError(InternalCheck::kHeaderCheckFailed);
  }
  bool unfinished_commit_in_memory = header.pending_start != header.pending_end;
  // A commit finished only in memory (in read mode) is finished on disk by
  // the first bracket that may write.
  // Pages read through the pending area stay right only while that area is
  // still there: another program may have finished the commit and cut it.
  bool pending_area_kept = remap.empty() || (on_disk.pending_start == disk_header.pending_start &&
                                             on_disk.pending_end == disk_header.pending_end);
  if (header_valid && on_disk.change_count <= header.change_count && pending_area_kept &&
      !(unfinished_commit_in_memory && !read_mode && writable_handle)) {
    // Everything cached stays. With change count 7 in memory, 7 on disk keeps the cache, provided
    // the other conditions hold, while 8 on disk means another program has committed and falls
    // through to the reload.
    return 0;
  }
  // Tested before anything is dropped, so a header that is refused does not replace the state in
  // memory.
  if (!ZonesAreConsistent(on_disk)) {
    if (for_open) return kInvalidDataFileError;
    InternalError(InternalCheck::kZonesInconsistent);
  }
  // Cached pages, spilled pages and remapped places all describe the older version of the file.
  // They go before the new header is taken and before Recover runs, so that neither is mixed with
  // them.
  cache.DropAll();
  spilled.Clear();
  remap.clear();
  TakeHeader(on_disk);
  // A pending area that is not empty means a commit was begun but not completed in the file
  // itself; Recover deals with it while the bracket's lock is held.
  if (on_disk.pending_start != on_disk.pending_end) Recover(guard);
  return 0;
}

// Makes the given header both the working copy and the record of what is on disk. The two part
// again when an operation changes the working copy, as NewNumber does.
void PhysicalFile::State::TakeHeader(const FileHeader& from_disk) {
  header = from_disk;
  disk_header = from_disk;
  header_valid = true;
  header_changed = false;
  // A change count of 0 means nothing was ever committed, so root_page does not count; root may be
  // used only while has_root is true.
  has_root = from_disk.change_count != 0;
  root = from_disk.root_page;
  // Another program may have cut or grown the file since.
  mapped_limit = 0;
}

void PhysicalFile::State::RequireWriteMode() {
  if (read_mode) InternalError(InternalCheck::kChangeInReadMode);
}

// Besides changed pages, this counts a changed header alone, freed places, and a commit whose
// first phase is durable. The last keeps EndBracket from closing over a half-finished commit.
bool PhysicalFile::State::HasChanges() const {
  return header_changed || cache.ChangedCount() != 0 || !spilled.Empty() || !freed_places.empty() ||
         commit_step == CommitStep::kPhaseOneDurable;
}

// Drops unchanged pages along with changed ones and forgets the header. The bracket and its file
// lock are left as they are; the next operation sees header_checked false and loads the header
// again inside the same bracket.
void PhysicalFile::State::DiscardChanges() {
  cache.DropAll();
  spilled.Clear();
  remap.clear();
  freed_places.clear();
  header_changed = false;
  // Were the header still valid, CheckHeader could find nothing newer on disk and keep the values
  // in memory.
  header_valid = false;
  header_checked = false;
  has_root = false;
  header = EmptyFileHeader();
  commit_step = CommitStep::kIdle;
  next_temporary = 0;
}

// The length must be a multiple of kTransferGranule. The string is cut to what was really read, so
// a caller must look at its size as well as at the error, as CheckHeader does for a short file.
int PhysicalFile::State::ReadAt(uint64_t offset, size_t length, std::string* bytes) {
  if (length % kTransferGranule != 0) InternalError(InternalCheck::kTransferNotGranular);
  bytes->resize(length);
  size_t got = 0;
  int error = handle->Read(offset, bytes->data(), length, &got);
  bytes->resize(got);
  return error;
}

// Tells whether the range can be read through the map, making or enlarging the map if need be.
// False is no error: the caller reads the file in the ordinary way.
bool PhysicalFile::State::Mappable(uint64_t offset, size_t length) {
  const uint64_t end = offset + length;
  // The common case, with no system call. A range that ends exactly at the limit still fits.
  if (end <= mapped_limit) return true;
  if (mapping_refused || end > UsedEnd(disk_header)) return false;
  uint64_t file_size = 0;
  if (handle->Size(&file_size) != 0) return false;
  // The header may promise more than the file holds, and touching mapped memory past the file's
  // real end faults. The smaller of the two is therefore the limit.
  const uint64_t limit = std::min(UsedEnd(disk_header), file_size);
  if (end > limit) return false;
  if (mapping == nullptr || mapping->Length() < limit) {
    // Rounds to whole granules, and past the limit even when it is an exact multiple. A limit of
    // 3,000,000 gives 3 granules, or 3,145,728 bytes; a limit of 1,048,576 gives 2 granules.
    const uint64_t mapped_length = (limit + kMappingGranule) / kMappingGranule * kMappingGranule;
    mapping.reset();
    if (handle->Map(mapped_length, &mapping) != 0) {
      mapping.reset();
      // One failed attempt ends mapping for this file, so that later reads do not repeat a call
      // that is likely to fail again.
      mapping_refused = true;
      return false;
    }
  }
  // The map may be longer than this, but only bytes below the limit are known to lie inside the
  // file.
  mapped_limit = limit;
  return true;
}

// There are two separate answers. False means the map could not deliver the bytes, and *result is
// untouched; true means they were read, and *result says whether they decoded. The page lands in
// page_image, a shared buffer that the next unpacking overwrites.
bool PhysicalFile::State::UnpackMapped(uint64_t offset, size_t size, PageDecodeResult* result) {
  if (!Mappable(offset, size)) return false;
  auto* out = reinterpret_cast<uint8_t*>(page_image.data());
  PageDecodeResult unpacked = PageDecodeResult::kOk;
  auto unpack = [&](const uint8_t* bytes, size_t length) {
    unpacked = UnpackPageImage(bytes, length, offset, out);
  };
  // The bytes may fail to arrive while they are being unpacked, so the outcome is held in a local
  // and passed on only when the whole read succeeded.
  if (ReadMapped(offset, size, unpack) != 0) return false;
  *result = unpacked;
  return true;
}

bool PhysicalFile::State::ReadHeaderMapped(std::string* bytes) {
  // Only while a limit is set: a new header from disk has the file's size
  // looked at again by the first page read.
  if (mapped_limit < kFileHeaderSize) return false;
  bytes->resize(kFileHeaderSize);
  return mapping->Copy(0, kFileHeaderSize, bytes->data()) == 0;
}

int PhysicalFile::State::WriteAt(uint64_t offset, std::string_view bytes) {
  if (bytes.size() % kTransferGranule != 0) InternalError(InternalCheck::kTransferNotGranular);
  return handle->Write(offset, bytes.data(), bytes.size());
}

int PhysicalFile::State::SyncFile() {
  return handle->Sync();
}

// --- Public operations ------------------------------------------------------

bool PhysicalFile::FindExact(std::string_view key, Item* item, Cursor* cursor) {
  // The pattern of the operations below: take the mutex, make sure a bracket is open, then work on
  // the state. The bracket stays open on return, so later calls see the same version of the file
  // until EndOperation or a change of mode ends it.
  State::Guard guard(state_->mutex);
  state_->OpenBracket(guard, false);
  return state_->Find(State::Rule::kExact, key, item, cursor);
}

bool PhysicalFile::FindNext(std::string_view key, Item* item, Cursor* cursor) {
  State::Guard guard(state_->mutex);
  state_->OpenBracket(guard, false);
  return state_->Find(State::Rule::kNext, key, item, cursor);
}

bool PhysicalFile::FindPrevious(std::string_view key, Item* item, Cursor* cursor) {
  State::Guard guard(state_->mutex);
  state_->OpenBracket(guard, false);
  return state_->Find(State::Rule::kPrevious, key, item, cursor);
}

bool PhysicalFile::Next(Cursor& cursor, Item* item) {
  State::Guard guard(state_->mutex);
  state_->OpenBracket(guard, false);
  if (!cursor.Placed()) return false;
  // The search starts from the cursor's key and not from its place in a page, so it works even
  // when that item has since been deleted.
  return state_->Find(State::Rule::kNext, cursor.key_, item, &cursor);
}

bool PhysicalFile::Previous(Cursor& cursor, Item* item) {
  State::Guard guard(state_->mutex);
  state_->OpenBracket(guard, false);
  if (!cursor.Placed()) return false;
  return state_->Find(State::Rule::kPrevious, cursor.key_, item, &cursor);
}

bool PhysicalFile::FindNextWithin(std::string_view key, std::string_view prefix, Item* item,
                                  Cursor* cursor) {
  State::Guard guard(state_->mutex);
  state_->OpenBracket(guard, false);
  return state_->Find(State::Rule::kNext, key, item, cursor, prefix);
}

bool PhysicalFile::NextWithin(Cursor& cursor, std::string_view prefix, Item* item) {
  State::Guard guard(state_->mutex);
  state_->OpenBracket(guard, false);
  if (!cursor.Placed()) return false;
  return state_->Find(State::Rule::kNext, cursor.key_, item, &cursor, prefix);
}

void PhysicalFile::Insert(std::string_view key, std::string_view data) {
  State::Guard guard(state_->mutex);
  state_->OpenBracket(guard, false);
  state_->RequireWriteMode();
  // Key and data share one limit, and an item of exactly kMaxItemLength is allowed. The test comes
  // before EnsureRoot, so an item that is too long leaves the tree as it was.
  if (key.size() + data.size() > kMaxItemLength) InternalError(InternalCheck::kItemTooLong);
  state_->EnsureRoot();
  state_->InsertAtLevel(0, key, data, 0);
}

bool PhysicalFile::Delete(std::string_view key) {
  State::Guard guard(state_->mutex);
  state_->OpenBracket(guard, false);
  state_->RequireWriteMode();
  return state_->DeleteItem(key);
}

bool PhysicalFile::Replace(std::string_view key, std::string_view data) {
  State::Guard guard(state_->mutex);
  state_->OpenBracket(guard, false);
  state_->RequireWriteMode();
  if (key.size() + data.size() > kMaxItemLength) InternalError(InternalCheck::kItemTooLong);
  return state_->ReplaceItem(key, data);
}

// Reads the item at the cursor's key, from the cursor's page if it is still attached and by a
// search of the tree otherwise. False means the item is gone.
bool PhysicalFile::Locate(Cursor& cursor, Item* item) {
  State::Guard guard(state_->mutex);
  state_->OpenBracket(guard, false);
  if (!cursor.Placed()) return false;
  if (cursor.Attached()) {
    std::shared_ptr<CachedPage> page = cursor.page_.lock();
    size_t at = page->Position(cursor.key_);
    if (at < page->items.size()) {
      item->key.assign(page->items[at].Key());
      item->data.assign(page->items[at].Data());
      return true;
    }
  }
  // A copy, because Find is given the cursor to change and the key is needed again if it finds
  // nothing.
  std::string key = cursor.key_;
  if (state_->Find(State::Rule::kExact, key, item, &cursor)) return true;
  // The cursor goes back on the missing key, so Next and Previous can still carry on from where
  // the item stood.
  cursor.Place(key);
  return false;
}

void PhysicalFile::InsertAt(Cursor& cursor, std::string_view key, std::string_view data) {
  State::Guard guard(state_->mutex);
  state_->OpenBracket(guard, false);
  state_->RequireWriteMode();
  if (key.size() + data.size() > kMaxItemLength) InternalError(InternalCheck::kItemTooLong);
  state_->EnsureRoot();
  if (cursor.Attached()) {
    std::shared_ptr<CachedPage> page = cursor.page_.lock();
    // Mostly the cursor's item stands where it was left, after the last
    // insert through it.
    const size_t hint = cursor.page_index_;
    // The remembered index may be stale, so the key there is compared first; a match spares the
    // search in Position.
    size_t at = hint < page->items.size() && page->items[hint].Key() == cursor.key_
                    ? hint
                    : page->Position(cursor.key_);
    // Straight into the page only when the item plainly belongs between the
    // cursor's item and the one after it there.
    if (page->level == 0 && at + 1 < page->items.size() && cursor.key_ < key &&
        key < page->items[at + 1].Key()) {
      // With keys a, c, g and the cursor on c, the key e passes the test and goes in at index 2.
      // After the page's last item the short way is not taken, because the next key is on another
      // page and the new one might belong there. The strict comparisons also rule out a duplicate.
      page->accounting_size += ItemCost(key.size() + data.size(), 0);
      page->InsertItem(at + 1, key, data);
      state_->Changed(*page);
      // Read after the insertion and before the split, so that a difference afterwards can only
      // come from SplitIfNeeded. If the shape changed, the index at + 1 may no longer be the
      // item's place, and the cursor keeps just the key.
      uint64_t shape = page->shape;
      state_->SplitIfNeeded(page);
      if (page->in_cache && page->shape == shape) {
        state_->Attach(&cursor, page, key, at + 1);
      } else {
        cursor.Place(key);
      }
      return;
    }
  }
  // The cursor keeps the leaf it went into, so that the next insert after
  // it goes straight there too.
  uint64_t shape = 0;
  size_t at = 0;
  // The null third argument means that a key already present goes to InternalError instead of
  // being handed back.
  std::shared_ptr<CachedPage> page = state_->InsertLeafItem(key, data, nullptr, &shape, &at);
  if (page->in_cache && page->shape == shape) {
    state_->Attach(&cursor, page, key, at);
  } else {
    cursor.Place(key);
  }
}

// Deletes the cursor's item and moves the cursor to the one after it. With keys 2, 5, 9, deleting
// at 5 leaves the cursor on 9, and deleting at 9 clears it. If the key is not there, the cursor
// does not move.
bool PhysicalFile::DeleteAt(Cursor& cursor) {
  State::Guard guard(state_->mutex);
  state_->OpenBracket(guard, false);
  state_->RequireWriteMode();
  if (!cursor.Placed()) return false;
  std::string key = cursor.key_;
  Item next;
  // Looked up before the deletion, and without a cursor, so that the caller's cursor stays put
  // until the deletion has succeeded.
  bool has_next = state_->Find(State::Rule::kNext, key, &next, nullptr);
  if (!state_->DeleteItem(key)) return false;
  if (has_next) {
    cursor.Place(next.key);
  } else {
    cursor.Clear();
  }
  return true;
}

// --- Changes that search the tree once ----------------------------------------

std::shared_ptr<CachedPage> PhysicalFile::State::InsertLeafItem(std::string_view key,
                                                                std::string_view data,
                                                                std::string* existing_data,
                                                                uint64_t* shape, size_t* index) {
  std::shared_ptr<CachedPage> page;
  {
    BorrowedPath path(*this);
    Descend(key, 0, path.get());
    // The page is moved out of the path so that it outlives the block; the borrowed path is given
    // back there, before the split below.
    page = std::move(path->back().page);
  }
  // The first item whose key is not less than the new one: one search gives both the place to
  // insert and the only place a duplicate could be.
  size_t at = page->LowerBound(key);
  if (at < page->items.size() && page->items[at].Key() == key) {
    if (existing_data == nullptr) InternalError(InternalCheck::kDuplicateKey);
    existing_data->assign(page->items[at].Data());
    // Null means nothing was inserted; *shape and *index are then not set.
    return nullptr;
  }
  page->accounting_size += ItemCost(key.size() + data.size(), 0);
  page->InsertItem(at, key, data);
  Changed(*page);
  *shape = page->shape;
  // The index holds for the page as it was before SplitIfNeeded. A caller may use it only if the
  // page is still in the cache and its shape equals *shape.
  if (index != nullptr) *index = at;
  SplitIfNeeded(page);
  return page;
}

// Inserts unless the key exists, in a single descent. On false, existing holds the item already
// there: its data from InsertLeafItem, its key from here. On true it is not written.
bool PhysicalFile::InsertNew(std::string_view key, std::string_view data, Item* existing) {
  State::Guard guard(state_->mutex);
  State& state = *state_;
  state.OpenBracket(guard, false);
  state.RequireWriteMode();
  if (key.size() + data.size() > kMaxItemLength) InternalError(InternalCheck::kItemTooLong);
  state.EnsureRoot();
  uint64_t shape = 0;
  if (state.InsertLeafItem(key, data, &existing->data, &shape) != nullptr) return true;
  existing->key.assign(key);
  return false;
}

// Deletes the item only if its data equals the given data; without data the key alone decides. One
// descent serves the comparison and the removal, and removed_data is written only when the item is
// deleted.
bool PhysicalFile::DeleteMatching(std::string_view key, std::optional<std::string_view> data,
                                  std::string* removed_data) {
  State::Guard guard(state_->mutex);
  State& state = *state_;
  state.OpenBracket(guard, false);
  state.RequireWriteMode();
  if (!state.has_root) return false;
  if (key.empty()) InternalError(InternalCheck::kDeleteEmptyItem);
  State::BorrowedPath path(state);
  state.Descend(key, 0, path.get());
  const CachedPage& leaf = *path->back().page;
  size_t at = leaf.Position(key);
  if (at == leaf.items.size()) return false;
  if (data && leaf.items[at].Data() != *data) return false;
  // Copied before the removal, since Data() is a view into the item about to go.
  removed_data->assign(leaf.items[at].Data());
  state.RemoveFromLeaf(*path.get(), at);
  return true;
}

bool PhysicalFile::ReplaceAt(Cursor& cursor, std::string_view data) {
  if (cursor.Placed() && cursor.Key().size() + data.size() > kMaxItemLength) {
    InternalError(InternalCheck::kItemTooLong);
  }
  // The change ignores the old data and always asks for the replacement to be stored, so a write
  // is made even when the two are equal.
  return ChangeAt(cursor, [data](std::string_view, std::string* replacement) {
    replacement->assign(data);
    return true;
  });
}

// Shows the item's data to the callback and stores the replacement if it returns true. The result
// tells whether the item was found, not whether it changed. The callback runs with the file's
// mutex held, and the data it sees is a view into the page.
bool PhysicalFile::ChangeThrough(Cursor& cursor, DataChange change, void* context) {
  State::Guard guard(state_->mutex);
  State& state = *state_;
  state.OpenBracket(guard, false);
  state.RequireWriteMode();
  if (!cursor.Placed()) return false;
  const std::string& key = cursor.key_;
  std::shared_ptr<CachedPage> page;
  size_t at = 0;
  // The cursor's page is used only if it belongs to this very file; a cursor last used on another
  // one is searched for by key.
  if (cursor.file_ == &state && cursor.Attached()) {
    page = cursor.page_.lock();
    // Mostly the item still stands where the cursor last saw it, or one
    // further on when an item went in before it since.
    const size_t hint = cursor.page_index_;
    const size_t count = page->items.size();
    if (hint < count && page->items[hint].Key() == key) {
      at = hint;
    } else if (hint + 1 < count && page->items[hint + 1].Key() == key) {
      // If the cursor remembers index 3 and an item has since gone in at index 1, its own item now
      // stands at 4.
      at = hint + 1;
    } else {
      at = page->Position(key);
    }
    // Not finding the key in the remembered page proves nothing about the tree, so the full
    // descent below decides.
    if (at == page->items.size()) page.reset();
  }
  if (page == nullptr) {
    if (!state.has_root) return false;
    State::BorrowedPath path(state);
    state.Descend(key, 0, path.get());
    page = path->back().page;
    at = page->Position(key);
    if (at == page->items.size()) return false;
  }
  std::string replacement;
  if (change(context, page->items[at].Data(), &replacement)) {
    if (key.size() + replacement.size() > kMaxItemLength) {
      InternalError(InternalCheck::kItemTooLong);
    }
    // The old item's cost comes off before the data is replaced and the new one goes on after,
    // because Size() reads the item as it stands. With a 10-byte key, data growing from 20 to 25
    // bytes swaps the cost of 30 for that of 35.
    page->accounting_size -= ItemCost(page->items[at].Size(), 0);
    page->SetItemData(at, replacement);
    page->accounting_size += ItemCost(page->items[at].Size(), 0);
    state.Changed(*page);
    uint64_t shape = page->shape;
    state.SplitIfNeeded(page);
    if (!page->in_cache || page->shape != shape) {
      // After a split the item may be in another page. The cursor keeps its key and drops the
      // page, so its next use searches again.
      cursor.page_.reset();
      return true;
    }
  }
  // Reached after a change without a split, and also when the callback declined, so the next call
  // through this cursor can skip the descent.
  cursor.page_ = page;
  cursor.page_shape_ = page->shape;
  cursor.file_ = &state;
  cursor.page_index_ = at;
  return true;
}

uint32_t PhysicalFile::NewNumber() {
  State::Guard guard(state_->mutex);
  state_->OpenBracket(guard, false);
  state_->RequireWriteMode();
  uint32_t number = state_->header.last_number + 1;
  // The limit itself is never given out, and the header is still unchanged at this point. From 41
  // the next number is 42.
  if (number >= kLastNumberLimit) InternalError(InternalCheck::kLastNumberExhausted);
  state_->header.last_number = number;
  // The new number lives only in memory until a commit. If Discard comes first, the same number
  // can be handed out again.
  state_->header_changed = true;
  return number;
}

uint32_t PhysicalFile::LastNumber() {
  State::Guard guard(state_->mutex);
  state_->OpenBracket(guard, false);
  return state_->header.last_number;
}

// Only ever raises the number: with 41 stored, 41 or less does nothing, while 50 makes NewNumber
// return 51 next.
void PhysicalFile::RaiseLastNumber(uint32_t number) {
  State::Guard guard(state_->mutex);
  state_->OpenBracket(guard, false);
  state_->RequireWriteMode();
  if (number <= state_->header.last_number) return;
  if (number >= kLastNumberLimit) InternalError(InternalCheck::kLastNumberExhausted);
  state_->header.last_number = number;
  state_->header_changed = true;
}

int32_t PhysicalFile::ChangeCount() {
  State::Guard guard(state_->mutex);
  state_->OpenBracket(guard, false);
  return state_->header.change_count;
}

void PhysicalFile::EnterWriteMode() {
  State::Guard guard(state_->mutex);
  if (in_memory_ || !state_->read_mode) return;
  // An open bracket may hold a reader lock, which does not cover changes. Ending it makes the next
  // operation take the writer lock.
  if (state_->bracket_open) state_->EndBracket(guard);
  state_->read_mode = false;
}

void PhysicalFile::ReturnToReadMode() {
  State::Guard guard(state_->mutex);
  if (in_memory_) return;
  // Pending changes are committed by this, so it must come before read mode is set.
  if (state_->bracket_open) state_->EndBracket(guard);
  state_->read_mode = true;
}

int PhysicalFile::EndOperation() {
  State::Guard guard(state_->mutex);
  // An in-memory file has no bracket to close, and its changes simply stay.
  if (in_memory_) return 0;
  return state_->EndBracket(guard);
}

// Does not close the bracket itself; EndOperation is what gives back the file lock.
int PhysicalFile::Commit() {
  State::Guard guard(state_->mutex);
  int error = state_->CommitPhaseOne(guard);
  if (error != 0) return error;
  return state_->CommitPhaseTwo(guard);
}

int PhysicalFile::CommitPhaseOne() {
  State::Guard guard(state_->mutex);
  return state_->CommitPhaseOne(guard);
}

int PhysicalFile::CommitPhaseTwo() {
  State::Guard guard(state_->mutex);
  return state_->CommitPhaseTwo(guard);
}

void PhysicalFile::AbandonPhaseOne() {
  State::Guard guard(state_->mutex);
  state_->AbandonPhaseOne();
}

void PhysicalFile::Discard() {
  State::Guard guard(state_->mutex);
  state_->DiscardChanges();
}

bool PhysicalFile::HasChanges() const {
  State::Guard guard(state_->mutex);
  return state_->HasChanges();
}

size_t PhysicalFile::SpilledPageCount() const {
  State::Guard guard(state_->mutex);
  return state_->spilled.Count();
}

size_t PhysicalFile::ChangedPageCount() const {
  State::Guard guard(state_->mutex);
  // Spilled pages are changed pages no longer counted by the cache, so the two counts are added.
  return state_->cache.ChangedCount() + state_->spilled.Count();
}

// Cuts the file down to its used end, switching to write mode for the time it takes. It returns 0
// without cutting when there is no writable handle, or when changes or a pending area are in the
// way.
int PhysicalFile::Truncate() {
  State::Guard guard(state_->mutex);
  State& state = *state_;
  if (in_memory_ || !state.writable_handle) return 0;
  bool was_read_mode = state.read_mode;
  // A bracket opened in read mode may hold just a reader lock; it is ended so that the one opened
  // below takes the writer lock.
  if (state.read_mode && state.bracket_open) state.EndBracket(guard);
  state.read_mode = false;
  state.OpenBracket(guard, false);
  bool took_writer = false;
  int error = 0;
  if (state.deny_write) {
    // Cutting must not race another handle's commit, which writes beyond the
    // used end; a locking file holds the writer lock in its bracket already.
    error = state.WaitForWriterLock(guard);
    took_writer = error == 0;
  }
  // Space past the used end may be in use by an unfinished commit, so the file is cut only when
  // nothing is pending in memory or in the header.
  if (error == 0 && !state.HasChanges() && state.header.pending_start == state.header.pending_end) {
    uint64_t size = 0;
    error = state.handle->Size(&size);
    uint64_t end = UsedEnd(state.header);
    // Only ever shortens. With a used end of 40,960 and a size of 65,536 the file is cut to
    // 40,960; a file no longer than its header is left alone.
    if (error == 0 && size > end && size > kFileHeaderSize) error = state.handle->SetEnd(end);
    // Makes Mappable ask for the file's size again before anything more is read through the map,
    // as the old limit may lie past the new end.
    state.mapped_limit = 0;
  }
  // This lock was taken outside the bracket's own record, so EndBracket would not release it.
  if (took_writer) state.UnlockOrStop(UnlockWriter(*state.handle));
  int end_error = state.EndBracket(guard);
  // Restored only after EndBracket, which may still have to write.
  state.read_mode = was_read_mode;
  return error != 0 ? error : end_error;
}

// Works on the handle without taking the file's mutex, so a long wait for a number does not hold
// up other threads' operations. Only a lock held elsewhere is waited for; other errors return at
// once.
int PhysicalFile::LockNumber(uint32_t number, LockWait wait) {
  if (in_memory_) return 0;
  os::Waiter waiter;
  for (;;) {
    int error = TryNumberLock(*state_->handle, number);
    if (error != os::kLockViolation || wait == LockWait::kNoWait) return error;
    if (!waiter.Next()) return error;
  }
}

int PhysicalFile::LockNumberFor(uint32_t number, int64_t milliseconds) {
  if (in_memory_) return 0;
  int64_t start = os::MillisecondsSinceStart();
  os::Waiter waiter;
  for (;;) {
    int error = TryNumberLock(*state_->handle, number);
    if (error != os::kLockViolation) return error;
    // Checked after a try, so a limit of 0 still makes one attempt. The last wait may run somewhat
    // past the limit.
    if (os::MillisecondsSinceStart() - start >= milliseconds) return error;
    if (!waiter.Next()) return error;
  }
}

void PhysicalFile::UnlockNumber(uint32_t number) {
  if (in_memory_) return;
  if (UnlockNumberLock(*state_->handle, number) != 0) InternalError(InternalCheck::kUnlockFailed);
}

// Opens no bracket, so this is the header as memory has it, which may be older than the one on
// disk.
FileHeader PhysicalFile::Header() {
  State::Guard guard(state_->mutex);
  return state_->header;
}

int64_t PhysicalFile::RootPageNumber() {
  State::Guard guard(state_->mutex);
  state_->OpenBracket(guard, false);
  // -1 stands for a file without a root, in which nothing has been stored yet.
  return state_->has_root ? state_->root : -1;
}

PhysicalFile::PageSummary PhysicalFile::DescribePage(int64_t number) {
  State::Guard guard(state_->mutex);
  state_->OpenBracket(guard, false);
  std::shared_ptr<CachedPage> page = state_->Load(number);
  PageSummary summary;
  summary.number = page->number;
  summary.level = page->level;
  summary.accounting_size = page->accounting_size;
  for (const PageItem& item : page->items) {
    summary.keys.emplace_back(item.Key());
    // Children are listed only above the leaves, where each stands at the same index as its key.
    if (page->level > 0) summary.children.push_back(item.child);
  }
  return summary;
}

size_t PhysicalFile::CachedPageCount() const {
  State::Guard guard(state_->mutex);
  return state_->cache.Count();
}

size_t PhysicalFile::CachedUnchangedBytes() const {
  State::Guard guard(state_->mutex);
  return state_->cache.UnchangedBytes();
}

uint64_t PhysicalFile::MappedBytes() const {
  State::Guard guard(state_->mutex);
  // The part of the file that may be read through the map, not the length of the map, which is
  // rounded up beyond it.
  return state_->mapped_limit;
}

uint64_t PhysicalFile::PagesSearchedInPlace() const {
  State::Guard guard(state_->mutex);
  return state_->pages_searched_in_place;
}

}  // namespace songloft::storage
