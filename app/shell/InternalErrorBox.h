// What the program does on an internal error of the storage engine: a box
// captioned "Runtime error" naming the engine's source line, then the end
// of the process with exit code 2; the same for an exception that leaves a
// procedure.
#pragma once

#include <string>

namespace songloft::app {

inline constexpr int kInternalErrorExitCode = 2;

// The box's text: the check, and the damaged file with what to run on it.
std::string InternalErrorBoxText(int check);

// Shows the box, waits for OK and ends the process. Never returns.
[[noreturn]] void ShowInternalErrorAndEnd(int check);

// The same box for an exception that left a procedure, naming it.
[[noreturn]] void ShowUncaughtFailureAndEnd(const std::string& what);

// Makes ShowInternalErrorAndEnd the engine's handler and
// ShowUncaughtFailureAndEnd the runtime's.
void InstallInternalErrorBox();

}  // namespace songloft::app
