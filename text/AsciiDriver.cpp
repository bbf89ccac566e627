// The ASCII driver's operations. The shared dispatch steps (state check,
// state bits, error posting) are the driver layer's; this file owns what
// each operation does to a text file.
#include "text/AsciiDriver.h"

#include <algorithm>
#include <limits>
#include <span>
#include <string>

#include "driver/Driver.h"
#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/StateCheck.h"
#include "os/Clock.h"
#include "os/Errors.h"
#include "os/FileSystem.h"
#include "os/Wait.h"
#include "text/LineReader.h"
#include "text/RecordClearing.h"
#include "text/SendOptions.h"
#include "text/TextDeclaration.h"
#include "text/TextFileName.h"
#include "text/TextFileState.h"
#include "text/TextPosition.h"
#include "values/Charset.h"

namespace songloft::text {
namespace {

namespace error = driver::error;
namespace op = driver::op;
using driver::FileControlBlock;
using driver::OperationResult;

// The file lock is a lock on the file's first byte.
constexpr std::uint64_t kLockOffset = 0;
// Every lock and unlock in this driver names this same range, so that holders contend with each
// other and an unlock matches its lock.
constexpr std::uint64_t kLockLength = 1;
constexpr std::int64_t kMillisecondsPerSecond = 1000;

// The cast is unchecked: CreateState must have put a TextFileState into the block before Run is
// first called for it.
TextFileState& State(FileControlBlock& block) {
  return static_cast<TextFileState&>(*block.state);
}

// Open sets the file and its window together and Close drops both, so code that has passed this
// check uses the window without testing it.
bool IsOpen(const TextFileState& state) {
  return state.file != nullptr;
}
bool Oem(const FileControlBlock& block) {
  return (block.flags & driver::kDeclaredOem) != 0;
}

// Results are signed 32-bit numbers. An offset of 3000000000 is answered as 2147483647 instead of
// wrapping to a negative number.
std::int32_t ClampResult(std::uint64_t value) {
  return static_cast<std::int32_t>(
      std::min<std::uint64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

// Pointers travel as 32-bit numbers; a negative one is a large offset.
std::uint64_t PointerArgument(std::int32_t value) {
  // The step through the unsigned 32-bit type matters: -2147483648 becomes 2147483648, while
  // widening it directly would extend the sign into a huge 64-bit offset.
  return static_cast<std::uint32_t>(value);
}

// The window must hold a whole record and terminator after any offset.
int FitWindow(const FileControlBlock& block, TextFileState& state) {
  // No window means a closed file; Open fits the window once it has made one.
  if (!state.window) return 0;
  // BufferSizeFor already allows two records, so the second size wins only when the terminator is
  // longer than the record: with a 10-byte record, a buffer of 20 and a terminator of 15, the
  // window needs 25.
  const std::size_t needed = std::max<std::size_t>(
      state.buffer_size, std::size_t{block.record_length} + state.terminator.size());
  // The test is for equality, so the window also shrinks when the buffer or terminator gets
  // smaller.
  if (state.window->capacity() == needed) return 0;
  return state.window->Resize(needed);
}

// Two records are the least, whatever size is asked for: with an 80-byte record a request of 0
// gives 160.
std::size_t BufferSizeFor(const FileControlBlock& block, std::size_t size) {
  return std::max<std::size_t>(size, 2 * std::size_t{block.record_length});
}

std::string OnOff(bool on) {
  return on ? "ON" : "OFF";
}

// Applies one option text and answers the option's value before the change.
std::string ApplySend(FileControlBlock& block, TextFileState& state, std::string_view text) {
  // Each case takes the answer before it assigns, so the caller gets the old value and can restore
  // it later. A text that assigns nothing is a plain query.
  const SendRequest request = ParseSendText(text);
  std::string answer;
  switch (request.option) {
    case SendOption::kNone:
      break;
    case SendOption::kClip:
      answer = OnOff(state.clip);
      if (request.assigns) {
        // A value that ParseSwitch doesn't recognise leaves the setting as it is.
        if (auto on = ParseSwitch(request.value)) state.clip = *on;
      }
      break;
    case SendOption::kEndOfRecord:
      answer.assign(state.terminator.begin(), state.terminator.end());
      if (request.assigns) {
        state.terminator = ParseTerminator(request.value);
        // The window's size depends on the terminator's length. Open and ReadLineAt fit the window
        // again and report a failure to do so.
        FitWindow(block, state);
      }
      break;
    case SendOption::kFileBuffers:
      answer = std::to_string(state.buffer_size);
      if (request.assigns) {
        // A negative count becomes 0, which BufferSizeFor then raises to two records.
        const std::size_t blocks = static_cast<std::size_t>(
            std::clamp<std::int64_t>(ParseDecimal(request.value), 0, kMaxFileBufferBlocks));
        // Pending writes go to the file before the window's mode and size change.
        if (state.window) state.window->WriteBack();
        state.buffer_size = BufferSizeFor(block, blocks * kFileBufferBlock);
        state.buffering = true;
        if (state.window) state.window->SetBuffering(true);
        FitWindow(block, state);
      }
      break;
    case SendOption::kQuickScan:
      answer = OnOff(state.quick_scan);
      if (request.assigns) {
        if (auto on = ParseSwitch(request.value)) {
          if (state.window) state.window->WriteBack();
          // Besides buffering, this switches off the re-measuring in RefreshSize: file_size then
          // follows only what this open itself does to the file.
          state.quick_scan = *on;
          state.buffering = *on;
          if (state.window) state.window->SetBuffering(*on);
        }
      }
      break;
    case SendOption::kTab:
      answer = std::to_string(state.tab_setting);
      if (request.assigns) state.tab_setting = ParseDecimal(request.value);
      break;
    case SendOption::kRegister:
      answer = std::to_string(RegisterAsciiDriver());
      break;
    case SendOption::kLineFeed:
      answer = OnOff(state.line_feed_ends);
      if (request.assigns) {
        if (auto on = ParseSwitch(request.value)) state.line_feed_ends = *on;
      }
      break;
  }
  return answer;
}

// A shared file may have grown or shrunk under other holders.
int RefreshSize(TextFileState& state) {
  // Only a file opened with deny none is measured again; for other opens, and under quick scan,
  // the known size stands.
  if (!state.shared || state.quick_scan) return 0;
  // Lines still held in the window must reach the file first, or the size read next would not
  // count them.
  if (int failure = state.window->WriteBack()) return failure;
  const std::uint64_t known = state.file_size;
  if (int failure = state.file->Size(&state.file_size)) return failure;
  // Where the window saw the end of the file may no longer be the end.
  return state.file_size == known ? 0 : state.window->Drop();
}

// What an open does and what it leaves to others: deny all leaves nothing,
// deny none everything; the other sharing bits leave writing unless bit 0x20
// is set, and reading only to compatible opens.
os::Sharing SharingOf(std::uint32_t access, std::uint32_t sharing) {
  os::Sharing result;
  // Read-write access is neither of the two constants, so it sets both flags.
  result.reads = access != kAccessWriteOnly;
  result.writes = access != kAccessRead;
  if (sharing == kModeDenyAll) {
    result.deny_read = result.deny_write = true;
  } else if (sharing != kModeDenyNone) {
    result.deny_write = (sharing & kModeDenyWrite) != 0;
    result.deny_read = sharing != kModeCompatible;
  }
  return result;
}

// Opens the named file and sets every setting to its default before the driver texts are applied.
// The file is kept in the state only once the system has opened it, and later failures drop it
// again, so a failed open leaves the block closed.
OperationResult Open(FileControlBlock& block, std::int32_t mode) {
  TextFileState& state = State(block);
  const std::uint32_t bits = static_cast<std::uint32_t>(mode);
  const std::uint32_t access = bits & kModeAccessMask;
  const std::uint32_t sharing = bits & kModeSharingMask;

  std::string name;
  if (int failure = ResolveTextFileName(block.name, &name))
    return OperationResult::Failure(failure);
  std::unique_ptr<os::File> handle;
  os::OpenMode openMode;
  openMode.write = access != 0;
  openMode.sharing = SharingOf(access, sharing);
  if (int failure = os::CurrentFileSystem().Open(name, openMode, &handle)) {
    return OperationResult::Failure(failure);
  }
  state.file = std::make_unique<OsByteFile>(std::move(handle));
  if (int failure = state.file->Size(&state.file_size)) {
    state.file.reset();
    return OperationResult::Failure(failure);
  }
  state.resolved_name = name;

  // A deny mode turns on buffering and quick scan and picks the exclusive buffer size. Otherwise
  // the window starts unbuffered and the file's size is checked again before use.
  const bool denies =
      sharing == kModeDenyAll || sharing == kModeDenyWrite || sharing == kModeDenyRead;
  state.clip = true;
  state.tab_setting = kDefaultTabSetting;
  state.line_feed_ends = false;
  state.terminator.assign(std::begin(kDefaultTerminator), std::end(kDefaultTerminator));
  state.buffer_size = BufferSizeFor(block, denies ? kExclusiveBufferSize : kSharedBufferSize);
  state.buffering = denies;
  state.quick_scan = denies;
  // The window keeps a plain pointer to the file, so the window must go first wherever the two are
  // dropped.
  state.window = std::make_unique<IoWindow>(state.file.get(), state.buffer_size);
  state.window->SetBuffering(state.buffering);
  state.current = false;
  // Read pointers count from 1; offsets into the file count from 0.
  state.next_read = 1;
  state.lock_count = 0;

  // Comes after the defaults, which would otherwise overwrite the options, and after the window
  // exists, so that buffering options reach it.
  for (const std::string& part : DriverTextParts(block.option)) ApplySend(block, state, part);
  if (int failure = FitWindow(block, state)) {
    state.window.reset();
    state.file.reset();
    return OperationResult::Failure(failure);
  }

  state.read_only = access == 0;
  state.shared = sharing == kModeDenyNone;
  if (Oem(block)) state.conversion.assign(block.record_length, 0);
  // These bits tell the driver layer what this open may do.
  if (access != 0) state.state_bits |= driver::kStateWrite;
  if (sharing == kModeDenyAll || sharing == kModeDenyWrite) {
    state.state_bits |= driver::kStateExclusive;
  }
  return OperationResult::Success();
}

// Writes pending lines while the file is still open and locked, and finishes the close even if
// that fails; the failure is reported at the end. One unlock is enough however often the lock was
// taken, since only the first level locked the file.
OperationResult Close(TextFileState& state) {
  int failure = state.window ? state.window->WriteBack() : 0;
  if (state.lock_count > 0 && state.file) {
    state.file->handle().Unlock(kLockOffset, kLockLength);
    state.lock_count = 0;
  }
  state.window.reset();
  state.file.reset();
  state.conversion.clear();
  state.current = false;
  return failure ? OperationResult::Failure(failure) : OperationResult::Success();
}

// Reads the line at the 1-based offset `pointer` into the record.
OperationResult ReadLineAt(FileControlBlock& block, TextFileState& state, std::uint64_t pointer) {
  // Cleared first, so any failure below leaves no current record for a later put or pointer query.
  state.current = false;
  // Pointer 0 means no record: it succeeds, leaves the record's bytes alone and only ends the
  // current position.
  if (pointer == 0) return OperationResult::Success();
  if (int failure = RefreshSize(state)) return OperationResult::Failure(failure);
  // In a file of 10 bytes pointer 10 is the last that can be read; pointer 11 is past the end.
  if (pointer - 1 >= state.file_size) return OperationResult::Failure(error::kRecordNotAvailable);
  if (int failure = FitWindow(block, state)) return OperationResult::Failure(failure);

  const LineFormat format{state.terminator, state.tab_setting, state.line_feed_ends};
  std::span<std::uint8_t> record(block.record, block.record_length);
  // A line may be shorter than the record, so the old contents are cleared before the line is read
  // in.
  ClearRecord(record, state.clear_steps);
  const LineRead read = ReadLine(*state.window, pointer - 1, format, record, !state.buffering);
  if (read.error != 0) return OperationResult::Failure(read.error);
  // Converts the record in place once the line is in, so the program sees ANSI text while the file
  // stays OEM.
  if (Oem(block) && !record.empty()) {
    values::OemToAnsiBuffer(reinterpret_cast<char*>(record.data()), record.size());
  }
  state.current = true;
  state.line_start = pointer - 1;
  state.line_took = read.took;
  return OperationResult::Success();
}

OperationResult Next(FileControlBlock& block, TextFileState& state) {
  OperationResult result = ReadLineAt(block, state, state.next_read);
  // Moves on only after a line was read; a failed read can be tried again at the same place. A
  // line at offset 0 that took 12 bytes puts the next read at pointer 13. Reads by pointer don't
  // come through here and leave next_read alone.
  if (!result.failed() && state.current) state.next_read = state.line_start + state.line_took + 1;
  return result;
}

// Looks at the byte the next read would start with, without moving. The end is reached at the
// file's size or at an end-of-file mark: with 24 bytes and next_read at 25, the offset is 24 and
// the answer is 1.
OperationResult Eof(TextFileState& state) {
  if (int failure = RefreshSize(state)) return OperationResult::Failure(failure);
  const std::uint64_t at = state.next_read == 0 ? 0 : state.next_read - 1;
  if (at >= state.file_size) return OperationResult::Success(1);
  WindowSpan span;
  if (int failure = state.window->Fetch(at, 1, !state.buffering, &span)) {
    return OperationResult::Failure(failure);
  }
  const bool end = span.available == 0 || span.bytes[0] == kEndOfFileMark;
  return OperationResult::Success(end ? 1 : 0);
}

// One level of the file lock; `waitUntil` < 0 waits for ever.
OperationResult TakeLock(TextFileState& state, std::int64_t waitUntil) {
  // Nested locks are only counted; the system lock is taken once, for the first level.
  if (state.lock_count > 0) {
    ++state.lock_count;
    return OperationResult::Success();
  }
  for (;;) {
    const int failure = state.file->handle().Lock(kLockOffset, kLockLength);
    if (failure == 0) {
      state.lock_count = 1;
      return OperationResult::Success();
    }
    // Only a lock held elsewhere is worth waiting for; any other error is reported at once.
    if (failure != os::kLockViolation && failure != os::kSharingViolation) {
      return OperationResult::Failure(failure);
    }
    // Tested after an attempt, so a wait of zero seconds still tries once.
    if (waitUntil >= 0 && os::MillisecondsSinceStart() >= waitUntil) {
      return OperationResult::Failure(error::kFileIsAlreadyLocked);
    }
    os::Wait();
  }
}

// Releasing a lock that isn't held succeeds. Only the last level unlocks the file, and the count
// is already 0 if that unlock fails.
OperationResult ReleaseLock(TextFileState& state) {
  if (state.lock_count == 0) return OperationResult::Success();
  if (--state.lock_count > 0) return OperationResult::Success();
  const int failure = state.file->handle().Unlock(kLockOffset, kLockLength);
  return failure ? OperationResult::Failure(failure) : OperationResult::Success();
}

// Where a line is written: at a 0-based offset, or at the end of the file.
struct WritePosition {
  bool atEnd = false;
  // Used only when atEnd is false.
  std::uint64_t offset = 0;
};

// Writes `length` bytes of the record, then the terminator, at `where`; a
// length of 0 cuts the file there.
OperationResult WriteLine(FileControlBlock& block, TextFileState& state, WritePosition where,
                          std::int64_t length) {
  if (state.read_only || length < 0) return OperationResult::Failure(error::kAccessDenied);
  // A length beyond the record is cut to it: 200 for an 80-byte record writes 80 bytes at most.
  const std::size_t count =
      static_cast<std::size_t>(std::min<std::int64_t>(length, std::int64_t{block.record_length}));

  bool locked = false;
  if (state.shared) {
    // Tries once without waiting. If this open already holds the lock, the write only adds a
    // level, so the ReleaseLock below leaves the caller's own lock in place.
    if (state.lock_count == 0 && state.file->handle().Lock(kLockOffset, kLockLength) != 0) {
      return OperationResult::Failure(error::kAccessDenied);
    }
    ++state.lock_count;
    locked = true;
  }
  // Under the lock, so that adds by other holders of a shared file are not
  // overwritten.
  if (where.atEnd && RefreshSize(state) != 0) {
    if (locked) ReleaseLock(state);
    return OperationResult::Failure(error::kAccessDenied);
  }
  const std::uint64_t position = where.atEnd ? state.file_size : where.offset;

  bool written = false;
  if (length == 0) {
    written = state.window->Truncate(position) == 0;
    if (written) state.file_size = position;
  } else {
    const std::uint8_t* bytes = block.record;
    if (Oem(block)) {
      // Converted in a copy, so the program's record keeps its ANSI text.
      state.conversion.assign(block.record, block.record + count);
      values::AnsiToOemBuffer(reinterpret_cast<char*>(state.conversion.data()), count);
      bytes = state.conversion.data();
    }
    std::size_t kept = count;
    // Trailing spaces are dropped, so "AB" padded to 10 bytes goes out as two bytes and the
    // terminator. A blank record still writes its terminator; only a length of 0 cuts the file.
    if (state.clip) {
      while (kept > 0 && bytes[kept - 1] == kSpaceByte) --kept;
    }
    std::vector<std::uint8_t> line(bytes, bytes + kept);
    line.insert(line.end(), state.terminator.begin(), state.terminator.end());
    written = state.window->Write(position, line.data(), line.size()) == 0;
    if (written) {
      state.current = true;
      state.line_start = position;
      state.line_took = line.size();
      // Writing inside the file doesn't change its size: in a file of 100 bytes, 12 bytes at
      // offset 20 leave 100, while 12 bytes at offset 95 make 107.
      state.file_size = std::max<std::uint64_t>(state.file_size, position + line.size());
    }
  }

  if (locked) {
    // Other holders must find the line in the file once the lock is gone.
    if (written && state.window->WriteBack() != 0) written = false;
    ReleaseLock(state);
  }
  return written ? OperationResult::Success() : OperationResult::Failure(error::kAccessDenied);
}

// Works by name alone and leaves the block's state as it was: the handle is local, and the file
// has to be opened separately. An existing file is emptied by setting its end to 0.
OperationResult Create(FileControlBlock& block) {
  if ((block.flags & driver::kDeclaredCreatable) == 0) {
    return OperationResult::Failure(error::kNoCreateAttribute);
  }
  std::string name;
  if (int failure = ResolveTextFileName(block.name, &name))
    return OperationResult::Failure(failure);
  std::unique_ptr<os::File> handle;
  os::OpenMode mode;
  mode.write = true;
  mode.create = true;
  // Emptying the file writes it: refused while another open denies writing.
  mode.sharing = os::Sharing{false, true, false, false};
  if (os::CurrentFileSystem().Open(name, mode, &handle) != 0 || handle->SetEnd(0) != 0) {
    return OperationResult::Failure(error::kAccessDenied);
  }
  return OperationResult::Success();
}

OperationResult Remove(FileControlBlock& block) {
  std::string name;
  if (int failure = ResolveTextFileName(block.name, &name))
    return OperationResult::Failure(failure);
  const int failure = os::CurrentFileSystem().Delete(name);
  if (failure == 0) return OperationResult::Success();
  // A missing file or folder keeps its own error; other failures are reported as access denied.
  if (failure == os::kFileNotFound || failure == os::kPathNotFound) {
    return OperationResult::Failure(error::kFileNotFound);
  }
  return OperationResult::Failure(error::kAccessDenied);
}

// Copies or moves the whole file: first into the new name taken as a
// directory, else to the new name taken as a file (with the old extension
// when it has none). A rename never replaces an existing file.
OperationResult CopyOrRename(FileControlBlock& block, const std::string& newName, bool move) {
  std::string from;
  if (int failure = ResolveTextFileName(block.name, &from))
    return OperationResult::Failure(failure);
  std::string target;
  if (int failure = ResolveTextFileName(newName, &target)) return OperationResult::Failure(failure);
  os::FileSystem& files = os::CurrentFileSystem();
  if (!files.Exists(from)) return OperationResult::Failure(error::kFileNotFound);

  auto transfer = [&](const std::string& to) {
    // The check for an existing target is what keeps a rename from replacing a file.
    if (move) return files.Exists(to) ? os::kAccessDenied : files.Rename(from, to);
    return files.Copy(from, to, true);
  };
  // If the names resolve to a/data.txt and b/old, the first attempt goes to b/old/data.txt and the
  // second to b/old.txt. Only the second attempt's error is reported.
  const std::string intoDirectory = target + "/" + FileNamePart(from);
  int failure = transfer(intoDirectory);
  if (failure == 0) return OperationResult::Success();
  std::string asFile = target;
  if (!HasExtension(asFile)) {
    const std::string own = FileNamePart(from);
    const std::size_t dot = own.rfind('.');
    // A dot in first place starts a name, not an extension, so .cfg has none to pass on.
    if (dot != std::string::npos && dot != 0) asFile += own.substr(dot);
  }
  failure = transfer(asFile);
  return failure ? OperationResult::Failure(failure) : OperationResult::Success();
}

// The operations on an open file that this driver handles.
bool IsFileOperation(std::int32_t code) {
  // Run consults this list before it asks for an open file, so an unsupported code gets that error
  // even on a closed one. A new file operation needs an entry here as well as a case in Run.
  switch (code) {
    case op::kSetFile:
    case op::kSetFilePointer:
    case op::kResetFile:
    case op::kNext:
    case op::kGetByPointer:
    case op::kGetPointerLength:
    case op::kRegetFile:
    case op::kEof:
    case op::kPointerFile:
    case op::kPositionFile:
    case op::kBytes:
    case op::kAdd:
    case op::kAppend:
    case op::kAddLength:
    case op::kAppendLength:
    case op::kPut:
    case op::kPutPointer:
    case op::kPutPointerLength:
    case op::kEmpty:
    case op::kFlush:
    case op::kLock:
    case op::kLockSeconds:
    case op::kUnlock:
      return true;
    default:
      return false;
  }
}

// Connects the driver layer to the functions above. CreateState attaches a TextFileState to the
// block, and Run then works on that state for every operation. The object holds no data of its
// own, so one instance serves all files.
class AsciiOperations : public driver::DriverOperations {
 public:
  std::int32_t CreateState(FileControlBlock& block) override {
    // A null record is accepted only when its length is 0. The state is attached after all checks,
    // so a refused declaration adds none.
    if (block.record == nullptr && block.record_length != 0) {
      return error::kInvalidRecordDeclaration;
    }
    if (std::int32_t failure = CheckTextDeclaration(block)) return failure;
    auto state = std::make_unique<TextFileState>();
    state->clear_steps = ClearStepsFor(block);
    block.state = std::move(state);
    return error::kNone;
  }

  // The first switch holds operations that work without an open file. What is left must be a known
  // file operation and find the file open before the second switch runs, where the window and
  // handle are used untested.
  OperationResult Run(std::int32_t code, FileControlBlock& block,
                      const driver::Arguments& arguments, driver::TextArguments& texts) override {
    TextFileState& state = State(block);
    // A text argument that wasn't passed reads as empty.
    auto text = [&](std::size_t index) {
      return index < texts.size() ? texts[index] : std::string();
    };
    switch (code) {
      case op::kOpen:
      case op::kShare:
        return Open(block, arguments[0]);
      case op::kClose:
        return Close(state);
      case op::kCreate:
        return Create(block);
      case op::kRemove:
        return Remove(block);
      case op::kCopy:
        return CopyOrRename(block, text(0), false);
      case op::kRename:
        return CopyOrRename(block, text(0), true);
      case op::kName:
        return OperationResult::Text(IsOpen(state) ? state.resolved_name : block.name);
      case op::kSend:
        // Allowed on a closed file, but Open sets these options to their defaults again, so a
        // lasting setting belongs in the block's driver texts or has to be sent after the open.
        return OperationResult::Text(ApplySend(block, state, text(0)));
      case op::kAccessKeyNumber:
        return OperationResult::Success(0);
      default:
        break;
    }
    if (!IsFileOperation(code)) {
      return OperationResult::Failure(error::kUnsupportedFileDriverFunction);
    }
    // The state check has seen to an open file; this keeps a call that
    // passed it on a closed table from reaching a missing handle.
    if (!IsOpen(state)) return OperationResult::Failure(error::kFileNotOpen);
    switch (code) {
      case op::kSetFile:
        state.next_read = 1;
        return OperationResult::Success();
      case op::kSetFilePointer:
        // Pointer 0 becomes 1, the start of the file. A read by pointer passes 0 through instead,
        // since there it means no record.
        state.next_read = std::max<std::uint64_t>(PointerArgument(arguments[0]), 1);
        return OperationResult::Success();
      case op::kResetFile:
        state.next_read = std::max<std::uint64_t>(DecodePosition(text(0)), 1);
        return OperationResult::Success();
      case op::kNext:
        return Next(block, state);
      case op::kGetByPointer:
      case op::kGetPointerLength:
        return ReadLineAt(block, state, PointerArgument(arguments[0]));
      case op::kRegetFile:
        return ReadLineAt(block, state, DecodePosition(text(0)));
      case op::kEof:
        return Eof(state);
      case op::kPointerFile:
        return OperationResult::Success(state.current ? ClampResult(state.line_start + 1) : 0);
      case op::kPositionFile:
        // Keeps the pointer as an unsigned 32-bit number, where the pointer query above stops at
        // 2147483647.
        return OperationResult::Text(
            EncodePosition(state.current ? static_cast<std::uint32_t>(state.line_start + 1) : 0));
      case op::kBytes:
        // With a current record this is the length of its line in the file, otherwise the size of
        // the whole file.
        return OperationResult::Success(
            ClampResult(state.current ? state.line_took : state.file_size));
      case op::kAdd:
      case op::kAppend:
        return WriteLine(block, state, {.atEnd = true}, block.record_length);
      case op::kAddLength:
      case op::kAppendLength:
        return WriteLine(block, state, {.atEnd = true}, arguments[0]);
      case op::kPut:
        // A put rewrites the line last read or written, so it needs a current record.
        if (!state.current) return OperationResult::Failure(error::kRecordNotAvailable);
        return WriteLine(block, state, {.offset = state.line_start}, block.record_length);
      case op::kPutPointer:
      case op::kPutPointerLength: {
        const std::uint64_t pointer = std::max<std::uint64_t>(PointerArgument(arguments[0]), 1);
        const std::int64_t length =
            code == op::kPutPointer ? std::int64_t{block.record_length} : arguments[1];
        return WriteLine(block, state, {.offset = pointer - 1}, length);
      }
      case op::kEmpty:
        if (state.window->Truncate(0) != 0) return OperationResult::Failure(error::kAccessDenied);
        state.file_size = 0;
        state.current = false;
        return OperationResult::Success();
      case op::kFlush:
        if (int failure = state.window->Sync()) return OperationResult::Failure(failure);
        return OperationResult::Success();
      case op::kLock:
        return TakeLock(state, -1);
      case op::kLockSeconds: {
        // A negative count becomes 0, a single attempt. Left negative, it could push the deadline
        // below zero, which TakeLock takes as waiting for ever.
        const std::int64_t seconds = std::max<std::int32_t>(arguments[0], 0);
        // The seconds are 64-bit before they are multiplied: 3000000 seconds are 3000000000
        // milliseconds, too many for 32 bits.
        return TakeLock(state, os::MillisecondsSinceStart() + seconds * kMillisecondsPerSecond);
      }
      case op::kUnlock:
        return ReleaseLock(state);
      default:
        return OperationResult::Failure(error::kUnsupportedFileDriverFunction);
    }
  }

  std::int32_t EndOperation(FileControlBlock&, std::int32_t) override { return error::kNone; }
};

}  // namespace

driver::Outcome AsciiDispatch(std::int32_t code, FileControlBlock& block,
                              const driver::Arguments& arguments) {
  static AsciiOperations operations;
  return driver::RunDispatch(operations, code, block, arguments);
}

std::int32_t RegisterAsciiDriver() {
  return driver::RegisterDriver(kAsciiDriverName, &AsciiDispatch);
}

}  // namespace songloft::text
