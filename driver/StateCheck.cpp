// The state-check table, one row per code that has one.
#include "driver/StateCheck.h"

#include <array>
#include <cstddef>

#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"

namespace songloft::driver {
namespace {

// Decides from one constant table whether an operation may run and how it changes the state bits.
// CheckState compares a code's row with the bits before the operation, and UpdateStateBits applies
// the same row afterwards, told whether it succeeded. Both fetch the row through StateRuleFor,
// which uses an index array computed at compile time. Nothing is remembered between calls: the
// caller owns the bits, passes them in and has to store the result. The single letters merely keep
// the rows short.
constexpr uint32_t O = kStateOpen;
constexpr uint32_t C = kStateCurrent;
constexpr uint32_t L = kStateLogout;
constexpr uint32_t S = kStateStream;
constexpr uint32_t K = kStateLocked;
constexpr uint32_t Q = kStateSequence;
constexpr uint32_t W = kStateWrite;
constexpr uint32_t X = kStateExclusive;

// Rows are filled by position, and the five masks share one type, so swapped columns compile
// without complaint. The kClose row reads: needs open, refused during a logout, sets nothing,
// clears open on success, clears nothing on failure.
struct Row {
  int32_t code;
  uint32_t required, forbidden, set_on_success, cleared_on_success, cleared_on_failure;
};

// Row order does not matter, because lookup goes by code. A code left out, such as kName or kSend,
// has no requirements and changes no bits.
constexpr Row kRows[] = {
    {op::kAdd, O | W, 0, C, 0, 0},
    {op::kBof, O | Q, 0, 0, 0, 0},
    {op::kBuildFile, W | X, L, 0, 0, 0},
    {op::kAppend, O | W, 0, 0, 0, 0},
    {op::kBuildIndex, O, L, 0, 0, 0},
    {op::kBuildKey, W | X, L, 0, 0, 0},
    {op::kClose, O, L, 0, O, 0},
    {op::kCommit, O | L, 0, 0, L, 0},
    {op::kCopy, 0, O, 0, 0, 0},
    {op::kCreate, 0, O, 0, 0, 0},
    {op::kDelete, O | C | W, 0, 0, C, 0},
    {op::kDuplicateFile, O | W, 0, 0, 0, 0},
    {op::kEmpty, O | W | X, L, 0, 0, 0},
    {op::kEof, O | Q, 0, 0, 0, 0},
    {op::kGetByKey, O, 0, C, 0, C},
    {op::kGetByPointer, O, 0, C, 0, C},
    {op::kGetByKeyPointer, O, 0, C, 0, C},
    {op::kHold, O, 0, 0, 0, 0},
    {op::kHoldSeconds, O, 0, 0, 0, 0},
    {op::kLock, O, K, K | X, 0, 0},
    {op::kLockSeconds, O, K, K | X, 0, 0},
    {op::kLogout, O, L, L, 0, 0},
    {op::kNext, O | Q, 0, C, 0, C},
    {op::kOpen, 0, O, O, 0, 0},
    {op::kPack, O | W | X, L, 0, C | Q, C | Q},
    {op::kPointerFile, O | C, 0, 0, 0, 0},
    {op::kPointerKey, O | C, 0, 0, 0, 0},
    {op::kFlush, O | S, 0, 0, S, 0},
    {op::kPut, O | C | W, 0, 0, 0, 0},
    {op::kPrevious, O | Q, 0, C, 0, C},
    {op::kRecordsFile, O, 0, 0, 0, 0},
    {op::kRecordsKey, O, 0, 0, 0, 0},
    {op::kBuildIndexWithFilter, O, L, 0, 0, 0},
    {op::kRelease, O, 0, 0, 0, 0},
    {op::kRemove, 0, O, 0, 0, 0},
    {op::kRename, 0, O, 0, 0, 0},
    {op::kRollback, O | L, 0, 0, L, 0},
    {op::kSetFile, O, 0, Q, 0, Q},
    {op::kSetFileKey, O, 0, Q, 0, Q},
    {op::kSetFilePointer, O, 0, Q, 0, Q},
    {op::kSetKey, O, 0, Q, 0, Q},
    {op::kSetKeyValue, O, 0, Q, 0, Q},
    {op::kSetKeyPointer, O, 0, Q, 0, Q},
    {op::kSetKeyValuePointer, O, 0, Q, 0, Q},
    {op::kShare, 0, O, O, 0, 0},
    {op::kSkip, O | Q, 0, 0, C, C},
    {op::kUnlock, O | K, L, 0, K, 0},
    {op::kAddLength, O, 0, 0, 0, 0},
    {op::kBytes, O, 0, 0, 0, 0},
    {op::kGetPointerLength, O, 0, C, 0, C},
    {op::kPutPointer, O | W, 0, 0, 0, C},
    {op::kPutPointerLength, O | W, 0, 0, 0, C},
    {op::kStream, O, S, S, 0, 0},
    {op::kDuplicateKey, O, 0, 0, 0, 0},
    {op::kWatch, O, 0, 0, 0, 0},
    {op::kAppendLength, O | W, 0, 0, 0, 0},
    {op::kPositionFile, O | C, 0, 0, 0, 0},
    {op::kPositionKey, O | C, 0, 0, 0, 0},
    {op::kResetFile, O, 0, Q, 0, Q},
    {op::kResetKey, O, 0, Q, 0, Q},
    {op::kNoMemo, O, 0, 0, 0, 0},
    {op::kRegetFile, O, 0, C, 0, 0},
    {op::kRegetKey, O, 0, C, 0, 0},
    {op::kUnhandled68, O, 0, 0, 0, 0},
    {op::kUnhandled69, O, 0, 0, 0, 0},
    {op::kUnhandled70, O, 0, 0, 0, 0},
    {op::kAccessKeyNumber, O, 0, 0, 0, 0},
    {op::kLargeObjectGet, O, 0, 0, 0, 0},
    {op::kLargeObjectPut, O, 0, 0, 0, 0},
    {op::kLargeObjectSize, O, 0, 0, 0, 0},
    {op::kLargeObjectPropertySet, O, 0, 0, 0, 0},
    {op::kLargeObjectPropertyGet, O, 0, 0, 0, 0},
};

// Every operation looks its row up twice, so rows are found by code
// through an index made when the program is built; -1 marks no row.
constexpr auto kRowOfCode = [] {
  // One slot more than the highest code, so that code 315 itself is a valid index.
  std::array<int16_t, op::kHighestCode + 1> rows{};
  // Zero cannot mark an absent row, since it is the index of the kAdd row.
  rows.fill(-1);
  for (size_t i = 0; i < std::size(kRows); ++i) {
    // Codes outside the array are skipped, and if a code were listed twice its first row would
    // win.
    if (kRows[i].code >= 0 && kRows[i].code <= op::kHighestCode &&
        rows[static_cast<size_t>(kRows[i].code)] < 0) {
      rows[static_cast<size_t>(kRows[i].code)] = static_cast<int16_t>(i);
    }
  }
  return rows;
}();

}  // namespace

StateRule StateRuleFor(int32_t code) {
  // Out-of-range codes and codes without a row give the same empty rule, which is why CheckState
  // must test the range itself to refuse the former.
  if (code < 0 || code > op::kHighestCode) return StateRule{};
  const int16_t index = kRowOfCode[static_cast<size_t>(code)];
  if (index < 0) return StateRule{};
  const Row& row = kRows[static_cast<size_t>(index)];
  return StateRule{true,
                   row.required,
                   row.forbidden,
                   row.set_on_success,
                   row.cleared_on_success,
                   row.cleared_on_failure};
}

StateCheckResult CheckState(int32_t code, uint32_t state_bits) {
  if (code < 0 || code > op::kHighestCode) {
    return {false, error::kUnsupportedFileDriverFunction};
  }
  const StateRule rule = StateRuleFor(code);
  // Example: kNext requires 0x21. With bits 0x00 both are missing and the answer is kFileNotOpen;
  // with 0x01 the remainder is 0x20 and the answer is kRecordNotAvailable.
  const uint32_t missing = rule.required & ~state_bits;
  if (missing & kStateOpen) return {false, error::kFileNotOpen};
  // A closed table passes the other requirements, so that operations which
  // open the file themselves may run.
  if (state_bits & kStateOpen) {
    if (missing & (kStateCurrent | kStateSequence)) return {false, error::kRecordNotAvailable};
    // The order of these tests picks the error when several bits are missing. kBuildFile on a
    // table with bits 0x01 lacks both write and exclusive access and reports the exclusive one.
    // With bits 0 it passes, as its row does not ask for open.
    if (missing & kStateExclusive) return {false, error::kExclusiveAccessRequired};
    if (missing & kStateWrite) return {false, error::kAccessDenied};
    // A refusal without an error number, for instance kCommit with no logout running. Callers must
    // look at passed, because error alone reads as success.
    if (missing & (kStateLogout | kStateStream | kStateLocked)) return {false, error::kNone};
  }
  // Reached once the requirements are met or waived, so a missing bit is reported ahead of a
  // forbidden one. kOpen on an open table gives kFileAlreadyOpen, kClose during a logout gives
  // kLogoutAlreadyActive, and kLock on a locked table fails silently.
  const uint32_t present = rule.forbidden & state_bits;
  if (present & kStateOpen) return {false, error::kFileAlreadyOpen};
  if (present & kStateLogout) return {false, error::kLogoutAlreadyActive};
  if (present & (kStateStream | kStateLocked)) return {false, error::kNone};
  return {true, error::kNone};
}

uint32_t UpdateStateBits(int32_t code, uint32_t state_bits, bool succeeded) {
  const StateRule rule = StateRuleFor(code);
  // Clearing comes last, so a bit named in both masks would end up cleared. No row sets the write
  // bit; the caller has to supply it.
  if (succeeded) return (state_bits | rule.set_on_success) & ~rule.cleared_on_success;
  // A failed kNext turns 0x23 into 0x21: the current record is lost but the sequence stays set.
  return state_bits & ~rule.cleared_on_failure;
}

}  // namespace songloft::driver
