// The engine's internal-error handler.
#include "app/shell/InternalErrorBox.h"

#include <cstdio>
#include <cstdlib>

#include "platform/MessageBox.h"
#include "storage/PageFile.h"

namespace songloft::app {

void ShowInternalErrorAndEnd(int check) {
  platform::Message(storage::InternalErrorText(check), "Runtime error",
                    platform::MessageIcon::Error, platform::Button::Ok, platform::Button::Ok);
  std::fflush(nullptr);
  // Other threads may be inside the engine; nothing more of the process runs.
  std::_Exit(kInternalErrorExitCode);
}

void InstallInternalErrorBox() {
  storage::SetInternalErrorHandler(&ShowInternalErrorAndEnd);
}

}  // namespace songloft::app
