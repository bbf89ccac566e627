// Crash and power-loss simulation: the workload runs in a forked child over
// the fault-injecting file system, which stops performing I/O at the k-th
// write or flush (the program died there) and, for a power loss, also
// forgets every write not yet flushed. The child then ends without closing
// anything. The parent opens the files afresh: they must pass the verifier,
// hold every change whose commit was reported, none that had not started,
// and the two files of a transaction must agree on all or nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include "os/FaultInjectingFileSystem.h"
#include "storage/PageFile.h"
#include "support/AlbumTable.h"
#include "support/ChildProcess.h"
#include "support/Workload.h"

namespace songloft::reliability {
namespace {

using os::FaultInjectingFileSystem;
using os::FaultOperation;

struct CutCounts {
  int64_t writes = 0;
  int64_t syncs = 0;
};

struct Cut {
  FaultOperation operation = FaultOperation::kWrite;
  int64_t at = 0;  // 0: no cut
  bool power_loss = false;

  std::string Name() const {
    return std::string(power_loss ? "power loss" : "stop") + " at " +
           (operation == FaultOperation::kWrite ? "write " : "flush ") + std::to_string(at);
  }
};

// The child's state, for its internal-error handler.
os::FaultInjectingFileSystem* child_faults = nullptr;
bool dying_with_power_loss = false;
WorkloadProgress child_progress;

// What a dying child reports: the fault counts and how far it got.
std::string DyingWords() {
  // A power loss forgets what was not flushed when the program died.
  if (dying_with_power_loss) child_faults->DropUnsyncedWrites();
  return std::to_string(child_faults->Count(os::FaultOperation::kWrite)) + " " +
         std::to_string(child_faults->Count(os::FaultOperation::kSync)) + " " +
         child_progress.Encode();
}

// An engine stopped by its own check after the cut is a program that died
// at the cut (it would never have run on); before the cut it is a fault.
void EndAtInternalError(int check) {
  if (!child_faults->Crashed()) {
    std::fprintf(stderr, "%s before the cut\n", storage::InternalErrorText(check).c_str());
    ::_exit(2);
  }
  EndChild(DyingWords());
}

class CrashHarness : public ::testing::Test {
 protected:
  CrashHarness()
      : directory_("crash"),  // A larger scale lengthens the workload up to 12 rounds; every cut
                              // point of it is tried.
        workload_(4 * std::min(ReliabilityScale(), 3)) {}

  // Runs the workload in a child cut as `cut` says; the child's progress and
  // the fault counts, as text.
  ChildOutcome RunCut(const Cut& cut) {
    std::error_code ignored;
    for (const char* name : {kMusicFile, kLinksFile, kTransactionFile}) {
      std::filesystem::remove(directory_.path() / name, ignored);
    }
    const std::string transaction_file = (directory_.path() / kTransactionFile).string();
    return RunInChild([&]() -> std::string {
      FaultInjectingFileSystem faults;
      os::ScopedFileSystem installed(faults);
      dying_with_power_loss = cut.power_loss;
      storage::SetTransactionFilePath(transaction_file);
      if (std::string problem = Workload::Setup(); !problem.empty()) return "setup " + problem;
      AlbumTable music(kMusicFile);
      AlbumTable links(kLinksFile);
      if (music.Open() != 0 || links.Open() != 0) return "setup open failed";
      faults.Reset();
      if (cut.at > 0) faults.CrashAt(cut.operation, cut.at);
      child_faults = &faults;
      storage::SetInternalErrorHandler(&EndAtInternalError);
      WorkloadProgress& progress = child_progress;
      workload_.Run(
          music, links, cut.at > 0, [&faults] { return faults.Crashed(); }, &progress);
      // The program dies here: nothing is closed or released.
      EndChild(DyingWords());
    });
  }

