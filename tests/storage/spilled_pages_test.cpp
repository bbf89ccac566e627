// A transaction larger than the page cache's budget: its changed leaves are
// spilled to a scratch file of their own, the page file is not written
// before the commit, and the commit, a rollback, and a failure or stop at
// any write, flush or read from the first change to the end of the commit
// leave either the old file or the new one, sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "os/Errors.h"
#include "os/FaultInjectingFileSystem.h"
#include "storage/PageFile.h"
#include "storage/pager/PhysicalFile.h"
#include "support/PageFileFixture.h"

namespace songloft::storage {
namespace {

using os::FaultInjectingFileSystem;
using os::FaultOperation;
using testing::ScopedCacheBudget;
using testing::Varied;
using Items = std::map<std::string, std::string>;

// So little that only the cache's floor of pages stays in memory.
constexpr size_t kTightBudget = 1;
constexpr int kBaseItems = 800;

std::string Key(int n) {
  return "item" + std::to_string(100000 + n);
}

// Every item, read without ending the operation (which would commit).
Items ReadUncommitted(PhysicalFile& file) {
  Items items;
  Item item;
  std::string key;
  while (file.FindNext(key, &item)) {
    items[item.key] = item.data;
    key = item.key;
  }
  return items;
}

// "" when both hold the same items, else the first key where they part.
std::string Difference(const Items& found, const Items& expected) {
  auto a = found.begin();
  auto b = expected.begin();
  for (; a != found.end() && b != expected.end(); ++a, ++b) {
    if (a->first != b->first) return "found " + a->first + " where " + b->first + " belongs";
    if (a->second != b->second) return a->first + " holds other data";
  }
  if (a != found.end()) return "found " + a->first + " past the end";
  if (b != expected.end()) return b->first + " is missing";
  return "";
}

class LongTransaction : public testing::PageFileTest {
 protected:
  void SetUp() override {
    PageFileTest::SetUp();
    path_ = PathOf("long.pgf");
    auto file = OpenWritable(path_);
    file->EnterWriteMode();
    for (int n = 0; n < kBaseItems; ++n) {
      const std::string data = Varied(200 + (n % 7) * 100, n);
      file->Insert(Key(2 * n), data);
      before_[Key(2 * n)] = data;
    }
    ASSERT_EQ(file->EndOperation(), 0);
    file->ReturnToReadMode();
    file.reset();
    original_bytes_ = ReadFileBytes(path_);
    // Every leaf changes: deletes, longer items, and new keys between the old.
    after_ = before_;
    for (int n = 0; n < kBaseItems; n += 5) after_.erase(Key(2 * n));
    for (int n = 3; n < kBaseItems; n += 7) {
      if (n % 5 != 0) after_[Key(2 * n)] = Varied(900, n);
    }
    for (int n = 0; n < kBaseItems; ++n) after_[Key(2 * n + 1)] = Varied(150 + n % 300, n + 1);
  }

  void MakeChanges(PhysicalFile& file) {
    file.EnterWriteMode();
    for (int n = 0; n < kBaseItems; n += 5) ASSERT_TRUE(file.Delete(Key(2 * n)));
    for (int n = 3; n < kBaseItems; n += 7) {
      if (n % 5 != 0) {
        ASSERT_TRUE(file.Replace(Key(2 * n), after_[Key(2 * n)]));
      }
    }
    for (int n = 0; n < kBaseItems; ++n) file.Insert(Key(2 * n + 1), after_[Key(2 * n + 1)]);
  }

  void RestoreOriginal() { WriteFileBytes(path_, original_bytes_); }

  Items Reopened() {
    std::shared_ptr<PhysicalFile> file;
    EXPECT_EQ(PhysicalFile::Open(path_, testing::kReadWriteShared, &file), 0);
    if (file == nullptr) return {};
    Items items = ReadAllItems(*file);
    file->ReturnToReadMode();
    return items;
  }

  // The checker's findings on the file, but those on the catalogue's
  // tables, which these items are not.
  std::string Findings() {
    const FileCheckReport report = CheckPageFile(path_);
    if (!report.readable) return "unreadable";
    std::string found;
    for (const std::string& finding : report.findings) {
      if (!finding.starts_with("table ")) found += finding + "; ";
    }
    return found;
  }

