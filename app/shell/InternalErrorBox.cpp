// The engine's internal-error handler.
#include "app/shell/InternalErrorBox.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "storage/PageFile.h"

namespace songloft::app {

// Ends the process after showing a fatal failure in a message box. InstallInternalErrorBox
// registers the two handlers with the storage engine and the platform, so it has to run before any
// failure they are to catch.
std::string InternalErrorBoxText(int check) {
  std::string text = storage::InternalErrorText(check);
  const std::string file = storage::FileInUse();
  // With no file in use, the text is that of the check alone.
  if (!file.empty()) {
    text += "\n\n" + file + " is damaged. Run \"pagefile check " + file + "\" to see where.";
  }
  return text;
}

void ShowInternalErrorAndEnd(int check) {
  platform::Message(InternalErrorBoxText(check), "Runtime error", platform::MessageIcon::Error,
                    platform::Button::Ok, platform::Button::Ok);
  // _Exit runs no destructors or exit handlers and need not flush streams, so buffered output is
  // written out first.
  std::fflush(nullptr);
  // Other threads may be inside the engine; nothing more of the process runs.
  std::_Exit(kInternalErrorExitCode);
}

void ShowUncaughtFailureAndEnd(const std::string& what) {
  // Written before the box, so the reason reaches the terminal even if the box cannot be shown.
  std::fprintf(stderr, "songloft: stopped by an unexpected failure: %s\n", what.c_str());
  platform::Message("The program stopped on an unexpected failure: " + what, "Runtime error",
                    platform::MessageIcon::Error, platform::Button::Ok, platform::Button::Ok);
  std::fflush(nullptr);
  std::_Exit(kInternalErrorExitCode);
}

void InstallInternalErrorBox() {
  storage::SetInternalErrorHandler(&ShowInternalErrorAndEnd);
  platform::SetUncaughtFailureHandler(&ShowUncaughtFailureAndEnd);
}

}  // namespace songloft::app
