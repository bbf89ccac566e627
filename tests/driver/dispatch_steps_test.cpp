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
  // The script: an error of 0 means success. Values stay in force until a test changes them, so a
  // test sets next_result again when it wants another answer.
  int32_t create_error = 0;
  OperationResult next_result;
  int32_t end_error = 0;
  int end_calls = 0;
  TextArguments seen_texts;

  int32_t CreateState(FileControlBlock& block) override {
    if (create_error != 0) return create_error;
    block.state = std::make_unique<DriverState>();
    return 0;
  }
  OperationResult Run(int32_t code, FileControlBlock& block, const Arguments&,
                      TextArguments& texts) override {
    seen_texts = texts;
    // A successful open enters the block in the list of open files; nothing in this driver takes
    // it out again.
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
  // The value stack and the last error outlive a test, so leftovers of an earlier one would change
  // the depths and errors checked here.
  void SetUp() override {
    ClearValueStack();
    ClearError();
  }
  // The block dies with the fixture, so the list of open files must not keep its address.
  void TearDown() override { UnregisterOpenFile(&block); }

  void Open() {
    driver.next_result = OperationResult::Success();
    ASSERT_TRUE(RunDispatch(driver, op::kOpen, block, {0x42}).ok());
    ASSERT_TRUE(block.state);
    ASSERT_TRUE(block.state->state_bits & kStateOpen);
  }

  ScriptedDriver driver;
  FileControlBlock block;
};

TEST_F(DispatchSteps, TextArgumentsArriveInTheOrderPushed) {
  Open();
  PushText("left alone");
  PushText("components");
  PushText("filter");
  driver.next_result = OperationResult::Success();
  // This operation takes two texts. They come off the stack last first, yet the driver must see
  // them in the order pushed, and the text beneath them must stay.
  RunDispatch(driver, op::kBuildIndexWithFilter, block, {1});
  EXPECT_EQ(driver.seen_texts, (TextArguments{"components", "filter"}));
  EXPECT_EQ(PopText(), "left alone");
}

TEST_F(DispatchSteps, RefusedCallsStillTakeTheirTextsAndLeaveOneResult) {
  // The table is closed: reset-file is refused by the check, position-file
  // too, yet the stack ends as the caller expects.
  PushText("position");
  // The text has to be taken even though the driver is not run; otherwise the caller's next pop
  // would get it.
  const Outcome refused = RunDispatch(driver, op::kResetFile, block, {});
  EXPECT_EQ(refused.value, 0);
  EXPECT_EQ(refused.error, error::kFileNotOpen);
  EXPECT_EQ(ValueStackDepth(), 0u);
  EXPECT_EQ(LastError(), error::kFileNotOpen);
  // Position-file answers with a text, so a refused call must still push one for the caller to
  // pop.
  EXPECT_EQ(RunDispatch(driver, op::kPositionFile, block, {}).error, error::kFileNotOpen);
  ASSERT_EQ(ValueStackDepth(), 1u);
  EXPECT_EQ(PopText(), "");
}

TEST_F(DispatchSteps, EndTestsReturnOneWhenTheyFail) {
  // A loop that runs until the end of the file would not stop if a refused test answered 0. Other
  // operations, such as next, do answer 0.
  EXPECT_EQ(RunDispatch(driver, op::kEof, block, {}).value, 1);
  EXPECT_EQ(LastError(), error::kFileNotOpen);
  EXPECT_EQ(RunDispatch(driver, op::kBof, block, {}).value, 1);
  EXPECT_EQ(RunDispatch(driver, op::kNext, block, {}).value, 0);
}

TEST_F(DispatchSteps, ViewHandlerAnswersZeroWithoutState) {
  // Creating the state is set to fail, so this shows that the view handler neither reports that
  // failure nor posts it.
  driver.create_error = error::kInvalidRecordDeclaration;
  const Outcome answered = RunDispatch(driver, op::kViewHandler, block, {});
  EXPECT_EQ(answered.value, 0);
  EXPECT_EQ(answered.error, 0);
  EXPECT_FALSE(block.state);
  EXPECT_EQ(LastError(), 0);
}

