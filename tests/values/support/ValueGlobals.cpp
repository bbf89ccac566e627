// Test support for the value layer's process-wide tables.
#include "support/ValueGlobals.h"

#include <unistd.h>

#include <atomic>
#include <fstream>

#include "values/CharacterTables.h"
#include "values/Locale.h"
#include "values/RuntimeTexts.h"

namespace songloft::values::testing {

// Each table is reset as a whole, the locale and names from default-constructed values, so a test
// need not record what it changed.
void RestoreValueGlobals() {
  MutableCharacterTables().Reset();
  SetCurrentLocale(LocaleSettings{});
  SetCurrentNames(NameTables{});
  ResetButtonCaptions();
  ClearRuntimeMessageOverrides();
}

// The process id separates test programs running side by side; the atomic counter separates
// folders within one process, even across threads.
ScratchFolder::ScratchFolder() {
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("songloft-values-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // Process ids are reused, so a folder left by an earlier run may already have this name.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  // The error_code overload does not throw, since an exception leaving a destructor would end the
  // program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::Write(const std::string& relative, const std::string& bytes) const {
  const std::filesystem::path file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  // The temporary stream closes at the end of this statement, before the caller gets the path.
  std::ofstream(file, std::ios::binary) << bytes;
  return file.string();
}

}  // namespace songloft::values::testing
