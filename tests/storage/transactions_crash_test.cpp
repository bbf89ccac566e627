// A commit of two files stopped at every write and every flush, with and
// without losing what was not yet flushed: after the next open both files
// are as before while the stop came before the decision point, and both
// complete once it came after.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "os/FaultInjectingFileSystem.h"
#include "storage/PageFile.h"
#include "storage/pager/InternalError.h"
#include "storage/pager/PhysicalFile.h"
#include "storage/pager/TransactionFile.h"
#include "support/DispatchFixtures.h"

namespace songloft::storage {
namespace {

namespace op = driver::op;
using os::FaultInjectingFileSystem;
using os::FaultOperation;
using testing::FileBytes;
using testing::PeopleTable;
using testing::PutFileBytes;
using testing::RecordsById;
using testing::TemporaryDirectory;

using Contents = std::map<int32_t, std::string>;

bool HoldsAnyNumber(const std::string& path) {
  std::shared_ptr<PhysicalFile> file;
  if (PhysicalFile::Open(path, kTransactionFileRecoveryMode, &file) != 0) return false;
  Item item;
  const bool holds = file->FindNext({}, &item);
  file->EndOperation();
  return holds;
}

// How a child ends.
constexpr int kCommitted = 0;  // the commit ran to its end before the cut
constexpr int kCut = 1;        // the program stopped at the cut
constexpr int kFault = 3;      // anything else

FaultInjectingFileSystem* child_faults = nullptr;
bool child_power_loss = false;

[[noreturn]] void EndChild(int code) {
  if (child_power_loss && child_faults != nullptr) child_faults->DropUnsyncedWrites();
  ::_exit(code);
}

// A stop of the engine after the cut is the program dying there.
void StopChild(int) {
  EndChild(child_faults != nullptr && child_faults->Crashed() ? kCut : kFault);
}

struct Cut {
  FaultOperation operation;
  bool power_loss;
  const char* name;
};

void PrintTo(const Cut& cut, std::ostream* out) {
  *out << cut.name;
}

class InterruptedCommit : public ::testing::TestWithParam<Cut> {
 protected:
  void SetUp() override {
    SetTransactionFilePath(TransactionPath());
    {
      PeopleTable one{"ONE"}, two{"TWO"};
      for (PeopleTable* table : {&one, &two}) {
        ASSERT_EQ(table->Create(), 0);
        ASSERT_EQ(table->Open(), 0);
        for (int32_t id = 1; id <= 40; ++id)
          ASSERT_NE(table->Add(id, "NAME" + std::to_string(id)), 0u);
      }
      before = RecordsById(one);
    }
    pristine_one = FileBytes("ONE.PGF");
    pristine_two = FileBytes("TWO.PGF");
    after = before;
    after[1] = "CHANGED";
    after.erase(2);
    after[41] = "ADDED";
  }
  void TearDown() override { SetTransactionFilePath({}); }

  std::string TransactionPath() const { return (directory.path() / "crash.tcf").string(); }

  // In a child: the transaction over both files, stopped at the k-th
  // operation of the commit.
  [[noreturn]] void RunChild(const Cut& cut, int64_t k) {
    FaultInjectingFileSystem faults;
    os::ScopedFileSystem installed(faults);
    child_faults = &faults;
    child_power_loss = cut.power_loss;
    SetInternalErrorHandler(&StopChild);
    PeopleTable one{"ONE"}, two{"TWO"};
    if (one.Open() != 0 || two.Open() != 0) EndChild(kFault);
    for (PeopleTable* table : {&one, &two}) {
      table->Call(op::kLogout);
      table->Call(op::kGetByPointer, {FirstRecordNumber});
      table->Set(1, "CHANGED");
      table->Call(op::kPut);
      table->Call(op::kGetByPointer, {FirstRecordNumber + 1});
      table->Call(op::kDelete);
      if (table->Add(41, "ADDED") == 0) EndChild(kFault);
    }
    faults.CrashAt(cut.operation, k);
    one.Call(op::kCommit);
    EndChild(faults.Crashed() ? kCut : kCommitted);
  }

  // Table 1 took number 1 from the counter, so its records start at 2.
  static constexpr int32_t FirstRecordNumber = 2;

  TemporaryDirectory directory;
  std::string pristine_one, pristine_two;
  Contents before, after;
};

TEST_P(InterruptedCommit, BothFilesAreAsBeforeOrBothComplete) {
  const Cut cut = GetParam();
  bool seen_before = false, seen_after = false, committed = false;
  for (int64_t k = 1; k <= 400 && !committed; ++k) {
    PutFileBytes("ONE.PGF", pristine_one);
    PutFileBytes("TWO.PGF", pristine_two);
    std::filesystem::remove(TransactionPath());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) RunChild(cut, k);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int ended = WEXITSTATUS(status);
    ASSERT_TRUE(ended == kCommitted || ended == kCut) << "child ended " << ended << " at " << k;
    committed = ended == kCommitted;

    PeopleTable one{"ONE"}, two{"TWO"};
    ASSERT_EQ(one.Open(), 0) << k;
    ASSERT_EQ(two.Open(), 0) << k;
    const Contents first = RecordsById(one);
    const Contents second = RecordsById(two);
    ASSERT_EQ(first, second) << "the files disagree after a stop at " << k;
    if (first == after) {
      seen_after = true;
      EXPECT_FALSE(HoldsAnyNumber(TransactionPath())) << k;
    } else {
      ASSERT_EQ(first, before) << "neither before nor after at " << k;
      ASSERT_FALSE(seen_after) << "a later stop (" << k << ") undid an earlier decision";
      seen_before = true;
    }
  }
  EXPECT_TRUE(committed);
  EXPECT_TRUE(seen_before);
  EXPECT_TRUE(seen_after);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, InterruptedCommit,
                         ::testing::Values(Cut{FaultOperation::kWrite, false, "StopAtWrite"},
                                           Cut{FaultOperation::kSync, false, "StopAtFlush"},
                                           Cut{FaultOperation::kWrite, true, "PowerLossAtWrite"},
                                           Cut{FaultOperation::kSync, true, "PowerLossAtFlush"}),
                         [](const ::testing::TestParamInfo<Cut>& test) {
                           return std::string(test.param.name);
                         });

}  // namespace
}  // namespace songloft::storage
