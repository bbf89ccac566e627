// The real file system: POSIX files, fdatasync, and byte-range locks that a
// holder cannot take twice. Locks across handles and processes are
// open-file-description locks (they stay with the handle, unlike per-process
// locks, which vanish when any descriptor of the file closes); within one
// handle a table of held ranges refuses overlaps before the kernel is asked,
// since the kernel would merge them.
//
// Linux refuses no open for another's sake, so sharing is kept by locks too,
// on bytes of its own beyond 4 GiB, past every byte the drivers lock (record
// locks wrap within the first 4 GiB):
//
// OFFSET             LENGTH  HELD SHARED BY EVERY OPEN THAT
// 0x100000000        1       reads
// 0x100000001        1       writes
// 0x100000002        1       denies reading
// 0x100000003        1       denies writing
// 0x100000004        1       the gate: held while an open takes and checks
//                            its bytes (exclusive by a handle that may write)
//
// An open takes its bytes first and then asks whether another handle holds
// a byte it conflicts with; if so it lets them go and is refused. Of two
// conflicting opens at least one therefore sees the other; the gate keeps
// two from refusing each other at once. Nothing is ever locked exclusively
// on the first four bytes, so a read-only handle takes part as fully as one
// that may write.
#include "os/FileSystem.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "os/Errors.h"

namespace songloft::os {

namespace {

constexpr uint64_t kSharingBase = 0x100000000ull;
enum SharingByte : uint64_t { kReads, kWrites, kDeniesRead, kDeniesWrite, kGate };

// One lock request; kLockViolation when another holder has a byte of it.
int Control(int descriptor, int command, short type, uint64_t offset, uint64_t length) {
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = static_cast<off_t>(offset);
  request.l_len = static_cast<off_t>(length);
  request.l_pid = 0;
  for (;;) {
    if (::fcntl(descriptor, command, &request) == 0) return kSuccess;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return kLockViolation;
    return FromErrno(errno);
  }
}

// Whether another handle holds sharing byte `which` (any lock on it).
int HeldByAnother(int descriptor, uint64_t which, bool* held) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = static_cast<off_t>(kSharingBase + which);
  probe.l_len = 1;
  if (::fcntl(descriptor, F_OFD_GETLK, &probe) != 0) return FromErrno(errno);
  *held = probe.l_type != F_UNLCK;
  return kSuccess;
}

// The bytes an open holds, in SharingByte order.
std::array<bool, 4> BytesOf(const Sharing& sharing) {
  return {sharing.reads, sharing.writes, sharing.deny_read, sharing.deny_write};
}

// The gate, held for the moment of taking and checking.
class Gate {
 public:
  Gate(int descriptor, bool writable) : descriptor_(descriptor) {
    error_ =
        Control(descriptor, F_OFD_SETLKW, writable ? F_WRLCK : F_RDLCK, kSharingBase + kGate, 1);
  }
  ~Gate() {
    if (error_ == kSuccess) Control(descriptor_, F_OFD_SETLK, F_UNLCK, kSharingBase + kGate, 1);
  }
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  int error() const { return error_; }

 private:
  int descriptor_;
  int error_;
};

// Takes the bytes of `wanted` not in `held` and checks them: kSuccess with
// `held` widened, or the bytes taken let go again and kSharingViolation (or
// the error).
int TakeSharing(int descriptor, bool writable, std::array<bool, 4>* held,
                const std::array<bool, 4>& wanted) {
  Gate gate(descriptor, writable);
  if (gate.error() != kSuccess) return gate.error();
  std::array<bool, 4> taken{};
  std::array<bool, 4> all = *held;
  int error = kSuccess;
  for (uint64_t which = 0; which < 4 && error == kSuccess; ++which) {
    if (!wanted[which] || all[which]) continue;
    error = Control(descriptor, F_OFD_SETLK, F_RDLCK, kSharingBase + which, 1);
    if (error == kSuccess) taken[which] = all[which] = true;
  }
  // What each byte conflicts with: reading with denying reads, writing with
  // denying writes.
  static constexpr uint64_t kOpposite[4] = {kDeniesRead, kDeniesWrite, kReads, kWrites};
  for (uint64_t which = 0; which < 4 && error == kSuccess; ++which) {
    if (!all[which]) continue;
    bool conflict = false;
    error = HeldByAnother(descriptor, kOpposite[which], &conflict);
    if (error == kSuccess && conflict) error = kSharingViolation;
  }
  if (error != kSuccess) {
    for (uint64_t which = 0; which < 4; ++which) {
      if (taken[which]) Control(descriptor, F_OFD_SETLK, F_UNLCK, kSharingBase + which, 1);
    }
    return error;
  }
  *held = all;
  return kSuccess;
}

class PosixFile final : public File {
 public:
  PosixFile(int descriptor, std::string path, bool writable)
      : descriptor_(descriptor), path_(std::move(path)), writable_(writable) {}
  ~PosixFile() override { ::close(descriptor_); }

