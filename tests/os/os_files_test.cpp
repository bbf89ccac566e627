// The operating-system layer: files, byte-range locks that a holder cannot
// take twice, canonical paths, errno mapping, the wait hook and the clock.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "os/Clock.h"
#include "os/Errors.h"
#include "os/FileSystem.h"
#include "os/Paths.h"
#include "os/Wait.h"

namespace songloft::os {
namespace {

// Exercises the operating-system layer against real files, comparing the error numbers that calls
// return. Fixture tests work in a fresh temporary directory, opening files through
// DefaultFileSystem(), often with several handles on one path so that locks and sharing rules
// meet. Where another process matters, a test forks a child that opens the path for itself and
// answers through its exit status. The hook and waiter tests use no directory; they install
// settings that would outlast them, so they put them back before ending.
class OsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "os-XXXXXX").string();
    // mkdtemp overwrites the X's in the buffer it is given, so it needs the writable data() of a
    // local string; only after it succeeds does `pattern` hold the directory's real name.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // The overload with an error_code reports a failed removal instead of throwing, so leftovers
    // cannot turn a passed test into a failed one.
    std::filesystem::remove_all(directory_, ignored);
  }
  std::string PathOf(const std::string& name) const { return directory_ + "/" + name; }
  std::unique_ptr<File> OpenOrFail(const std::string& path, OpenMode mode) {
    std::unique_ptr<File> file;
    // ASSERT macros need a function returning void, so a failed open is recorded here without
    // stopping the test. In OpenMode the first flag asks for writing and the second creates a
    // missing file.
    EXPECT_EQ(DefaultFileSystem().Open(path, mode, &file), kSuccess);
    return file;
  }

  std::string directory_;
};

TEST_F(OsFiles, ReadsWritesSizesAndEnds) {
  auto file = OpenOrFail(PathOf("f"), {true, true});
  ASSERT_NE(file, nullptr);
  // Writing at offset 4 of an empty file leaves a gap before the data, so the size becomes 4 + 4 =
  // 8.
  ASSERT_EQ(file->Write(4, "abcd", 4), kSuccess);
  uint64_t size = 0;
  ASSERT_EQ(file->Size(&size), kSuccess);
  EXPECT_EQ(size, 8u);
  char buffer[16] = {};
  size_t got = 0;
  // Sixteen bytes are asked for from offset 2 of an 8-byte file, so 6 arrive. File offset 4 lands
  // at buffer + 2, where "abcd" is looked for.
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
  // The system reports a missing file and a missing directory alike, as ENOENT, yet Open has to
  // tell them apart: the first is kFileNotFound, the second kPathNotFound even when creation is
  // allowed.
  EXPECT_EQ(DefaultFileSystem().Open(PathOf("no/dir/f"), {true, true}, &file), kPathNotFound);
  EXPECT_EQ(DefaultFileSystem().Open(PathOf("f/g"), {true, true}, &file), kPathNotFound);
  auto made = OpenOrFail(PathOf("plain"), {true, true});
  // Here the parent exists but is a plain file, which counts as a bad path too.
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
  // The errno is printed on failure, since the line number is the same for the whole table.
  for (const Case& c : cases) EXPECT_EQ(FromErrno(c.error_number), c.expected) << c.error_number;
}

