// The page-file verifier: a file written by the engine is sound; damage to
// its bytes or to its items is reported, never a crash, whatever byte is
// changed.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "driver/FileControlBlock.h"
#include "driver/OperationCodes.h"
#include "storage/PageFile.h"
#include "storage/format/FileLayout.h"
#include "storage/format/Items.h"
#include "storage/pager/PhysicalFile.h"
#include "support/DispatchFixtures.h"

namespace songloft::storage {
namespace {

using testing::FileBytes;

using testing::PeopleTable;
using testing::TemporaryDirectory;

constexpr int kPeople = 40;
constexpr uint32_t kPeopleTable = 1;  // the first number a new file issues

bool Mentions(const FileCheckReport& report, const std::string& word) {
  for (const std::string& finding : report.findings)
    if (finding.find(word) != std::string::npos) return true;
  return false;
}

std::string AllFindings(const FileCheckReport& report) {
  std::string text;
  for (const std::string& finding : report.findings) text += finding + "\n";
  return text;
}

class FileCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    PeopleTable people;
    ASSERT_EQ(people.Create(), 0);
    ASSERT_EQ(people.Open(), 0);
    for (int i = 1; i <= kPeople; ++i) {
      // Every third person has notes long enough for two chunks.
      people.block.memos[0].buffer.assign(100, ' ');
      if (i % 3 == 0) people.block.memos[0].buffer.replace(0, 60, std::string(60, 'a' + i % 26));
      ASSERT_NE(people.Add(i, "PERSON " + std::to_string(i * 7919 % 1000)), 0u);
    }
    ASSERT_EQ(people.Close(), 0);
    path_ = directory_.path() / "PEOPLE.PGF";
    image_ = FileBytes(path_);
  }

  // Changes the file's items through the engine's tree, below the record
  // layer, then checks it.
  FileCheckReport CheckAfter(const std::function<void(PhysicalFile&)>& change) {
    {
      std::shared_ptr<PhysicalFile> file;
      EXPECT_EQ(PhysicalFile::Open(path_.string(), 0x42, &file), 0);
      file->EnterWriteMode();
      change(*file);
      EXPECT_EQ(file->EndOperation(), 0);
    }
    return CheckPageFile(path_.string());
  }

  TemporaryDirectory directory_;
  std::filesystem::path path_;
  std::string image_;
};

TEST_F(FileCheck, FileWrittenByTheEngineIsSound) {
  const FileCheckReport report = CheckPageFile(path_.string());
  EXPECT_TRUE(report.Sound()) << AllFindings(report);
  EXPECT_EQ(report.tables, 1u);
  EXPECT_EQ(report.records, static_cast<uint64_t>(kPeople));
  EXPECT_EQ(report.key_entries, 2u * kPeople);
  EXPECT_EQ(report.memo_items, 0u + kPeople / 3);
  EXPECT_EQ(report.pages_reached, report.leaf_pages + report.index_pages);
  uint32_t in_zones = 0;
  for (uint32_t pages : report.pages_in_zone) in_zones += pages;
  EXPECT_EQ(in_zones, report.pages_reached);
}

// The definition does not keep a table's OEM attribute: its keys, weighed
// in the OEM set, are still found sound.
TEST_F(FileCheck, TableKeepingStringsInTheOemSetIsSound) {
  PeopleTable people("OEM");
  people.block.flags |= driver::kDeclaredOem;
  ASSERT_EQ(people.Create(), 0);
  ASSERT_EQ(people.Open(), 0);
  for (int i = 1; i <= 30; ++i)
    ASSERT_NE(people.Add(i, std::string("Ren\xE9"
                                        "e \xC4") +
                                std::to_string(i % 7)),
              0u);
  ASSERT_EQ(people.Close(), 0);
  const FileCheckReport report = CheckPageFile((directory_.path() / "OEM.PGF").string());
  EXPECT_TRUE(report.Sound()) << AllFindings(report);
}

TEST_F(FileCheck, EmptyFileIsSoundAndNotAPageFileIsUnreadable) {
  EXPECT_TRUE(CheckPageFileImage("").Sound());
  const FileCheckReport text = CheckPageFileImage(std::string(600, 'x'));
  EXPECT_FALSE(text.readable);
  EXPECT_TRUE(Mentions(text, "magic"));
  EXPECT_FALSE(CheckPageFile((directory_.path() / "missing.PGF").string()).readable);
  // A directory or a device is refused before it is read.
  EXPECT_FALSE(CheckPageFile(directory_.path().string()).readable);
  EXPECT_FALSE(CheckPageFile("/dev/zero").readable);
}

