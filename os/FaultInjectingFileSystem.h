// A file system for reliability tests: it passes everything to a base file
// system while counting reads, writes and flushes, and can
//  - fail the k-th read, write or flush with an operating-system error
//    (nothing reaches the file),
//  - stop ("crash") at the k-th write or flush: that operation and every
//    later change fail without reaching the file, as if the program stopped,
//  - forget every write since each file's last flush, as a power loss would
//    (DropUnsyncedWrites), restoring the bytes and sizes the files had then.
// Counts start at 1 from the last Reset or arming call. Its files map
// nothing, so that a reader that would read through a map reads through
// them instead, to be counted and failed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/FileSystem.h"

namespace songloft::os {

enum class FaultOperation { kRead, kWrite, kSync };

class FaultInjectingFileSystem final : public FileSystem {
 public:
  explicit FaultInjectingFileSystem(FileSystem& base = DefaultFileSystem());

  // Forgets armed faults, the crash and the counts (keeps the undo logs).
  void Reset();
  // The `n`-th operation of this kind from now fails with `error`.
  void FailAt(FaultOperation operation, int64_t n, int error);
  // The `n`-th write or flush from now and everything after it never happen.
  void CrashAt(FaultOperation operation, int64_t n);
  bool Crashed() const;
  // Operations of this kind since the last Reset or arming call.
  int64_t Count(FaultOperation operation) const;
  // Undoes every write and size change not followed by a flush of its file.
  void DropUnsyncedWrites();

  int Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override;
  int Delete(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Copy(const std::string& from, const std::string& to, bool replace_existing) override;
  bool Exists(const std::string& path) override;
  int OpenUnnamed(const std::string& directory, std::unique_ptr<File>* file) override;

 private:
  friend class FaultInjectingFile;
  struct Undo {
    uint64_t offset;
    std::string old_bytes;  // the bytes at offset before the change (may be short)
    uint64_t old_size;      // the file's size before the change
  };

  // Counts the operation and says what happens to it: 0 go ahead, else the
  // error it fails with.
  int Admit(FaultOperation operation);
  void Record(const std::string& path, Undo undo);
  void Synced(const std::string& path);

  FileSystem& base_;
  mutable std::mutex mutex_;
  int64_t counts_[3] = {0, 0, 0};
  int64_t fail_at_[3] = {0, 0, 0};
  int fail_error_[3] = {0, 0, 0};
  int64_t crash_at_[3] = {0, 0, 0};
  bool crashed_ = false;
  std::map<std::string, std::vector<Undo>> unsynced_;
};

}  // namespace songloft::os
