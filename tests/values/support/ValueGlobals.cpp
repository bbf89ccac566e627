// Test support for the value layer's process-wide tables.
#include "support/ValueGlobals.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "values/CharacterTables.h"
#include "values/Dates.h"
#include "values/Locale.h"
#include "values/RuntimeTexts.h"

namespace songloft::values::testing {

// Lets tests change process-wide state and undo it afterwards. RestoreValueGlobals resets the
// value layer's tables in one call, while the guard objects make their change in the constructor
// and take it back in the destructor, so their scope sets how long it lasts.
void RestoreValueGlobals() {
  MutableCharacterTables().Reset();
  SetCurrentLocale(LocaleSettings{});
  SetCurrentNames(NameTables{});
  ResetButtonCaptions();
  ClearRuntimeMessageOverrides();
}

namespace {

// Shared by all FixedPresent objects, since the instant source is a plain function without an
// object. The end of any one of them ends the fixing for all.
std::atomic<std::chrono::system_clock::rep> fixed_instant{0};

std::chrono::system_clock::time_point FixedInstant() {
  return std::chrono::system_clock::time_point(
      std::chrono::system_clock::duration(fixed_instant.load()));
}

}  // namespace

FixedPresent::FixedPresent(std::chrono::year_month_day day, std::chrono::seconds after_midnight)
    : FixedPresent(std::chrono::sys_days(day) + after_midnight) {}

FixedPresent::FixedPresent(std::chrono::system_clock::time_point instant) {
  // Stored before the source is switched, so no reader gets an older instant.
  fixed_instant.store(instant.time_since_epoch().count());
  SetInstantSource(&FixedInstant);
}

FixedPresent::~FixedPresent() {
  SetInstantSource(nullptr);
}

ZoneOfTheMachine::ZoneOfTheMachine(const char* zone) {
  if (const char* was = std::getenv("TZ")) {
    had_zone_ = true;
    // Copied, because setenv may invalidate the text getenv returned.
    zone_ = was;
  }
  ::setenv("TZ", zone, 1);
  ::tzset();
}

ZoneOfTheMachine::~ZoneOfTheMachine() {
  if (had_zone_) {
    ::setenv("TZ", zone_.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

ScratchFolder::ScratchFolder() {
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("songloft-values-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // Clears what an earlier process with the same id may have left.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::Write(const std::string& relative, const std::string& bytes) const {
  const std::filesystem::path file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
  return file.string();
}

}  // namespace songloft::values::testing