TEST_F(FileCheck, TruncatedFilesAreReported) {
  for (size_t length :
       {size_t{100}, size_t{511}, size_t{512}, image_.size() / 2, image_.size() - 1}) {
    const FileCheckReport report = CheckPageFileImage(std::string_view(image_).substr(0, length));
    EXPECT_FALSE(report.findings.empty()) << "cut at " << length;
  }
}

// A header may claim zones far beyond the file's end: the pages it claims
// are counted, however many, and the first one the tree does not reach is
// named.
TEST_F(FileCheck, PagesTheZonesClaimBeyondTheFileAreCounted) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(image_.data());
  FileHeader header;
  ASSERT_TRUE(DecodeFileHeader(bytes, bytes + image_.size(), &header));
  int last = 0;
  for (int zone = 1; zone < kZoneCount; ++zone)
    if (header.zone_end[zone] > header.zone_start[zone]) last = zone;
  ASSERT_GT(last, 0);
  for (const uint32_t extra : {uint32_t{3}, uint32_t{70'000'000}}) {
    SCOPED_TRACE(extra);
    FileHeader claiming = header;
    const uint32_t first_claimed = header.zone_end[last];
    claiming.zone_end[last] += extra * static_cast<uint32_t>(last);
    for (int zone = last + 1; zone < kZoneCount; ++zone)
      claiming.zone_start[zone] = claiming.zone_end[zone] = claiming.zone_end[last];
    std::string damaged = image_;
    EncodeFileHeader(claiming, reinterpret_cast<uint8_t*>(damaged.data()));
    const FileCheckReport report = CheckPageFileImage(damaged);
    EXPECT_TRUE(Mentions(report, "cut short")) << AllFindings(report);
    EXPECT_TRUE(Mentions(report, std::to_string(extra) +
                                     " page(s) of the zones are not in the tree (the first: page " +
                                     std::to_string(first_claimed) + ")"))
        << AllFindings(report);
  }
}

TEST_F(FileCheck, EveryPageHeaderByteChangedIsReported) {
  FileHeader header;
  const auto* bytes = reinterpret_cast<const uint8_t*>(image_.data());
  ASSERT_TRUE(DecodeFileHeader(bytes, bytes + image_.size(), &header));
  int pages = 0;
  for (int zone = 1; zone < kZoneCount; ++zone) {
    for (uint32_t page = header.zone_start[zone]; page < header.zone_end[zone];
         page += static_cast<uint32_t>(zone)) {
      ++pages;
      for (size_t at = 0; at < 13; ++at) {
        std::string damaged = image_;
        damaged[PageOffset(page) + at] ^= 0x5A;
        const FileCheckReport report = CheckPageFileImage(damaged);
        EXPECT_FALSE(report.Sound()) << "page " << page << " byte " << at;
      }
    }
  }
  EXPECT_GT(pages, 1);
}

// Whatever byte changes, the verifier ends with a report; a file it still
// calls sound must also be one the engine reads to the end.
TEST_F(FileCheck, AnyByteFlippedEndsInAReport) {
  size_t reported = 0;
  for (size_t at = 0; at < image_.size(); ++at) {
    std::string damaged = image_;
    damaged[at] ^= 0xFF;
    const FileCheckReport report = CheckPageFileImage(damaged);
    ASSERT_TRUE(report.readable || !report.findings.empty()) << "byte " << at;
    if (!report.Sound()) ++reported;
  }
  // Only fillers, memo text, unused header bytes and the like go unnoticed.
  EXPECT_GT(reported, image_.size() / 4);
}

// Several bytes at once, and random lengths: still a report every time.
TEST_F(FileCheck, RandomDamageEndsInAReport) {
  std::mt19937 random(20261220);
  size_t reported = 0;
  constexpr int kTrials = 400;
  for (int trial = 0; trial < kTrials; ++trial) {
    std::string damaged = image_;
    const int changes = 1 + static_cast<int>(random() % 16);
    for (int c = 0; c < changes; ++c)
      damaged[random() % damaged.size()] = static_cast<char>(random() % 256);
    if (trial % 5 == 0) damaged.resize(random() % (damaged.size() + 1));
    const FileCheckReport report = CheckPageFileImage(damaged);
    ASSERT_TRUE(report.readable || !report.findings.empty()) << "trial " << trial;
    if (!report.Sound()) ++reported;
  }
  EXPECT_GT(reported, static_cast<size_t>(kTrials / 2));
}

