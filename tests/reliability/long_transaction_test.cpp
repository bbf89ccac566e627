// A transaction over two files far larger than the page cache's budget, so
// that most of its changed pages are spilled before the commit: stopped at
// a spread of its writes and flushes (with and without a power loss), or
// killed outright once its changes are made, the program leaves both files
// as they were or both with every change, sound, and no scratch file.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "driver/OperationCodes.h"
#include "os/FaultInjectingFileSystem.h"
#include "storage/PageFile.h"
#include "support/AlbumTable.h"
#include "support/ChildProcess.h"
#include "support/Workload.h"

namespace songloft::reliability {
namespace {

namespace op = driver::op;
using os::FaultInjectingFileSystem;
using os::FaultOperation;

constexpr int32_t kBaseRecords = 200;
constexpr int32_t kAddedRecords = 1500;

StoredAlbum AlbumFor(int32_t id, bool in_links) {
  StoredAlbum album{(in_links ? "Link " : "Take ") + std::to_string(id % 97), {}};
  for (int i = 0; i < 40 + id % 250; ++i) album.memo += static_cast<char>('a' + (id * 3 + i) % 26);
  return album;
}

FilesState StateWith(int32_t records) {
  FilesState state;
  for (int32_t id = 1; id <= records; ++id) {
    state.music[id] = AlbumFor(id, false);
    state.links[id] = AlbumFor(id, true);
  }
  return state;
}

// How a run is ended: at the k-th write or flush, or killed after its changes.
struct Ending {
  FaultOperation operation = FaultOperation::kWrite;
  int64_t at = 0;  // 0: not cut
  bool power_loss = false;
  bool kill = false;
};

// The child's state, for its internal-error handler.
FaultInjectingFileSystem* child_faults = nullptr;
bool child_power_loss = false;
bool child_started = false;
bool child_durable = false;
int64_t child_spill_writes = 0;

// "<writes> <flushes> <writes before the commit> <commit started> <commit
// reported>", after forgetting unflushed writes for a power loss.
std::string DyingWords() {
  if (child_power_loss) child_faults->DropUnsyncedWrites();
  return std::to_string(child_faults->Count(FaultOperation::kWrite)) + " " +
         std::to_string(child_faults->Count(FaultOperation::kSync)) + " " +
         std::to_string(child_spill_writes) + " " + std::to_string(int(child_started)) + " " +
         std::to_string(int(child_durable));
}

// The engine stopped by its own check after the cut is a program that died
// there; before the cut it is a fault.
void EndAtInternalError(int check) {
  if (!child_faults->Crashed()) {
    std::fprintf(stderr, "%s before the cut\n", storage::InternalErrorText(check).c_str());
    ::_exit(2);
  }
  EndChild(DyingWords());
}

class LongTransactionHarness : public ::testing::Test {
 protected:
  LongTransactionHarness() : directory_("long-transaction") {}

  ChildOutcome Run(const Ending& ending) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(directory_.path())) {
      std::filesystem::remove(entry.path(), ignored);
    }
    const std::string transaction_file = (directory_.path() / kTransactionFile).string();
    return RunInChild([&]() -> std::string {
      FaultInjectingFileSystem faults;
      os::ScopedFileSystem installed(faults);
      storage::SetTransactionFilePath(transaction_file);
      if (std::string problem = Workload::Setup(); !problem.empty()) return "setup " + problem;
      AlbumTable music(kMusicFile);
      AlbumTable links(kLinksFile);
      if (music.Open() != 0 || links.Open() != 0) return "setup open failed";
      auto add_both = [&](int32_t from, int32_t to) {
        for (AlbumTable* table : {&music, &links}) table->Call(op::kLogout);
        for (int32_t id = from; id <= to; ++id) {
          if (music.Add(id, AlbumFor(id, false)) != 0 || links.Add(id, AlbumFor(id, true)) != 0)
            return false;
        }
        return true;
      };
      if (!add_both(1, kBaseRecords)) return "setup adds failed";
      music.Call(op::kCommit);
      if (driver::LastError() != 0) return "setup commit failed";
      storage::SetPageCacheBudget(1);
      faults.Reset();
      if (ending.at > 0) faults.CrashAt(ending.operation, ending.at);
      child_faults = &faults;
      child_power_loss = ending.power_loss;
      child_started = false;
      child_durable = false;
      child_spill_writes = 0;
      storage::SetInternalErrorHandler(&EndAtInternalError);
      if (add_both(kBaseRecords + 1, kBaseRecords + kAddedRecords)) {
        if (ending.kill) ::raise(SIGKILL);
        // Only the spill writes before the commit.
        child_spill_writes = faults.Count(FaultOperation::kWrite);
        child_started = true;
        music.Call(op::kCommit);
        child_durable = driver::LastError() == 0;
      }
      // The program dies here: nothing is closed or released.
      EndChild(DyingWords());
    });
  }

