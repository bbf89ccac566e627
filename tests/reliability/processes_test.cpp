// Several programs on one shared file (mode 0x42): forked writers add their
// own records while readers walk the file in key order. Afterwards the file
// holds every record exactly once and passes the verifier, and no reader
// ever saw a record that no writer wrote whole. Variants: writers also
// count in one shared record under holds (no increment may be lost), and
// writers add pairs of records to two files in transactions (a fresh reader
// finds both of every pair or neither).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "storage/PageFile.h"
#include "support/AlbumTable.h"
#include "support/ChildProcess.h"
#include "support/Workload.h"

namespace songloft::reliability {
namespace {

namespace op = driver::op;

constexpr int kWriters = 4;
constexpr int kReaders = 2;
constexpr int32_t kCounterId = 0;
constexpr int32_t kIdsPerWriter = 1000000;
constexpr const char* kStopFile = "writers-done";

// Every record a writer adds is this function of its number, so a reader
// can tell a whole record from a torn or invented one.
StoredAlbum AlbumFor(int32_t id) {
  StoredAlbum album{"Take " + std::to_string(id % 89), {}};
  for (int i = 0; i < id % 211; ++i) album.memo += static_cast<char>('A' + (id + i) % 26);
  return album;
}

enum class Variant { kAdds, kHolds, kTransactions };

struct WriterReport {
  long adds = 0;
  long increments = 0;
};

class SharedFileHarness : public ::testing::TestWithParam<Variant> {
 protected:
  void SetUp() override {
    storage::SetTransactionFilePath((directory_.path() / kTransactionFile).string());
    ASSERT_EQ(Workload::Setup(), "");
    if (GetParam() == Variant::kHolds) {
      AlbumTable music(kMusicFile);
      ASSERT_EQ(music.Open(), 0);
      ASSERT_EQ(music.Add(kCounterId, {"0", ""}), 0);
    }
  }

  // A writer: adds `count` records numbered from its own base.
  std::string Writer(int writer, int count) {
    AlbumTable music(kMusicFile);
    AlbumTable links(kLinksFile);
    driver::ClearError();
    if (music.Open() != 0 || links.Open() != 0) return "open failed";
    WriterReport report;
    const int32_t base = (writer + 1) * kIdsPerWriter;
    for (int i = 0; i < count; ++i) {
      const int32_t id = base + i;
      if (GetParam() == Variant::kTransactions && i % 5 == 0) {
        music.Call(op::kLogout);
        if (driver::LastError() != 0) return "logout: error " + std::to_string(driver::LastError());
        links.Call(op::kLogout);
        if (driver::LastError() != 0) return "logout: error " + std::to_string(driver::LastError());
        if (music.Add(id, AlbumFor(id)) != 0 || links.Add(id, AlbumFor(id)) != 0) {
          return "add in a transaction: error " + std::to_string(driver::LastError());
        }
        music.Call(op::kCommit);
        if (driver::LastError() != 0) return "commit: error " + std::to_string(driver::LastError());
      } else if (music.Add(id, AlbumFor(id)) != 0) {
        return "add " + std::to_string(id) + ": error " + std::to_string(driver::LastError());
      }
      ++report.adds;
      if (GetParam() == Variant::kHolds && i % 4 == 0) {
        if (music.GetById(kCounterId, /*hold=*/true) != 0) {
          return "held read: error " + std::to_string(driver::LastError());
        }
        if (!music.Whole()) return "torn counter";
        const long value = std::stol("0" + music.Current().title);
        if (music.PutCurrent({std::to_string(value + 1), ""}) != 0) {
          return "put of the counter: error " + std::to_string(driver::LastError());
        }
        ++report.increments;
      }
    }
    if (music.Close() != 0 || links.Close() != 0) return "close failed";
    return "ok " + std::to_string(report.adds) + " " + std::to_string(report.increments);
  }

