// The state check and the bit updates over many codes.
#include "driver/StateCheck.h"

#include <gtest/gtest.h>

#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"

namespace songloft::driver {
namespace {

// Runs two pure functions over tables of rows: CheckState, which decides from a code and the state
// bits whether an operation may run, and UpdateStateBits, which gives the bits after it ran.
// Neither needs a driver or a file, so each row is just numbers in and numbers out. The constants
// here are the usual open modes that the rows build on by adding single bits. A new rule for a
// code is pinned down by adding a row.
constexpr uint32_t kOpenRead = kStateOpen;
constexpr uint32_t kOpenWrite = kStateOpen | kStateWrite;
constexpr uint32_t kOpenExclusive = kStateOpen | kStateWrite | kStateExclusive;
// The low eight bits together, for codes whose answer must not depend on the state.
constexpr uint32_t kAll = 0xFF;

// Refusals come in two kinds: with an error number, and silent ones where `passed` is false and
// `error` is 0. Both fields are therefore needed; an error of 0 alone does not mean the operation
// may run.
struct CheckCase {
  // Shown when the row fails, as the numbers alone do not tell which rule broke.
  const char* what;
  int32_t code;
  uint32_t bits;
  bool passed;
  int32_t error;
};

class StateCheckTable : public ::testing::TestWithParam<CheckCase> {};

// Both fields are checked even if the first differs, so a failing row shows the whole verdict.
TEST_P(StateCheckTable, GivesTheVerdictOfItsRow) {
  const CheckCase& c = GetParam();
  const StateCheckResult result = CheckState(c.code, c.bits);
  EXPECT_EQ(result.passed, c.passed) << c.what;
  EXPECT_EQ(result.error, c.error) << c.what;
}

// Several rows lack more than one thing and so fix the order of the checks. Next with no bits at
// all lacks both the open table and the sequence and must report the closed table. Delete on a
// read-only open lacks the current record and the write access and must report the record.
// Changing the order of the checks changes which error a caller sees.
const CheckCase kCases[] = {
    {"next on a closed table", op::kNext, 0, false, error::kFileNotOpen},
    {"next without a sequence", op::kNext, kOpenRead, false, error::kRecordNotAvailable},
    {"next with a sequence", op::kNext, kOpenRead | kStateSequence, true, 0},
    {"eof on a closed table", op::kEof, 0, false, error::kFileNotOpen},
    {"put without current record", op::kPut, kOpenWrite, false, error::kRecordNotAvailable},
    {"put read only", op::kPut, kOpenRead | kStateCurrent, false, error::kAccessDenied},
    {"delete current and missing write: current first", op::kDelete, kOpenRead, false,
     error::kRecordNotAvailable},
    {"add read only", op::kAdd, kOpenRead, false, error::kAccessDenied},
    {"empty on a shared open", op::kEmpty, kOpenWrite, false, error::kExclusiveAccessRequired},
    {"empty exclusive but read only", op::kEmpty, kStateOpen | kStateExclusive, false,
     error::kAccessDenied},
    {"empty exclusive", op::kEmpty, kOpenExclusive, true, 0},
    {"empty in a transaction", op::kEmpty, kOpenExclusive | kStateLogout, false,
     error::kLogoutAlreadyActive},
    {"build-file on a closed table opens it itself", op::kBuildFile, 0, true, 0},
    {"build-key on a shared open", op::kBuildKey, kOpenWrite, false,
     error::kExclusiveAccessRequired},
    {"commit without transaction fails silently", op::kCommit, kOpenWrite, false, 0},
    {"rollback without transaction fails silently", op::kRollback, kOpenWrite, false, 0},
    {"commit in a transaction", op::kCommit, kOpenWrite | kStateLogout, true, 0},
    {"unlock without lock fails silently", op::kUnlock, kOpenWrite, false, 0},
    {"unlock in a transaction", op::kUnlock, kOpenWrite | kStateLocked | kStateLogout, false,
     error::kLogoutAlreadyActive},
    {"flush without stream fails silently", op::kFlush, kOpenWrite, false, 0},
    {"stream while streaming fails silently", op::kStream, kOpenWrite | kStateStream, false, 0},
    {"lock while locked fails silently", op::kLock, kOpenWrite | kStateLocked, false, 0},
    {"second logout", op::kLogout, kOpenWrite | kStateLogout, false, error::kLogoutAlreadyActive},
    {"close in a transaction", op::kClose, kOpenWrite | kStateLogout, false,
     error::kLogoutAlreadyActive},
    {"open of an open table", op::kOpen, kOpenRead, false, error::kFileAlreadyOpen},
    {"share of an open table", op::kShare, kOpenRead, false, error::kFileAlreadyOpen},
    {"create of an open table", op::kCreate, kOpenRead, false, error::kFileAlreadyOpen},
    {"open of a closed table", op::kOpen, 0, true, 0},
    {"name has no row", op::kName, 0, true, 0},
    {"send has no row", op::kSend, kAll, true, 0},
    {"code 74 has no row", op::kViewHandler, 0, true, 0},
    {"code 68 needs an open table", op::kUnhandled68, 0, false, error::kFileNotOpen},
    {"code 80 passes", 80, 0, true, 0},
    {"code 315 passes", op::kHighestCode, 0, true, 0},
    {"code 316 is unsupported", op::kHighestCode + 1, kAll, false,
     error::kUnsupportedFileDriverFunction},
    {"negative code is unsupported", -1, kAll, false, error::kUnsupportedFileDriverFunction},
    {"pointer without current record", op::kPointerFile, kOpenRead, false,
     error::kRecordNotAvailable},
    {"skip without sequence", op::kSkip, kOpenRead, false, error::kRecordNotAvailable},
    {"put-pointer needs no current record", op::kPutPointer, kOpenWrite, true, 0},
    {"large-object put on an open table", op::kLargeObjectPut, kOpenRead, true, 0},
};

// Each row becomes a test of its own, so one failing row does not hide the others and can be run
// alone.
INSTANTIATE_TEST_SUITE_P(Codes, StateCheckTable, ::testing::ValuesIn(kCases));

// `before` is taken as it stands: UpdateStateBits is asked for the new bits without a check that
// the operation was allowed in that state.
struct UpdateCase {
  const char* what;
  int32_t code;
  uint32_t before;
  bool succeeded;
  uint32_t after;
};

// What a success sets and what a failure clears are separate, and some bits go either way. Lock
// adds locked and exclusive, while unlock takes away locked only, so a shared open that was locked
// and unlocked still counts as exclusive. Close takes away only the open bit and leaves write
// standing. A failed next drops the current record but keeps the sequence; a failed set drops the
// sequence.
TEST(StateBits, FollowTheSetAndClearColumns) {
  const UpdateCase cases[] = {
      {"open sets open", op::kOpen, 0, true, kStateOpen},
      {"failed open sets nothing", op::kOpen, 0, false, 0},
      {"close clears open", op::kClose, kOpenWrite, true, kStateWrite},
      {"next sets current", op::kNext, kOpenRead | kStateSequence, true,
       kOpenRead | kStateSequence | kStateCurrent},
      {"failed next clears current only", op::kNext, kOpenRead | kStateSequence | kStateCurrent,
       false, kOpenRead | kStateSequence},
      {"skip clears current either way", op::kSkip, kOpenRead | kStateSequence | kStateCurrent,
       true, kOpenRead | kStateSequence},
      {"failed set form clears the sequence", op::kSetKey, kOpenRead | kStateSequence, false,
       kOpenRead},
      {"lock sets locked and exclusive", op::kLock, kOpenWrite, true,
       kOpenWrite | kStateLocked | kStateExclusive},
      {"unlock clears locked but keeps exclusive", op::kUnlock, kOpenExclusive | kStateLocked, true,
       kOpenExclusive},
      {"pack clears current and sequence", op::kPack,
       kOpenExclusive | kStateCurrent | kStateSequence, true, kOpenExclusive},
      {"failed reget keeps current", op::kRegetFile, kOpenRead | kStateCurrent, false,
       kOpenRead | kStateCurrent},
      {"failed put-pointer clears current", op::kPutPointer, kOpenWrite | kStateCurrent, false,
       kOpenWrite},
      {"a code without a row changes nothing", op::kSend, kAll, false, kAll},
  };
  for (const UpdateCase& c : cases) {
    // The whole word is compared, so a bit changed by mistake fails the row as well as a missing
    // one.
    EXPECT_EQ(UpdateStateBits(c.code, c.before, c.succeeded), c.after) << c.what;
  }
}

}  // namespace
}  // namespace songloft::driver
