// The shared dispatch steps, run on a small scripted driver.
#include "driver/Driver.h"

#include <thread>

#include <gtest/gtest.h>

#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/StateCheck.h"

namespace songloft::driver {
namespace {

// Answers every operation from a script and records what it saw.
class ScriptedDriver : public DriverOperations {
 public:
  // Any nonzero number makes CreateState fail before a state exists.
  int32_t create_error = 0;
  // Not used up by Run: it answers each later call as well, so a test that needs another result
  // sets it again after Open(), which leaves a success here.
  OperationResult next_result;
  // Given back for each operation whatever its own result was, until a test changes it.
  int32_t end_error = 0;
  int end_calls = 0;
  // Overwritten on each Run. A call refused before Run leaves the texts of the call before.
  TextArguments seen_texts;

  // The state comes into being here, not in the fixture, so whether block.state is set afterwards
  // tells how far a dispatch got and whether it kept what was made.
  int32_t CreateState(FileControlBlock& block) override {
    if (create_error != 0) return create_error;
    block.state = std::make_unique<DriverState>();
    return 0;
  }
  OperationResult Run(int32_t code, FileControlBlock& block, const Arguments&,
                      TextArguments& texts) override {
    // Copied, because the texts belong to the dispatch and the tests compare them after it has
    // returned.
    seen_texts = texts;
    // A scripted open failure enters nothing in the list of open files, as a real failed open
    // would not.
    if (code == op::kOpen && !next_result.failed()) RegisterOpenFile(&block, nullptr);
    return next_result;
  }
  int32_t EndOperation(FileControlBlock&, int32_t) override {
    ++end_calls;
    return end_error;
  }
};

class DispatchSteps : public ::testing::Test {
 protected:
  // The value stack and the last error outlive a test, and the tests run on one thread. A text
  // left by one test would otherwise be counted by ValueStackDepth in the next.
  void SetUp() override {
    ClearValueStack();
    ClearError();
  }
  // The list of open files knows the block by its address, which ends with this fixture, so the
  // entry has to go first. This also runs after tests that never opened the block.
  void TearDown() override { UnregisterOpenFile(&block); }

  // A failed ASSERT here leaves only this helper; the calling test carries on. The success it
  // scripts stays in driver.next_result.
  void Open() {
    driver.next_result = OperationResult::Success();
    ASSERT_EQ(RunDispatch(driver, op::kOpen, block, {0x42}), 0);
    ASSERT_TRUE(block.state);
    ASSERT_TRUE(block.state->state_bits & kStateOpen);
  }

