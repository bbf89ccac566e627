// Fault injection over a base file system.
#include "os/FaultInjectingFileSystem.h"

#include <algorithm>

#include "os/Errors.h"

namespace songloft::os {

// Wraps a base file system and its files so that tests can fail, stop or undo their changes.
// Reads, changes and flushes first ask Admit, which counts them under the mutex and either lets
// them through or returns the error to report. A change that goes through leaves an undo entry
// under the file's path, a successful flush discards that path's entries, and DropUnsyncedWrites
// plays back what remains. Files refer to their file system by reference, so it must outlive them.
class FaultInjectingFile final : public File {
 public:
  // An unnamed file keeps no undo log: nothing of it outlives a power loss.
  FaultInjectingFile(FaultInjectingFileSystem& owner, std::unique_ptr<File> base,
                     bool unnamed = false)
      : owner_(owner), base_(std::move(base)), unnamed_(unnamed) {}

  int Read(uint64_t offset, void* buffer, size_t length, size_t* read_count) override {
    *read_count = 0;
    // The count is already zero here, so a refused read reports no bytes.
    if (int error = owner_.Admit(FaultOperation::kRead)) return error;
    return base_->Read(offset, buffer, length, read_count);
  }

  int Write(uint64_t offset, const void* buffer, size_t length) override {
    if (int error = owner_.Admit(FaultOperation::kWrite)) return error;
    FaultInjectingFileSystem::Undo undo{offset, {}, 0};
    // Only bytes that exist can be saved. For a 10-byte file, writing 4 bytes at offset 8 saves 2
    // old bytes and the size 10; undoing it puts the 2 bytes back and cuts the file from 12 to 10.
    // A write at or past the end saves the size alone.
    if (base_->Size(&undo.old_size) == kSuccess && offset < undo.old_size) {
      undo.old_bytes.resize(std::min<uint64_t>(length, undo.old_size - offset));
      size_t got = 0;
      base_->Read(offset, undo.old_bytes.data(), undo.old_bytes.size(), &got);
      undo.old_bytes.resize(got);
    }
    int error = base_->Write(offset, buffer, length);
    // Recorded even when the base write fails, because part of the data may have reached the file
    // before the error.
    if (!unnamed_) owner_.Record(base_->Path(), std::move(undo));
    return error;
  }

  int Sync() override {
    if (int error = owner_.Admit(FaultOperation::kSync)) return error;
    int error = base_->Sync();
    // A failed flush keeps the log, so those writes still count as unsynced.
    if (error == kSuccess && !unnamed_) owner_.Synced(base_->Path());
    return error;
  }

  int Size(uint64_t* size) override { return base_->Size(size); }

  int SetEnd(uint64_t size) override {
    if (int error = owner_.Admit(FaultOperation::kWrite)) return error;
    FaultInjectingFileSystem::Undo undo{size, {}, 0};
    // Shrinking from 100 to 40 saves the 60 bytes from offset 40 on. Growing loses nothing, so the
    // old size is enough to undo it.
    if (base_->Size(&undo.old_size) == kSuccess && size < undo.old_size) {
      undo.old_bytes.resize(undo.old_size - size);
      size_t got = 0;
      base_->Read(size, undo.old_bytes.data(), undo.old_bytes.size(), &got);
      undo.old_bytes.resize(got);
    }
    int error = base_->SetEnd(size);
    if (!unnamed_) owner_.Record(base_->Path(), std::move(undo));
    return error;
  }

  int Lock(uint64_t offset, uint64_t length) override { return base_->Lock(offset, length); }
  int Unlock(uint64_t offset, uint64_t length) override { return base_->Unlock(offset, length); }
  int Share(const Sharing& sharing) override { return base_->Share(sharing); }
  bool Writable() const override { return base_->Writable(); }
  const std::string& Path() const override { return base_->Path(); }

 private:
  FaultInjectingFileSystem& owner_;
  std::unique_ptr<File> base_;
  bool unnamed_;
};

FaultInjectingFileSystem::FaultInjectingFileSystem(FileSystem& base) : base_(base) {}

void FaultInjectingFileSystem::Reset() {
  std::lock_guard<std::mutex> guard(mutex_);
  for (int i = 0; i < 3; ++i) {
    counts_[i] = 0;
    fail_at_[i] = 0;
    fail_error_[i] = 0;
    crash_at_[i] = 0;
  }
  crashed_ = false;
}

void FaultInjectingFileSystem::FailAt(FaultOperation operation, int64_t n, int error) {
  std::lock_guard<std::mutex> guard(mutex_);
  int index = static_cast<int>(operation);
  // Restarting the count also moves a crash already armed for this operation: its number is now
  // counted from here.
  counts_[index] = 0;
  fail_at_[index] = n;
  fail_error_[index] = error;
}

void FaultInjectingFileSystem::CrashAt(FaultOperation operation, int64_t n) {
  std::lock_guard<std::mutex> guard(mutex_);
  int index = static_cast<int>(operation);
  counts_[index] = 0;
  crash_at_[index] = n;
}

bool FaultInjectingFileSystem::Crashed() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return crashed_;
}

