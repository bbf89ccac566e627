// The operating-system layer: files, byte-range locks that a holder cannot
// take twice, canonical paths, errno mapping, the wait hook and the clock.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "os/Clock.h"
#include "os/Errors.h"
#include "os/FileSystem.h"
#include "os/Paths.h"
#include "os/Wait.h"

namespace songloft::os {
namespace {

class OsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "os-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  std::string PathOf(const std::string& name) const { return directory_ + "/" + name; }
  std::unique_ptr<File> OpenOrFail(const std::string& path, OpenMode mode) {
    std::unique_ptr<File> file;
    EXPECT_EQ(DefaultFileSystem().Open(path, mode, &file), kSuccess);
    return file;
  }

  std::string directory_;
};

TEST_F(OsFiles, ReadsWritesSizesAndEnds) {
  auto file = OpenOrFail(PathOf("f"), {true, true});
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->Write(4, "abcd", 4), kSuccess);
  uint64_t size = 0;
  ASSERT_EQ(file->Size(&size), kSuccess);
  EXPECT_EQ(size, 8u);
  char buffer[16] = {};
  size_t got = 0;
  ASSERT_EQ(file->Read(2, buffer, sizeof buffer, &got), kSuccess);
  EXPECT_EQ(got, 6u) << "a read at the end comes back short";
  EXPECT_EQ(std::string(buffer + 2, 4), "abcd");
  ASSERT_EQ(file->SetEnd(5), kSuccess);
  ASSERT_EQ(file->Size(&size), kSuccess);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(file->Sync(), kSuccess);
}

TEST_F(OsFiles, OpenFailuresCarryTheirNumbers) {
  std::unique_ptr<File> file;
  EXPECT_EQ(DefaultFileSystem().Open(PathOf("missing"), {false, false}, &file), kFileNotFound);
  EXPECT_EQ(DefaultFileSystem().Open(PathOf("no/dir/f"), {true, true}, &file), kPathNotFound);
  EXPECT_EQ(DefaultFileSystem().Open(PathOf("f/g"), {true, true}, &file), kPathNotFound);
  auto made = OpenOrFail(PathOf("plain"), {true, true});
  EXPECT_EQ(DefaultFileSystem().Open(PathOf("plain/g"), {true, true}, &file), kPathNotFound);
  auto reader = OpenOrFail(PathOf("plain"), {false, false});
  EXPECT_EQ(reader->Write(0, "x", 1), kAccessDenied) << "a read-only handle refuses writes";
  EXPECT_EQ(reader->SetEnd(0), kAccessDenied);
}

TEST_F(OsFiles, ErrnoValuesMapToTheDriversNumbers) {
  struct Case {
    int error_number;
    int expected;
  };
  const Case cases[] = {{0, kSuccess},
                        {ENOENT, kFileNotFound},
                        {ENOTDIR, kPathNotFound},
                        {EMFILE, kTooManyOpenFiles},
                        {EACCES, kAccessDenied},
                        {EAGAIN, kLockViolation},
                        {ENOSPC, kDiskFull},
                        {EXDEV, kGeneralFailure}};
  for (const Case& c : cases) EXPECT_EQ(FromErrno(c.error_number), c.expected) << c.error_number;
}

TEST_F(OsFiles, LockedBytesAreRefusedToEveryOtherHolderIncludingTheSameHandle) {
  std::string path = PathOf("locks");
  auto first = OpenOrFail(path, {true, true});
  auto second = OpenOrFail(path, {true, false});
  // Record locks lie up to 0x80000401 + 0xFFFFFFFF before the sum wraps.
  const uint64_t high = 0x80000401ull + 0xFFFFFFFFull;
  ASSERT_EQ(first->Lock(0x80000000, 1023), kSuccess);
  EXPECT_EQ(first->Lock(0x80000005, 1), kLockViolation) << "same handle, overlapping";
  EXPECT_EQ(second->Lock(0x80000005, 1), kLockViolation) << "another handle in this process";
  EXPECT_EQ(second->Lock(0x80000000 + 1023, 1), kSuccess) << "the byte after the range";
  EXPECT_EQ(first->Lock(high, 1), kSuccess);
  EXPECT_EQ(second->Lock(high, 1), kLockViolation);

  pid_t child = ::fork();
  if (child == 0) {
    std::unique_ptr<File> own;
    if (DefaultFileSystem().Open(path, {true, false}, &own) != kSuccess) ::_exit(2);
    if (own->Lock(0x80000010, 1) != kLockViolation) ::_exit(3);
    if (own->Lock(0x90000000, 1) != kSuccess) ::_exit(4);
    ::_exit(0);
  }
  int status = -1;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process is refused";

  EXPECT_EQ(first->Unlock(0x80000000, 1), kLockViolation) << "unlock only what was locked";
  EXPECT_EQ(first->Unlock(0x80000000, 1023), kSuccess);
  EXPECT_EQ(second->Lock(0x80000005, 1), kSuccess);
  EXPECT_EQ(first->Unlock(0x80000000, 1023), kLockViolation) << "already unlocked";
}