  ScriptedDriver driver;
  FileControlBlock block;
};

// The operation takes two texts. They are the top two of the stack, handed over in the order
// pushed rather than popped, and the one below them stays for its owner.
TEST_F(DispatchSteps, TextArgumentsArriveInTheOrderPushed) {
  Open();
  PushText("left alone");
  PushText("components");
  PushText("filter");
  driver.next_result = OperationResult::Success();
  RunDispatch(driver, op::kBuildIndexWithFilter, block, {1});
  EXPECT_EQ(driver.seen_texts, (TextArguments{"components", "filter"}));
  EXPECT_EQ(PopText(), "left alone");
}

TEST_F(DispatchSteps, RefusedCallsStillTakeTheirTextsAndLeaveOneResult) {
  // The table is closed: reset-file is refused by the check, position-file
  // too, yet the stack ends as the caller expects.
  PushText("position");
  // The depth goes from 1 to 0 although the operation is refused. A text left behind would be
  // taken by the next call as its own.
  EXPECT_EQ(RunDispatch(driver, op::kResetFile, block, {}), 0);
  EXPECT_EQ(ValueStackDepth(), 0u);
  EXPECT_EQ(LastError(), error::kFileNotOpen);
  // Position-file answers with a text, so even a refusal has to push one: the depth goes from 0 to
  // 1 and the text is empty.
  EXPECT_EQ(RunDispatch(driver, op::kPositionFile, block, {}), 0);
  ASSERT_EQ(ValueStackDepth(), 1u);
  EXPECT_EQ(PopText(), "");
}

// A loop that runs until eof or bof would never end on a closed table if the failure answered 0.
// Other codes, such as next, do answer 0.
TEST_F(DispatchSteps, EndTestsReturnOneWhenTheyFail) {
  EXPECT_EQ(RunDispatch(driver, op::kEof, block, {}), 1);
  EXPECT_EQ(LastError(), error::kFileNotOpen);
  EXPECT_EQ(RunDispatch(driver, op::kBof, block, {}), 1);
  EXPECT_EQ(RunDispatch(driver, op::kNext, block, {}), 0);
}

// Here a failing CreateState is not even reported: the last error stays 0, unlike the same failure
// under open in the next test.
TEST_F(DispatchSteps, ViewHandlerAnswersZeroWithoutState) {
  driver.create_error = error::kInvalidRecordDeclaration;
  EXPECT_EQ(RunDispatch(driver, op::kViewHandler, block, {}), 0);
  EXPECT_FALSE(block.state);
  EXPECT_EQ(LastError(), 0);
}

// The return value is 0 as for a successful open, so the caller can tell the failure only from the
// last error and from the block named as the file in error.
TEST_F(DispatchSteps, AFailedDeclarationLeavesNoState) {
  driver.create_error = error::kInvalidRecordDeclaration;
  EXPECT_EQ(RunDispatch(driver, op::kOpen, block, {0x42}), 0);
  EXPECT_FALSE(block.state);
  EXPECT_EQ(LastError(), error::kInvalidRecordDeclaration);
  EXPECT_EQ(FileInError(), &block);
}

// The refused second open must not be cleaned up like a failed first one: the state belongs to the
// open that succeeded, and discarding it would close the table.
TEST_F(DispatchSteps, OpenOfAnOpenTableKeepsItOpen) {
  Open();
  EXPECT_EQ(RunDispatch(driver, op::kOpen, block, {0x42}), 0);
  EXPECT_EQ(LastError(), error::kFileAlreadyOpen);
  ASSERT_TRUE(block.state);
  EXPECT_TRUE(block.state->state_bits & kStateOpen);
  EXPECT_TRUE(IsRegisteredOpenFile(&block));
}

// CreateState succeeds here and Run fails, so the state made for this very call has to be taken
// away again.
TEST_F(DispatchSteps, AFailedOpenDiscardsTheState) {
  driver.next_result = OperationResult::Failure(error::kFileNotFound);
  EXPECT_EQ(RunDispatch(driver, op::kOpen, block, {0x42}), 0);
  EXPECT_FALSE(block.state);
  EXPECT_EQ(LastError(), error::kFileNotFound);
}

// Nothing in ScriptedDriver drops the state or the entry on close, so both are left to the
// dispatch once Run reports success.
TEST_F(DispatchSteps, CloseDiscardsTheStateAndTheOpenFileEntry) {
  Open();
  EXPECT_TRUE(IsRegisteredOpenFile(&block));
  driver.next_result = OperationResult::Success();
  RunDispatch(driver, op::kClose, block, {});
  EXPECT_FALSE(block.state);
  EXPECT_FALSE(IsRegisteredOpenFile(&block));
}

// Each row posts an error, runs a successful operation and looks whether the error survived. Codes
// that only ask for something leave it, so a caller can query the table and still read the earlier
// error.
TEST_F(DispatchSteps, SuccessClearsTheErrorOnlyForCodesThatDoSo) {
  Open();
  const struct {
    int32_t code;
    bool clears;
  } cases[] = {
      {op::kSetFile, true},      {op::kAdd, true},     {op::kEof, false},
      {op::kRecordsFile, false}, {op::kNoMemo, false}, {op::kAccessKeyNumber, false},
      {op::kName, false},        {op::kSend, false},   {op::kLargeObjectSize, false},
      {op::kBuildKey, true},     {100, false},
  };
  for (const auto& c : cases) {
    PostError(error::kRecordNotFound, nullptr);
    driver.next_result = OperationResult::Success();
    // Without these bits the state check would refuse add and build-key and post an error of its
    // own. The block is shared by the rows, so the bits stay set for the rows after.
    if (c.code == op::kAdd || c.code == op::kBuildKey)
      block.state->state_bits |= kStateWrite | kStateExclusive;
    if (c.code == op::kEof) block.state->state_bits |= kStateSequence;
    RunDispatch(driver, c.code, block, {});
    while (ValueStackDepth() > 0) PopText();
    // The code is printed on a mismatch, since the rows have no names.
    EXPECT_EQ(LastError(), c.clears ? 0 : error::kRecordNotFound) << c.code;
  }
}

// Without a transaction commit is refused with error number 0, and such a refusal neither posts
// nor clears anything.
TEST_F(DispatchSteps, SilentFailuresLeaveTheLastError) {
  Open();
  PostError(error::kRecordNotFound, nullptr);
  EXPECT_EQ(RunDispatch(driver, op::kCommit, block, {}), 0);
  EXPECT_EQ(LastError(), error::kRecordNotFound);
}

// With both results at hand, the operation's own error comes first. A success of 7 turns into 0
// and access denied; a failed get keeps record not found although end_error is still set.
TEST_F(DispatchSteps, AnEndOfOperationErrorFailsASuccessfulOperation) {
  Open();
  driver.end_error = error::kAccessDenied;
  driver.next_result = OperationResult::Success(7);
  EXPECT_EQ(RunDispatch(driver, op::kRecordsFile, block, {}), 0);
  EXPECT_EQ(LastError(), error::kAccessDenied);

  driver.next_result = OperationResult::Failure(error::kRecordNotFound);
  // Set by hand so that the last check can see the failed get clear it.
  block.state->state_bits |= kStateCurrent;
  RunDispatch(driver, op::kGetByPointer, block, {3});
  EXPECT_EQ(LastError(), error::kRecordNotFound);
  EXPECT_FALSE(block.state->state_bits & kStateCurrent);
}

// The other thread must start with no error although this one has posted one, and its own post
// must not show here.
TEST(ErrorState, IsPerThread) {
  ClearError();
  PostError(error::kRecordNotFound, nullptr);
  // Not 0, so that a thread that never ran cannot pass for one that saw no error.
  int32_t seen_in_other_thread = -1;
  std::thread other([&] {
    seen_in_other_thread = LastError();
    PostError(error::kAccessDenied, nullptr);
  });
  // The join has to come before the read of seen_in_other_thread, which both threads use without a
  // lock.
  other.join();
  EXPECT_EQ(seen_in_other_thread, 0);
  EXPECT_EQ(LastError(), error::kRecordNotFound);
  EXPECT_EQ(LastErrorText(), "Record Not Found");
}

// Never called by the test; only its address is compared.
int32_t DummyDriver(int32_t, FileControlBlock&, const Arguments&) {
  return 42;
}

// A second registration under the same name gives back the first handle rather than a new one.
// Real handles are above 0, so 0 and negative numbers find nothing.
TEST(DriverRegistry, FindsDriversByNameAndHandle) {
  const int32_t handle = RegisterDriver("TESTDRIVER", DummyDriver);
  EXPECT_GT(handle, 0);
  EXPECT_EQ(RegisterDriver("TESTDRIVER", DummyDriver), handle);
  EXPECT_EQ(FindDriver("TESTDRIVER"), DummyDriver);
  EXPECT_EQ(DriverHandle("TESTDRIVER"), handle);
  EXPECT_EQ(DriverByHandle(handle), DummyDriver);
  EXPECT_EQ(FindDriver("NOSUCHDRIVER"), nullptr);
  EXPECT_EQ(DriverByHandle(0), nullptr);
  EXPECT_EQ(DriverByHandle(-3), nullptr);
}

// Any index may be asked for: below zero and past kMaximum also read as zero instead of reaching
// outside the stored values.
TEST(Arguments, MissingArgumentsReadAsZero) {
  const Arguments arguments{4, 5};
  EXPECT_EQ(arguments[0], 4);
  EXPECT_EQ(arguments[1], 5);
  EXPECT_EQ(arguments[2], 0);
  EXPECT_EQ(arguments[-1], 0);
  EXPECT_EQ(arguments[Arguments::kMaximum + 2], 0);
}

}  // namespace
}  // namespace songloft::driver