  std::string path_;
  std::string original_bytes_;
  Items before_;
  Items after_;
};

TEST_F(LongTransaction, CommitsOrRollsBackWhatTheCacheCannotHoldAndLeavesTheFileUntilThen) {
  struct Case {
    const char* name;
    size_t budget;
    bool spills;
  };
  const Case cases[] = {
      {"within the budget", kDefaultCacheBudgetBytes, false},
      {"a tight budget", kTightBudget, true},
      {"a budget of a few pages", 64 * 1024, true},
  };
  std::string roomy_bytes;
  for (const Case& each : cases) {
    for (bool commit : {true, false}) {
      SCOPED_TRACE(std::string(each.name) + (commit ? ", committed" : ", rolled back"));
      RestoreOriginal();
      {
        ScopedCacheBudget budget(each.budget);
        auto file = OpenWritable(path_);
        MakeChanges(*file);
        EXPECT_EQ(file->SpilledPageCount() > 0, each.spills);
        if (each.spills) {
          EXPECT_LE(file->CachedPageCount(), 3 * kCacheKeepUnchanged);
        }
        // The transaction reads its own changes, spilled or not; the file
        // on disk is as it was, for every other program.
        EXPECT_EQ(Difference(ReadUncommitted(*file), after_), "");
        EXPECT_TRUE(ReadFileBytes(path_) == original_bytes_);
        if (commit) {
          EXPECT_EQ(file->EndOperation(), 0);
        } else {
          file->Discard();
        }
        file->ReturnToReadMode();
        EXPECT_EQ(file->SpilledPageCount(), 0u);
        EXPECT_EQ(Difference(ReadAllItems(*file), commit ? after_ : before_), "");
      }
      EXPECT_EQ(Difference(Reopened(), commit ? after_ : before_), "");
      EXPECT_EQ(Findings(), "");
      if (!commit) {
        EXPECT_TRUE(ReadFileBytes(path_) == original_bytes_);
      } else if (roomy_bytes.empty()) {
        roomy_bytes = ReadFileBytes(path_);
      } else {
        // Placed as when every page stayed in memory.
        EXPECT_TRUE(ReadFileBytes(path_) == roomy_bytes);
      }
    }
  }
}

TEST_F(LongTransaction, FileKeptInMemorySpillsNothing) {
  ScopedCacheBudget budget(kTightBudget);
  std::shared_ptr<PhysicalFile> file = PhysicalFile::CreateInMemory();
  file->EnterWriteMode();
  for (const auto& [key, data] : after_) file->Insert(key, data);
  EXPECT_EQ(file->SpilledPageCount(), 0u);
  EXPECT_EQ(Difference(ReadAllItems(*file), after_), "");
}

struct Counts {
  int64_t before_commit = 0;     // writes of the spill, and none of the page file
  int64_t phase_one_writes = 0;  // counted from the first change
  int64_t writes = 0;
  int64_t syncs = 0;            // of the commit
  int64_t phase_one_reads = 0;  // of the commit
  int64_t reads = 0;
};

enum class Fault { kFail, kStop, kPowerLoss };

// What a run with a fault gave: the commit's error, and whether the engine
// stopped (an internal error) instead.
struct Outcome {
  int error = 0;
  bool stopped = false;
};

class LongTransactionEveryStep : public LongTransaction {
 protected:
  Counts Measure() {
    RestoreOriginal();
    ScopedCacheBudget budget(kTightBudget);
    FaultInjectingFileSystem faults;
    os::ScopedFileSystem installed(faults);
    auto file = OpenWritable(path_);
    faults.Reset();
    MakeChanges(*file);
    Counts counts;
    counts.before_commit = faults.Count(FaultOperation::kWrite);
    EXPECT_GT(file->SpilledPageCount(), 0u);
    const int64_t reads_before = faults.Count(FaultOperation::kRead);
    const int64_t syncs_before = faults.Count(FaultOperation::kSync);
    EXPECT_EQ(file->CommitPhaseOne(), 0);
    counts.phase_one_writes = faults.Count(FaultOperation::kWrite);
    counts.phase_one_reads = faults.Count(FaultOperation::kRead) - reads_before;
    EXPECT_EQ(file->CommitPhaseTwo(), 0);
    counts.writes = faults.Count(FaultOperation::kWrite);
    counts.syncs = faults.Count(FaultOperation::kSync) - syncs_before;
    counts.reads = faults.Count(FaultOperation::kRead) - reads_before;
    file->EndOperation();
    file->ReturnToReadMode();
    return counts;
  }