TEST_F(OsFiles, LockedBytesAreRefusedToEveryOtherHolderIncludingTheSameHandle) {
  std::string path = PathOf("locks");
  auto first = OpenOrFail(path, {true, true});
  auto second = OpenOrFail(path, {true, false});
  // Record locks lie up to 0x80000401 + 0xFFFFFFFF before the sum wraps.
  const uint64_t high = 0x80000401ull + 0xFFFFFFFFull;
  // The range covers 0x80000000 to 0x800003FE in a file that holds no data: locks need not lie
  // over existing bytes. The first free byte after it is 0x800003FF.
  ASSERT_EQ(first->Lock(0x80000000, 1023), kSuccess);
  EXPECT_EQ(first->Lock(0x80000005, 1), kLockViolation) << "same handle, overlapping";
  EXPECT_EQ(second->Lock(0x80000005, 1), kLockViolation) << "another handle in this process";
  EXPECT_EQ(second->Lock(0x80000000 + 1023, 1), kSuccess) << "the byte after the range";
  // The sum is 0x180000400, which does not fit in 32 bits; an offset cut to 32 bits would lock a
  // different byte.
  EXPECT_EQ(first->Lock(high, 1), kSuccess);
  EXPECT_EQ(second->Lock(high, 1), kLockViolation);

  pid_t child = ::fork();
  // The child opens its own handle, so its requests do not come through one inherited from the
  // parent. It leaves by _exit to skip the test framework's cleanup, and the codes 2, 3 and 4 tell
  // which step went wrong.
  if (child == 0) {
    std::unique_ptr<File> own;
    if (DefaultFileSystem().Open(path, {true, false}, &own) != kSuccess) ::_exit(2);
    if (own->Lock(0x80000010, 1) != kLockViolation) ::_exit(3);
    if (own->Lock(0x90000000, 1) != kSuccess) ::_exit(4);
    ::_exit(0);
  }
  // If waitpid fails, the status stays -1, which does not read as a normal exit, so the check
  // below fails rather than passing by accident.
  int status = -1;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process is refused";

  // An unlock must name the same start and length as the lock; one byte out of the 1023 is refused
  // and the whole range stays held.
  EXPECT_EQ(first->Unlock(0x80000000, 1), kLockViolation) << "unlock only what was locked";
  EXPECT_EQ(first->Unlock(0x80000000, 1023), kSuccess);
  EXPECT_EQ(second->Lock(0x80000005, 1), kSuccess);
  EXPECT_EQ(first->Unlock(0x80000000, 1023), kLockViolation) << "already unlocked";
}

// With classic POSIX record locks, closing any descriptor of a file drops all the locks the
// process has on it. The `third` handle is opened and closed at once to show that `first` keeps
// its lock through that.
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

TEST_F(OsFiles, ReadOnlyHandleTakesSharedLocksThatStillKeepOutExclusiveOnes) {
  std::string path = PathOf("ro");
  auto writer = OpenOrFail(path, {true, true});
  auto reader = OpenOrFail(path, {false, false});
  auto other_reader = OpenOrFail(path, {false, false});
  ASSERT_FALSE(reader->Writable());
  ASSERT_EQ(reader->Lock(7, 1), kSuccess);
  // Shared locks of different handles agree, but a handle may not repeat its own, so compatibility
  // alone does not decide the answer.
  EXPECT_EQ(reader->Lock(7, 1), kLockViolation) << "the same handle twice";
  // The writer wants bytes 0 to 99, and the shared lock on byte 7 is enough to refuse the whole
  // range. It is granted further down, once both readers have unlocked.
  EXPECT_EQ(writer->Lock(0, 100), kLockViolation);
  EXPECT_EQ(other_reader->Lock(7, 1), kSuccess) << "two shared locks agree";
  EXPECT_EQ(reader->Unlock(7, 1), kSuccess);
  EXPECT_EQ(other_reader->Unlock(7, 1), kSuccess);
  EXPECT_EQ(writer->Lock(0, 100), kSuccess);
  EXPECT_EQ(reader->Lock(50, 1), kLockViolation);
}

TEST_F(OsFiles, ALockFailureOtherThanAnotherHolderIsAnErrorNotARefusal) {
  auto file = OpenOrFail(PathOf("bad-range"), {true, true});
  // The start is the largest signed 64-bit offset, so a length of 2 runs past it.
  const int error = file->Lock(0x7FFFFFFFFFFFFFFFull, 2);
  EXPECT_NE(error, kSuccess);
  EXPECT_NE(error, kLockViolation) << "a range past the largest offset is no one's lock";
}

// An open as the sharing rules see it: access, then what it denies.
struct ShareCase {
  const char* name;
  Sharing first;
  Sharing second;
  // One expected result serves both orders of opening, because the rule is symmetric.
  bool allowed;
};

// The fields are, in order: reads, writes, denies reads to others, denies writes to others. Thus
// {true, false, false, true} reads and lets nobody else write.
constexpr Sharing kReadNone{true, false, false, false};
constexpr Sharing kReadWriteNone{true, true, false, false};
constexpr Sharing kReadDenyWrite{true, false, false, true};
constexpr Sharing kReadWriteDenyWrite{true, true, false, true};
constexpr Sharing kReadDenyAll{true, false, true, true};
constexpr Sharing kReadWriteDenyAll{true, true, true, true};
constexpr Sharing kWriteDenyRead{false, true, true, false};
constexpr Sharing kReadDenyRead{true, false, true, false};

