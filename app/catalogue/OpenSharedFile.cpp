// The shared open routine (see OpenSharedFile.h).
#include "app/catalogue/OpenSharedFile.h"

#include <string>

#include "app/catalogue/StandardMessages.h"
#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "platform/MessageBox.h"

namespace songloft::app {
namespace {

namespace op = driver::op;
namespace error = driver::error;

// The result of a first open decides the course: a missing file is created and opened, an invalid
// key file is rebuilt with the user's consent and opened again, and what remains is reported
// before the program is halted. Messages take the file's name from ReportedName, which leaves the
// posted error as it was.
constexpr std::string_view kDiskErrorHaltText = "Disk Error";

// A file that is already open counts as success, so repeated calls do no harm.
int32_t Open(driver::FileControlBlock& block) {
  const int32_t result = driver::Perform(block, op::kOpen, {kSharedOpenMode}).error;
  return result == error::kFileAlreadyOpen ? 0 : result;
}

// The file's name as the driver reports it; the error posted stays.
std::string ReportedName(driver::FileControlBlock& block) {
  // Asking for the name is itself a driver operation and may replace the posted error, so the
  // error and its file are saved here and posted again below.
  const int32_t posted = driver::LastError();
  const driver::FileControlBlock* posted_file = driver::FileInError();
  driver::Perform(block, op::kName);
  std::string name = driver::PopText();
  driver::PostError(posted, posted_file);
  return name.empty() ? block.name : name;
}

}  // namespace

bool OpenSharedFile(driver::FileControlBlock& block) {
  int32_t result = Open(block);
  if (result == 0) return true;

  if (result == error::kFileNotFound) {
    if (driver::Perform(block, op::kCreate).error != 0) {
      ShowStandardMessage(message::kFileCreationError, ReportedName(block));
      return false;
    }
    if (Open(block) != 0) {
      ShowStandardMessage(message::kCreatedFileOpenError, ReportedName(block));
      return false;
    }
    return true;
  }

  if (result == error::kInvalidRecordDeclaration) {
    ShowStandardMessage(message::kInvalidFile, ReportedName(block));
    return false;
  }

  if (result == error::kKeyFileMustBeRebuilt) {
    if (ShowStandardMessage(message::kInvalidKey, ReportedName(block)) != platform::Button::Yes) {
      return false;
    }
    if (driver::Perform(block, op::kBuildFile).error != 0) {
      ShowStandardMessage(message::kKeyRebuildError, ReportedName(block));
      return false;
    }
    // Storing the new result lets a second failure fall through to the access error instead of
    // offering another rebuild.
    result = Open(block);
    if (result == 0) return true;
  }

  ShowStandardMessage(message::kFileAccessError, ReportedName(block));
  HaltProgram(kDiskErrorHaltText);
  return false;
}

}  // namespace songloft::app
