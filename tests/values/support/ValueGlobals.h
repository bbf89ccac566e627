// Test support: puts the process-wide tables of the value layer back to
// their defaults, and makes scratch folders, so tests that change them leave
// nothing behind for the next test.
#pragma once

#include <filesystem>
#include <string>

namespace songloft::values::testing {

void RestoreValueGlobals();

// A fresh empty folder under the system's temporary folder, removed when
// the object goes.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes `bytes` to a file below the folder (creating its folders).
  std::string Write(const std::string& relative, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

}  // namespace songloft::values::testing