  int Share(const Sharing& sharing) override {
    std::lock_guard<std::mutex> guard(mutex_);
    return TakeSharing(descriptor_, writable_, &sharing_, BytesOf(sharing));
  }

  bool Writable() const override { return writable_; }

  int Read(uint64_t offset, void* buffer, size_t length, size_t* read_count) override {
    size_t done = 0;
    auto* bytes = static_cast<char*>(buffer);
    while (done < length) {
      ssize_t got =
          ::pread(descriptor_, bytes + done, length - done, static_cast<off_t>(offset + done));
      if (got < 0) {
        if (errno == EINTR) continue;
        *read_count = done;
        // The device failed to give the bytes: a read fault, not a write one.
        return errno == EIO ? kReadFault : FromErrno(errno);
      }
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    *read_count = done;
    return kSuccess;
  }

  int Write(uint64_t offset, const void* buffer, size_t length) override {
    if (!writable_) return kAccessDenied;
    size_t done = 0;
    const auto* bytes = static_cast<const char*>(buffer);
    while (done < length) {
      ssize_t put =
          ::pwrite(descriptor_, bytes + done, length - done, static_cast<off_t>(offset + done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return FromErrno(errno);
      }
      if (put == 0) return kAccessDenied;
      done += static_cast<size_t>(put);
    }
    return kSuccess;
  }

  int Sync() override {
    if (!writable_) return kSuccess;
    return ::fdatasync(descriptor_) == 0 ? kSuccess : FromErrno(errno);
  }

  int Size(uint64_t* size) override {
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0) return FromErrno(errno);
    *size = static_cast<uint64_t>(status.st_size);
    return kSuccess;
  }

  int SetEnd(uint64_t size) override {
    if (!writable_) return kAccessDenied;
    return ::ftruncate(descriptor_, static_cast<off_t>(size)) == 0 ? kSuccess : FromErrno(errno);
  }

  int Map(uint64_t length, std::unique_ptr<FileMapping>* mapping) override {
    if (length == 0) return kGeneralFailure;
    void* base = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, descriptor_, 0);
    if (base == MAP_FAILED) return FromErrno(errno);
    *mapping = std::make_unique<FileMapping>(static_cast<const uint8_t*>(base), length);
    return kSuccess;
  }

  int Lock(uint64_t offset, uint64_t length) override {
    if (length == 0) return kSuccess;
    std::lock_guard<std::mutex> guard(mutex_);
    for (const auto& [start, size] : held_) {
      if (offset < start + size && start < offset + length) return kLockViolation;
    }
    // The kernel grants only shared locks through a read-only descriptor.
    int error = Control(descriptor_, F_OFD_SETLK, writable_ ? F_WRLCK : F_RDLCK, offset, length);
    if (error != kSuccess) return error;
    held_.emplace_back(offset, length);
    return kSuccess;
  }

  int Unlock(uint64_t offset, uint64_t length) override {
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto it = held_.begin(); it != held_.end(); ++it) {
      if (it->first == offset && it->second == length) {
        int error = Control(descriptor_, F_OFD_SETLK, F_UNLCK, offset, length);
        if (error != kSuccess) return error;
        held_.erase(it);
        return kSuccess;
      }
    }
    return kLockViolation;
  }

  const std::string& Path() const override { return path_; }

 private:
  int descriptor_;
  std::string path_;
  bool writable_;
  std::mutex mutex_;
  std::vector<std::pair<uint64_t, uint64_t>> held_;
  std::array<bool, 4> sharing_{};
};

