// Several programs on one shared file (mode 0x42): forked writers add their
// own records while readers walk the file in key order. Afterwards the file
// holds every record exactly once and passes the verifier, and no reader
// ever saw a record that no writer wrote whole. Variants: writers also
// count in one shared record under holds (no increment may be lost), and
// writers add pairs of records to two files in transactions (a fresh reader
// finds both of every pair or neither).
//
// Sharing modes between programs: for every pair of (access, sharing) opens
// the second is refused with 32 exactly when one denies what the other
// does, whichever came first; and two deny-all writers with a deny-none
// reader, all retrying refused opens, take turns on one file without losing
// a record, without an internal error, and leave it sound.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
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
                         [](const ::testing::TestParamInfo<Variant>& test) {
                           switch (test.param) {
                             case Variant::kAdds:
                               return "Adds";
                             case Variant::kHolds:
                               return "HoldsOnASharedRecord";
                             case Variant::kTransactions:
                               return "TransactionsOverTwoFiles";
                           }
                           return "Unknown";
                         });

// --- Sharing modes -----------------------------------------------------------

constexpr int32_t kAccesses[] = {0x00, 0x01, 0x02};  // read, write, read and write
constexpr int32_t kSharings[] = {0x00, 0x10, 0x20, 0x30, 0x40};
constexpr int32_t kReadWriteDenyAll = 0x12;
constexpr int32_t kReadDenyNone = 0x40;

struct OpenKind {
  bool reads, writes, denies_read, denies_write;
};

// Compatible mode denies nothing, as deny none.
OpenKind KindOf(int32_t mode) {
  const int32_t access = mode & 0x03;
  const int32_t sharing = mode & 0x70;
  return {access != 0x01, access != 0x00, sharing == 0x10 || sharing == 0x30,
          sharing == 0x10 || sharing == 0x20};
}

bool Compatible(int32_t first, int32_t second) {
  const OpenKind a = KindOf(first);
  const OpenKind b = KindOf(second);
  return !(a.reads && b.denies_read) && !(a.writes && b.denies_write) &&
         !(b.reads && a.denies_read) && !(b.writes && a.denies_write);
}

// Waits (up to about 20 seconds) for another process's sign, a file.
bool AwaitFile(const char* name) {
  for (int i = 0; i < 200000; ++i) {
    if (std::filesystem::exists(name)) return true;
    ::usleep(100);
  }
  return false;
}

void Touch(const char* name) {
  std::FILE* file = std::fopen(name, "w");
  if (file != nullptr) std::fclose(file);
}

class SharingModes : public ::testing::Test {
 protected:
  void SetUp() override {
    storage::SetTransactionFilePath((directory_.path() / kTransactionFile).string());
    ASSERT_EQ(Workload::Setup(), "");
  }
  ScratchDirectory directory_{"sharing"};
};

TEST_F(SharingModes, AnOpenConflictingWithAnotherProgramsOpenIsRefusedWhicheverCameFirst) {
  std::vector<int32_t> modes;
  for (int32_t sharing : kSharings) {
    for (int32_t access : kAccesses) modes.push_back(sharing | access);
  }
  std::string grid = "first\\second";
  for (int32_t second : modes) grid += " " + std::to_string(second);
  for (int32_t first : modes) {
    SCOPED_TRACE("first open " + std::to_string(first));
    std::filesystem::remove("held");
    std::filesystem::remove("release");
    ChildProcess holder([first] {
      AlbumTable music(kMusicFile);
      if (const int32_t error = music.Open(first); error != 0) {
        return "open: error " + std::to_string(error);
      }
      Touch("held");
      while (!std::filesystem::exists("release")) ::usleep(100);
      return std::string(music.Close() == 0 ? "ok" : "close failed");
    });
    ASSERT_TRUE(AwaitFile("held")) << holder.Finish(5).Describe();
    grid += "\n" + std::to_string(first);
    for (int32_t second : modes) {
      SCOPED_TRACE("second open " + std::to_string(second));
      AlbumTable music(kMusicFile);
      const int32_t error = music.Open(second);
      grid += error == 0 ? " ok" : " " + std::to_string(error);
      if (Compatible(first, second)) {
        EXPECT_EQ(error, 0);
        EXPECT_EQ(music.Close(), 0);
      } else {
        EXPECT_EQ(error, driver::error::kSystemSharingViolation);
        music.Call(op::kRecordsFile);
        EXPECT_EQ(driver::LastError(), driver::error::kFileNotOpen)
            << "a refused open leaves the table closed";
      }
    }
    Touch("release");
    EXPECT_TRUE(holder.Finish(30).EndedWith("ok"));
  }
  std::printf("%s\n", grid.c_str());
}

// Opens `table` in `mode`, trying again while another program's open
// refuses it; the error of any other failure.
int32_t OpenWhenFree(AlbumTable& table, int32_t mode, long* refusals) {
  for (;;) {
    const int32_t error = table.Open(mode);
    if (error != driver::error::kSystemSharingViolation) return error;
    ++*refusals;
    std::this_thread::yield();
  }
}

