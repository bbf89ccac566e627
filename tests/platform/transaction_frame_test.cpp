// The transaction frame against a driver of the test's own that records the
// calls, keeps the state bits a real driver would (refusing an unlock while
// the table is logged out, as the state check does) and fails on command.
#include "platform/TransactionFrame.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "driver/StateCheck.h"

namespace songloft::platform {
namespace {

namespace op = driver::op;
namespace error = driver::error;

// One entry per driver call, as file name, operation code and, for a lock, its seconds: "A21(2)"
// is a two-second lock on A. In the expected lists 21 is lock, 22 logout, 8 commit, 40 rollback
// and 50 unlock.
std::vector<std::string> calls;
// An entry stays in force until the map is cleared or replaced, so a listed call fails however
// often it is made.
std::map<std::pair<std::string, int32_t>, int32_t> failures;  // (file, code) -> error

driver::Outcome RecordingDispatch(int32_t code, driver::FileControlBlock& block,
                                  const driver::Arguments& arguments) {
  std::string call = block.name + std::to_string(code);
  if (code == op::kLockSeconds) call += "(" + std::to_string(arguments[0]) + ")";
  // Recorded before the failure lookup, so a refused call still shows up in the expected lists.
  calls.push_back(call);
  // Needs block.state, so the frame has to pass over a NeverUsed block without calling its driver.
  uint32_t& bits = block.state->state_bits;
  auto failure = failures.find({block.name, code});
  if (failure != failures.end()) {
    driver::PostError(failure->second, &block);
    // Returns with the state bits untouched: a failed lock holds nothing, and a failed commit
    // leaves the file logged out.
    return {0, failure->second};
  }
  switch (code) {
    case op::kLockSeconds:
      bits |= driver::kStateLocked;
      break;
    case op::kUnlock:
      // This forces the order of ending a file: commit or rollback first, then unlock. The other
      // way round the lock bit would stay set and NothingHeld would fail.
      if (bits & driver::kStateLogout) {
        driver::PostError(error::kLogoutAlreadyActive, &block);
        return {0, error::kLogoutAlreadyActive};
      }
      bits &= ~driver::kStateLocked;
      break;
    case op::kLogout:
      bits |= driver::kStateLogout;
      break;
    case op::kCommit:
    case op::kRollback:
      if ((bits & driver::kStateLogout) == 0) return {};  // fails without posting
      bits &= ~driver::kStateLogout;
      break;
    default:
      break;
  }
  // A successful call wipes the last error, so an error survives the frame's later calls only if
  // the frame puts it back.
  driver::ClearError();
  return {};
}

enum class Use { Open, UsedButClosed, NeverUsed };

driver::FileControlBlock MakeFile(const std::string& name, Use use) {
  driver::FileControlBlock block;
  block.name = name;
  block.dispatch = &RecordingDispatch;
  if (use != Use::NeverUsed) {
    block.state = std::make_unique<driver::DriverState>();
    block.state->state_bits = use == Use::Open ? driver::kStateOpen : 0;
  }
  return block;
}

class TransactionFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    failures.clear();
    driver::ClearError();
  }
  // A block without state counts as holding nothing; the open bit is ignored.
  static bool NothingHeld(const driver::FileControlBlock& block) {
    return !block.state ||
           (block.state->state_bits & (driver::kStateLocked | driver::kStateLogout)) == 0;
  }
};

