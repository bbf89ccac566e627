// Flushes alone, and a file system without them (see FlushCost.h).
#include "bench/engine_vs_sqlite/FlushCost.h"

#include <vector>

#include "bench/engine_vs_sqlite/Measurements.h"
#include "os/Errors.h"

namespace songloft::bench {
namespace {

// Times repeated small writes with a flush after each, and provides a file system whose files skip
// flushing. NoFlushFileSystem opens through the default file system and wraps each file in
// NoFlushFile, which forwards everything but Sync to the file it owns. SecondsPerFlushes uses the
// default file system directly, so its flushes are real.
class NoFlushFile final : public os::File {
 public:
  explicit NoFlushFile(std::unique_ptr<os::File> base) : base_(std::move(base)) {}

  int Read(uint64_t offset, void* buffer, size_t length, size_t* read_count) override {
    return base_->Read(offset, buffer, length, read_count);
  }
  int Write(uint64_t offset, const void* buffer, size_t length) override {
    return base_->Write(offset, buffer, length);
  }
  // Reports success without reaching the base file, so callers carry on as if flushed while
  // nothing has been forced to disk.
  int Sync() override { return os::kSuccess; }
  int Size(uint64_t* size) override { return base_->Size(size); }
  int SetEnd(uint64_t size) override { return base_->SetEnd(size); }
  int Lock(uint64_t offset, uint64_t length) override { return base_->Lock(offset, length); }
  int Unlock(uint64_t offset, uint64_t length) override { return base_->Unlock(offset, length); }
  int Share(const os::Sharing& sharing) override { return base_->Share(sharing); }
  int Map(uint64_t length, std::unique_ptr<os::FileMapping>* mapping) override {
    return base_->Map(length, mapping);
  }
  bool Writable() const override { return base_->Writable(); }
  const std::string& Path() const override { return base_->Path(); }

 private:
  std::unique_ptr<os::File> base_;
};

}  // namespace

// Returns the median time of a whole group, not of one flush: with 100 flushes and 5 groups it is
// the middle of five timings of 100 write-and-flush pairs each. Any failure gives no value.
std::optional<double> SecondsPerFlushes(const std::filesystem::path& folder, int flushes,
                                        int groups) {
  const std::string path = (folder / "flushes.scratch").string();
  std::unique_ptr<os::File> file;
  if (os::DefaultFileSystem().Open(path, os::OpenMode{true, true}, &file) != os::kSuccess) {
    return std::nullopt;
  }
  // The same 512 bytes are rewritten at offset 0, so the file stops growing after the first write.
  const std::string header(512, 'h');
  std::vector<double> seconds;
  bool worked = true;
  for (int group = 0; group < groups && worked; ++group) {
    const Clock::time_point start = Clock::now();
    for (int flush = 0; flush < flushes && worked; ++flush) {
      // Each flush follows a fresh write so that it has something to put on disk; a failed write
      // skips the flush and ends both loops.
      worked = file->Write(0, header.data(), header.size()) == os::kSuccess &&
               file->Sync() == os::kSuccess;
    }
    seconds.push_back(SecondsSince(start));
  }
  // The file is released before it is deleted, and both happen before the failure test, so a
  // failed run also tries to remove its scratch file.
  file.reset();
  os::DefaultFileSystem().Delete(path);
  if (!worked) return std::nullopt;
  return Median(seconds);
}

int NoFlushFileSystem::Open(const std::string& path, os::OpenMode mode,
                            std::unique_ptr<os::File>* file) {
  std::unique_ptr<os::File> base;
  const int error = os::DefaultFileSystem().Open(path, mode, &base);
  // On failure the caller's pointer is left untouched and the error is passed on.
  if (error == os::kSuccess) *file = std::make_unique<NoFlushFile>(std::move(base));
  return error;
}

int NoFlushFileSystem::Delete(const std::string& path) {
  return os::DefaultFileSystem().Delete(path);
}

int NoFlushFileSystem::Rename(const std::string& from, const std::string& to) {
  return os::DefaultFileSystem().Rename(from, to);
}

// The copy is done entirely by the default file system, so no NoFlushFile takes part in it.
int NoFlushFileSystem::Copy(const std::string& from, const std::string& to, bool replace_existing) {
  return os::DefaultFileSystem().Copy(from, to, replace_existing);
}

bool NoFlushFileSystem::Exists(const std::string& path) {
  return os::DefaultFileSystem().Exists(path);
}

}  // namespace songloft::bench
