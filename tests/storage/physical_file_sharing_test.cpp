// One physical file per file in the process, found by canonical path and
// released by its last user; every sharing mode reads back what it wrote;
// opens of one file in the process refuse each other nothing while another
// program is refused by the strictest of them; a lock failure that is not
// another holder's is an error, never waited on; the default internal-error
// handler ends the program with exit code 2.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "os/Errors.h"
#include "os/FileSystem.h"
#include "storage/pager/FileLocks.h"
#include "storage/pager/InternalError.h"
#include "storage/pager/PhysicalFile.h"
#include "support/DispatchFixtures.h"
#include "support/PageFileFixture.h"

namespace songloft::storage {
namespace {

class FileSharing : public testing::PageFileTest {};

TEST_F(FileSharing, OpensOfOneFileShareOnePhysicalFileUntilTheLastLetsGo) {
  std::filesystem::create_directory(PathOf("d"));
  auto first = OpenWritable(PathOf("d/f.pgf"));
  // This spells d/f.pgf in another way, so a lookup by the text as given would make a second
  // object with a cache of its own.
  auto second = OpenWritable(PathOf("d/../d/./f.pgf"));
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(first->Name(), std::filesystem::canonical(PathOf("d/f.pgf")).string());
  auto other = OpenWritable(PathOf("d/g.pgf"));
  EXPECT_NE(first.get(), other.get());

  first->EnterWriteMode();
  first->Insert("k", "v");
  EXPECT_TRUE(second->HasChanges()) << "uncommitted changes are visible to every user";
  // Discard drops the insert before either user lets go, so HasChanges would be false below even
  // on the old object. It is the empty cache that tells a new object from a kept one.
  first->Discard();
  first.reset();
  second.reset();
  auto again = OpenWritable(PathOf("d/f.pgf"));
  EXPECT_FALSE(again->HasChanges());
  EXPECT_EQ(again->CachedPageCount(), 0u) << "a new physical file after the last user let go";
}

TEST_F(FileSharing, OpenOfAMissingFileWithoutCreateFails) {
  std::shared_ptr<PhysicalFile> file;
  // The directory exists here and the file does not, which gives 2; in the next call the directory
  // is missing too, which gives 3. Neither call sets the pointer.
  EXPECT_EQ(PhysicalFile::Open(PathOf("missing.pgf"), testing::kReadWriteShared, &file), 2);
  EXPECT_EQ(PhysicalFile::Open(PathOf("no/dir/x.pgf"), testing::kReadWriteShared, &file), 3);
  EXPECT_EQ(file, nullptr);
}

TEST_F(FileSharing, EverySharingModeReadsBackWhatItWrote) {
  const uint32_t modes[] = {0x02, 0x12, 0x22, 0x32, 0x42};
  for (uint32_t mode : modes) {
    SCOPED_TRACE(mode);
    std::string path = PathOf("mode" + std::to_string(mode) + ".pgf");
    {
      std::shared_ptr<PhysicalFile> file;
      ASSERT_EQ(PhysicalFile::Open(path, mode | kModeCreate, &file), 0);
      for (int round = 0; round < 3; ++round) {
        file->EnterWriteMode();
        file->Insert("key" + std::to_string(round), std::string(500, 'a' + round));
        ASSERT_EQ(file->EndOperation(), 0);
        file->ReturnToReadMode();
      }
      // Each of the three rounds commits once, which accounts for 3, so the count stood at 1
      // before the first round.
      EXPECT_EQ(file->ChangeCount(), 4);
      file->EndOperation();
    }
    std::shared_ptr<PhysicalFile> file;
    // Clearing the access bits takes the write access off and keeps the sharing bits, so each file
    // is read back under the sharing it was written with. Round 2 wrote 'a' + 2, hence the run of
    // 'c' under key2.
    ASSERT_EQ(PhysicalFile::Open(path, mode & ~kModeAccessMask, &file), 0);
    auto items = ReadAllItems(*file);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items["key2"], std::string(500, 'c'));
  }
}

TEST_F(FileSharing, ReadOnlyOpenCannotCommitAndReportsTheRefusal) {
  std::string path = PathOf("ro.pgf");
  {
    auto file = OpenWritable(path);
    InsertAndCommit(*file, "a", "1");
  }
  std::shared_ptr<PhysicalFile> file;
  ASSERT_EQ(PhysicalFile::Open(path, testing::kReadOnlyShared, &file), 0);
  // Write mode and the insert report nothing; the refusal comes when EndOperation has to commit.
  // The single item counted afterwards shows that the refused insert does not linger in memory.
  file->EnterWriteMode();
  file->Insert("b", "2");
  EXPECT_EQ(file->EndOperation(), 5) << "access denied: the handle reads only";
  file->ReturnToReadMode();
  EXPECT_EQ(ReadAllItems(*file).size(), 1u);
}

// Another program: a child forked before this process opens the file, which
// opens it in each mode asked, lets it go again and answers the result.
class OtherProgram {
 public:
  // The fork must come before the parent opens the file: a child forked later would inherit the
  // open descriptor and the parent's record of its open files, and would answer as a sharer and
  // not as another program. When a pipe cannot be made, child_ stays -1 and Open answers -1.
  explicit OtherProgram(const std::string& path) {
    if (::pipe(requests_) != 0 || ::pipe(answers_) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(requests_[1]);
      uint32_t mode = 0;
      // The loop ends when read meets the end of the pipe, which happens once no write end is
      // open. That is why the child first closes its own copy of requests_[1]; with it open, the
      // child would wait for itself.
      while (::read(requests_[0], &mode, sizeof mode) == sizeof mode) {
        std::shared_ptr<PhysicalFile> file;
        const int result = PhysicalFile::Open(path, mode, &file);
        // Let go before answering, so that the child no longer has the file open by the time the
        // parent goes on.
        file.reset();
        if (::write(answers_[1], &result, sizeof result) != sizeof result) break;
      }
      ::_exit(0);
    }
  }
  ~OtherProgram() {
    // The ends are closed before the wait because closing requests_[1] is what ends the child's
    // loop; waiting first would block for good. The check on child_ matters since waitpid with -1
    // waits for any child of the process.
    for (int end : {requests_[0], requests_[1], answers_[0], answers_[1]}) ::close(end);
    if (child_ > 0) ::waitpid(child_, nullptr, 0);
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  int Open(uint32_t mode) {
    int result = -1;
    if (::write(requests_[1], &mode, sizeof mode) != sizeof mode) return -1;
    if (::read(answers_[0], &result, sizeof result) != sizeof result) return -1;
    return result;
  }

 private:
  int requests_[2] = {-1, -1};
  int answers_[2] = {-1, -1};
  pid_t child_ = -1;
};

TEST_F(FileSharing, OpensInTheProcessShareWhileOtherProgramsMeetTheStrictestOfThem) {
  const std::string path = PathOf("strict.pgf");
  { auto made = OpenWritable(path); }
  OtherProgram other(path);
  auto shared = OpenWritable(path);
  EXPECT_EQ(other.Open(testing::kReadOnlyShared), 0);
  EXPECT_EQ(other.Open(0x12), os::kSharingViolation) << "this process writes";
  std::shared_ptr<PhysicalFile> alone;
  ASSERT_EQ(PhysicalFile::Open(path, 0x12, &alone), 0) << "the process's own opens agree";
  EXPECT_EQ(alone.get(), shared.get());
  EXPECT_EQ(other.Open(testing::kReadOnlyShared), os::kSharingViolation)
      << "the deny-all open keeps other programs out";
  // Both opens go before the next question, so the answer shows the sharing lifted with the last
  // user, not what remains when the deny-all open alone has ended.
  alone.reset();
  shared.reset();
  EXPECT_EQ(other.Open(testing::kReadOnlyShared), 0) << "the last user let go";
}

TEST_F(FileSharing, AnotherProgramsDenyingOpenRefusesThisOneWhicheverCameFirst) {
  const std::string path = PathOf("theirs.pgf");
  { auto made = OpenWritable(path); }
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t child = ::fork();
  if (child == 0) {
    std::shared_ptr<PhysicalFile> file;
    char answer = PhysicalFile::Open(path, 0x22, &file) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &answer, 1);
    (void)!::read(release[0], &answer, 1);
    ::_exit(0);
  }
  char answer = 0;
  // This read blocks until the child has tried its open, so the opens below are sure to meet its
  // sharing. The child keeps the file until a byte arrives on release.
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'y');
  std::shared_ptr<PhysicalFile> file;
  EXPECT_EQ(PhysicalFile::Open(path, testing::kReadWriteShared, &file), os::kSharingViolation)
      << "the other program denies writing";
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(PhysicalFile::Open(path, testing::kReadOnlyShared, &file), 0) << "reading it may";
  EXPECT_EQ(ReadAllItems(*file).size(), 0u);
  (void)!::write(release[1], &answer, 1);
  ::waitpid(child, nullptr, 0);
  for (int end : {ready[0], ready[1], release[0], release[1]}) ::close(end);
}

