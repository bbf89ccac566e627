// The error numbers a driver posts. The runtime shows their texts
// (ErrorMessages.h); operating-system failures are posted as the Windows
// error numbers of the same meaning (OperatingSystemError()).
#pragma once

#include <cstdint>

namespace songloft::driver::error {

inline constexpr int32_t kNone = 0;
inline constexpr int32_t kFileNotFound = 2;
inline constexpr int32_t kPathNotFound = 3;
inline constexpr int32_t kTooManyOpenFiles = 4;
inline constexpr int32_t kAccessDenied = 5;
inline constexpr int32_t kMemoryCorrupted = 7;
inline constexpr int32_t kInsufficientMemory = 8;
inline constexpr int32_t kEntryNotFound = 30;
inline constexpr int32_t kFileIsAlreadyLocked = 32;
inline constexpr int32_t kRecordNotAvailable = 33;
inline constexpr int32_t kRecordNotFound = 35;
inline constexpr int32_t kInvalidDataFile = 36;
inline constexpr int32_t kFileNotOpen = 37;
inline constexpr int32_t kInvalidKeyFile = 38;
inline constexpr int32_t kCreatesDuplicateKey = 40;
inline constexpr int32_t kRecordIsAlreadyHeld = 43;
inline constexpr int32_t kInvalidFilename = 45;
inline constexpr int32_t kKeyFileMustBeRebuilt = 46;
inline constexpr int32_t kInvalidRecordDeclaration = 47;
inline constexpr int32_t kUnableToLogTransaction = 48;
inline constexpr int32_t kFileAlreadyOpen = 52;
inline constexpr int32_t kInvalidZelariaFile = 53;
inline constexpr int32_t kNoCreateAttribute = 54;
inline constexpr int32_t kFileMustBeShared = 55;
inline constexpr int32_t kLogoutAlreadyActive = 56;
inline constexpr int32_t kInvalidMemoFile = 57;
inline constexpr int32_t kExclusiveAccessRequired = 63;
inline constexpr int32_t kSharingViolation = 64;
inline constexpr int32_t kUnableToRollbackTransaction = 65;
inline constexpr int32_t kMemoFileMissing = 73;
inline constexpr int32_t kInvalidFieldTypeDescriptor = 75;
inline constexpr int32_t kInvalidIndexString = 76;
inline constexpr int32_t kUnableToAccessIndex = 77;
inline constexpr int32_t kInvalidNumberOfParameters = 78;
inline constexpr int32_t kUnsupportedDataTypeInFile = 79;
inline constexpr int32_t kUnsupportedFileDriverFunction = 80;
inline constexpr int32_t kUnknownErrorPosted = 81;
inline constexpr int32_t kInvalidKeyLength = 88;
inline constexpr int32_t kRecordChangedByAnotherStation = 89;

// Windows system error numbers the drivers post for operating-system failures
// that have no number of their own above.
inline constexpr int32_t kSystemSharingViolation = 32;
inline constexpr int32_t kSystemLockViolation = 33;
inline constexpr int32_t kSystemDiskFull = 39;
inline constexpr int32_t kSystemFileExists = 80;
inline constexpr int32_t kSystemInvalidParameter = 87;

// Posting 0 stands for the last operating-system error; it is shown as this
// base plus that error's Windows number.
inline constexpr int32_t kOperatingSystemBase = 300;

}  // namespace songloft::driver::error