TEST_F(DispatchSteps, AFailedDeclarationLeavesNoState) {
  driver.create_error = error::kInvalidRecordDeclaration;
  EXPECT_EQ(RunDispatch(driver, op::kOpen, block, {0x42}).error, error::kInvalidRecordDeclaration);
  EXPECT_FALSE(block.state);
  EXPECT_EQ(LastError(), error::kInvalidRecordDeclaration);
  // The error also records which block it belongs to, even though that block has no state.
  EXPECT_EQ(FileInError(), &block);
}

TEST_F(DispatchSteps, OpenOfAnOpenTableKeepsItOpen) {
  Open();
  // This failure must not go the way of other failed opens, which discard the state: the table
  // that was open before the call still is.
  EXPECT_EQ(RunDispatch(driver, op::kOpen, block, {0x42}).error, error::kFileAlreadyOpen);
  EXPECT_EQ(LastError(), error::kFileAlreadyOpen);
  ASSERT_TRUE(block.state);
  EXPECT_TRUE(block.state->state_bits & kStateOpen);
  EXPECT_TRUE(IsRegisteredOpenFile(&block));
}

TEST_F(DispatchSteps, AFailedOpenDiscardsTheState) {
  // Unlike a failed declaration, the state has been created by the time the driver fails, so it
  // must be taken away again.
  driver.next_result = OperationResult::Failure(error::kFileNotFound);
  EXPECT_EQ(RunDispatch(driver, op::kOpen, block, {0x42}).error, error::kFileNotFound);
  EXPECT_FALSE(block.state);
  EXPECT_EQ(LastError(), error::kFileNotFound);
}

TEST_F(DispatchSteps, CloseDiscardsTheStateAndTheOpenFileEntry) {
  Open();
  EXPECT_TRUE(IsRegisteredOpenFile(&block));
  driver.next_result = OperationResult::Success();
  // The scripted driver does nothing on a close, so both the state and the list entry are removed
  // by the dispatch steps themselves.
  RunDispatch(driver, op::kClose, block, {});
  EXPECT_FALSE(block.state);
  EXPECT_FALSE(IsRegisteredOpenFile(&block));
}

// Whether or not the posted error stays, the call's own answer is success.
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
    // Posted anew in each round, because a code that clears the error would leave nothing for the
    // next one to be tested with.
    PostError(error::kRecordNotFound, nullptr);
    driver.next_result = OperationResult::Success();
    if (c.code == op::kAdd || c.code == op::kBuildKey)
      block.state->state_bits |= kStateWrite | kStateExclusive;
    // The state check would refuse these operations without the bits set here and above. The bits
    // stay set for the rounds that follow.
    if (c.code == op::kEof) block.state->state_bits |= kStateSequence;
    EXPECT_EQ(RunDispatch(driver, c.code, block, {}).error, 0) << c.code;
    while (ValueStackDepth() > 0) PopText();
    EXPECT_EQ(LastError(), c.clears ? 0 : error::kRecordNotFound) << c.code;
  }
}

TEST_F(DispatchSteps, SilentFailuresLeaveTheLastError) {
  Open();
  PostError(error::kRecordNotFound, nullptr);
  // The refusal shows neither in the outcome's error nor in the last error; the value 0 is all the
  // caller gets.
  const Outcome refused = RunDispatch(driver, op::kCommit, block, {});
  EXPECT_EQ(refused.value, 0);
  EXPECT_EQ(refused.error, 0);
  EXPECT_EQ(LastError(), error::kRecordNotFound);
}

TEST_F(DispatchSteps, AnEndOfOperationErrorFailsASuccessfulOperation) {
  Open();
  driver.end_error = error::kAccessDenied;
  // The 7 must not reach the caller: when ending the operation fails, the value becomes 0 and the
  // end's error is the one reported.
  driver.next_result = OperationResult::Success(7);
  const Outcome ended = RunDispatch(driver, op::kRecordsFile, block, {});
  EXPECT_EQ(ended.value, 0);
  EXPECT_EQ(ended.error, error::kAccessDenied);
  EXPECT_EQ(LastError(), error::kAccessDenied);

  // end_error is still set, so both steps fail now; the operation's own error comes first. The
  // failed read also clears the mark of a current record.
  driver.next_result = OperationResult::Failure(error::kRecordNotFound);
  block.state->state_bits |= kStateCurrent;
  EXPECT_EQ(RunDispatch(driver, op::kGetByPointer, block, {3}).error, error::kRecordNotFound);
  EXPECT_EQ(LastError(), error::kRecordNotFound);
  EXPECT_FALSE(block.state->state_bits & kStateCurrent);
}