// Files whose locks fail as a descriptor without the access would: not a
// refusal by another holder, so nothing may wait for it to pass.
class LockFailingFile final : public os::File {
 public:
  explicit LockFailingFile(std::unique_ptr<os::File> base) : base_(std::move(base)) {}
  int Read(uint64_t offset, void* buffer, size_t length, size_t* read_count) override {
    return base_->Read(offset, buffer, length, read_count);
  }
  int Write(uint64_t offset, const void* buffer, size_t length) override {
    return base_->Write(offset, buffer, length);
  }
  int Sync() override { return base_->Sync(); }
  int Size(uint64_t* size) override { return base_->Size(size); }
  int SetEnd(uint64_t size) override { return base_->SetEnd(size); }
  // Fails for any range, held or not, while Share still passes through. An open therefore gets
  // past the sharing step and fails at the first range it has to lock.
  int Lock(uint64_t, uint64_t) override { return os::kInvalidHandle; }
  int Unlock(uint64_t offset, uint64_t length) override { return base_->Unlock(offset, length); }
  int Share(const os::Sharing& sharing) override { return base_->Share(sharing); }
  bool Writable() const override { return base_->Writable(); }
  const std::string& Path() const override { return base_->Path(); }

 private:
  std::unique_ptr<os::File> base_;
};

