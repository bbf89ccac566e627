// A damaged page file never crashes the engine and never reads out of
// bounds: a bad header is refused at open, and a damaged page stops through
// the internal-error handler with the number of the check that failed.
#include <gtest/gtest.h>

#include <string>

#include "storage/format/Coding.h"
#include "storage/format/PageCodec.h"
#include "storage/pager/InternalError.h"
#include "storage/pager/PhysicalFile.h"
#include "support/PageFileFixture.h"

namespace songloft::storage {
namespace {

using testing::Varied;

// Builds a tree of 90 items, notes where its pages lie and keeps the file's bytes. Tests then
// write altered copies of those bytes and read them back.
class DamagedFile : public testing::PageFileTest {
 protected:
  void SetUp() override {
    PageFileTest::SetUp();
    path_ = PathOf("damaged.pgf");
    auto file = OpenWritable(path_);
    file->EnterWriteMode();
    // Counting from 100 keeps each number at three digits, so the keys sort in the order they are
    // inserted. The "run" keys sort after them all and fill the last leaves.
    for (int n = 0; n < 60; ++n) file->Insert("key" + std::to_string(100 + n), Varied(200, n));
    // One leaf of repeated bytes, so that it is stored packed.
    for (int n = 0; n < 30; ++n)
      file->Insert("run" + std::to_string(100 + n), std::string(300, 'r'));
    ASSERT_EQ(file->EndOperation(), 0);
    file->ReturnToReadMode();
    header_ = file->Header();
    root_ = file->RootPageNumber();
    auto root = file->DescribePage(root_);
    // The tests need a root directly above the leaves: they patch its index items and treat its
    // children as leaf pages.
    ASSERT_EQ(root.level, 1);
    leaf_ = root.children[1];
    for (int64_t child : root.children) {
      auto page = file->DescribePage(child);
      // Tests for the prefix "run". A leaf that begins with a "key" item and only ends with runs
      // is passed over, because its contents are mixed.
      if (page.keys.front().rfind("run", 0) == 0) packed_leaf_ = child;
    }
    file->EndOperation();
    ASSERT_GE(packed_leaf_, 0);
    original_ = ReadFileBytes(path_);
  }

  // Writes `bytes` over the file at `offset`.
  void Damage(uint64_t offset, const std::string& bytes) {
    // Each call starts from the original bytes, so damage from one case does not carry over to the
    // next.
    std::string damaged = original_;
    // Replacing bytes with the same number of bytes keeps the file's length and all later offsets.
    // An offset past the end would throw std::out_of_range.
    damaged.replace(offset, bytes.size(), bytes);
    WriteFileBytes(path_, damaged);
  }

  // Opens the file and reads every item; returns the internal-error check
  // that stopped it, or 0.
  int ReadAllAndCatch() {
    try {
      std::shared_ptr<PhysicalFile> file;
      // Opening must succeed even with damaged pages, which are noticed only when they are read.
      // EXPECT is used because ASSERT cannot return from a function with a result, hence the null
      // check below.
      EXPECT_EQ(PhysicalFile::Open(path_, testing::kReadOnlyShared, &file), 0);
      if (file != nullptr) ReadAllItems(*file);
    } catch (const InternalErrorStop& stop) {
      return stop.check;
    }
    return 0;
  }

  std::string path_;
  std::string original_;
  FileHeader header_;
  int64_t root_ = -1;
  int64_t leaf_ = -1;
  int64_t packed_leaf_ = -1;
};

// Builds the bytes of a field as the file stores them: 500 is 0x01F4 and becomes F4 01.
std::string Little16(uint16_t value) {
  std::string bytes;
  AppendLittle16(&bytes, value);
  return bytes;
}

std::string Little32(uint32_t value) {
  std::string bytes;
  AppendLittle32(&bytes, value);
  return bytes;
}

TEST_F(DamagedFile, DamagedPagesStopWithTheirCheck) {
  uint64_t leaf = PageOffset(leaf_);
  uint64_t packed = PageOffset(packed_leaf_);
  uint64_t root = PageOffset(root_);
  struct Case {
    const char* name;
    uint64_t offset;
    std::string bytes;
    InternalCheck check;
  };
  // A page's stored size must be its zone number times the unit size, so the first case writes the
  // size of the next zone up. In the root, the first index item's child number lies four bytes
  // into the body. Naming the root as its own child gives level 1 where a leaf is due; without the
  // level check the search would descend forever.
  const Case cases[] = {
      {"stored size of another zone", leaf + kPageStoredSizeAt,
       Little16(static_cast<uint16_t>((ZoneOfPage(header_, static_cast<uint32_t>(leaf_)) + 1) *
                                      kUnitSize)),
       InternalCheck::kPageSizeNotZoneSize},
      {"more items than the body holds", leaf + kPageCountAt, Little16(500),
       InternalCheck::kPageBodyDoesNotDecode},
      {"first item without lengths", leaf + kPageHeaderSize, std::string(1, '\0'),
       InternalCheck::kPageBodyDoesNotDecode},
      {"packed body of garbage", packed + kPageHeaderSize, std::string(40, '\x7F'),
       InternalCheck::kPageBodyDoesNotDecode},
      {"unpacked size beyond a page", packed + kPageUnpackedSizeAt, Little16(0xF000),
       InternalCheck::kPageBodyDoesNotDecode},
      {"page naming another offset", leaf + kPageOwnOffsetAt, Little32(0x12345600),
       InternalCheck::kPageOffsetMismatch},
      {"child not one level down", root + kPageHeaderSize + 4,
       Little32(static_cast<uint32_t>(root_)), InternalCheck::kPageLevelMismatch},
      {"child outside every zone", root + kPageHeaderSize + 4, Little32(0x00FFFFF0),
       InternalCheck::kPageNotInAnyZone},
      {"root outside every zone", kRootPageAt, Little32(0x00FFFFF0),
       InternalCheck::kPageNotInAnyZone},
  };
  // With the cache full, pages are searched where they lie, not loaded.
  for (const size_t budget : {PageCacheBudget(), size_t{1}}) {
    testing::ScopedCacheBudget scoped(budget);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", cache budget " + std::to_string(budget));
      Damage(c.offset, c.bytes);
      // Both passes expect the same check, so a page searched in place must be examined as
      // strictly as a loaded one.
      EXPECT_EQ(ReadAllAndCatch(), static_cast<int>(c.check));
    }
  }
}

