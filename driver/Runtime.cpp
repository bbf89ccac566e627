// The value stack, error state, open-file list and driver registry.
#include "driver/Runtime.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "driver/ErrorCodes.h"
#include "driver/ErrorMessages.h"

namespace songloft::driver {
namespace {

// Holds the state behind the driver runtime: the value stack and last error belong to each thread,
// while the open files and drivers are shared by the process, each list behind its own mutex.
// Perform forwards a call to the block's dispatch function, and texts for it cross on the calling
// thread's stack, so pushing, calling and popping must happen on one thread. Driver entries are
// replaced but never removed or moved, which keeps a handle valid once given out.
thread_local std::vector<std::string> value_stack;

struct ErrorState {
  int32_t number = 0;
  const FileControlBlock* file = nullptr;
};
thread_local ErrorState error_state;

// The block is not owned and is only compared by address here, so it must be unregistered before
// it is destroyed.
struct OpenFile {
  FileControlBlock* block;
  DispatchFunction driver;
};

std::mutex& OpenFilesMutex() {
  static std::mutex mutex;
  return mutex;
}
// Use the returned list only while holding OpenFilesMutex(). As a function-local static it is
// built on first use, whatever the initialization order of other units.
std::vector<OpenFile>& OpenFiles() {
  static std::vector<OpenFile> files;
  return files;
}

struct RegisteredDriver {
  std::string name;
  DispatchFunction driver;
};
std::mutex& DriversMutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<RegisteredDriver>& Drivers() {
  static std::vector<RegisteredDriver> drivers;
  return drivers;
}

}  // namespace

Outcome Perform(FileControlBlock& block, int32_t code, const Arguments& arguments) {
  if (block.dispatch == nullptr) {
    PostError(error::kFileNotOpen, &block);
    return {0, error::kFileNotOpen};
  }
  return block.dispatch(code, block, arguments);
}

void PushText(std::string text) {
  value_stack.push_back(std::move(text));
}

// Last pushed is first popped. An empty result may also be a pushed empty text; ValueStackDepth()
// tells the two apart.
std::string PopText() {
  if (value_stack.empty()) return {};
  std::string text = std::move(value_stack.back());
  value_stack.pop_back();
  return text;
}

size_t ValueStackDepth() {
  return value_stack.size();
}
void ClearValueStack() {
  value_stack.clear();
}

void PostError(int32_t number, const FileControlBlock* file) {
  error_state.number = number;
  error_state.file = file;
}

void ClearError() {
  error_state = ErrorState{};
}
int32_t LastError() {
  return error_state.number;
}
const FileControlBlock* FileInError() {
  return error_state.file;
}
std::string LastErrorText() {
  return error_state.number == 0 ? std::string() : ErrorMessage(error_state.number);
}

void RegisterOpenFile(FileControlBlock* block, DispatchFunction driver) {
  std::lock_guard lock(OpenFilesMutex());
  auto& files = OpenFiles();
  auto found =
      std::find_if(files.begin(), files.end(), [&](const OpenFile& f) { return f.block == block; });
  // A block registered twice keeps its one entry and place; just the driver changes, so
  // OpenFileCount() counts it once.
  if (found != files.end()) {
    found->driver = driver;
    return;
  }
  files.push_back({block, driver});
}

void UnregisterOpenFile(FileControlBlock* block) {
  std::lock_guard lock(OpenFilesMutex());
  auto& files = OpenFiles();
  files.erase(std::remove_if(files.begin(), files.end(),
                             [&](const OpenFile& f) { return f.block == block; }),
              files.end());
}

bool IsRegisteredOpenFile(const FileControlBlock* block) {
  std::lock_guard lock(OpenFilesMutex());
  const auto& files = OpenFiles();
  return std::any_of(files.begin(), files.end(),
                     [&](const OpenFile& f) { return f.block == block; });
}

size_t OpenFileCount() {
  std::lock_guard lock(OpenFilesMutex());
  return OpenFiles().size();
}

int32_t RegisterDriver(std::string_view name, DispatchFunction driver) {
  std::lock_guard lock(DriversMutex());
  auto& drivers = Drivers();
  for (size_t i = 0; i < drivers.size(); ++i) {
    if (drivers[i].name == name) {
      drivers[i].driver = driver;
      // Handles are positions plus one. With "PAGEFILE" at 1 and "ASCII" at 2, registering
      // "PAGEFILE" again swaps its function and returns 1.
      return static_cast<int32_t>(i + 1);
    }
  }
  drivers.push_back({std::string(name), driver});
  return static_cast<int32_t>(drivers.size());
}

DispatchFunction FindDriver(std::string_view name) {
  std::lock_guard lock(DriversMutex());
  for (const auto& entry : Drivers()) {
    if (entry.name == name) return entry.driver;
  }
  return nullptr;
}

int32_t DriverHandle(std::string_view name) {
  std::lock_guard lock(DriversMutex());
  const auto& drivers = Drivers();
  for (size_t i = 0; i < drivers.size(); ++i) {
    if (drivers[i].name == name) return static_cast<int32_t>(i + 1);
  }
  return 0;
}

DispatchFunction DriverByHandle(int32_t handle) {
  std::lock_guard lock(DriversMutex());
  const auto& drivers = Drivers();
  // The lower bound stops handle 0, which the size comparison lets through and which would index
  // before the first entry.
  if (handle < 1 || static_cast<size_t>(handle) > drivers.size()) return nullptr;
  return drivers[static_cast<size_t>(handle - 1)].driver;
}

}  // namespace songloft::driver
