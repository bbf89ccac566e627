// Test support: puts the process-wide tables of the value layer back to
// their defaults, and makes scratch folders, so tests that change them leave
// nothing behind for the next test.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace songloft::values::testing {

void RestoreValueGlobals();

// While it lives, the present instant that Today and Clock read is fixed;
// by default noon UTC of the given day, which is that day in every zone
// from UTC-12 to UTC+11.
class FixedPresent {
 public:
  explicit FixedPresent(std::chrono::year_month_day day,
                        std::chrono::seconds after_midnight = std::chrono::hours{12});
  explicit FixedPresent(std::chrono::system_clock::time_point instant);
  ~FixedPresent();
  FixedPresent(const FixedPresent&) = delete;
  FixedPresent& operator=(const FixedPresent&) = delete;
};

// While it lives, the machine's zone is `zone` (TZ), as for a person there.
class ZoneOfTheMachine {
 public:
  explicit ZoneOfTheMachine(const char* zone);
  ~ZoneOfTheMachine();
  ZoneOfTheMachine(const ZoneOfTheMachine&) = delete;
  ZoneOfTheMachine& operator=(const ZoneOfTheMachine&) = delete;

 private:
  bool had_zone_ = false;
  std::string zone_;
};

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
