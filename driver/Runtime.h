// The runtime services the drivers rely on: the integer arguments of a
// dispatch call, the per-thread value stack for texts, the per-thread error
// state, the process-wide list of open files and the driver registry. (The
// wait hook between retries is os/Wait.h.)
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "driver/FileControlBlock.h"

namespace songloft::driver {

// The integer arguments of one call, in the order the operation names them
// (key, n; memo, start, end; mode; seconds). Key arguments are key numbers
// counted from 1 in the block's key list, as access key number answers.
struct Arguments {
  static constexpr int kMaximum = 4;
  std::array<int32_t, kMaximum> values{};
  int count = 0;

  Arguments() = default;
  Arguments(std::initializer_list<int32_t> list) {
    for (int32_t value : list) {
      if (count < kMaximum) values[count++] = value;
    }
  }
  // Missing arguments read as 0. The bound of the array is checked as well,
  // so that the compiler sees every read stay inside it.
  int32_t operator[](int index) const {
    return index >= 0 && index < count && index < kMaximum ? values[index] : 0;
  }
};

// Runs one operation on block: the one way the program calls a driver. A
// block without a driver answers (and posts) file not open.
Outcome Perform(FileControlBlock& block, int32_t code, const Arguments& arguments = {});

// Value stack (per thread). A popped empty stack gives an empty text.
void PushText(std::string text);
std::string PopText();
size_t ValueStackDepth();
void ClearValueStack();

// Error state (per thread): the last error number and the file in error.
void PostError(int32_t number, const FileControlBlock* file);
void ClearError();
int32_t LastError();
const FileControlBlock* FileInError();
// The last error's text (ErrorMessage of LastError()).
std::string LastErrorText();

// Open files (process-wide, thread-safe), in the order they were opened.
void RegisterOpenFile(FileControlBlock* block, DispatchFunction driver);
void UnregisterOpenFile(FileControlBlock* block);
bool IsRegisteredOpenFile(const FileControlBlock* block);
size_t OpenFileCount();

// Driver registry by name ("PAGEFILE", "ASCII"). A handle is a small
// positive number that finds the driver again; 0 stands for none.
int32_t RegisterDriver(std::string_view name, DispatchFunction driver);
DispatchFunction FindDriver(std::string_view name);
int32_t DriverHandle(std::string_view name);
DispatchFunction DriverByHandle(int32_t handle);

}  // namespace songloft::driver
