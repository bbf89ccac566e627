// Operating-system error numbers as the engine reports them: the numbering
// the file drivers post for operating-system failures (2 file not found,
// 5 access denied, 33 lock violation ...), and the mapping from errno.
#pragma once

namespace songloft::os {

inline constexpr int kSuccess = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kNotEnoughMemory = 8;
inline constexpr int kWriteFault = 29;
inline constexpr int kReadFault = 30;
inline constexpr int kGeneralFailure = 31;
inline constexpr int kSharingViolation = 32;
inline constexpr int kLockViolation = 33;
inline constexpr int kDiskFull = 39;

// Maps an errno value to the numbering above; unknown values become
// kGeneralFailure.
int FromErrno(int error_number);

}  // namespace songloft::os
