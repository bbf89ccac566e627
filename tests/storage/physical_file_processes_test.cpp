// Two programs on one page file: readers share the file lock, a writer
// waits until their brackets end, and a reader's next bracket sees the
// writer's commit through the larger ChangeCount. The other programs are
// forked children driven through pipes; a child reports 'W' the first time
// its wait hook runs (it is waiting for a lock) and 'D' when its step is done.
#include <gtest/gtest.h>

#include <string>

#include "storage/pager/InternalError.h"
#include "storage/pager/PhysicalFile.h"
#include "support/ChildProgram.h"
#include "support/PageFileFixture.h"

namespace songloft::storage {
namespace {

using testing::Child;

class TwoPrograms : public testing::PageFileTest {};

TEST_F(TwoPrograms, ReadersShareAWriterWaitsAndTheReaderSeesItsCommit) {
  std::string path = PathOf("shared.pgf");
  {
    auto file = OpenWritable(path);
    InsertAndCommit(*file, "a", "1");
  }
  // Forked before this program opens the file again, so that no child
  // inherits its handle.
  Child reader([&](Child& self) {
    self.Command();
    std::shared_ptr<PhysicalFile> file;
    if (PhysicalFile::Open(path, testing::kReadOnlyShared, &file) != 0) ::_exit(4);
    Item item;
    if (!file->FindExact("a", &item)) ::_exit(5);
    self.Report('D');  // holds its reader lock until told
    self.Command();
    file->EndOperation();
    self.Report('E');
  });
  Child writer([&](Child& self) {
    self.Command();
    std::shared_ptr<PhysicalFile> file;
    if (PhysicalFile::Open(path, testing::kReadWriteShared, &file) != 0) ::_exit(4);
    file->EnterWriteMode();
    file->Insert("b", "2");
    if (file->EndOperation() != 0) ::_exit(6);
    self.Report('D');
  });
  ASSERT_TRUE(reader.Started());
  ASSERT_TRUE(writer.Started());

  std::shared_ptr<PhysicalFile> file;
  ASSERT_EQ(PhysicalFile::Open(path, testing::kReadOnlyShared, &file), 0);
  Item item;
  ASSERT_TRUE(file->FindExact("a", &item));  // this program's bracket is open
  int32_t seen_change_count = file->ChangeCount();

  reader.Send('r');
  char report = reader.Next();
  if (report == 'W') report = reader.Next();  // a taken reader slot moves it on
  EXPECT_EQ(report, 'D') << "a second reader shares the file lock";

  writer.Send('w');
  EXPECT_EQ(writer.Next(), 'W') << "the writer waits while readers hold their brackets";

  EXPECT_EQ(file->EndOperation(), 0);
  reader.Send('e');
  EXPECT_EQ(reader.Next(), 'E');
  EXPECT_EQ(writer.Next(), 'D') << "the writer goes on once both brackets ended";
  EXPECT_EQ(reader.Finish(), 0);
  EXPECT_EQ(writer.Finish(), 0);

  EXPECT_EQ(file->Header().change_count, seen_change_count) << "no bracket yet";
  ASSERT_TRUE(file->FindExact("b", &item)) << "the next bracket drops the stale cache";
  EXPECT_EQ(item.data, "2");
  EXPECT_EQ(file->ChangeCount(), seen_change_count + 1);
  file->EndOperation();
}

TEST_F(TwoPrograms, RecordLocksExcludeOtherHoldersAndTheSameHandle) {
  std::string path = PathOf("holds.pgf");
  {
    auto file = OpenWritable(path);
    InsertAndCommit(*file, "a", "1");
  }
  Child other([&](Child& self) {
    self.Command();
    std::shared_ptr<PhysicalFile> mine;
    if (PhysicalFile::Open(path, testing::kReadWriteShared, &mine) != 0) ::_exit(4);
    if (mine->LockNumber(256, LockWait::kNoWait) == 0) ::_exit(7);
    if (mine->LockNumberFor(256, 0) == 0) ::_exit(8);
    if (mine->LockNumber(255, LockWait::kNoWait) != 0) ::_exit(9);
    mine->LockNumber(256, LockWait::kWait);  // reports 'W', then waits for the release
    self.Report('D');
  });
  ASSERT_TRUE(other.Started());
  auto file = OpenWritable(path);
  ASSERT_EQ(file->LockNumber(256, LockWait::kNoWait), 0);
  EXPECT_NE(file->LockNumber(256, LockWait::kNoWait), 0) << "another open through this handle";
  EXPECT_EQ(file->LockNumber(257, LockWait::kNoWait), 0);
  other.Send('g');
  EXPECT_EQ(other.Next(), 'W');
  file->UnlockNumber(256);
  EXPECT_EQ(other.Next(), 'D');
  EXPECT_EQ(other.Finish(), 0);
  file->UnlockNumber(257);
  try {
    file->UnlockNumber(257);
    ADD_FAILURE() << "unlocking a number not locked must stop";
  } catch (const InternalErrorStop& stop) {
    EXPECT_EQ(stop.check, static_cast<int>(InternalCheck::kUnlockFailed));
  }
}

}  // namespace
}  // namespace songloft::storage