TEST_F(OsFiles, AnOpenIsRefusedWhenEitherSideDeniesWhatTheOtherDoesWhicheverCameFirst) {
  // Two opens agree when neither denies an access the other asks for. Two write-only opens denying
  // reads get along, since neither reads; a reader denying reads and a write-only open denying
  // reads do not, since the first does what the second denies.
  const ShareCase cases[] = {
      {"two deny-none writers", kReadWriteNone, kReadWriteNone, true},
      {"deny-all writer then a reader", kReadWriteDenyAll, kReadNone, false},
      {"deny-all reader then another", kReadDenyAll, kReadDenyAll, false},
      {"two readers denying writes", kReadDenyWrite, kReadDenyWrite, true},
      {"reader denying writes then a writer", kReadDenyWrite, kReadWriteNone, false},
      {"writer denying writes then a reader", kReadWriteDenyWrite, kReadNone, true},
      {"two writers denying writes", kReadWriteDenyWrite, kReadWriteDenyWrite, false},
      {"two write-only opens denying reads", kWriteDenyRead, kWriteDenyRead, true},
      {"write-only denying reads then a reader", kWriteDenyRead, kReadNone, false},
      {"reader denying reads then a write-only", kReadDenyRead, kWriteDenyRead, false},
  };
  FileSystem& fs = DefaultFileSystem();
  for (const ShareCase& c : cases) {
    for (bool swapped : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (swapped ? ", the other way round" : ""));
      const std::string path = PathOf("share");
      const Sharing& a = swapped ? c.second : c.first;
      const Sharing& b = swapped ? c.first : c.second;
      std::unique_ptr<File> first;
      std::unique_ptr<File> second;
      // The handle's write flag is taken from the sharing value, so the access it gets and the
      // access it declares match.
      ASSERT_EQ(fs.Open(path, {a.writes, true, a}, &first), kSuccess);
      EXPECT_EQ(fs.Open(path, {b.writes, true, b}, &second),
                c.allowed ? kSuccess : kSharingViolation);
      // A refused open must leave the pointer empty as well as return the error.
      EXPECT_EQ(second != nullptr, c.allowed);
      first.reset();
      second.reset();
      // The second open now succeeds whatever the case expected, which proves that closing the
      // first withdrew its claims. All rounds share one path, so a claim left behind would spoil
      // the next.
      EXPECT_EQ(fs.Open(path, {b.writes, true, b}, &second), kSuccess) << "once the first closed";
    }
  }
}

TEST_F(OsFiles, SharingHoldsAcrossProcessesAndAgainstOpensThatTakeNoPart) {
  const std::string path = PathOf("across");
  std::unique_ptr<File> exclusive;
  ASSERT_EQ(DefaultFileSystem().Open(path, {true, true, kReadWriteDenyAll}, &exclusive), kSuccess);
  // This open passes no Sharing value, so even a holder that denies everything does not stop it.
  auto plain = OpenOrFail(path, {true, false});
  EXPECT_NE(plain, nullptr) << "an open stating no sharing is refused nothing";
  pid_t child = ::fork();
  if (child == 0) {
    std::unique_ptr<File> own;
    if (DefaultFileSystem().Open(path, {false, false, kReadNone}, &own) != kSharingViolation)
      ::_exit(2);
    ::_exit(0);
  }
  int status = -1;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process is refused";
}

TEST_F(OsFiles, ShareWidensAHandleOnlyWhenNoOtherOpenConflicts) {
  const std::string path = PathOf("widen");
  FileSystem& fs = DefaultFileSystem();
  std::unique_ptr<File> mine;
  std::unique_ptr<File> theirs;
  ASSERT_EQ(fs.Open(path, {true, true, kReadNone}, &mine), kSuccess);
  ASSERT_EQ(fs.Open(path, {false, false, kReadNone}, &theirs), kSuccess);
  EXPECT_EQ(mine->Share(kReadWriteDenyWrite), kSuccess) << "the other open only reads";
  // A refused widening must leave the handle with the sharing it had. The two opens below check
  // both halves: reading is still allowed, and writing is still denied by the earlier grant.
  EXPECT_EQ(mine->Share(kReadDenyAll), kSharingViolation) << "the other open reads";
  theirs.reset();
  EXPECT_EQ(fs.Open(path, {false, false, kReadNone}, &theirs), kSuccess)
      << "the refused widening left no denial of reads behind";
  theirs.reset();
  EXPECT_EQ(fs.Open(path, {true, false, kReadWriteNone}, &theirs), kSharingViolation)
      << "the granted widening denies writers";
}

