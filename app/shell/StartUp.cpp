// Start-up steps of the process.
#include "app/shell/StartUp.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/covers/CoverFiles.h"
#include "app/shell/InternalErrorBox.h"
#include "os/Wait.h"
#include "platform/FilterExpression.h"
#include "platform/ProgramLock.h"
#include "platform/Runtime.h"
#include "storage/PageFile.h"
#include "values/Locale.h"
#include "values/PictureLocale.h"
#include "values/StartUp.h"

namespace songloft::app {

namespace {
// Prepares the process before its main procedure runs and later reports long waits for other
// programs. StartProgram registers the locale step, starts the values, installs the hooks and the
// internal error box, and enters the data folder last. The folder is picked from three environment
// values, where one that is set but empty counts as not set. Failures to find, create or enter it
// come back as false with a sentence for the person.
bool Given(const char* value) {
  return value != nullptr && value[0] != '\0';
}
}  // namespace

// Only the first value is used as it stands; the others get a subfolder. An empty first value with
// "/x" as the second gives "/x/songloft".
std::string DataFolderFor(const char* songloft_data, const char* xdg_data_home, const char* home) {
  if (Given(songloft_data)) return songloft_data;
  if (Given(xdg_data_home)) return (std::filesystem::path(xdg_data_home) / "songloft").string();
  if (Given(home)) {
    return (std::filesystem::path(home) / ".local" / "share" / "songloft").string();
  }
  return std::string();
}

bool EnterDataFolder(const std::string& folder, std::string& error) {
  if (folder.empty()) {
    error = "No data folder: set SONGLOFT_DATA or HOME.";
    return false;
  }
  // With an error code the call reports failure without throwing, and a folder that already exists
  // is no error.
  std::error_code code;
  std::filesystem::create_directories(folder, code);
  if (code) {
    error = "Cannot create the data folder " + folder + ": " + code.message();
    return false;
  }
  if (chdir(folder.c_str()) != 0) {
    error = "Cannot enter the data folder " + folder + ": " + std::strerror(errno);
    return false;
  }
  // Runs only once the data folder is the current directory.
  covers::RemoveLeftAside();
  return true;
}

// Linux keeps a link to the running executable at this place. An empty string means that the link
// could not be read.
std::string ProgramPath() {
  std::error_code code;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", code);
  return code ? std::string() : path.string();
}

// Can be called before the frame exists, when its id is 0; the wait is then told on standard error
// alone.
void TellWaitForAnotherProgram(os::WaitEvent event, int64_t) {
  platform::Runtime& runtime = platform::Runtime::Current();
  const platform::WindowId frame = runtime.Frame();
  // Blanks the status section again, so the notice does not outlast the wait.
  if (event == os::WaitEvent::kEnded) {
    if (frame != 0) runtime.SetStatusText(frame, kWaitStatusSection, "");
    return;
  }
  if (event != os::WaitEvent::kWaiting) return;
  // Standard error gets the name in full, the narrow status section only its last part.
  const std::string file = storage::FileInUse();
  std::fprintf(stderr, "songloft: waiting for another program to finish with %s ...\n",
               file.c_str());
  if (frame != 0) {
    runtime.SetStatusText(frame, kWaitStatusSection,
                          "Waiting for another program to finish with " +
                              std::filesystem::path(file).filename().string() + " ...");
  }
}

bool StartProgram(const std::string& program_path, std::string& error) {
  // Added before StartUpValues is called, so the step is already registered when the values start.
  values::AddStartUpStep([] { values::BuildLocalePictures(values::CurrentLocale()); });
  values::StartUpValues(program_path);
  storage::SetWaitHook(&platform::ProgramLockWaitHook);
  os::SetWaitNotice(&TellWaitForAnotherProgram);
  // Dynamic indexes built with a filter ask the program's expressions.
  storage::SetIndexFilterHook(
      [](const uint8_t*, std::string_view filter) { return platform::RecordPassesFilter(filter); });
  InstallInternalErrorBox();
  // Comes last because it changes the current directory: a relative program_path would lead
  // elsewhere afterwards.
  return EnterDataFolder(DataFolderFor(std::getenv("SONGLOFT_DATA"), std::getenv("XDG_DATA_HOME"),
                                       std::getenv("HOME")),
                         error);
}

}  // namespace songloft::app
