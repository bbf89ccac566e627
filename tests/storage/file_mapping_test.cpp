// Reading committed pages through a map of the file: the same items as
// reading the file, a grown file mapped anew, and a file cut from under the
// map stopping with a read failure instead of a signal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>

#include "storage/InternalError.h"
#include "storage/PageFile.h"
#include "storage/PhysicalFile.h"
#include "support/PageFileFixture.h"

namespace songloft::storage {
namespace {

using testing::ScopedCacheBudget;
using testing::Varied;

class ScopedFileMapping {
 public:
  explicit ScopedFileMapping(bool on) : saved_(FileMappingEnabled()) { SetFileMapping(on); }
  ~ScopedFileMapping() { SetFileMapping(saved_); }
  ScopedFileMapping(const ScopedFileMapping&) = delete;
  ScopedFileMapping& operator=(const ScopedFileMapping&) = delete;

 private:
  bool saved_;
};

std::string Key(int n) {
  return "item" + std::to_string(100000 + n);
}

// Unpacked pages of varied bytes, and packed ones of blank-padded records.
std::string Data(int n) {
  return n % 2 == 0 ? Varied(150, n) : std::string(120, ' ') + std::to_string(n);
}

class FileMap : public testing::PageFileTest {
 protected:
  void Fill(const std::string& path, int from, int to) {
    auto file = OpenWritable(path);
    file->EnterWriteMode();
    for (int n = from; n < to; ++n) {
      file->Insert(Key(n), Data(n));
      model_[Key(n)] = Data(n);
    }
    ASSERT_EQ(file->EndOperation(), 0);
  }

  // A reader that has read every item of a file of `count` items once.
  std::shared_ptr<PhysicalFile> ReaderOfFilled(const std::string& path, int count) {
    Fill(path, 0, count);
    auto reader = OpenReadOnly(path);
    EXPECT_EQ(ReadAllItems(*reader), model_);
    return reader;
  }

  // A budget this small reads most pages again and again.
  ScopedCacheBudget budget_{1};
  ScopedFileMapping mapping_{true};
  std::map<std::string, std::string> model_;
};

TEST_F(FileMap, PagesReadThroughTheMapAreThoseReadFromTheFile) {
  const std::string path = PathOf("same.pgf");
  Fill(path, 0, 4000);
  for (bool mapped : {true, false}) {
    ScopedFileMapping mapping(mapped);
    auto file = OpenReadOnly(path);
    EXPECT_EQ(ReadAllItems(*file), model_) << "mapped " << mapped;
    if (mapped) {
      EXPECT_GT(file->MappedBytes(), 0u);
    } else {
      EXPECT_EQ(file->MappedBytes(), 0u);
    }
  }
}

TEST_F(FileMap, AFileThatGrewIsMappedAgainToItsNewEnd) {
  const std::string path = PathOf("grown.pgf");
  auto reader = ReaderOfFilled(path, 2000);
  // The first map reaches to the next MiB.
  ASSERT_LT(reader->MappedBytes(), uint64_t{1} << 20);

  // Another program's commits, beyond the first map's end.
  const std::string other = PathOf("other.pgf");
  WriteFileBytes(other, ReadFileBytes(path));
  Fill(other, 2000, 16000);
  WriteFileBytes(path, ReadFileBytes(other));

  EXPECT_EQ(ReadAllItems(*reader), model_);
  EXPECT_GT(reader->MappedBytes(), uint64_t{1} << 20);
}

TEST_F(FileMap, AFileCutFromUnderTheMapStopsWithAReadFailure) {
  const std::string path = PathOf("cut.pgf");
  auto reader = ReaderOfFilled(path, 4000);
  ASSERT_GT(reader->MappedBytes(), 8192u);
  // Another program cuts the file; its header stays as it was, so the
  // reader keeps its map and its limit.
  ASSERT_EQ(::truncate(path.c_str(), 4096), 0);
  try {
    ReadAllItems(*reader);
    ADD_FAILURE() << "reading past the cut went on";
  } catch (const InternalErrorStop& stop) {
    EXPECT_EQ(stop.check, static_cast<int>(InternalCheck::kReadFailed));
  }
}

}  // namespace
}  // namespace songloft::storage
