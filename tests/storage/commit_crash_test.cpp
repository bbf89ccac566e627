// Crash safety of the commit: with a file system that fails, stops or loses
// unflushed writes at the k-th write or flush of a commit, for every k, the
// file afterwards holds either everything it held before (a commit stopped
// in phase one, or a failed commit) or everything the commit wrote (stopped
// after phase one: completed at the next access).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "os/Errors.h"
#include "os/FaultInjectingFileSystem.h"
#include "storage/pager/InternalError.h"
#include "storage/pager/PhysicalFile.h"
#include "support/PageFileFixture.h"

namespace songloft::storage {
namespace {

using os::FaultInjectingFileSystem;
using os::FaultOperation;
using Items = std::map<std::string, std::string>;

using testing::Varied;

// Adding 1000 keeps the number at four digits for the 0 to 189 used here, so string order equals
// number order: 0 gives "item1000", 189 gives "item1189".
std::string Key(int n) {
  return "item" + std::to_string(1000 + n);
}

// before_ and after_ model the complete contents on either side of the commit. Tests compare whole
// maps, so a half-applied commit matches neither.
class CommitCrashSafety : public testing::PageFileTest {
 protected:
  void SetUp() override {
    PageFileTest::SetUp();
    path_ = PathOf("crash.pgf");
    auto file = OpenWritable(path_);
    file->EnterWriteMode();
    for (int n = 0; n < 150; ++n) {
      std::string data = Varied(n % 10 == 0 ? 3000 : 120, n);
      file->Insert(Key(n), data);
      before_[Key(n)] = data;
    }
    ASSERT_EQ(file->EndOperation(), 0);
    before_change_count_ = file->Header().change_count;
    // The file is closed before its bytes are taken, so the image is what a later open finds on
    // disk. The change count has to be read first, while the object still exists.
    file.reset();
    original_bytes_ = ReadFileBytes(path_);

    // This must mirror MakeChanges. Starting from 150 items, 22 go (0, 7, ... 147), 40 arrive and
    // item 3 grows from 120 to 9000 bytes, leaving 168. Item 3 is no multiple of 7, so the
    // deletions spare it.
    after_ = before_;
    for (int n = 0; n < 150; n += 7) after_.erase(Key(n));
    for (int n = 150; n < 190; ++n) after_[Key(n)] = Varied(n % 5 == 0 ? 6000 : 90, n);
    after_[Key(3)] = Varied(9000, 3);
  }

  // Makes the changes of the commit under test, without committing.
  void MakeChanges(PhysicalFile& file) {
    file.EnterWriteMode();
    for (int n = 0; n < 150; n += 7) ASSERT_TRUE(file.Delete(Key(n)));
    // Data comes from the model itself, so only the key ranges have to be kept in step with SetUp.
    for (int n = 150; n < 190; ++n) file.Insert(Key(n), after_[Key(n)]);
    ASSERT_TRUE(file.Replace(Key(3), after_[Key(3)]));
  }

  // Puts back the whole image, undoing whatever an earlier round left. Callers run it before they
  // install the fault-injecting file system and open the file.
  void RestoreOriginal() { WriteFileBytes(path_, original_bytes_); }

  // What a fresh open of the file holds now.
  Items Reopened(uint32_t mode = testing::kReadWriteShared) {
    // With the default mode this open may itself complete an interrupted commit and so change the
    // file; a read-only open leaves the bytes alone. A failed open yields an empty map, which
    // equals neither model.
    std::shared_ptr<PhysicalFile> file;
    EXPECT_EQ(PhysicalFile::Open(path_, mode, &file), 0);
    if (file == nullptr) return {};
    return ReadAllItems(*file);
  }

