// The environment under the engine: every file operation of the storage
// engine goes through a FileSystem, so that a test can install one that
// fails, stops or forgets writes (see FaultInjectingFileSystem.h). The real
// one works on POSIX files with open-file-description byte-range locks.
//
// Results are 0 or an operating-system error number of os/Errors.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "os/FileMapping.h"

namespace songloft::os {

// What an open does with a file and what it refuses to every other open
// while it lasts. Two opens conflict when one does what the other denies.
struct Sharing {
  bool reads = true;
  bool writes = false;
  bool deny_read = false;
  bool deny_write = false;
};

struct OpenMode {
  OpenMode() = default;
  OpenMode(bool write_access, bool create_missing, std::optional<Sharing> sharing_part = {})
      : write(write_access), create(create_missing), sharing(sharing_part) {}

  bool write = false;   // read and write; otherwise read only
  bool create = false;  // create the file when it is missing
  // Checked against every other open of the file that states one, in this
  // process or another, whichever came first; a conflict refuses the open
  // with kSharingViolation. None takes no part (and is refused nothing).
  std::optional<Sharing> sharing;
};

// One open handle on a file. Safe to use from several threads.
class File {
 public:
  virtual ~File() = default;

  // Reads up to `length` bytes at `offset`; `*read_count` receives how many
  // were read (fewer at the end of the file).
  virtual int Read(uint64_t offset, void* buffer, size_t length, size_t* read_count) = 0;
  // Writes all `length` bytes at `offset`; a short write is kAccessDenied.
  virtual int Write(uint64_t offset, const void* buffer, size_t length) = 0;
  // Flushes the file's data to disk (fdatasync).
  virtual int Sync() = 0;
  virtual int Size(uint64_t* size) = 0;
  // Sets the end of the file (truncates or extends).
  virtual int SetEnd(uint64_t size) = 0;
  // Locks bytes [offset, offset + length). Refused with kLockViolation when
  // any of them is held by another holder: another handle, another process,
  // or an earlier lock through this same handle. Through a handle that may
  // write the lock is exclusive; through a read-only one it is shared (the
  // only kind the system grants there), which still keeps out every
  // exclusive holder. Any other failure is an error, never a refusal.
  virtual int Lock(uint64_t offset, uint64_t length) = 0;
  // Unlocks a range locked before through this handle, exactly as locked;
  // anything else fails with kLockViolation.
  virtual int Unlock(uint64_t offset, uint64_t length) = 0;
  // Adds another open's part in sharing to this handle's (an open that
  // shares the handle): kSharingViolation, with nothing changed, when the
  // two together conflict with another open of the file.
  virtual int Share(const Sharing& sharing) = 0;
  // Maps the file's first `length` bytes for reading (see FileMapping.h);
  // the map may reach beyond the file's end. kGeneralFailure where a file
  // is not mapped: a file system that must see every read refuses.
  virtual int Map(uint64_t length, std::unique_ptr<FileMapping>* mapping);
  // Whether the handle may write (a read-only open is read-only).
  virtual bool Writable() const = 0;
  virtual const std::string& Path() const = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual int Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) = 0;
  // Refused with kSharingViolation while another open of the file takes
  // part in sharing, as the file would vanish from under it.
  virtual int Delete(const std::string& path) = 0;
  // Fails when `to` exists already.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Copies the contents; fails when `to` exists unless `replace_existing`.
  virtual int Copy(const std::string& from, const std::string& to, bool replace_existing) = 0;
  virtual bool Exists(const std::string& path) = 0;
  // A new file without a name in `directory`, for reading and writing,
  // gone with its handle: scratch space that no end of the program leaves
  // behind. kGeneralFailure where the file system makes none.
  virtual int OpenUnnamed(const std::string& directory, std::unique_ptr<File>* file);
};

// The real file system.
FileSystem& DefaultFileSystem();

// The file system the engine uses now: the one installed, else the default.
FileSystem& CurrentFileSystem();

// Installs a file system for the lifetime of the object (tests).
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(FileSystem& file_system);
  ~ScopedFileSystem();
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

 private:
  FileSystem* previous_;
};

}  // namespace songloft::os