TEST(ErrorState, IsPerThread) {
  ClearError();
  PostError(error::kRecordNotFound, nullptr);
  int32_t seen_in_other_thread = -1;
  // The new thread must start with no error, and what it posts must not show here. The join comes
  // before the checks, so its result is complete when read.
  std::thread other([&] {
    seen_in_other_thread = LastError();
    PostError(error::kAccessDenied, nullptr);
  });
  other.join();
  EXPECT_EQ(seen_in_other_thread, 0);
  EXPECT_EQ(LastError(), error::kRecordNotFound);
  EXPECT_EQ(LastErrorText(), "Record Not Found");
}

// Serves only as an address to find in the registry; the test does not call it.
driver::Outcome DummyDriver(int32_t, FileControlBlock&, const Arguments&) {
  return {42, 0};
}

TEST(DriverRegistry, FindsDriversByNameAndHandle) {
  const int32_t handle = RegisterDriver("TESTDRIVER", DummyDriver);
  EXPECT_GT(handle, 0);
  // Registering a name again gives the handle it already has. Handles are above 0, so 0 and
  // negative numbers find no driver.
  EXPECT_EQ(RegisterDriver("TESTDRIVER", DummyDriver), handle);
  EXPECT_EQ(FindDriver("TESTDRIVER"), DummyDriver);
  EXPECT_EQ(DriverHandle("TESTDRIVER"), handle);
  EXPECT_EQ(DriverByHandle(handle), DummyDriver);
  EXPECT_EQ(FindDriver("NOSUCHDRIVER"), nullptr);
  EXPECT_EQ(DriverByHandle(0), nullptr);
  EXPECT_EQ(DriverByHandle(-3), nullptr);
}

// Answers its first argument as the error (posted) and its second as the value.
Outcome EchoDriver(int32_t, FileControlBlock& block, const Arguments& arguments) {
  // The driver posts its own error; an answer of 0 posts nothing and leaves the last error as it
  // was.
  if (arguments[0] != 0) PostError(arguments[0], &block);
  return {arguments[1], arguments[0]};
}

TEST(Perform, AnswersTheDriversValueAndErrorAndABlockWithoutADriverIsNotOpen) {
  FileControlBlock block;
  PostError(error::kRecordNotFound, nullptr);
  // The block has no dispatch function yet, so Perform itself must post the error, replacing the
  // one posted before.
  const Outcome none = Perform(block, op::kOpen, {0x42});
  EXPECT_EQ(none.error, error::kFileNotOpen);
  EXPECT_EQ(LastError(), error::kFileNotOpen);
  EXPECT_EQ(FileInError(), &block);

  block.dispatch = EchoDriver;
  const Outcome counted = Perform(block, op::kRecordsFile, {0, 17});
  EXPECT_EQ(counted.value, 17);
  EXPECT_TRUE(counted.ok());
  const Outcome failed = Perform(block, op::kNext, {error::kRecordNotAvailable, 0});
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.error, error::kRecordNotAvailable);
  EXPECT_EQ(LastError(), error::kRecordNotAvailable);
  // Keeps the error from reaching tests that run later on this thread.
  ClearError();
}

TEST(Arguments, MissingArgumentsReadAsZero) {
  const Arguments arguments{4, 5};
  EXPECT_EQ(arguments[0], 4);
  EXPECT_EQ(arguments[1], 5);
  EXPECT_EQ(arguments[2], 0);
  // An index below zero or past the maximum must read as 0 too, not as memory outside the list.
  EXPECT_EQ(arguments[-1], 0);
  EXPECT_EQ(arguments[Arguments::kMaximum + 2], 0);
}

}  // namespace
}  // namespace songloft::driver
