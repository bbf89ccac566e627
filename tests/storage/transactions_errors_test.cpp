// A commit of two files whose k-th write or flush fails, for every k: the
// commit either reports the error and changes neither file, or succeeds
// (or fails only after its decision point) and both files are complete.
// The transaction is over either way and the files work on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>

#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "os/Errors.h"
#include "os/FaultInjectingFileSystem.h"
#include "storage/PageFile.h"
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

struct Failing {
  FaultOperation operation;
  const char* name;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const Failing& failing, std::ostream* out) {
  *out << failing.name;
}

class FailedCommit : public ::testing::TestWithParam<Failing> {
 protected:
  void SetUp() override {
    SetTransactionFilePath((directory.path() / "errors.tcf").string());
    {
      // The inner scope destroys both tables before their bytes are copied below, so the copies
      // are of files no longer open.
      PeopleTable one{"ONE"}, two{"TWO"};
      for (PeopleTable* table : {&one, &two}) {
        ASSERT_EQ(table->Create(), 0);
        ASSERT_EQ(table->Open(), 0);
        for (int32_t id = 1; id <= 30; ++id)
          ASSERT_NE(table->Add(id, "N" + std::to_string(id)), 0u);
      }
      before = RecordsById(one);
    }
    pristine_one = FileBytes("ONE.PGF");
    pristine_two = FileBytes("TWO.PGF");
    // From ids 1 to 30 the transaction changes 1 and adds 31, so this holds 31 records against 30
    // before.
    after = before;
    after[1] = "CHANGED";
    after[31] = "ADDED";
  }
  void TearDown() override { SetTransactionFilePath({}); }

  TemporaryDirectory directory;
  std::string pristine_one, pristine_two;
  Contents before, after;
};

TEST_P(FailedCommit, ChangesBothFilesOrNeither) {
  bool seen_failure = false, succeeded = false;
  // Ends at the first k the commit does not reach: if it makes 12 writes, k = 1 to 12 each fail
  // one and k = 13 runs through. The bound of 300 keeps a commit that never gets there from
  // looping forever.
  for (int64_t k = 1; k <= 300 && !succeeded; ++k) {
    PutFileBytes("ONE.PGF", pristine_one);
    PutFileBytes("TWO.PGF", pristine_two);
    std::filesystem::remove(directory.path() / "errors.tcf");
    // Declared before the tables, so the tables are destroyed while this file system still exists.
    FaultInjectingFileSystem faults;
    os::ScopedFileSystem installed(faults);
    PeopleTable one{"ONE"}, two{"TWO"};
    ASSERT_EQ(one.Open(), 0);
    ASSERT_EQ(two.Open(), 0);
    for (PeopleTable* table : {&one, &two}) {
      table->Call(op::kLogout);
      table->Set(1, "");
      table->Call(op::kGetByKey, {1});
      table->Set(1, "CHANGED");
      table->Call(op::kPut);
      ASSERT_NE(table->Add(31, "ADDED"), 0u);
    }
    // Armed after the changes are made, so the fault falls in the commit and not in the
    // preparation.
    faults.FailAt(GetParam().operation, k, os::kWriteFault);
    one.Call(op::kCommit);
    // Saved at once, because the reads below go through the driver and may replace it.
    const int32_t error = driver::LastError();
    // Tells whether the fault was reached, which is not the same as an error: a failure after the
    // decision point may leave the error at 0 with both files complete.
    const bool failed_here = faults.Count(GetParam().operation) >= k;
    succeeded = !failed_here;
    // Disarmed before the checks, so that their own file operations cannot meet the fault.
    faults.Reset();

    const Contents first = RecordsById(one), second = RecordsById(two);
    ASSERT_EQ(first, second) << "the files disagree after failing at " << k;
    if (error != 0) {
      seen_failure = true;
      EXPECT_EQ(first, before) << "a failed commit changed the files at " << k;
    } else {
      EXPECT_EQ(first, after) << "a reported commit is missing at " << k;
    }
    // The transaction is over: a change now commits at once.
    ASSERT_NE(two.Add(40, "LATER"), 0u) << k;
    ASSERT_EQ(one.Close(), 0) << k;
    ASSERT_EQ(two.Close(), 0) << k;
    // Opened after both closes, so it shows what the file kept, including the later add.
    PeopleTable reopened{"TWO"};
    ASSERT_EQ(reopened.Open(), 0);
    Contents expected = error != 0 ? before : after;
    expected[40] = "LATER";
    EXPECT_EQ(RecordsById(reopened), expected) << k;
  }
  // Shows that k ran past the last operation, so no step of the commit was left untried.
  EXPECT_TRUE(succeeded);
  // Guards against a fault that never takes effect, with which every pass would look like a
  // success.
  EXPECT_TRUE(seen_failure);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, FailedCommit,
                         ::testing::Values(Failing{FaultOperation::kWrite, "Write"},
                                           Failing{FaultOperation::kSync, "Flush"}),
                         [](const ::testing::TestParamInfo<Failing>& test) {
                           // GoogleTest builds the test's name from this, so names must be unique
                           // and free of spaces and punctuation.
                           return std::string(test.param.name);
                         });

}  // namespace
}  // namespace songloft::storage
