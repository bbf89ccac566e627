// The real file system: POSIX files, fdatasync, and byte-range locks that a
// holder cannot take twice. Locks across handles and processes are
// open-file-description locks (they stay with the handle, unlike per-process
// locks, which vanish when any descriptor of the file closes); within one
// handle a table of held ranges refuses overlaps before the kernel is asked,
// since the kernel would merge them.
#include "os/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "os/Errors.h"

namespace songloft::os {

namespace {

class PosixFile final : public File {
 public:
  PosixFile(int descriptor, std::string path, bool writable)
      : descriptor_(descriptor), path_(std::move(path)), writable_(writable) {}
  ~PosixFile() override { ::close(descriptor_); }

  int Read(uint64_t offset, void* buffer, size_t length, size_t* read_count) override {
    size_t done = 0;
    auto* bytes = static_cast<char*>(buffer);
    while (done < length) {
      ssize_t got =
          ::pread(descriptor_, bytes + done, length - done, static_cast<off_t>(offset + done));
      if (got < 0) {
        if (errno == EINTR) continue;
        *read_count = done;
        return FromErrno(errno);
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

  int Lock(uint64_t offset, uint64_t length) override {
    if (length == 0) return kSuccess;
    std::lock_guard<std::mutex> guard(mutex_);
    for (const auto& [start, size] : held_) {
      if (offset < start + size && start < offset + length) return kLockViolation;
    }
    int error = Control(F_WRLCK, offset, length);
    if (error != kSuccess) return error;
    held_.emplace_back(offset, length);
    return kSuccess;
  }

  int Unlock(uint64_t offset, uint64_t length) override {
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto it = held_.begin(); it != held_.end(); ++it) {
      if (it->first == offset && it->second == length) {
        int error = Control(F_UNLCK, offset, length);
        if (error != kSuccess) return error;
        held_.erase(it);
        return kSuccess;
      }
    }
    return kLockViolation;
  }

  const std::string& Path() const override { return path_; }

 private:
  int Control(short type, uint64_t offset, uint64_t length) {
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = static_cast<off_t>(offset);
    request.l_len = static_cast<off_t>(length);
    request.l_pid = 0;
    if (::fcntl(descriptor_, F_OFD_SETLK, &request) == 0) return kSuccess;
    if (errno == EAGAIN || errno == EACCES) return kLockViolation;
    return FromErrno(errno);
  }

  int descriptor_;
  std::string path_;
  bool writable_;
  std::mutex mutex_;
  std::vector<std::pair<uint64_t, uint64_t>> held_;
};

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
    int flags = O_CLOEXEC | (mode.create ? O_CREAT : 0);
    // Exclusive locks need a descriptor open for writing, so a read-only open
    // still asks for one and falls back to read only when refused; writes
    // through a read-only handle are refused by the handle itself.
    int descriptor = ::open(path.c_str(), flags | O_RDWR, 0666);
    if (descriptor < 0 && !mode.write && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      descriptor = ::open(path.c_str(), flags | O_RDONLY, 0666);
    }
    if (descriptor < 0) return OpenError(path, errno);
    *file = std::make_unique<PosixFile>(descriptor, path, mode.write);
    return kSuccess;
  }

  int Delete(const std::string& path) override {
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
