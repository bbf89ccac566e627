// Reads that wait for a hold, and streams that defer their commits.
#include <gtest/gtest.h>

#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "driver/StateCheck.h"
#include "os/Wait.h"
#include "storage/pager/PhysicalFile.h"
#include "storage/tables/OpenTable.h"
#include "support/DispatchFixtures.h"

namespace songloft::storage {
namespace {

namespace op = driver::op;
namespace error = driver::error;
using testing::PeopleTable;
using testing::TemporaryDirectory;

// Dereferences block.state, so call it only while the table is open.
OpenTable& StateOf(PeopleTable& people) {
  return static_cast<OpenTable&>(*people.block.state);
}

// The wait hook is a plain function with no context argument, so it finds its table and its count
// in these globals.
PeopleTable* holder = nullptr;
int waits = 0;

// Lets the holder go at the third retry.
void ReleaseHolderOnWait() {
  // The increment comes first, so calls are counted even with no holder; testing for exactly 3
  // releases once, not again on later retries.
  if (++waits == 3 && holder != nullptr) holder->Call(op::kRelease);
}

class Waiting : public ::testing::Test {
 protected:
  void SetUp() override {
    driver::ClearError();
    ASSERT_EQ(people.Create(), 0);
    ASSERT_EQ(people.Open(), 0);
    people.Add(1, "ADA");
    people.Add(2, "BOB");
    ASSERT_EQ(other.Open(), 0);
  }
  // Runs before the fixture's members are destroyed, so neither the hook nor holder outlives the
  // table it points to.
  void TearDown() override {
    os::SetWaitHook(nullptr);
    holder = nullptr;
    waits = 0;
  }

  // Declared first and so destroyed last, after both tables that use it.
  TemporaryDirectory directory;
  PeopleTable people;
  PeopleTable other;
};

TEST_F(Waiting, AHoldWithoutLimitWaitsUntilTheHolderLetsGo) {
  other.Call(op::kHold);
  // Pointer 2 is ADA's record and 3 is BOB's: record numbers here run one above the ids.
  other.Call(op::kGetByPointer, {2});
  ASSERT_EQ(driver::LastError(), 0);
  holder = &other;
  os::SetWaitHook(&ReleaseHolderOnWait);

  people.Call(op::kHold);
  people.Call(op::kGetByPointer, {2});
  EXPECT_EQ(driver::LastError(), 0);
  // Two retries still met the hold; the third call released it and the read then succeeded without
  // another wait.
  EXPECT_EQ(waits, 3);
  EXPECT_EQ(people.Name(), "ADA");
  // Now this open holds it: the other one cannot change it.
  other.Call(op::kGetByPointer, {2});
  other.Set(1, "ANN");
  other.Call(op::kPut);
  EXPECT_EQ(driver::LastError(), error::kAccessDenied);
}

TEST_F(Waiting, SequentialReadsWaitForTheirHoldToo) {
  other.Call(op::kHold);
  other.Call(op::kGetByPointer, {2});
  holder = &other;
  os::SetWaitHook(&ReleaseHolderOnWait);
  people.Call(op::kSetFile);
  people.Call(op::kHold);
  people.Call(op::kNext);
  EXPECT_EQ(driver::LastError(), 0);
  EXPECT_EQ(people.Name(), "ADA");
  // The one-shot request is spent: the next read holds nothing.
  people.Call(op::kNext);
  // This is BOB's record, which the second read just gave; a hold left on it would make the put
  // fail with kAccessDenied.
  other.Call(op::kGetByPointer, {3});
  other.Set(2, "BEN");
  other.Call(op::kPut);
  EXPECT_EQ(driver::LastError(), 0);
}

TEST_F(Waiting, AStreamDefersItsCommitsUntilFlush) {
  PhysicalFile& file = *StateOf(people).file;
  // Taken after SetUp's adds, so the difference below counts the stream's commits alone.
  const int32_t before = file.ChangeCount();
  people.Call(op::kStream);
  ASSERT_EQ(driver::LastError(), 0);
  for (int i = 0; i < 100; ++i) people.Add(10 + i, "STREAMED");
  EXPECT_TRUE(file.HasChanges());
  // One commit per add would reach 100; the stream may still commit now and then.
  EXPECT_LT(file.ChangeCount() - before, 100);
  people.Call(op::kStream);  // a second stream fails silently
  EXPECT_EQ(driver::LastError(), 0);
  people.Call(op::kFlush);
  EXPECT_EQ(driver::LastError(), 0);
  EXPECT_FALSE(file.HasChanges());
  EXPECT_FALSE(people.block.state->state_bits & driver::kStateStream);
  // SetUp's 2 records plus the 100 streamed.
  EXPECT_EQ(people.Call(op::kRecordsFile), 102);
  // After the flush every operation commits again.
  people.Add(500, "AFTER");
  EXPECT_FALSE(file.HasChanges());
}

}  // namespace
}  // namespace songloft::storage
