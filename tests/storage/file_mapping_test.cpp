// Reading committed pages through a map of the file: the same items as
// reading the file, a grown file mapped anew, and a file cut from under the
// map stopping with a read failure instead of a signal.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "storage/PageFile.h"
#include "storage/pager/InternalError.h"
#include "storage/pager/PhysicalFile.h"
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
    // The stop names the file it met the damage in.
    EXPECT_EQ(std::filesystem::path(FileInUse()).filename(), "cut.pgf");
  }
}

// With the cache full, leaves are searched where they lie in the map and
// not cached: exact look-ups, searches for the next item, and walks within
// a prefix give what the whole tree holds.
TEST_F(FileMap, LeavesSearchedInTheMapWithoutCachingThemFindWhatTheTreeHolds) {
  const std::string path = PathOf("searched.pgf");
  // Groups of 1 to 4 items under one prefix, every fifth group missing.
  auto file = OpenWritable(path);
  file->EnterWriteMode();
  std::map<std::string, std::string> items;
  for (int group = 0; group < 1500; ++group) {
    if (group % 5 == 4) continue;
    for (int k = 0; k <= group % 4; ++k) {
      const std::string key = Key(group) + "/" + std::to_string(k);
      items[key] = Data(group * 4 + k);
      file->Insert(key, items[key]);
    }
  }
  ASSERT_EQ(file->EndOperation(), 0);
  file.reset();
  // Opened again, with none of its pages cached.
  auto reader = OpenReadOnly(path);
  // Groups in a scattered order, so that searches go from leaf to leaf.
  for (int step = 0; step < 1500; ++step) {
    const int group = step * 787 % 1500;
    const std::string prefix = Key(group) + "/";
    Item item;
    // An exact look-up of the group's first item, present or not.
    const bool present = group % 5 != 4;
    ASSERT_EQ(reader->FindExact(prefix + "0", &item), present) << prefix;
    if (present) {
      EXPECT_EQ(item.data, items[prefix + "0"]);
    }
    EXPECT_FALSE(reader->FindExact(prefix + "0x", &item));
    // The next item after the prefix, whatever group it is in.
    auto next = items.upper_bound(prefix);
    ASSERT_EQ(reader->FindNext(prefix, &item), next != items.end()) << prefix;
    if (next != items.end()) {
      EXPECT_EQ(item.key, next->first);
      EXPECT_EQ(item.data, next->second);
    }
    // The walk within the prefix: every item of the group, and no more.
    std::vector<std::string> walked;
    Cursor cursor;
    for (bool found = reader->FindNextWithin(prefix, prefix, &item, &cursor); found;
         found = reader->NextWithin(cursor, prefix, &item)) {
      walked.push_back(item.key);
    }
    std::vector<std::string> expected;
    for (auto it = items.lower_bound(prefix); it != items.end() && it->first.starts_with(prefix);
         ++it) {
      expected.push_back(it->first);
    }
    EXPECT_EQ(walked, expected) << prefix;
  }
  EXPECT_GT(reader->PagesSearchedInPlace(), 1000u) << reader->PagesSearchedInPlace();
  EXPECT_EQ(ReadAllItems(*reader), items);
}

// Index pages too are searched in place: with keys this long a page holds
// few, so the tree has levels between its root and its leaves.
TEST_F(FileMap, IndexPagesSearchedInTheMapLeadToTheItemsTheTreeHolds) {
  const std::string path = PathOf("deep.pgf");
  auto file = OpenWritable(path);
  file->EnterWriteMode();
  std::map<std::string, std::string> items;
  auto long_key = [](int n) { return Key(n) + Varied(2000, n); };
  for (int n = 0; n < 600; n += 2) {
    items[long_key(n)] = std::to_string(n);
    file->Insert(long_key(n), std::to_string(n));
  }
  ASSERT_EQ(file->EndOperation(), 0);
  ASSERT_GE(file->DescribePage(file->RootPageNumber()).level, 2);
  file.reset();
  auto reader = OpenReadOnly(path);
  for (int step = 0; step < 600; ++step) {
    const int n = step * 241 % 600;
    Item item;
    ASSERT_EQ(reader->FindExact(long_key(n), &item), n % 2 == 0) << n;
    auto next = items.upper_bound(long_key(n));
    ASSERT_EQ(reader->FindNext(long_key(n), &item), next != items.end()) << n;
    if (next != items.end()) {
      EXPECT_EQ(item.data, next->second);
    }
  }
  EXPECT_GT(reader->PagesSearchedInPlace(), 300u) << reader->PagesSearchedInPlace();
}

// A walk that ended at an item of a leaf not cached knows the item after
// it only while nothing changed: an item added after it is found.
TEST_F(FileMap, AWalkFromALeafNotCachedSeesAnItemAddedSince) {
  const std::string path = PathOf("added.pgf");
  auto writer = OpenWritable(path);
  writer->EnterWriteMode();
  for (int n = 0; n < 3000; ++n) writer->Insert(Key(n) + "/0", Data(n));
  ASSERT_EQ(writer->EndOperation(), 0);
  writer.reset();
  // Opened again, with none of its pages cached.
  auto file = OpenWritable(path);
  for (int n : {100, 1500, 2999}) {
    const std::string prefix = Key(n) + "/";
    Item item;
    Cursor cursor;
    ASSERT_TRUE(file->FindNextWithin(prefix, prefix, &item, &cursor));
    EXPECT_EQ(item.key, prefix + "0");
    ASSERT_GT(file->PagesSearchedInPlace(), 0u);
    file->EnterWriteMode();
    file->Insert(prefix + "1", "added");
    ASSERT_TRUE(file->NextWithin(cursor, prefix, &item)) << prefix;
    EXPECT_EQ(item.key, prefix + "1");
    EXPECT_EQ(item.data, "added");
    EXPECT_FALSE(file->NextWithin(cursor, prefix, &item));
    ASSERT_EQ(file->EndOperation(), 0);
  }
}

}  // namespace
}  // namespace songloft::storage
