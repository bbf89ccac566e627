// One physical file per file in the process, found by canonical path and
// released by its last user; every sharing mode reads back what it wrote;
// the default internal-error handler ends the program with exit code 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "storage/InternalError.h"
#include "storage/PhysicalFile.h"
#include "support/PageFileFixture.h"

namespace songloft::storage {
namespace {

class FileSharing : public testing::PageFileTest {};

TEST_F(FileSharing, OpensOfOneFileShareOnePhysicalFileUntilTheLastLetsGo) {
  std::filesystem::create_directory(PathOf("d"));
  auto first = OpenWritable(PathOf("d/f.pgf"));
  auto second = OpenWritable(PathOf("d/../d/./f.pgf"));
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(first->Name(), std::filesystem::canonical(PathOf("d/f.pgf")).string());
  auto other = OpenWritable(PathOf("d/g.pgf"));
  EXPECT_NE(first.get(), other.get());

  first->EnterWriteMode();
  first->Insert("k", "v");
  EXPECT_TRUE(second->HasChanges()) << "uncommitted changes are visible to every user";
  first->Discard();
  first.reset();
  second.reset();
  auto again = OpenWritable(PathOf("d/f.pgf"));
  EXPECT_FALSE(again->HasChanges());
  EXPECT_EQ(again->CachedPageCount(), 0u) << "a new physical file after the last user let go";
}

TEST_F(FileSharing, OpenOfAMissingFileWithoutCreateFails) {
  std::shared_ptr<PhysicalFile> file;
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
      EXPECT_EQ(file->ChangeCount(), 4);
      file->EndOperation();
    }
    std::shared_ptr<PhysicalFile> file;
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
  file->EnterWriteMode();
  file->Insert("b", "2");
  EXPECT_EQ(file->EndOperation(), 5) << "access denied: the handle reads only";
  file->ReturnToReadMode();
  EXPECT_EQ(ReadAllItems(*file).size(), 1u);
}

TEST(InternalErrorDeathTest, DefaultHandlerEndsTheProgramWithExitCodeTwo) {
  SetInternalErrorHandler(nullptr);
  EXPECT_EXIT(InternalError(InternalCheck::kDuplicateKey), ::testing::ExitedWithCode(2),
              "Internal error : pgtree line 141");
}

void ReturningHandler(int) {}

TEST(InternalErrorDeathTest, HandlerThatReturnsStillStops) {
  SetInternalErrorHandler(&ReturningHandler);
  EXPECT_DEATH(InternalError(InternalCheck::kSplitTooFewItems), "");
  SetInternalErrorHandler(nullptr);
}

}  // namespace
}  // namespace songloft::storage
