// The shared dispatch steps.
#include "driver/Driver.h"

#include <algorithm>

#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/StateCheck.h"

namespace songloft::driver {

// Puts every operation code through the same steps, whichever driver carries it out. The switch
// functions classify a code, and RunDispatch consults them around the driver's CreateState, Run
// and EndOperation. Block state outlives a call, so a later call on the same block finds the bits
// this one left. Texts travel over the value stack, which must stay balanced on refused and failed
// calls too.
int TextArgumentCount(int32_t code) {
  switch (code) {
    case op::kBuildIndex:
    case op::kCopy:
    case op::kRename:
    case op::kSend:
    case op::kResetFile:
    case op::kResetKey:
    case op::kRegetFile:
    case op::kRegetKey:
    case op::kUnhandled71:
    case op::kUnhandled72:
    case op::kLargeObjectPropertyGet:
      return 1;
    case op::kBuildIndexWithFilter:
    case op::kLargeObjectPropertySet:
      return 2;
    default:
      // Large-object put takes its value itself while it runs.
      return 0;
  }
}

bool HasTextResult(int32_t code) {
  switch (code) {
    case op::kName:
    case op::kSend:
    case op::kPositionFile:
    case op::kPositionKey:
    case op::kUnhandled72:
    case op::kLargeObjectGet:
    case op::kLargeObjectPropertyGet:
      return true;
    default:
      return false;
  }
}

// Codes without a row in the state rules keep the error as well; the listed ones keep it whether
// they have a row or not.
bool KeepsErrorOnSuccess(int32_t code) {
  switch (code) {
    case op::kBof:
    case op::kEof:
    case op::kPointerFile:
    case op::kPointerKey:
    case op::kRecordsFile:
    case op::kRecordsKey:
    case op::kNoMemo:
    case op::kAccessKeyNumber:
    case op::kLargeObjectSize:
      return true;
    default:
      return !StateRuleFor(code).has_row;
  }
}

// Consulted only after Run, so a call refused by the state check leaves the state alone.
bool DiscardsStateOnFailure(int32_t code) {
  switch (code) {
    case op::kOpen:
    case op::kShare:
    case op::kClose:
    case op::kCopy:
    case op::kCreate:
    case op::kRemove:
    case op::kRename:
      return true;
    default:
      return false;
  }
}

namespace {

bool IsEndTest(int32_t code) {
  return code == op::kEof || code == op::kBof;
}

// A failed end test answers 1, so a caller looping until the end stops.
int32_t FailedResult(int32_t code) {
  return IsEndTest(code) ? 1 : 0;
}

// With the state gone, the next dispatch on this block creates a new one.
void DiscardState(FileControlBlock& block) {
  UnregisterOpenFile(&block);
  block.state.reset();
}

}  // namespace

Outcome RunDispatch(DriverOperations& driver, int32_t code, FileControlBlock& block,
                    const Arguments& arguments) {
  // Leaves before anything is popped, created or posted.
  if (code == op::kViewHandler) return {};

  // Texts are taken first, whatever happens next, so that a refused call
  // leaves the caller's stack as a successful one would.
  TextArguments texts(static_cast<size_t>(TextArgumentCount(code)));
  // The last text pushed pops first, so filling from the back restores the caller's order: after
  // pushing A then B, B goes to texts[1] and A to texts[0].
  for (auto text = texts.rbegin(); text != texts.rend(); ++text) *text = PopText();
  const bool text_result = HasTextResult(code);
  auto fail = [&](int32_t error, bool post) {
    if (text_result) PushText(std::string());
    if (!post) return Outcome{FailedResult(code), 0};
    PostError(error, &block);
    return Outcome{FailedResult(code), error};
  };

  // 1. The block's state.
  if (!block.state) {
    // A driver that reports 0 but leaves no state counts as out of memory.
    const int32_t error = driver.CreateState(block);
    if (error != 0 || !block.state) {
      block.state.reset();
      return fail(error != 0 ? error : error::kInsufficientMemory, true);
    }
  }

  // 2. The state check.
  const StateCheckResult check = CheckState(code, block.state->state_bits);
  // A refusal may carry error 0: nothing is posted then, and the last error stands.
  if (!check.passed) return fail(check.error, check.error != 0);

  // 3. The operation.
  OperationResult result = driver.Run(code, block, arguments, texts);

  // 4. End of the operation, unless the table is closed now.
  if (block.state && (block.state->state_bits & kStateOpen)) {
    // Runs after a failed operation too, but the operation's own error wins over this one.
    const int32_t end_error = driver.EndOperation(block, code);
    if (end_error != 0 && !result.failed()) result = OperationResult::Failure(end_error);
  }

  const bool succeeded = !result.failed();

  // 5. The state bits.
  if (block.state)
    block.state->state_bits = UpdateStateBits(code, block.state->state_bits, succeeded);

  // 6. The error state, and the state a failed file-level operation leaves.
  if (succeeded) {
    if (!KeepsErrorOnSuccess(code)) ClearError();
    if (code == op::kClose) DiscardState(block);
  } else {
    // Posted before the state is discarded.
    PostError(result.error, &block);
    if (DiscardsStateOnFailure(code)) DiscardState(block);
  }

  // 7. The result.
  if (text_result) PushText(succeeded && result.text ? std::move(*result.text) : std::string());
  if (!succeeded) return {FailedResult(code), result.error};
  return {result.value, 0};
}

}  // namespace songloft::driver