TEST_F(DamagedFile, TruncatedFileStopsOnTheMissingPage) {
  // The cut falls 100 bytes into the leaf, after the file header, so opening still works and the
  // failure comes when the page is read.
  WriteFileBytes(path_, original_.substr(0, PageOffset(leaf_) + 100));
  EXPECT_EQ(ReadAllAndCatch(), static_cast<int>(InternalCheck::kReadFailed));
}

TEST_F(DamagedFile, BadHeaderIsRefusedAtOpenAsAnInvalidDataFile) {
  struct Case {
    const char* name;
    uint64_t offset;
    std::string bytes;
  };
  FileHeader overlapping = header_;
  // Zone 1 now ends five units inside zone 2. The rest of the header is a correct one, encoded as
  // usual, so only the overlap can cause the refusal.
  overlapping.zone_end[1] = overlapping.zone_start[2] + 5;
  uint8_t encoded[kFileHeaderSize];
  EncodeFileHeader(overlapping, encoded);
  const Case cases[] = {
      {"wrong magic", kMagicAt, "LfGp"},
      {"overlapping zones", 0, std::string(reinterpret_cast<char*>(encoded), kFileHeaderSize)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Damage(c.offset, c.bytes);
    std::shared_ptr<PhysicalFile> file;
    // A bad header is reported as a returned error, not through the internal-error handler, and
    // the caller gets no file object.
    EXPECT_EQ(PhysicalFile::Open(path_, testing::kReadWriteShared, &file), kInvalidDataFileError);
    EXPECT_EQ(file, nullptr);
  }
}

TEST_F(DamagedFile, MagicLostAfterOpenStopsTheNextAccess) {
  auto file = OpenReadOnly(path_);
  // The file is changed underneath an object that is already open. The search below has to look at
  // the header again rather than rely on the check made at open.
  Damage(kMagicAt, "XXXX");
  try {
    Item item;
    file->FindExact("key100", &item);
    ADD_FAILURE() << "no internal error";
  } catch (const InternalErrorStop& stop) {
    EXPECT_EQ(stop.check, static_cast<int>(InternalCheck::kHeaderCheckFailed));
  }
}

TEST_F(DamagedFile, PendingAreaThatDoesNotWalkStops) {
  FileHeader pointing = header_;
  // The area begins at the old end of the file and is one unit long. The zero unit appended below
  // puts it inside the file, so reading it succeeds; the stored size of 0 is what stops the walk,
  // which could never move past such a page.
  pointing.pending_start = static_cast<uint32_t>(original_.size());
  pointing.pending_end = pointing.pending_start + kUnitSize;
  uint8_t encoded[kFileHeaderSize];
  EncodeFileHeader(pointing, encoded);
  std::string damaged = original_;
  damaged.replace(0, kFileHeaderSize, reinterpret_cast<char*>(encoded), kFileHeaderSize);
  damaged.append(kUnitSize, '\0');  // a "page" whose stored size is 0
  WriteFileBytes(path_, damaged);
  EXPECT_EQ(ReadAllAndCatch(), static_cast<int>(InternalCheck::kPendingAreaCorrupt));
}

TEST_F(DamagedFile, UndamagedFileReadsCompletely) {
  auto file = OpenReadOnly(path_);
  // 60 "key" items and 30 "run" items. Reading them all without a stop shows that the stops in the
  // other tests come from the damage and not from the way the file was built.
  EXPECT_EQ(ReadAllItems(*file).size(), 90u);
}

}  // namespace
}  // namespace songloft::storage