class LockFailingFileSystem final : public os::FileSystem {
 public:
  int Open(const std::string& path, os::OpenMode mode, std::unique_ptr<os::File>* file) override {
    std::unique_ptr<os::File> base;
    int error = os::DefaultFileSystem().Open(path, mode, &base);
    if (error == 0) *file = std::make_unique<LockFailingFile>(std::move(base));
    return error;
  }
  int Delete(const std::string& path) override { return os::DefaultFileSystem().Delete(path); }
  int Rename(const std::string& from, const std::string& to) override {
    return os::DefaultFileSystem().Rename(from, to);
  }
  int Copy(const std::string& from, const std::string& to, bool replace_existing) override {
    return os::DefaultFileSystem().Copy(from, to, replace_existing);
  }
  bool Exists(const std::string& path) override { return os::DefaultFileSystem().Exists(path); }
};

TEST_F(FileSharing, ALockFailureThatIsNoOtherHoldersIsReportedNotWaitedOn) {
  const std::string path = PathOf("failing.pgf");
  { InsertAndCommit(*OpenWritable(path), "a", "1"); }
  LockFailingFileSystem failing;
  os::ScopedFileSystem installed(failing);
  std::shared_ptr<PhysicalFile> file;
  EXPECT_EQ(PhysicalFile::Open(path, testing::kReadOnlyShared, &file), os::kInvalidHandle)
      << "the bracket of the open cannot take its reader lock";
  ASSERT_EQ(PhysicalFile::Open(path, 0x12, &file), 0) << "a deny-all open takes no bracket lock";
  // kWait sets no limit, so a failure taken for another holder's lock would hang the test here;
  // the call below would sit out its limit instead.
  EXPECT_EQ(file->LockNumber(7, LockWait::kWait), os::kInvalidHandle);
  EXPECT_EQ(file->LockNumberFor(7, 60000), os::kInvalidHandle);
}

TEST(FailingLocks, HoldsAndTableLocksPostTheFailureInsteadOfWaiting) {
  storage::testing::TemporaryDirectory directory;
  driver::ClearError();
  storage::testing::PeopleTable people;
  ASSERT_EQ(people.Create(), 0);
  ASSERT_EQ(people.Open(), 0);
  ASSERT_NE(people.Add(1, "ADA"), 0u);
  ASSERT_EQ(people.Close(), 0);
  LockFailingFileSystem failing;
  os::ScopedFileSystem installed(failing);
  ASSERT_EQ(people.Open(0x12), 0) << "a deny-all open takes no bracket lock";
  people.Call(driver::op::kLock);
  EXPECT_EQ(driver::LastError(), os::kInvalidHandle);
  people.Call(driver::op::kLockSeconds, {60});
  EXPECT_EQ(driver::LastError(), os::kInvalidHandle);
  // The hold is asked for first and taken by the read that follows. Record 2 is the one added
  // above, the first number a record gets.
  people.Call(driver::op::kHold);
  people.Call(driver::op::kGetByPointer, {2});
  EXPECT_EQ(driver::LastError(), os::kInvalidHandle) << "a hold without limit gives up at once";
  // Closed by hand while the failing file system is still installed: people is declared before it
  // and would otherwise be destroyed after it.
  EXPECT_EQ(people.Close(), 0);
}

TEST(InternalErrorDeathTest, DefaultHandlerEndsTheProgramWithExitCodeTwo) {
  SetInternalErrorHandler(nullptr);
  EXPECT_EXIT(InternalError(InternalCheck::kDuplicateKey), ::testing::ExitedWithCode(2),
              "Internal error : pgtree line 141");
}

void ReturningHandler(int) {}

TEST(InternalErrorDeathTest, HandlerThatReturnsStillStops) {
  SetInternalErrorHandler(&ReturningHandler);
  // An empty pattern matches any output, so this asks just that the process dies although the
  // handler came back. The handler is process-wide, so null puts the default back for later tests.
  EXPECT_DEATH(InternalError(InternalCheck::kSplitTooFewItems), "");
  SetInternalErrorHandler(nullptr);
}

}  // namespace
}  // namespace songloft::storage
