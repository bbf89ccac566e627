// The engine's internal-error handler.
#include "app/shell/InternalErrorBox.h"

#include <cstdio>
#include <cstdlib>

#include "platform/MessageBox.h"

namespace songloft::app {

std::string InternalErrorText(int line) {
  return "Internal error : pgtree line " + std::to_string(line);
}

void ShowInternalErrorAndEnd(int line) {
  platform::Message(InternalErrorText(line), "Runtime error", platform::MessageIcon::Error,
                    platform::Button::Ok, platform::Button::Ok);
  std::fflush(nullptr);
  // Other threads may be inside the engine; nothing more of the process runs.
  std::_Exit(kInternalErrorExitCode);
}

void InstallInternalErrorBox() {}

}  // namespace songloft::app