int64_t FaultInjectingFileSystem::Count(FaultOperation operation) const {
  std::lock_guard<std::mutex> guard(mutex_);
  return counts_[static_cast<int>(operation)];
}

int FaultInjectingFileSystem::Admit(FaultOperation operation) {
  std::lock_guard<std::mutex> guard(mutex_);
  int index = static_cast<int>(operation);
  int64_t n = ++counts_[index];
  // The crash is set before the checks below, so the n-th write or flush itself already fails, and
  // a crash wins over a failure armed for the same write or flush. Zero means not armed, as counts
  // start at 1.
  if (crash_at_[index] != 0 && n == crash_at_[index]) crashed_ = true;
  // Reads still go through after a crash, so that a test can look at what the files hold.
  if (crashed_ && operation != FaultOperation::kRead) return kWriteFault;
  // Matches one count only: with FailAt(kWrite, 3, kDiskFull) the third write fails and the fourth
  // goes ahead.
  if (fail_at_[index] != 0 && n == fail_at_[index]) return fail_error_[index];
  return kSuccess;
}

void FaultInjectingFileSystem::Record(const std::string& path, Undo undo) {
  std::lock_guard<std::mutex> guard(mutex_);
  unsynced_[path].push_back(std::move(undo));
}

void FaultInjectingFileSystem::Synced(const std::string& path) {
  std::lock_guard<std::mutex> guard(mutex_);
  // The log belongs to the path, not the handle, so a flush through one handle clears entries made
  // through others on the same path.
  unsynced_.erase(path);
}

void FaultInjectingFileSystem::DropUnsyncedWrites() {
  std::map<std::string, std::vector<Undo>> logs;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Taking the logs out leaves none behind for a second call, and the mutex is free during the
    // file work below.
    logs.swap(unsynced_);
  }
  for (auto& [path, undos] : logs) {
    std::unique_ptr<File> file;
    // Goes to the base directly, so that restoring is neither counted, refused after a crash nor
    // logged again. A path that cannot be opened is skipped.
    if (base_.Open(path, OpenMode{true, false}, &file) != kSuccess) continue;
    // Newest first, because each entry holds the state just before its own change. If two writes
    // hit the same bytes, the older entry must be put back last.
    for (auto it = undos.rbegin(); it != undos.rend(); ++it) {
      if (!it->old_bytes.empty())
        file->Write(it->offset, it->old_bytes.data(), it->old_bytes.size());
      // Follows the write, which may run past the current end; this sets the exact earlier size,
      // cutting off whatever the change had added.
      file->SetEnd(it->old_size);
    }
    file->Sync();
  }
}

int FaultInjectingFileSystem::Open(const std::string& path, OpenMode mode,
                                   std::unique_ptr<File>* file) {
  std::unique_ptr<File> base_file;
  // Opening is not counted and passes even after a crash; faults apply to what is then done with
  // the file.
  int error = base_.Open(path, mode, &base_file);
  if (error != kSuccess) return error;
  *file = std::make_unique<FaultInjectingFile>(*this, std::move(base_file));
  return kSuccess;
}

int FaultInjectingFileSystem::Delete(const std::string& path) {
  if (int error = Admit(FaultOperation::kWrite)) return error;
  return base_.Delete(path);
}

int FaultInjectingFileSystem::Rename(const std::string& from, const std::string& to) {
  if (int error = Admit(FaultOperation::kWrite)) return error;
  return base_.Rename(from, to);
}

int FaultInjectingFileSystem::Copy(const std::string& from, const std::string& to,
                                   bool replace_existing) {
  // Counts as one write however many bytes are copied, since the base does the whole copy itself.
  if (int error = Admit(FaultOperation::kWrite)) return error;
  return base_.Copy(from, to, replace_existing);
}

bool FaultInjectingFileSystem::Exists(const std::string& path) {
  return base_.Exists(path);
}

int FaultInjectingFileSystem::OpenUnnamed(const std::string& directory,
                                          std::unique_ptr<File>* file) {
  std::unique_ptr<File> base_file;
  int error = base_.OpenUnnamed(directory, &base_file);
  if (error != kSuccess) return error;
  *file = std::make_unique<FaultInjectingFile>(*this, std::move(base_file), true);
  return kSuccess;
}

}  // namespace songloft::os
