// Runs the built pagefile program with arguments (no shell between), in a
// fresh temporary directory that the test works in.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace songloft::tools::testing {

struct ToolRun {
  int exit_code = -1;  // the program's exit code; -1 when it did not exit
  int signal = 0;      // the signal that ended it, 0 when none
  std::string output;  // standard output
  std::string errors;  // standard error
  bool hung = false;   // killed by the watchdog
  double seconds = 0;  // how long it ran
};

struct RunOptions {
  // The program to run; empty runs the built one.
  std::string program;
  // Runs the program as this user and its group (the caller must be root).
  std::optional<uid_t> user;
  // Kills a run still going after this many seconds; 0 waits for ever.
  int watchdog_seconds = 0;
  // Writes beyond this many bytes are refused by the system as a full disk
  // would refuse them; 0 sets no limit.
  uint64_t file_size_limit = 0;
};

ToolRun RunPagefile(const std::vector<std::string>& arguments, const RunOptions& options = {});

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// Makes a fresh directory the current one for the test's life.
class WorkDirectory {
 public:
  WorkDirectory();
  ~WorkDirectory();
  WorkDirectory(const WorkDirectory&) = delete;
  WorkDirectory& operator=(const WorkDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

}  // namespace songloft::tools::testing