TEST_F(OsFiles, AReadOnlyHandleTakesFullPartInSharing) {
  const std::string path = PathOf("ro-share");
  // The later opens do not create the file, so it has to be made first.
  FileSystem& fs = DefaultFileSystem();
  { auto made = OpenOrFail(path, {true, true}); }
  std::unique_ptr<File> reader;
  std::unique_ptr<File> writer;
  ASSERT_EQ(fs.Open(path, {false, false, kReadDenyWrite}, &reader), kSuccess);
  EXPECT_EQ(fs.Open(path, {true, false, kReadWriteNone}, &writer), kSharingViolation);
  reader.reset();
  ASSERT_EQ(fs.Open(path, {true, false, kReadWriteDenyAll}, &writer), kSuccess);
  EXPECT_EQ(fs.Open(path, {false, false, kReadNone}, &reader), kSharingViolation);
}

TEST_F(OsFiles, DeleteIsRefusedWhileAnOpenTakesPartInSharing) {
  const std::string path = PathOf("busy");
  FileSystem& fs = DefaultFileSystem();
  std::unique_ptr<File> open;
  // The handle only reads and denies nothing, yet stating a sharing value is enough to block
  // deletion.
  ASSERT_EQ(fs.Open(path, {false, true, kReadNone}, &open), kSuccess);
  EXPECT_EQ(fs.Delete(path), kSharingViolation);
  EXPECT_TRUE(fs.Exists(path));
  open.reset();
  auto plain = OpenOrFail(path, {true, false});
  EXPECT_EQ(fs.Delete(path), kSuccess) << "an open stating no sharing does not hold the file";
  EXPECT_FALSE(fs.Exists(path));
}

TEST_F(OsFiles, RenameCopyAndDelete) {
  FileSystem& fs = DefaultFileSystem();
  auto file = OpenOrFail(PathOf("a"), {true, true});
  ASSERT_EQ(file->Write(0, "hello", 5), kSuccess);
  file.reset();
  EXPECT_EQ(fs.Copy(PathOf("a"), PathOf("b"), false), kSuccess);
  EXPECT_EQ(fs.Copy(PathOf("a"), PathOf("b"), false), kAccessDenied) << "no silent overwrite";
  EXPECT_EQ(fs.Copy(PathOf("a"), PathOf("b"), true), kSuccess);
  // POSIX rename would silently replace the target, so the refusal has to come from the file
  // system layer itself.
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
  // Neither "x" nor the file exists yet, so the path has to be resolved without them. The result
  // must equal the one obtained once the file is there, and the one reached through a symbolic
  // link.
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

TEST(WaitHook, RetryLoopsCallTheInstalledHookInPlaceOfThePause) {
  hook_calls = 0;
  SetWaitHook(&CountingHook);
  Wait();
  Wait();
  EXPECT_EQ(hook_calls, 2);
  // A null hook brings the ordinary pause back, so the third Wait leaves the count at 2.
  SetWaitHook(nullptr);
  Wait();
  EXPECT_EQ(hook_calls, 2);
}

std::vector<WaitEvent> told;
void RecordNotice(WaitEvent event, int64_t) {
  told.push_back(event);
}

// A wait pauses longer and longer between tries instead of spinning, says
// once that it waits, and ends at its bound.
TEST(Waiter, ALongWaitPausesIsToldOnceAndEndsAtItsBound) {
  told.clear();
  SetWaitNotice(&RecordNotice);
  // The bound lies 300 ms after the moment of the notice, which leaves room for the waiting notice
  // before the wait gives up.
  SetWaitBound(kWaitNoticeMilliseconds + 300);
  int tries = 0;
  {
    // The inner block destroys the waiter before the notices are compared, so that its end is
    // among them.
    Waiter waiter;
    while (waiter.Next()) ++tries;
  }
  SetWaitBound(0);
  SetWaitNotice(nullptr);
  EXPECT_EQ(told,
            (std::vector<WaitEvent>{WaitEvent::kWaiting, WaitEvent::kGivingUp, WaitEvent::kEnded}));
  // Pauses growing to 50 ms allow a few dozen tries in that time; a loop
  // that only yields would make millions.
  EXPECT_GT(tries, 5);
  EXPECT_LT(tries, 1000);
}

TEST(Clock, MillisecondsSinceStartNeverGoesBack) {
  int64_t first = MillisecondsSinceStart();
  int64_t second = MillisecondsSinceStart();
  // Two calls can fall within the same millisecond, so equal values are allowed.
  EXPECT_GE(first, 0);
  EXPECT_GE(second, first);
}

}  // namespace
}  // namespace songloft::os