// A commit stopped after its first phase is finished at the next access:
// the verifier checks the file as it will be then, and still sees damage
// to the pending copies.
TEST_F(FileCheck, UnfinishedCommitIsCheckedAsCompleted) {
  std::string pending;
  {
    std::shared_ptr<PhysicalFile> file;
    ASSERT_EQ(PhysicalFile::Open(path_.string(), 0x42, &file), 0);
    file->EnterWriteMode();
    // A second name for the table, as a rename within the file leaves it.
    file->Insert(TableNameKey("ALIAS"), NumberBytes(kPeopleTable));
    ASSERT_EQ(file->CommitPhaseOne(), 0);
    pending = FileBytes(path_);
    file->AbandonPhaseOne();
    file->EndOperation();
  }
  FileHeader header;
  const auto* bytes = reinterpret_cast<const uint8_t*>(pending.data());
  ASSERT_TRUE(DecodeFileHeader(bytes, bytes + pending.size(), &header));
  ASSERT_NE(header.pending_start, header.pending_end);

  const FileCheckReport report = CheckPageFileImage(pending);
  EXPECT_TRUE(report.Sound()) << AllFindings(report);
  ASSERT_FALSE(report.notes.empty());
  EXPECT_NE(report.notes[0].find("unfinished commit"), std::string::npos);
  EXPECT_EQ(report.items, CheckPageFileImage(image_).items + 1);

  std::string damaged = pending;
  damaged[header.pending_start + 6] ^= 0x21;  // the first pending page's unpacked size
  EXPECT_FALSE(CheckPageFileImage(damaged).Sound());
  std::string overrun = pending;
  overrun[kPendingEndAt + 3] = 0x7F;  // the pending area reaching far beyond the file
  EXPECT_TRUE(Mentions(CheckPageFileImage(overrun), "pending area"));
}

TEST_F(FileCheck, DamagedItemsAreReported) {
  struct Case {
    const char* what;
    std::function<void(PhysicalFile&)> change;
    const char* reported;
  };
  const uint32_t first_record = kPeopleTable + 1;
  const Case cases[] = {
      {"a record count off by one",
       [](PhysicalFile& file) {
         file.Replace(CountKey(kPeopleTable, kTableCountIndex), CountData(kPeople + 1, 0));
       },
       "record count"},
      {"a record whose key entries no longer match",
       [&](PhysicalFile& file) {
         Item item;
         ASSERT_TRUE(file.FindExact(DataKey(kPeopleTable, first_record), &item));
         item.data[0] ^= 0x40;  // the ID field
         file.Replace(item.key, item.data);
       },
       "PEO:ID"},
      {"a key entry removed",
       [](PhysicalFile& file) {
         Item item;
         ASSERT_TRUE(file.FindNext(KeyEntryPrefix(kPeopleTable, 1), &item));
         file.Delete(item.key);
       },
       "lack their entry"},
      {"a record removed without its entries and memo",
       [&](PhysicalFile& file) {
         ASSERT_TRUE(file.Delete(DataKey(kPeopleTable, first_record + 2)));
       },
       "gone"},
      {"a memo chunk skipped",
       [&](PhysicalFile& file) { file.Insert(MemoKey(kPeopleTable, first_record, 0, 2), "xyz"); },
       "numbered"},
      {"a chunk longer than 256 bytes",
       [&](PhysicalFile& file) {
         file.Insert(MemoKey(kPeopleTable, first_record + 1, 0, 0), std::string(300, 'q'));
       },
       "256"},
      {"the definition lost",
       [](PhysicalFile& file) { ASSERT_TRUE(file.Delete(DefinitionKey(kPeopleTable, 0))); },
       "no definition"},
      {"the table's name lost",
       [](PhysicalFile& file) { ASSERT_TRUE(file.Delete(TableNameKey("UNNAMED"))); }, "no name"},
      {"entries of a key not declared",
       [](PhysicalFile& file) { file.Insert(KeyEntryPrefix(kPeopleTable, 7) + "zz", ""); },
       "not declared"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::ofstream out(path_, std::ios::binary | std::ios::trunc);
      out << image_;
    }
    const FileCheckReport report = CheckAfter(c.change);
    EXPECT_TRUE(report.readable);
    EXPECT_TRUE(Mentions(report, c.reported)) << AllFindings(report);
  }
}

}  // namespace
}  // namespace songloft::storage
