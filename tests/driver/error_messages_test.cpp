// The error text table and the errno translation.
#include "driver/ErrorMessages.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "driver/ErrorCodes.h"

namespace songloft::driver {
namespace {

TEST(ErrorMessages, NumbersGiveTheirTexts) {
  // Numbers above 300 are system errors moved up by 300, so 302 gives the text for 2 and 332 the
  // text for 32. The ranges are looked up apart: 35 is "Record Not Found", but 335 has no system
  // text. An unknown number up to 300 is named in its text, one above is not. The trailing space
  // in one text is part of it.
  const struct {
    int32_t number;
    const char* text;
  } cases[] = {
      {error::kRecordNotAvailable, "Record Not Available"},
      {error::kRecordNotFound, "Record Not Found"},
      {error::kCreatesDuplicateKey, "Creates Duplicate Key"},
      {error::kLogoutAlreadyActive, "LOGOUT Already Active"},
      {error::kInvalidNumberOfParameters, "Invalid Number Of Parameters "},
      {error::kRecordChangedByAnotherStation, "Record Changed By Another Station"},
      // The system's own numbers, posted for its failures, in its words.
      {6, "Invalid Handle"},
      {39, "Disk Full"},
      {29, "Write Fault"},
      {35, "Record Not Found"},
      {99, "Unknown Error Posted : 99"},
      {0, "Unknown Error Posted : 0"},
      {-4, "Unknown Error Posted : -4"},
      {300, "Unknown Error Posted : 300"},
      {301, "Invalid Function"},
      {302, "File Not Found"},
      {332, "Sharing Violation"},
      {335, "Unknown Error"},
      {391, "Unknown Error"},
      {5000, "Unknown Error"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorMessage(c.number), c.text) << c.number;
}

// The translation gives the bare system number, so the base is added before asking for its text.
TEST(ErrorMessages, ErrnoValuesBecomeNumbersWithTexts) {
  const struct {
    int errno_value;
    int32_t number;
    const char* text;
  } cases[] = {
      {ENOENT, error::kFileNotFound, "File Not Found"},
      {ENOTDIR, error::kPathNotFound, "Path Not Found"},
      {EMFILE, error::kTooManyOpenFiles, "Too Many Open Files"},
      {EACCES, error::kAccessDenied, "Access Denied"},
      {EAGAIN, error::kSystemLockViolation, "Lock Violation"},
  };
  // EAGAIN is what a lock request that does not wait gets when another holds the lock, hence the
  // lock violation.
  for (const auto& c : cases) {
    EXPECT_EQ(OperatingSystemError(c.errno_value), c.number) << c.errno_value;
    EXPECT_EQ(ErrorMessage(error::kOperatingSystemBase + c.number), c.text) << c.errno_value;
  }
}

}  // namespace
}  // namespace songloft::driver