  // Checks the files after a cut; "" when all is well.
  std::string CheckAfterCut(const WorkloadProgress& progress) {
    std::string problem;
    for (const char* name : {kMusicFile, kLinksFile}) {
      problem += VerifyFile((directory_.path() / name).string());
    }
    FilesState found;
    problem += ReopenAndRead(kMusicFile, &found.music);
    problem += ReopenAndRead(kLinksFile, &found.links);
    for (const char* name : {kMusicFile, kLinksFile}) {
      problem += VerifyFile((directory_.path() / name).string());
    }
    if (!problem.empty()) return problem;
    if (FindState(workload_.States(), progress.durable, progress.started, found) < 0) {
      return "the files hold no state between " + std::to_string(progress.durable) + " and " +
             std::to_string(progress.started) + ": music " + Describe(found.music) + "; links " +
             Describe(found.links);
    }
    // The files go on working after the recovery.
    AlbumTable music(kMusicFile);
    driver::ClearError();
    if (music.Open() != 0 || music.Add(999999, {"After", "the cut"}) != 0) {
      return "adding after the cut failed: error " + std::to_string(driver::LastError());
    }
    music.Close();
    AlbumContents after;
    problem = ReopenAndRead(kMusicFile, &after);
    if (problem.empty() && after.count(999999) == 0)
      problem = "the record added after the cut is missing";
    return problem;
  }

  ScratchDirectory directory_;
  Workload workload_;
};

struct CutResult {
  CutCounts counts;
  WorkloadProgress progress;
};

bool ParseCut(const ChildOutcome& outcome, CutResult* result) {
  if (!outcome.exited || outcome.exit_code != 0) return false;
  long long writes = 0;
  long long syncs = 0;
  int used = 0;
  if (std::sscanf(outcome.output.c_str(), "%lld %lld %n", &writes, &syncs, &used) < 2) return false;
  result->counts = {writes, syncs};
  return WorkloadProgress::Decode(outcome.output.substr(static_cast<size_t>(used)),
                                  &result->progress);
}

TEST_F(CrashHarness, UncutWorkloadCompletesAndHoldsItsLastState) {
  const ChildOutcome outcome = RunCut({});
  CutResult result;
  ASSERT_TRUE(ParseCut(outcome, &result)) << outcome.Describe();
  EXPECT_TRUE(result.progress.completed) << result.progress.problem;
  EXPECT_EQ(result.progress.problem, "");
  ASSERT_EQ(result.progress.durable, workload_.States().size() - 1);
  EXPECT_EQ(CheckAfterCut(result.progress), "");
}

TEST_F(CrashHarness, EveryCutKeepsWhatWasCommittedAndNothingUnstarted) {
  CutResult measured;
  const ChildOutcome first = RunCut({});
  ASSERT_TRUE(ParseCut(first, &measured)) << first.Describe();
  ASSERT_TRUE(measured.progress.completed) << measured.progress.problem;
  ASSERT_GT(measured.counts.writes, 0);
  ASSERT_GT(measured.counts.syncs, 0);

  // The CI form tries a spread of cut points; a larger scale tries them all.
  const int64_t cuts_per_kind = ReliabilityScale() > 1 ? INT64_MAX : 30;
  int tried = 0;
  int failures = 0;
  for (FaultOperation operation : {FaultOperation::kWrite, FaultOperation::kSync}) {
    const int64_t total =
        operation == FaultOperation::kWrite ? measured.counts.writes : measured.counts.syncs;
    const int64_t stride = std::max<int64_t>(1, total / std::min(cuts_per_kind, total));
    for (bool power_loss : {false, true}) {
      // Offsets differ between the modes so that together they cover more points.
      for (int64_t k = power_loss ? 1 + stride / 2 : 1; k <= total; k += stride) {
        const Cut cut{operation, k, power_loss};
        SCOPED_TRACE(cut.Name());
        const ChildOutcome outcome = RunCut(cut);
        CutResult result;
        ++tried;
        if (!ParseCut(outcome, &result)) {
          ADD_FAILURE() << outcome.Describe();
          ++failures;
        } else {
          EXPECT_EQ(result.progress.problem, "");
          EXPECT_FALSE(result.progress.completed) << "the cut did not stop the workload";
          const std::string problem = CheckAfterCut(result.progress);
          EXPECT_EQ(problem, "");
          if (!problem.empty()) ++failures;
        }
        if (failures >= 5) GTEST_FAIL() << "stopping after 5 failed cuts";
      }
    }
  }
  std::printf("crash harness: %lld writes and %lld flushes in the workload, %d cuts tried\n",
              static_cast<long long>(measured.counts.writes),
              static_cast<long long>(measured.counts.syncs), tried);
  RecordProperty("cuts_tried", tried);
}

}  // namespace
}  // namespace songloft::reliability