TEST_F(TransactionFrameTest, BeginningLocksThenLogsOutEachFileInTurn) {
  struct Case {
    const char* what;
    // How B is made; A and C are open in each case.
    Use middle;
    bool begun;
    std::map<std::pair<std::string, int32_t>, int32_t> failures;
    std::vector<std::string> expected;
  };
  // The cleanup mirrors how far each file got. When B's logout is unsupported, B is locked but not
  // logged out, so it gets only B50, while A gets A40 and A50. When B's lock is refused there is
  // nothing of B to undo, and C is never reached.
  const Case cases[] = {
      {"all open", Use::Open, true, {}, {"A21(2)", "A22", "B21(2)", "B22", "C21(2)", "C22"}},
      {"a file never used is skipped",
       Use::NeverUsed,
       true,
       {},
       {"A21(2)", "A22", "C21(2)", "C22"}},
      {"a file used but not open ends the attempt",
       Use::UsedButClosed,
       false,
       {},
       {"A21(2)", "A22", "A40", "A50"}},
      {"a refused lock ends the attempt",
       Use::Open,
       false,
       {{{"B", op::kLockSeconds}, error::kFileIsAlreadyLocked}},
       {"A21(2)", "A22", "B21(2)", "A40", "A50"}},
      {"a driver without locks still logs out",
       Use::Open,
       true,
       {{{"B", op::kLockSeconds}, error::kUnsupportedFileDriverFunction}},
       {"A21(2)", "A22", "B21(2)", "B22", "C21(2)", "C22"}},
      {"a driver without transactions is unlocked again",
       Use::Open,
       false,
       {{{"B", op::kLogout}, error::kUnsupportedFileDriverFunction}},
       {"A21(2)", "A22", "B21(2)", "B22", "B50", "A40", "A50"}},
      {"a failing logout on the first file",
       Use::Open,
       false,
       {{{"A", op::kLogout}, error::kAccessDenied}},
       {"A21(2)", "A22", "A50"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    // The fixture runs SetUp once per test, not per case. It must come before the next line
    // because it empties failures.
    SetUp();
    failures = test.failures;
    driver::FileControlBlock a = MakeFile("A", Use::Open);
    driver::FileControlBlock b = MakeFile("B", test.middle);
    driver::FileControlBlock c = MakeFile("C", Use::Open);
    EXPECT_EQ(BeginTransactionFrame({&a, &b, &c}, 2), test.begun);
    EXPECT_EQ(calls, test.expected);
    EXPECT_EQ(TransactionFrameActive(), test.begun);
    if (test.begun) {
      EXPECT_EQ(driver::LastError(), 0);
    } else {
      // Whatever stopped the attempt, the caller sees this one error instead of the driver's own.
      EXPECT_EQ(driver::LastError(), error::kUnableToLogTransaction);
      for (const driver::FileControlBlock* block : {&a, &b, &c}) EXPECT_TRUE(NothingHeld(*block));
    }
    // Ends the frame while its blocks are still alive, and keeps the next case from being refused.
    RollbackTransactionFrame();
  }
}

TEST_F(TransactionFrameTest, CommitAndRollbackEndEachFileThenUnlockIt) {
  for (const bool commit : {true, false}) {
    SetUp();
    driver::FileControlBlock a = MakeFile("A", Use::Open);
    driver::FileControlBlock c = MakeFile("C", Use::Open);
    ASSERT_TRUE(BeginTransactionFrame({&a, &c}, 5));
    calls.clear();
    if (commit) {
      EXPECT_TRUE(CommitTransactionFrame());
      EXPECT_EQ(calls, (std::vector<std::string>{"A8", "A50", "C8", "C50"}));
    } else {
      // The rollback and unlock calls that follow succeed and clear the last error, so the check
      // below proves that the frame restores it.
      driver::PostError(error::kRecordNotAvailable, &c);
      RollbackTransactionFrame();
      EXPECT_EQ(calls, (std::vector<std::string>{"A40", "A50", "C40", "C50"}));
      EXPECT_EQ(driver::LastError(), error::kRecordNotAvailable) << "the reported error stays";
    }
    EXPECT_FALSE(TransactionFrameActive());
    EXPECT_TRUE(NothingHeld(a));
    EXPECT_TRUE(NothingHeld(c));
  }
}

TEST_F(TransactionFrameTest, AFailedCommitIsReportedAfterEveryFileIsEnded) {
  // A8 fails and leaves A logged out, so A40 must clear that before A50 can unlock. C is still
  // committed.
  failures = {{{"A", op::kCommit}, error::kAccessDenied}};
  driver::FileControlBlock a = MakeFile("A", Use::Open);
  driver::FileControlBlock c = MakeFile("C", Use::Open);
  ASSERT_TRUE(BeginTransactionFrame({&a, &c}, 2));
  calls.clear();
  EXPECT_FALSE(CommitTransactionFrame());
  EXPECT_EQ(driver::LastError(), error::kAccessDenied);
  EXPECT_EQ(driver::FileInError(), &a);
  EXPECT_EQ(calls, (std::vector<std::string>{"A8", "A40", "A50", "C8", "C50"}));
  EXPECT_TRUE(NothingHeld(a));
  EXPECT_TRUE(NothingHeld(c));
  EXPECT_FALSE(TransactionFrameActive());
}

TEST_F(TransactionFrameTest, ASecondFrameIsRefusedWithLogoutAlreadyActive) {
  driver::FileControlBlock a = MakeFile("A", Use::Open);
  driver::FileControlBlock c = MakeFile("C", Use::Open);
  ASSERT_TRUE(BeginTransactionFrame({&a}, 2));
  calls.clear();

  EXPECT_FALSE(BeginTransactionFrame({&c}, 2));
  EXPECT_EQ(driver::LastError(), error::kLogoutAlreadyActive);

  // The starting values are the opposite of what is expected, so a result the thread never set
  // would fail the test.
  int32_t other_thread_error = 0;
  bool other_thread_begun = true;
  bool other_thread_committed = true;
  std::thread other([&] {
    other_thread_begun = BeginTransactionFrame({&c}, 2);
    // Read before the commit attempt, which could post an error of its own.
    other_thread_error = driver::LastError();
    other_thread_committed = CommitTransactionFrame();
  });
  other.join();
  EXPECT_FALSE(other_thread_begun);
  EXPECT_EQ(other_thread_error, error::kLogoutAlreadyActive);
  EXPECT_FALSE(other_thread_committed) << "a thread cannot end another thread's frame";
  // Covers all three refused calls since the list was cleared: none of them reached a driver.
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(TransactionFrameActive());

  EXPECT_TRUE(CommitTransactionFrame());
  EXPECT_TRUE(BeginTransactionFrame({&c}, 2)) << "a new frame may begin once the first ended";
  // SetUp does not end a frame, so one left active here would carry over into the next test.
  RollbackTransactionFrame();
}

TEST_F(TransactionFrameTest, EndingWithoutAFrameTouchesNoFile) {
  EXPECT_FALSE(CommitTransactionFrame());
  RollbackTransactionFrame();
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(TransactionFrameActive());
}

}  // namespace
}  // namespace songloft::platform
