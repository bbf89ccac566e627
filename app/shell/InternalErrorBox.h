// What the program does on an internal error of the storage engine: a box
// captioned "Runtime error" naming the engine's source line, then the end
// of the process with exit code 2.
#pragma once

#include <string>

namespace songloft::app {

inline constexpr int kInternalErrorExitCode = 2;

std::string InternalErrorText(int line);  // "Internal error : pgtree line N"

// Shows the box, waits for OK and ends the process. Never returns.
[[noreturn]] void ShowInternalErrorAndEnd(int line);

// Makes ShowInternalErrorAndEnd the engine's handler, once the engine has one.
void InstallInternalErrorBox();

}  // namespace songloft::app