  // The long transaction from the original file, with `fault` at the k-th
  // `operation` counted from its first change (`from_first_change`) or from
  // its commit. A failure posts `error`.
  Outcome Run(Fault fault, FaultOperation operation, int64_t k, int error, bool from_first_change) {
    RestoreOriginal();
    Outcome outcome;
    ScopedCacheBudget budget(kTightBudget);
    FaultInjectingFileSystem faults;
    os::ScopedFileSystem installed(faults);
    auto file = OpenWritable(path_);
    auto arm = [&] {
      if (fault == Fault::kFail) {
        faults.FailAt(operation, k, error);
      } else {
        faults.CrashAt(operation, k);
      }
    };
    if (from_first_change) arm();
    MakeChanges(*file);
    // Before the commit nothing but the spill was written.
    if (!faults.Crashed()) {
      EXPECT_TRUE(ReadFileBytes(path_) == original_bytes_);
    }
    if (!from_first_change) arm();
    // A page that cannot be read back stops the engine (an internal error).
    try {
      outcome.error = file->EndOperation();
      file->ReturnToReadMode();
    } catch (const InternalErrorStop&) {
      outcome.stopped = true;
    }
    file.reset();
    if (fault == Fault::kPowerLoss) faults.DropUnsyncedWrites();
    return outcome;
  }

  // The file reopened holds the old items or the new, and is sound.
  void ExpectOldOrNew(bool completed) {
    EXPECT_EQ(Difference(Reopened(), completed ? after_ : before_), "");
    EXPECT_EQ(Findings(), "");
  }
};

// The points tried: all of them, or a spread of about 60 with both ends.
std::vector<int64_t> Points(int64_t total) {
  std::vector<int64_t> points;
  const int64_t stride = std::max<int64_t>(1, total / 60);
  for (int64_t k = 1; k <= total; k += stride) points.push_back(k);
  if (points.empty() || points.back() != total) points.push_back(total);
  return points;
}

TEST_F(LongTransactionEveryStep, FailedOrStoppedWriteLeavesTheOldOrTheCompletedCommit) {
  const Counts counts = Measure();
  ASSERT_GT(counts.before_commit, 0) << "the spill writes nothing";
  ASSERT_GT(counts.phase_one_writes, counts.before_commit);
  for (Fault fault : {Fault::kFail, Fault::kStop, Fault::kPowerLoss}) {
    for (int64_t k : Points(counts.writes)) {
      SCOPED_TRACE("write " + std::to_string(k) + " fault " + std::to_string(int(fault)));
      const Outcome outcome = Run(fault, FaultOperation::kWrite, k, os::kDiskFull, true);
      EXPECT_FALSE(outcome.stopped);
      // A spill that cannot write keeps its pages in memory: a failed write
      // of the spill (all before the commit, some while it places pages)
      // fails nothing, one of the page file in phase one fails the commit.
      bool completed = k > counts.phase_one_writes;
      if (fault == Fault::kFail) {
        if (k <= counts.before_commit || k > counts.phase_one_writes) {
          EXPECT_EQ(outcome.error, 0);
        }
        EXPECT_TRUE(outcome.error == 0 || outcome.error == os::kDiskFull) << outcome.error;
        completed = outcome.error == 0;
      }
      ExpectOldOrNew(completed);
    }
  }
}

TEST_F(LongTransactionEveryStep, FailedOrStoppedFlushLeavesTheOldOrTheCompletedCommit) {
  const Counts counts = Measure();
  ASSERT_GE(counts.syncs, 3);
  for (Fault fault : {Fault::kFail, Fault::kStop, Fault::kPowerLoss}) {
    for (int64_t k = 1; k <= counts.syncs; ++k) {
      SCOPED_TRACE("flush " + std::to_string(k) + " fault " + std::to_string(int(fault)));
      const Outcome outcome = Run(fault, FaultOperation::kSync, k, os::kWriteFault, false);
      // Flush 1 precedes the pointer to the pending area, flush 2 follows it.
      const bool completed = fault == Fault::kStop ? k >= 2 : k >= 3;
      ExpectOldOrNew(completed);
      if (fault == Fault::kFail) {
        EXPECT_EQ(outcome.error, completed ? 0 : os::kWriteFault);
      }
    }
  }
}

TEST_F(LongTransactionEveryStep, FailedReadOfTheCommitLeavesTheOldOrTheCompletedCommit) {
  const Counts counts = Measure();
  ASSERT_GT(counts.reads, 0) << "the commit reads no spilled page";
  for (int64_t k : Points(counts.reads)) {
    SCOPED_TRACE("read " + std::to_string(k));
    const Outcome outcome = Run(Fault::kFail, FaultOperation::kRead, k, os::kReadFault, false);
    // A spilled page that cannot be read for writing it fails the commit;
    // phase two copies what the pending area holds durably. Placement
    // moves spilled pages as they lie, reading none back: no read it
    // makes can stop the engine.
    const bool completed = k > counts.phase_one_reads;
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(outcome.error, completed ? 0 : os::kReadFault);
    ExpectOldOrNew(completed);
  }
}

}  // namespace
}  // namespace songloft::storage