TEST_F(OsFiles, ClosingAHandleReleasesItsLocksOnly) {
  std::string path = PathOf("close");
  auto first = OpenOrFail(path, {true, true});
  auto second = OpenOrFail(path, {true, false});
  ASSERT_EQ(first->Lock(100, 1), kSuccess);
  { auto third = OpenOrFail(path, {false, false}); }
  EXPECT_EQ(second->Lock(100, 1), kLockViolation) << "closing another handle keeps the lock";
  first.reset();
  EXPECT_EQ(second->Lock(100, 1), kSuccess);
}

TEST_F(OsFiles, ReadOnlyHandleStillTakesExclusiveLocks) {
  std::string path = PathOf("ro");
  auto writer = OpenOrFail(path, {true, true});
  auto reader = OpenOrFail(path, {false, false});
  ASSERT_EQ(reader->Lock(7, 1), kSuccess);
  EXPECT_EQ(writer->Lock(0, 100), kLockViolation);
}

TEST_F(OsFiles, RenameCopyAndDelete) {
  FileSystem& fs = DefaultFileSystem();
  auto file = OpenOrFail(PathOf("a"), {true, true});
  ASSERT_EQ(file->Write(0, "hello", 5), kSuccess);
  file.reset();
  EXPECT_EQ(fs.Copy(PathOf("a"), PathOf("b"), false), kSuccess);
  EXPECT_EQ(fs.Copy(PathOf("a"), PathOf("b"), false), kAccessDenied) << "no silent overwrite";
  EXPECT_EQ(fs.Copy(PathOf("a"), PathOf("b"), true), kSuccess);
  EXPECT_EQ(fs.Rename(PathOf("b"), PathOf("a")), kAccessDenied) << "the target exists";
  EXPECT_EQ(fs.Rename(PathOf("b"), PathOf("c")), kSuccess);
  EXPECT_FALSE(fs.Exists(PathOf("b")));
  auto copy = OpenOrFail(PathOf("c"), {false, false});
  char buffer[8] = {};
  size_t got = 0;
  ASSERT_EQ(copy->Read(0, buffer, sizeof buffer, &got), kSuccess);
  EXPECT_EQ(std::string(buffer, got), "hello");
  EXPECT_EQ(fs.Delete(PathOf("c")), kSuccess);
  EXPECT_EQ(fs.Delete(PathOf("c")), kFileNotFound);
}

TEST_F(OsFiles, CanonicalPathIsTheSameBeforeAndAfterTheFileExists) {
  std::filesystem::create_directory(PathOf("d"));
  std::string before = CanonicalPath(PathOf("d/./x/../f.pgf"));
  auto file = OpenOrFail(PathOf("d/f.pgf"), {true, true});
  EXPECT_EQ(CanonicalPath(PathOf("d/f.pgf")), before);
  std::filesystem::create_symlink(PathOf("d"), PathOf("link"));
  EXPECT_EQ(CanonicalPath(PathOf("link/f.pgf")), before);
  EXPECT_TRUE(before.front() == '/');
}

int hook_calls = 0;
void CountingHook() {
  ++hook_calls;
}

TEST(WaitHook, RetryLoopsCallTheInstalledHookAndDefaultYields) {
  hook_calls = 0;
  SetWaitHook(&CountingHook);
  Wait();
  Wait();
  EXPECT_EQ(hook_calls, 2);
  SetWaitHook(nullptr);
  Wait();
  EXPECT_EQ(hook_calls, 2);
}

TEST(Clock, MillisecondsSinceStartNeverGoesBack) {
  int64_t first = MillisecondsSinceStart();
  int64_t second = MillisecondsSinceStart();
  EXPECT_GE(first, 0);
  EXPECT_GE(second, first);
}

}  // namespace
}  // namespace songloft::os