constexpr int kBatch = 5;

// A writer that opens the file alone for each batch: while it holds it, the
// file changes only by its own adds.
std::string AloneWriter(int writer, int rounds) {
  long refusals = 0;
  for (int round = 0; round < rounds; ++round) {
    AlbumTable music(kMusicFile);
    driver::ClearError();
    if (const int32_t error = OpenWhenFree(music, kReadWriteDenyAll, &refusals); error != 0) {
      return "open: error " + std::to_string(error);
    }
    const int32_t before = music.Call(op::kRecordsFile);
    for (int i = 0; i < kBatch; ++i) {
      const int32_t id = (writer + 1) * kIdsPerWriter + round * kBatch + i;
      if (const int32_t error = music.Add(id, AlbumFor(id)); error != 0) {
        return "add " + std::to_string(id) + ": error " + std::to_string(error);
      }
    }
    if (music.Call(op::kRecordsFile) != before + kBatch) {
      return "another program changed the file while this one held it alone";
    }
    if (music.Close() != 0) return "close failed";
    // Leaves the others a moment to get their turn.
    ::usleep(200);
  }
  return "ok " + std::to_string(refusals);
}

// A reader that opens deny-none between the writers' turns: every writer's
// records come in whole batches, each record whole and as its writer wrote it.
std::string TurnReader() {
  long refusals = 0;
  long passes = 0;
  for (bool last = false; !last;) {
    last = std::filesystem::exists(kStopFile);
    AlbumTable music(kMusicFile);
    driver::ClearError();
    if (const int32_t error = OpenWhenFree(music, kReadDenyNone, &refusals); error != 0) {
      return "open: error " + std::to_string(error);
    }
    std::map<int32_t, int> per_writer;
    music.Call(op::kSetKey, {kKeyById});
    for (;;) {
      music.Call(op::kNext);
      const int32_t error = driver::LastError();
      if (error == driver::error::kRecordNotAvailable) break;
      if (error != 0) return "next: error " + std::to_string(error);
      const int32_t id = music.record.id;
      if (!music.Whole() || music.Current() != AlbumFor(id)) {
        return "record " + std::to_string(id) + " holds what no writer wrote";
      }
      ++per_writer[id / kIdsPerWriter];
    }
    for (const auto& [writer, count] : per_writer) {
      if (count % kBatch != 0)
        return "saw a batch of writer " + std::to_string(writer) + " half done";
    }
    if (music.Close() != 0) return "close failed";
    ++passes;
    ::usleep(200);
  }
  return "ok " + std::to_string(passes) + " " + std::to_string(refusals);
}

TEST_F(SharingModes, TwoDenyAllWritersAndADenyNoneReaderTakeTurnsAndLoseNothing) {
  // The CI form runs 10 turns per writer; scale 10 gives 100.
  const int rounds = 10 * ReliabilityScale();
  constexpr int kAloneWriters = 2;
  ChildProcess reader([] { return TurnReader(); });
  std::vector<std::unique_ptr<ChildProcess>> writers;
  for (int w = 0; w < kAloneWriters; ++w) {
    writers.push_back(
        std::make_unique<ChildProcess>([w, rounds] { return AloneWriter(w, rounds); }));
  }
  long refusals = 0;
  for (auto& writer : writers) {
    const ChildOutcome outcome = writer->Finish();
    long refused = 0;
    ASSERT_EQ(std::sscanf(outcome.output.c_str(), "ok %ld", &refused), 1) << outcome.Describe();
    EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.Describe();
    refusals += refused;
  }
  Touch(kStopFile);
  const ChildOutcome read = reader.Finish();
  long passes = 0;
  long reader_refusals = 0;
  ASSERT_EQ(std::sscanf(read.output.c_str(), "ok %ld %ld", &passes, &reader_refusals), 2)
      << read.Describe();
  EXPECT_GE(passes, 1);

  EXPECT_EQ(VerifyFile(kMusicFile), "");
  AlbumContents music;
  ASSERT_EQ(ReopenAndRead(kMusicFile, &music), "");
  EXPECT_EQ(music.size(), static_cast<size_t>(kAloneWriters * rounds * kBatch));
  for (int w = 0; w < kAloneWriters; ++w) {
    for (int i = 0; i < rounds * kBatch; ++i) {
      const int32_t id = (w + 1) * kIdsPerWriter + i;
      EXPECT_EQ(music.count(id), 1u) << "record " << id << " is missing";
    }
  }
  std::printf(
      "taking turns: %d writers added %d batches each (%ld refused opens), the reader made %ld "
      "passes (%ld refused opens)\n",
      kAloneWriters, rounds, refusals, passes, reader_refusals);
}

}  // namespace
}  // namespace songloft::reliability
