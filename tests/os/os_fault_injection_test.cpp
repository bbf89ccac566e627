// The fault-injecting file system: failing the k-th operation, stopping at
// the k-th write or flush, and forgetting writes not followed by a flush.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "os/Errors.h"
#include "os/FaultInjectingFileSystem.h"

namespace songloft::os {
namespace {

// Drives a file through FaultInjectingFileSystem and then looks at what really reached the disk.
// Each test opens the file through faults_, arms a fault with FailAt or CrashAt or ends with
// DropUnsyncedWrites, and compares results and contents. The contents are read through the default
// file system, so armed faults and a stop do not disturb the look. Every test has a new directory,
// so the file starts out missing.
class FaultInjection : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters in place, so the pattern has to be a
    // string of our own.
    std::string pattern = (std::filesystem::temp_directory_path() / "faults-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    path_ = directory_ + "/f";
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a failed cleanup does not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  // Shows at most 64 bytes, enough for these tests. The mark for a file that cannot be opened
  // keeps it apart from an empty one.
  std::string Contents() {
    std::unique_ptr<File> file;
    if (DefaultFileSystem().Open(path_, {false, false}, &file) != kSuccess) return "<none>";
    char buffer[64] = {};
    size_t got = 0;
    file->Read(0, buffer, sizeof buffer, &got);
    return std::string(buffer, got);
  }

  std::string directory_;
  std::string path_;
  FaultInjectingFileSystem faults_;
};

// Operations are counted from 1, and the failed one counts too, so the total is 3. The fault is
// used up by the second write.
TEST_F(FaultInjection, OnlyTheKthWriteFailsAndNothingOfItReachesTheFile) {
  std::unique_ptr<File> file;
  ASSERT_EQ(faults_.Open(path_, {true, true}, &file), kSuccess);
  faults_.FailAt(FaultOperation::kWrite, 2, kDiskFull);
  EXPECT_EQ(file->Write(0, "aa", 2), kSuccess);
  EXPECT_EQ(file->Write(2, "bb", 2), kDiskFull);
  EXPECT_EQ(file->Write(4, "cc", 2), kSuccess);
  EXPECT_EQ(faults_.Count(FaultOperation::kWrite), 3);
  // Bytes 2 and 3 were never written and read as zero. The length is given because a plain literal
  // would end at the first zero byte.
  EXPECT_EQ(Contents(), std::string("aa\0\0cc", 6));
  EXPECT_FALSE(faults_.Crashed());
}

// Faults are counted for each kind of operation, so the two flushes before do not use up the first
// read.
TEST_F(FaultInjection, FailedReadsAndFlushesReturnTheirError) {
  std::unique_ptr<File> file;
  ASSERT_EQ(faults_.Open(path_, {true, true}, &file), kSuccess);
  faults_.FailAt(FaultOperation::kSync, 1, kWriteFault);
  EXPECT_EQ(file->Sync(), kWriteFault);
  EXPECT_EQ(file->Sync(), kSuccess);
  faults_.FailAt(FaultOperation::kRead, 1, kReadFault);
  char byte = 0;
  // Starts at 7 to show that a failed read sets the count to 0 instead of leaving it.
  size_t got = 7;
  EXPECT_EQ(file->Read(0, &byte, 1, &got), kReadFault);
  EXPECT_EQ(got, 0u);
}

// Unlike FailAt, the fault does not pass: from the second write on, flushes, cuts and writes fail
// too until Reset, after which the same handle works again.
TEST_F(FaultInjection, StopAtTheKthWriteKeepsEverythingAfterItOut) {
  std::unique_ptr<File> file;
  ASSERT_EQ(faults_.Open(path_, {true, true}, &file), kSuccess);
  faults_.CrashAt(FaultOperation::kWrite, 2);
  EXPECT_EQ(file->Write(0, "aa", 2), kSuccess);
  EXPECT_NE(file->Write(2, "bb", 2), kSuccess);
  EXPECT_TRUE(faults_.Crashed());
  EXPECT_NE(file->Sync(), kSuccess);
  EXPECT_NE(file->SetEnd(0), kSuccess);
  EXPECT_NE(file->Write(4, "cc", 2), kSuccess);
  EXPECT_EQ(Contents(), "aa");
  faults_.Reset();
  EXPECT_EQ(file->Write(2, "dd", 2), kSuccess) << "a reset ends the stop";
}

// The file is 8 bytes at the flush. Then it grows to 17, is cut to 12 and has its first byte
// changed; the loss has to bring back both the old bytes and the old size.
TEST_F(FaultInjection, PowerLossForgetsWritesAndSizeChangesSinceTheLastFlush) {
  std::unique_ptr<File> file;
  ASSERT_EQ(faults_.Open(path_, {true, true}, &file), kSuccess);
  ASSERT_EQ(file->Write(0, "original", 8), kSuccess);
  ASSERT_EQ(file->Sync(), kSuccess);
  ASSERT_EQ(file->Write(2, "XY", 2), kSuccess);
  ASSERT_EQ(file->Write(6, "longer tail", 11), kSuccess);
  ASSERT_EQ(file->SetEnd(12), kSuccess);
  ASSERT_EQ(file->Write(0, "Z", 1), kSuccess);
  faults_.DropUnsyncedWrites();
  EXPECT_EQ(Contents(), "original");
}

// The second flush moves the point of return: "First" cut to 3 bytes is "Fir". The write at 5
// would make the file 10 bytes long and is dropped, growth included.
TEST_F(FaultInjection, FlushedWritesSurviveAPowerLoss) {
  std::unique_ptr<File> file;
  ASSERT_EQ(faults_.Open(path_, {true, true}, &file), kSuccess);
  ASSERT_EQ(file->Write(0, "first", 5), kSuccess);
  ASSERT_EQ(file->Sync(), kSuccess);
  ASSERT_EQ(file->Write(0, "F", 1), kSuccess);
  ASSERT_EQ(file->SetEnd(3), kSuccess);
  ASSERT_EQ(file->Sync(), kSuccess);
  ASSERT_EQ(file->Write(5, "later", 5), kSuccess);
  faults_.DropUnsyncedWrites();
  EXPECT_EQ(Contents(), "Fir");
}

// The end of the scope must bring the default back, or later tests would run on a file system that
// is gone.
TEST_F(FaultInjection, InstalledForAScopeOnly) {
  {
    ScopedFileSystem installed(faults_);
    EXPECT_EQ(&CurrentFileSystem(), &faults_);
  }
  EXPECT_EQ(&CurrentFileSystem(), &DefaultFileSystem());
}

}  // namespace
}  // namespace songloft::os