  std::string path_;
  std::string original_bytes_;
  Items before_;
  Items after_;
  int32_t before_change_count_ = 0;
};

// The writes and syncs fields are totals over both phases, so phase two's writes are numbers
// phase_one_writes + 1 to writes.
struct CommitCounts {
  int64_t phase_one_writes = 0;
  int64_t writes = 0;
  int64_t syncs = 0;
};

class CommitCrashSafetyEveryStep : public CommitCrashSafety {
 protected:
  // A run without faults that gives the tests their loop bounds. It relies on the same starting
  // bytes and the same changes producing the same sequence of writes and flushes each time.
  CommitCounts Measure() {
    RestoreOriginal();
    FaultInjectingFileSystem faults;
    os::ScopedFileSystem installed(faults);
    auto file = OpenWritable(path_);
    MakeChanges(*file);
    // Counting restarts once the changes are made, so the numbers cover the commit alone, just as
    // the tests arm their faults after MakeChanges.
    faults.Reset();
    EXPECT_EQ(file->CommitPhaseOne(), 0);
    CommitCounts counts;
    counts.phase_one_writes = faults.Count(FaultOperation::kWrite);
    EXPECT_EQ(faults.Count(FaultOperation::kSync), 2) << "phase one flushes twice";
    EXPECT_EQ(file->CommitPhaseTwo(), 0);
    counts.writes = faults.Count(FaultOperation::kWrite);
    counts.syncs = faults.Count(FaultOperation::kSync);
    file->EndOperation();
    return counts;
  }
};

TEST_F(CommitCrashSafetyEveryStep, FailedWriteIsTheCommitsErrorAndLeavesTheFileAsBefore) {
  CommitCounts counts = Measure();
  // Pages beyond the old end (adjacent ones in one write), the pending
  // area, the pointers to it.
  ASSERT_GE(counts.phase_one_writes, 3);
  for (int64_t k = 1; k <= counts.writes; ++k) {
    SCOPED_TRACE("write " + std::to_string(k));
    RestoreOriginal();
    int error = 0;
    {
      // Locals are destroyed in reverse order, so the file closes while the faulty file system is
      // still installed; both are gone before Reopened runs.
      FaultInjectingFileSystem faults;
      os::ScopedFileSystem installed(faults);
      auto file = OpenWritable(path_);
      MakeChanges(*file);
      faults.FailAt(FaultOperation::kWrite, k, os::kDiskFull);
      error = file->EndOperation();
      file->ReturnToReadMode();
      // The same file object goes on from what the disk holds.
      bool in_phase_one = k <= counts.phase_one_writes;
      EXPECT_EQ(ReadAllItems(*file), in_phase_one ? before_ : after_);
    }
    if (k <= counts.phase_one_writes) {
      // If phase one had 3 writes, a failure at k = 3 would have to report the full disk and keep
      // the old items, while k = 4 would return 0 and show the new ones.
      EXPECT_EQ(error, os::kDiskFull);
      EXPECT_EQ(Reopened(), before_);
    } else {
      // Phase two's writes only copy what the pending area holds durably.
      EXPECT_EQ(error, 0);
      EXPECT_EQ(Reopened(), after_);
    }
  }
}

TEST_F(CommitCrashSafetyEveryStep, StopAtAnyWriteLeavesTheOldOrTheCompletedCommit) {
  CommitCounts counts = Measure();
  for (bool power_loss : {false, true}) {
    for (int64_t k = 1; k <= counts.writes; ++k) {
      SCOPED_TRACE((power_loss ? "power loss at write " : "stop at write ") + std::to_string(k));
      RestoreOriginal();
      {
        FaultInjectingFileSystem faults;
        os::ScopedFileSystem installed(faults);
        auto file = OpenWritable(path_);
        MakeChanges(*file);
        faults.CrashAt(FaultOperation::kWrite, k);
        // The result is ignored because a program that stopped would never see it.
        file->EndOperation();
        // Shows that the k-th write was really reached; otherwise the round would test an
        // undisturbed commit.
        EXPECT_TRUE(faults.Crashed());
        file.reset();
        // Dropped only after the file is closed, so closing cannot add anything afterwards, and
        // before the scope discards the record of unflushed writes.
        if (power_loss) faults.DropUnsyncedWrites();
      }
      bool completed = k > counts.phase_one_writes;
      EXPECT_EQ(Reopened(), completed ? after_ : before_);
    }
  }
}

TEST_F(CommitCrashSafetyEveryStep, FailedOrStoppedFlushLeavesTheOldOrTheCompletedCommit) {
  CommitCounts counts = Measure();
  // Phase one accounts for two flushes, so at least one must belong to phase two for the k >= 3
  // cases to occur.
  ASSERT_GE(counts.syncs, 3);
  enum class Fault { kFail, kStop, kPowerLoss };
  for (Fault fault : {Fault::kFail, Fault::kStop, Fault::kPowerLoss}) {
    for (int64_t k = 1; k <= counts.syncs; ++k) {
      SCOPED_TRACE("flush " + std::to_string(k) + " fault " + std::to_string(int(fault)));
      RestoreOriginal();
      int error = 0;
      {
        FaultInjectingFileSystem faults;
        os::ScopedFileSystem installed(faults);
        auto file = OpenWritable(path_);
        MakeChanges(*file);
        if (fault == Fault::kFail) {
          faults.FailAt(FaultOperation::kSync, k, os::kWriteFault);
        } else {
          faults.CrashAt(FaultOperation::kSync, k);
        }
        error = file->EndOperation();
        file.reset();
        if (fault == Fault::kPowerLoss) faults.DropUnsyncedWrites();
      }
      // Flush 1 precedes the pointer to the pending area, flush 2 follows it.
      bool completed = fault == Fault::kStop ? k >= 2 : k >= 3;
      // Flush 2 separates the faults: the pointer is written but not yet durable. A plain stop
      // keeps it, so the commit completes; power loss drops it and a reported failure takes the
      // commit back, so both give the old items.
      EXPECT_EQ(Reopened(), completed ? after_ : before_);
      if (fault == Fault::kFail) {
        EXPECT_EQ(error, completed ? 0 : os::kWriteFault);
      }
    }
  }
}

TEST_F(CommitCrashSafety, ReaderUsesAnUnfinishedCommitWithoutWritingAndAWriterCompletesIt) {
  RestoreOriginal();
  {
    FaultInjectingFileSystem faults;
    os::ScopedFileSystem installed(faults);
    auto file = OpenWritable(path_);
    MakeChanges(*file);
    ASSERT_EQ(file->CommitPhaseOne(), 0);
    // Armed after phase one, so the stop hits the first write of phase two and leaves the pending
    // area in use.
    faults.CrashAt(FaultOperation::kWrite, 1);
    file->CommitPhaseTwo();
    file.reset();
  }
  std::string pending_bytes = ReadFileBytes(path_);
  EXPECT_EQ(Reopened(testing::kReadOnlyShared), after_);
  EXPECT_EQ(ReadFileBytes(path_), pending_bytes) << "a reader rolls forward in memory only";
  EXPECT_EQ(Reopened(), after_);
  std::shared_ptr<PhysicalFile> file;
  // Opened read-only so that this check cannot be what reset the pending area.
  ASSERT_EQ(PhysicalFile::Open(path_, testing::kReadOnlyShared, &file), 0);
  FileHeader header = file->Header();
  EXPECT_EQ(header.pending_start, header.pending_end) << "the writer reset the pending area";
  // Completing the commit later still counts as one change, not two.
  EXPECT_EQ(header.change_count, before_change_count_ + 1);
}

TEST_F(CommitCrashSafety, ReaderLetsGoOfThePendingAreaOnceAnotherProgramFinishedTheCommit) {
  RestoreOriginal();
  {
    FaultInjectingFileSystem faults;
    os::ScopedFileSystem installed(faults);
    auto file = OpenWritable(path_);
    MakeChanges(*file);
    ASSERT_EQ(file->CommitPhaseOne(), 0);
    faults.CrashAt(FaultOperation::kWrite, 1);
    file->CommitPhaseTwo();
    file.reset();
  }
  std::shared_ptr<PhysicalFile> reader;
  ASSERT_EQ(PhysicalFile::Open(path_, testing::kReadOnlyShared, &reader), 0);
  Item item;
  // Item 160 exists only in the new state, so finding it proves the reader goes through the
  // pending area.
  ASSERT_TRUE(reader->FindExact(Key(160), &item));  // a few pages, through the pending area
  reader->EndOperation();
  // Another program finishes the commit and cuts the file at its used end.
  std::string other = PathOf("other.pgf");
  // The commit is finished on a copy and the bytes are put back, so the open reader takes no part
  // and has to notice the change from the file alone.
  WriteFileBytes(other, ReadFileBytes(path_));
  {
    auto writer = OpenWritable(other);
    ASSERT_EQ(writer->Truncate(), 0);
  }
  WriteFileBytes(path_, ReadFileBytes(other));
  EXPECT_EQ(ReadAllItems(*reader), after_);
}

TEST_F(CommitCrashSafety, CommitMarkLetsTheTransactionRulesRollBack) {
  for (RecoveryDecision decision : {RecoveryDecision::kRollBack, RecoveryDecision::kRollForward}) {
    SCOPED_TRACE(decision == RecoveryDecision::kRollBack ? "roll back" : "roll forward");
    RestoreOriginal();
    {
      FaultInjectingFileSystem faults;
      os::ScopedFileSystem installed(faults);
      auto file = OpenWritable(path_);
      MakeChanges(*file);
      // The mark is an ordinary item of the same commit, so it becomes durable together with the
      // changes it stands for.
      file->Insert(CommitMarkKey(), CommitMarkData(4242, "/tmp/t.tcf"));
      ASSERT_EQ(file->CommitPhaseOne(), 0);
      faults.CrashAt(FaultOperation::kWrite, 1);
      file->CommitPhaseTwo();
      file.reset();
    }
    std::string seen_mark;
    SetCommitMarkResolver([&](std::string_view mark) {
      seen_mark.assign(mark);
      return decision;
    });
    Items expected = after_;
    if (decision == RecoveryDecision::kRollForward) {
      // Rolling forward keeps the mark as an item; rolling back removes it along with everything
      // else.
      expected[CommitMarkKey()] = CommitMarkData(4242, "/tmp/t.tcf");
    } else {
      expected = before_;
    }
    EXPECT_EQ(Reopened(), expected);
    // The resolver refers to locals of this round, so it must be cleared before they go. Clearing
    // it here also makes the second reopen show the outcome without asking again.
    SetCommitMarkResolver(nullptr);
    EXPECT_EQ(seen_mark, CommitMarkData(4242, "/tmp/t.tcf"));
    EXPECT_EQ(Reopened(), expected) << "the decision is final";
  }
}

TEST_F(CommitCrashSafety, AbandonedPhaseOneLeavesTheFileAsBefore) {
  auto file = OpenWritable(path_);
  MakeChanges(*file);
  ASSERT_EQ(file->CommitPhaseOne(), 0);
  file->AbandonPhaseOne();
  EXPECT_FALSE(file->HasChanges());
  file->EndOperation();
  file.reset();
  EXPECT_EQ(Reopened(), before_);
  std::shared_ptr<PhysicalFile> again;
  ASSERT_EQ(PhysicalFile::Open(path_, testing::kReadOnlyShared, &again), 0);
  EXPECT_EQ(again->Header().change_count, before_change_count_);
  // An empty pending range means a later open has nothing to roll forward.
  EXPECT_EQ(again->Header().pending_start, again->Header().pending_end);
}

TEST_F(CommitCrashSafety, DiscardForgetsUncommittedChanges) {
  auto file = OpenWritable(path_);
  MakeChanges(*file);
  EXPECT_GT(file->ChangedPageCount(), 0u);
  file->Discard();
  EXPECT_EQ(file->ChangedPageCount(), 0u);
  // With the changes forgotten, ending the operation succeeds and must not write any of them.
  EXPECT_EQ(file->EndOperation(), 0);
  file->ReturnToReadMode();
  EXPECT_EQ(ReadAllItems(*file), before_);
}

TEST_F(CommitCrashSafety, FailedPageReadStopsThroughTheInternalErrorHandler) {
  FaultInjectingFileSystem faults;
  os::ScopedFileSystem installed(faults);
  auto file = OpenWritable(path_);
  file->ReturnToReadMode();
  // The first read is let through and the second fails, during the walk over the items.
  faults.FailAt(FaultOperation::kRead, 2, os::kReadFault);
  try {
    ReadAllItems(*file);
    // Reached only if the walk returns normally, which would mean the read error went unnoticed.
    ADD_FAILURE() << "no internal error";
  } catch (const InternalErrorStop& stop) {
    EXPECT_EQ(stop.check, static_cast<int>(InternalCheck::kReadFailed));
  }
}

}  // namespace
}  // namespace songloft::storage