  // "" when both files hold the old records or both every new one (the new
  // ones when the commit was reported, the old ones when it never began).
  std::string Check(bool started, bool durable) {
    std::string problem;
    for (const auto& entry : std::filesystem::directory_iterator(directory_.path())) {
      if (entry.path().filename().string().find(".spill-") != std::string::npos)
        problem += "left " + entry.path().filename().string() + "; ";
    }
    FilesState found;
    problem += ReopenAndRead(kMusicFile, &found.music);
    problem += ReopenAndRead(kLinksFile, &found.links);
    for (const char* name : {kMusicFile, kLinksFile}) {
      problem += VerifyFile((directory_.path() / name).string());
    }
    if (!problem.empty()) return problem;
    const FilesState before = StateWith(kBaseRecords);
    const FilesState after = StateWith(kBaseRecords + kAddedRecords);
    if (found == after) return started ? "" : "the files hold a commit that never began";
    if (found == before) return durable ? "the files lost a commit that was reported" : "";
    return "the files hold neither the old records nor the new: music " +
           std::to_string(found.music.size()) + ", links " + std::to_string(found.links.size());
  }

  ScratchDirectory directory_;
};

struct Report {
  long long writes = 0;
  long long syncs = 0;
  long long spill_writes = 0;
  int started = 0;
  int durable = 0;
};

bool Parse(const ChildOutcome& outcome, Report* report) {
  return outcome.exited && outcome.exit_code == 0 &&
         std::sscanf(outcome.output.c_str(), "%lld %lld %lld %d %d", &report->writes,
                     &report->syncs, &report->spill_writes, &report->started,
                     &report->durable) == 5;
}

TEST_F(LongTransactionHarness, CutAtAnyWriteOrFlushLeavesBothFilesOldOrBothNew) {
  Report measured;
  const ChildOutcome uncut = Run({});
  ASSERT_TRUE(Parse(uncut, &measured)) << uncut.Describe();
  ASSERT_EQ(measured.durable, 1);
  ASSERT_GT(measured.spill_writes, 0) << "nothing was spilled";
  ASSERT_EQ(Check(true, true), "");

  const int64_t cuts_per_kind = ReliabilityScale() > 1 ? INT64_MAX : 12;
  int failures = 0;
  for (FaultOperation operation : {FaultOperation::kWrite, FaultOperation::kSync}) {
    const int64_t total = operation == FaultOperation::kWrite ? measured.writes : measured.syncs;
    const int64_t stride = std::max<int64_t>(1, total / std::min(cuts_per_kind, total));
    for (bool power_loss : {false, true}) {
      for (int64_t k = power_loss ? 1 + stride / 2 : 1; k <= total; k += stride) {
        SCOPED_TRACE(std::string(power_loss ? "power loss at " : "stop at ") +
                     (operation == FaultOperation::kWrite ? "write " : "flush ") +
                     std::to_string(k));
        const ChildOutcome outcome = Run({operation, k, power_loss, false});
        Report report;
        if (!Parse(outcome, &report)) {
          ADD_FAILURE() << outcome.Describe();
          ++failures;
        } else {
          const std::string problem = Check(report.started != 0, report.durable != 0);
          EXPECT_EQ(problem, "");
          if (!problem.empty()) ++failures;
        }
        if (failures >= 5) GTEST_FAIL() << "stopping after 5 failed cuts";
      }
    }
  }
}

TEST_F(LongTransactionHarness, KilledWithItsChangesSpilledLeavesBothFilesAsTheyWere) {
  const ChildOutcome outcome = Run({FaultOperation::kWrite, 0, false, true});
  EXPECT_FALSE(outcome.exited);
  EXPECT_EQ(outcome.signal, SIGKILL) << outcome.Describe();
  EXPECT_EQ(Check(false, false), "");
}

}  // namespace
}  // namespace songloft::reliability
