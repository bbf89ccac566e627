// What the program does on an internal error of the storage engine: a box
// captioned "Runtime error" naming the engine's source line, then the end
// of the process with exit code 2.
#pragma once

namespace songloft::app {

inline constexpr int kInternalErrorExitCode = 2;

// Shows the box, waits for OK and ends the process. Never returns.
[[noreturn]] void ShowInternalErrorAndEnd(int check);

// Makes ShowInternalErrorAndEnd the engine's handler.
void InstallInternalErrorBox();

}  // namespace songloft::app
