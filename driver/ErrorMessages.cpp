// The error text table and the errno translation.
#include "driver/ErrorMessages.h"

#include "driver/ErrorCodes.h"
#include "os/Errors.h"

namespace songloft::driver {
namespace {

// Turns error numbers into display text from two fixed tables, one with the engine's wording and
// one with the operating system's. The same number can stand in both with different meanings, so
// the order of the look-ups decides what the user reads. ErrorMessage chooses the table by the
// size of the number and falls back from the first to the second, while SystemErrorText reads the
// second alone.
struct NumberedText {
  int32_t number;
  const char* text;
};

// Searched first for numbers up to 300, so an entry added here hides the system text of the same
// number. For example, 32 reads "File Is Already Locked" here but "Sharing Violation" in the
// system table. There is no entry for kNone.
constexpr NumberedText kEngineTexts[] = {
    {error::kFileNotFound, "File Not Found"},
    {error::kPathNotFound, "Path Not Found"},
    {error::kTooManyOpenFiles, "Too Many Open Files"},
    {error::kAccessDenied, "Access Denied"},
    {error::kMemoryCorrupted, "Memory Corrupted"},
    {error::kInsufficientMemory, "Insufficient Memory"},
    {error::kEntryNotFound, "Entry Not Found"},
    {error::kFileIsAlreadyLocked, "File Is Already Locked"},
    {error::kRecordNotAvailable, "Record Not Available"},
    {error::kRecordNotFound, "Record Not Found"},
    {error::kInvalidDataFile, "Invalid Data File"},
    {error::kFileNotOpen, "File Not Open"},
    {error::kInvalidKeyFile, "Invalid Key File"},
    {error::kCreatesDuplicateKey, "Creates Duplicate Key"},
    {error::kRecordIsAlreadyHeld, "Record Is Already Held"},
    {error::kInvalidFilename, "Invalid Filename"},
    {error::kKeyFileMustBeRebuilt, "Key File Must Be Rebuilt"},
    {error::kInvalidRecordDeclaration, "Invalid Record Declaration"},
    {error::kUnableToLogTransaction, "Unable To Log Transaction"},
    {error::kFileAlreadyOpen, "File Already Open"},
    {error::kInvalidZelariaFile, "Invalid Zelaria File"},
    {error::kNoCreateAttribute, "No Create Attribute"},
    {error::kFileMustBeShared, "File Must Be Shared"},
    {error::kLogoutAlreadyActive, "LOGOUT Already Active"},
    {error::kInvalidMemoFile, "Invalid Memo File"},
    {error::kExclusiveAccessRequired, "Exclusive Access Required"},
    {error::kSharingViolation, "Sharing Violation"},
    {error::kUnableToRollbackTransaction, "Unable To ROLLBACK Transaction"},
    {error::kMemoFileMissing, "Memo File Missing"},
    {error::kInvalidFieldTypeDescriptor, "Invalid Field Type Descriptor"},
    {error::kInvalidIndexString, "Invalid Index String"},
    {error::kUnableToAccessIndex, "Unable To Access Index"},
    {error::kInvalidNumberOfParameters, "Invalid Number Of Parameters "},
    {error::kUnsupportedDataTypeInFile, "Unsupported Data Type In File"},
    {error::kUnsupportedFileDriverFunction, "Unsupported File Driver Function"},
    {error::kUnknownErrorPosted, "Unknown Error Posted"},
    {error::kInvalidKeyLength, "Invalid Key Length"},
    {error::kRecordChangedByAnotherStation, "Record Changed By Another Station"},
};

// Keyed by the plain system number, without the 300 base. The numbering has gaps, such as 35, 37
// and 40 to 49, and a number in a gap counts as having no text.
constexpr NumberedText kSystemTexts[] = {
    {1, "Invalid Function"},
    {2, "File Not Found"},
    {3, "Path Not Found"},
    {4, "Too Many Open Files"},
    {5, "Access Denied"},
    {6, "Invalid Handle"},
    {7, "Memory Control Blocks Destroyed"},
    {8, "Not Enough Memory"},
    {9, "Invalid Memory Block Address"},
    {10, "Invalid Environment"},
    {11, "Invalid Format"},
    {12, "Invalid Access Code"},
    {13, "Invalid Data"},
    {14, "Not Enough Storage"},
    {15, "Invalid Drive"},
    {16, "Cannot Remove Current Directory"},
    {17, "Not Same Device"},
    {18, "No More Files"},
    {19, "Disk Is Write Protected"},
    {20, "Unknown Unit"},
    {21, "Drive Not Ready"},
    {22, "Unknown Command"},
    {23, "Data Error"},
    {24, "Bad Request Length"},
    {25, "Seek Error"},
    {26, "Unknown Media Type"},
    {27, "Sector Not Found"},
    {28, "Printer Out Of Paper"},
    {29, "Write Fault"},
    {30, "Read Fault"},
    {31, "General Failure"},
    {32, "Sharing Violation"},
    {33, "Lock Violation"},
    {34, "Wrong Disk"},
    {36, "Too Many Files Opened For Sharing"},
    {38, "Reached End Of File"},
    {39, "Disk Full"},
    {50, "Request Not Supported"},
    {51, "Remote Computer Not Listening"},
    {52, "Duplicate Name On Network"},
    {53, "Network Path Not Found"},
    {54, "Network Busy"},
    {55, "Network Device Not Available"},
    {56, "Network Command Limit Reached"},
    {57, "Network Adapter Hardware Error"},
    {58, "Incorrect Network Response"},
    {59, "Unexpected Network Error"},
    {60, "Incompatible Remote Adapter"},
    {61, "Print Queue Full"},
    {62, "No Space For Print File"},
    {63, "Print File Deleted"},
    {64, "Network Name Deleted"},
    {65, "Network Access Denied"},
    {66, "Incorrect Network Resource Type"},
    {67, "Network Name Not Found"},
    {68, "Network Name Limit Exceeded"},
    {69, "Network Session Limit Exceeded"},
    {70, "Server Paused"},
    {71, "Request Not Accepted"},
    {72, "Device Paused"},
    {80, "File Exists"},
    {82, "Cannot Make Directory Entry"},
    {83, "Fail On Interrupt 24"},
    {84, "Out Of Structures"},
    {85, "Device Name Already In Use"},
    {86, "Incorrect Network Password"},
    {87, "Invalid Parameter"},
    {88, "Network Write Fault"},
    {89, "No Process Slots"},
};

// Linear search over a half-open range, so the tables need no sorting; the first match wins.
// Returns null when the number is missing, which callers must test before making a std::string of
// it. The text is a string literal and stays valid for the whole run.
const char* Find(const NumberedText* begin, const NumberedText* end, int32_t number) {
  for (const NumberedText* entry = begin; entry != end; ++entry) {
    if (entry->number == number) return entry->text;
  }
  return nullptr;
}

}  // namespace

// Expects the base already subtracted. Zero, negative numbers and gaps in the table all give
// "Unknown Error", without the number.
std::string SystemErrorText(int32_t system_number) {
  const char* text = Find(std::begin(kSystemTexts), std::end(kSystemTexts), system_number);
  return text != nullptr ? text : "Unknown Error";
}

// Never returns an empty text: a number that neither table knows is spelled out in the fallback.
std::string ErrorMessage(int32_t number) {
  // The comparison is strict, because 300 itself carries no system number: 301 becomes 1, "Invalid
  // Function", while 300 falls through to "Unknown Error Posted : 300". Numbers above the base
  // never reach the engine's table, so 380 reads "File Exists" although 80 alone reads
  // "Unsupported File Driver Function".
  if (number > error::kOperatingSystemBase) {
    return SystemErrorText(number - error::kOperatingSystemBase);
  }
  const char* text = Find(std::begin(kEngineTexts), std::end(kEngineTexts), number);
  if (text != nullptr) return text;
  // Operating-system failures are posted with the system's own number; the
  // system's table words those the engine's does not (39 "Disk Full").
  if (number > 0) text = Find(std::begin(kSystemTexts), std::end(kSystemTexts), number);
  // Still null for zero and negative numbers, which skip the system table, and for numbers in
  // neither table, such as 41.
  if (text != nullptr) return text;
  // The first literal is wrapped in std::string because two literals cannot be joined with +.
  return std::string("Unknown Error Posted") + " : " + std::to_string(number);
}

// The result comes without the 300 base, so ErrorMessage tries the engine's wording for it first;
// adding the base selects the system's wording instead.
int32_t OperatingSystemError(int errno_value) {
  return os::FromErrno(errno_value);
}

}  // namespace songloft::driver
