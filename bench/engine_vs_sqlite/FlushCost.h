// What a commit costs besides its flushes: the time of the flushes alone,
// on a file of the same disk, and a file system whose flushes do nothing,
// under which the same commits show the rest of their time.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "os/FileSystem.h"

namespace songloft::bench {

// Seconds per group of `flushes` flushes, each after a 512-byte write at
// the start of a scratch file in `folder`, as a commit's header writes are:
// the median of `groups` groups.
std::optional<double> SecondsPerFlushes(const std::filesystem::path& folder, int flushes,
                                        int groups);

// Passes everything to the real file system except flushes, which return at
// once without reaching the disk. Maps are passed on, so the engine reads
// as it does on the real one.
class NoFlushFileSystem final : public os::FileSystem {
 public:
  int Open(const std::string& path, os::OpenMode mode, std::unique_ptr<os::File>* file) override;
  int Delete(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Copy(const std::string& from, const std::string& to, bool replace_existing) override;
  bool Exists(const std::string& path) override;
};

}  // namespace songloft::bench
