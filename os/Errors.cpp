// Mapping of errno values to the drivers' operating-system error numbers.
#include "os/Errors.h"

#include <cerrno>

namespace songloft::os {

// Folds errno values into the drivers' smaller set of numbers, so several causes share one:
// ENOSPC, EDQUOT and EFBIG all give 39.
int FromErrno(int error_number) {
  switch (error_number) {
    case 0:
      return kSuccess;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
    case EISDIR:
      return kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    case ENOMEM:
      return kNotEnoughMemory;
    case EAGAIN:
      return kLockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EIO:
      // EIO counts as a write fault here; PosixFile::Read answers kReadFault itself before calling
      // this.
      return kWriteFault;
    default:
      return kGeneralFailure;
  }
}

}  // namespace songloft::os