  // A reader: walks the file in ID order until the writers are done (and
  // once more after that); reports passes, records read and what was wrong.
  static std::string Reader() {
    AlbumTable music(kMusicFile);
    driver::ClearError();
    if (music.Open() != 0) return "open failed";
    long passes = 0;
    long records = 0;
    for (bool last = false; !last;) {
      last = std::filesystem::exists(kStopFile);
      music.Call(op::kSetKey, {kKeyById});
      int32_t previous = -1;
      for (;;) {
        music.Call(op::kNext);
        const int32_t error = driver::LastError();
        if (error == driver::error::kRecordNotAvailable) break;
        if (error != 0) return "next: error " + std::to_string(error);
        const int32_t id = music.record.id;
        if (!music.Whole()) return "torn record " + std::to_string(id);
        if (id <= previous) {
          return "key order went back from " + std::to_string(previous) + " to " +
                 std::to_string(id);
        }
        if (id != kCounterId && music.Current() != AlbumFor(id)) {
          return "record " + std::to_string(id) + " holds what no writer wrote";
        }
        previous = id;
        ++records;
      }
      ++passes;
    }
    music.Close();
    return "ok " + std::to_string(passes) + " " + std::to_string(records);
  }

  ScratchDirectory directory_{"processes"};
};

TEST_P(SharedFileHarness, EveryRecordArrivesOnceAndNoReaderSeesATornOne) {
  // The CI form adds 150 records per writer; scale 10 gives the full 2,500.
  const int scale = ReliabilityScale();
  const int per_writer = scale == 1 ? 150 : 250 * scale;
  std::vector<std::unique_ptr<ChildProcess>> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.push_back(std::make_unique<ChildProcess>([] { return Reader(); }));
  }
  std::vector<std::unique_ptr<ChildProcess>> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.push_back(
        std::make_unique<ChildProcess>([this, w, per_writer] { return Writer(w, per_writer); }));
  }
  long increments = 0;
  for (auto& writer : writers) {
    const ChildOutcome outcome = writer->Finish();
    long adds = 0;
    long counted = 0;
    ASSERT_EQ(std::sscanf(outcome.output.c_str(), "ok %ld %ld", &adds, &counted), 2)
        << outcome.Describe();
    EXPECT_EQ(adds, per_writer);
    increments += counted;
  }
  {
    std::FILE* stop = std::fopen(kStopFile, "w");
    ASSERT_NE(stop, nullptr);
    std::fclose(stop);
  }
  long read_total = 0;
  for (auto& reader : readers) {
    const ChildOutcome outcome = reader->Finish();
    long passes = 0;
    long records = 0;
    ASSERT_EQ(std::sscanf(outcome.output.c_str(), "ok %ld %ld", &passes, &records), 2)
        << outcome.Describe();
    EXPECT_GE(passes, 1);
    read_total += records;
  }

  EXPECT_EQ(VerifyFile(kMusicFile), "");
  EXPECT_EQ(VerifyFile(kLinksFile), "");
  AlbumContents music;
  ASSERT_EQ(ReopenAndRead(kMusicFile, &music), "");
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < per_writer; ++i) {
      const int32_t id = (w + 1) * kIdsPerWriter + i;
      auto found = music.find(id);
      ASSERT_NE(found, music.end()) << "record " << id << " is missing";
      EXPECT_EQ(found->second, AlbumFor(id));
    }
  }
  const size_t counter_records = GetParam() == Variant::kHolds ? 1 : 0;
  EXPECT_EQ(music.size(), static_cast<size_t>(kWriters * per_writer) + counter_records);
  if (GetParam() == Variant::kHolds) {
    EXPECT_EQ(music[kCounterId].title, std::to_string(increments)) << "an increment was lost";
  }
  if (GetParam() == Variant::kTransactions) {
    AlbumContents links;
    ASSERT_EQ(ReopenAndRead(kLinksFile, &links), "");
    size_t paired = 0;
    for (const auto& [id, album] : music) paired += (id - kIdsPerWriter) % kIdsPerWriter % 5 == 0;
    EXPECT_EQ(links.size(), paired);
    for (const auto& [id, album] : links) EXPECT_EQ(music.count(id), 1u) << id;
  }
  std::printf("shared file: %d writers added %d records each, %d readers read %ld records\n",
              kWriters, per_writer, kReaders, read_total);
}

INSTANTIATE_TEST_SUITE_P(Variants, SharedFileHarness,
                         ::testing::Values(Variant::kAdds, Variant::kHolds, Variant::kTransactions),
                         [](const ::testing::TestParamInfo<Variant>& info) {
                           switch (info.param) {
                             case Variant::kAdds:
                               return "Adds";
                             case Variant::kHolds:
                               return "HoldsOnASharedRecord";
                             case Variant::kTransactions:
                               return "TransactionsOverTwoFiles";
                           }
                           return "Unknown";
                         });

}  // namespace
}  // namespace songloft::reliability