// Whether `descriptor` is still the file that `path` names: a file deleted
// or replaced between the open and its sharing check is opened again.
bool StillNamed(int descriptor, const std::string& path) {
  struct stat opened {};
  struct stat named {};
  if (::fstat(descriptor, &opened) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// A missing directory is "path not found", a missing file "file not found".
int OpenError(const std::string& path, int error_number) {
  if (error_number == ENOENT) {
    std::string::size_type slash = path.find_last_of('/');
    std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat status {};
    if (::stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return kPathNotFound;
  }
  return FromErrno(error_number);
}

class PosixFileSystem final : public FileSystem {
 public:
  int Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    const int flags = O_CLOEXEC | (mode.create ? O_CREAT : 0) | (mode.write ? O_RDWR : O_RDONLY);
    // A file deleted or renamed over while the open checked its sharing is
    // opened again, a few times at most.
    for (int attempt = 0;; ++attempt) {
      int descriptor = ::open(path.c_str(), flags, 0666);
      if (descriptor < 0) return OpenError(path, errno);
      auto opened = std::make_unique<PosixFile>(descriptor, path, mode.write);
      if (mode.sharing) {
        if (int error = opened->Share(*mode.sharing); error != kSuccess) return error;
        if (!StillNamed(descriptor, path) && attempt < 3) continue;
      }
      *file = std::move(opened);
      return kSuccess;
    }
  }

  int OpenUnnamed(const std::string& directory, std::unique_ptr<File>* file) override {
    const int descriptor = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor < 0) return FromErrno(errno);
    *file = std::make_unique<PosixFile>(descriptor, directory, true);
    return kSuccess;
  }

  int Delete(const std::string& path) override {
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0) {
      // Under the gate, so that no open that may write slips in between.
      int error;
      {
        Gate gate(descriptor, false);
        error = gate.error();
        for (uint64_t which = 0; which < 4 && error == kSuccess; ++which) {
          bool held = false;
          error = HeldByAnother(descriptor, which, &held);
          if (error == kSuccess && held) error = kSharingViolation;
        }
        if (error == kSuccess && ::unlink(path.c_str()) != 0) error = FromErrno(errno);
      }
      ::close(descriptor);
      return error;
    }
    return ::unlink(path.c_str()) == 0 ? kSuccess : FromErrno(errno);
  }

  int Rename(const std::string& from, const std::string& to) override {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
      return kSuccess;
    }
    return FromErrno(errno);
  }

  int Copy(const std::string& from, const std::string& to, bool replace_existing) override {
    int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return FromErrno(errno);
    int target = ::open(
        to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (replace_existing ? O_TRUNC : O_EXCL), 0666);
    if (target < 0) {
      int error = FromErrno(errno);
      ::close(source);
      return error;
    }
    int error = kSuccess;
    std::vector<char> buffer(1 << 16);
    for (;;) {
      ssize_t got = ::read(source, buffer.data(), buffer.size());
      if (got < 0) {
        if (errno == EINTR) continue;
        error = FromErrno(errno);
        break;
      }
      if (got == 0) break;
      ssize_t done = 0;
      while (done < got) {
        ssize_t put = ::write(target, buffer.data() + done, static_cast<size_t>(got - done));
        if (put < 0) {
          if (errno == EINTR) continue;
          error = FromErrno(errno);
          break;
        }
        done += put;
      }
      if (error != kSuccess) break;
    }
    if (error == kSuccess && ::fdatasync(target) != 0) error = FromErrno(errno);
    ::close(source);
    ::close(target);
    if (error != kSuccess) ::unlink(to.c_str());
    return error;
  }

  bool Exists(const std::string& path) override {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
  }
};

std::atomic<FileSystem*> installed{nullptr};

}  // namespace

int File::Map(uint64_t, std::unique_ptr<FileMapping>*) {
  return kGeneralFailure;
}

int FileSystem::OpenUnnamed(const std::string&, std::unique_ptr<File>*) {
  return kGeneralFailure;
}

FileSystem& DefaultFileSystem() {
  static PosixFileSystem real;
  return real;
}

FileSystem& CurrentFileSystem() {
  FileSystem* file_system = installed.load();
  return file_system != nullptr ? *file_system : DefaultFileSystem();
}

ScopedFileSystem::ScopedFileSystem(FileSystem& file_system) : previous_(installed.load()) {
  installed.store(&file_system);
}

ScopedFileSystem::~ScopedFileSystem() {
  installed.store(previous_);
}

}  // namespace songloft::os
