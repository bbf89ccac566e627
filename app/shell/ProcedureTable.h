// The procedures the frame's menu starts, each on a thread of its own with
// the stack size given here, and the welcome procedure MAIN runs first. A
// procedure that is not part of the program yet has no entry point: its
// menu item stays disabled, and MAIN skips a missing welcome window.
#pragma once

#include <cstddef>
#include <vector>

namespace songloft::app {

using Procedure = void (*)();

struct FrameCommand {
  int field;
  const char* procedure;
  std::size_t stack_bytes;
  Procedure entry;  // nullptr while the procedure does not exist
};

inline constexpr std::size_t kLargeStack = 50000;
inline constexpr std::size_t kSmallStack = 25000;

const std::vector<FrameCommand>& FrameCommands();
Procedure SplashProcedure();

}  // namespace songloft::app
