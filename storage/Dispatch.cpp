// The PAGEFILE dispatcher: the table state built on first use, then each
// code sent to the operation that runs it.
#include "storage/PageFile.h"

#include <memory>
#include <string>

#include "driver/Driver.h"
#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/StateCheck.h"
#include "os/Errors.h"
#include "storage/pager/PhysicalFile.h"
#include "storage/tables/Declaration.h"
#include "storage/tables/Keys.h"
#include "storage/tables/Memos.h"
#include "storage/tables/OpenTable.h"
#include "storage/tables/Records.h"
#include "storage/tables/Sequence.h"
#include "storage/tables/TableOperations.h"
#include "storage/tables/Transactions.h"

namespace songloft::storage {
namespace {

// Declared ahead so that PageFileDriver::Run can call it. A call comes in through
// PageFileDispatch, which hands a PageFileDriver to driver::RunDispatch; Run passes the code on to
// the switch further down, and the answer travels back as an OperationResult. What must last
// between calls lives in the OpenTable behind block.state, since the driver object has no fields.
driver::OperationResult RunOperation(int32_t code, OpenTable& table,
                                     const driver::Arguments& arguments,
                                     driver::TextArguments& texts);

// Operations that read nothing of the file, only this open's state.
bool LooksAtOwnState(int32_t code) {
  switch (code) {
    case driver::op::kNoMemo:
    case driver::op::kPointerFile:
    case driver::op::kPointerKey:
    case driver::op::kPositionFile:
    case driver::op::kPositionKey:
      return true;
    default:
      return false;
  }
}

class PageFileDriver : public driver::DriverOperations {
 public:
  // Hands the table to block.state only once BuildOpenTable has answered 0. On an error the
  // unique_ptr frees the half-built table, block.state keeps what it had and the error number goes
  // back.
  int32_t CreateState(driver::FileControlBlock& block) override {
    // Runs for each new table state, not once per process, so it must bear being called again.
    InstallTransactionRules();
    auto table = std::make_unique<OpenTable>();
    const int32_t result = BuildOpenTable(block, *table);
    if (result != 0) return result;
    block.state = std::move(table);
    return 0;
  }

  driver::OperationResult Run(int32_t code, driver::FileControlBlock& block,
                              const driver::Arguments& arguments,
                              driver::TextArguments& texts) override {
    // The cast is unchecked: block.state must already hold the OpenTable that CreateState put
    // there.
    auto& table = static_cast<OpenTable&>(*block.state);
    // The buffer is the program's; follow it should the program move it.
    if (block.record != nullptr) table.record = block.record;
    return RunOperation(code, table, arguments, texts);
  }

  int32_t EndOperation(driver::FileControlBlock& block, int32_t code) override {
    auto& table = static_cast<OpenTable&>(*block.state);
    if (!table.file) return 0;
    // A transaction commits at its end, whichever open changed its files.
    if ((table.state_bits & driver::kStateLogout) || InTransaction(*table.file)) return 0;
    if ((table.state_bits & driver::kStateStream) &&
        table.file->ChangedPageCount() < kStreamCommitPages)
      return 0;
    // A sequential read that found its record may go on in the same bracket,
    // and what a scan asks between its reads about this open's own state
    // leaves that bracket as it is.
    if ((code == driver::op::kNext || code == driver::op::kPrevious) && table.current_record != 0 &&
        table.file->ContinueReadRun())
      return 0;
    if (LooksAtOwnState(code) && table.file->InReadRun()) return 0;
    const int32_t result = table.file->EndOperation();
    table.file->ReturnToReadMode();
    return result;
  }
};

using driver::OperationResult;
namespace error = driver::error;
namespace op = driver::op;

// A table lock refused by another holder is "File Is Already Locked"; any
// other failure is the operating system's own.
int32_t TableLockError(int result) {
  return result == os::kLockViolation ? error::kFileIsAlreadyLocked : result;
}

// Zero means success and carries value; any other number becomes a failure and value is dropped.
// Callers can therefore pass an output variable without testing the error first.
OperationResult Outcome(int32_t error_number, int32_t value = 0) {
  return error_number != 0 ? OperationResult::Failure(error_number)
                           : OperationResult::Success(value);
}

// A key argument counts from 1; -1 when it names no key.
int KeyIndex(const OpenTable& table, int32_t argument) {
  // With three keys, arguments 1 to 3 give indexes 0 to 2, while 0 and 4 give -1. Testing for less
  // than 1 first keeps negative numbers out of the cast to size_t.
  if (argument < 1 || static_cast<size_t>(argument) > table.keys.size()) return -1;
  return argument - 1;
}

// An omitted text reads as an empty one, so the operations called with it cannot tell the two
// apart.
std::string Text(const driver::TextArguments& texts, size_t index) {
  return index < texts.size() ? texts[index] : std::string();
}

constexpr std::string_view kRegisterOption = "REGISTER";

// Opens the table's file and enters the block among the runtime's open
// files, whose operations then come here.
int32_t OpenAndRegister(OpenTable& table, int32_t mode) {
  const int32_t result = OpenTableFile(table, mode);
  if (result == 0) driver::RegisterOpenFile(table.block, PageFileDispatch);
  return result;
}

// Builds run on a closed table by opening it for their duration.
template <typename Build>
OperationResult OpenForBuild(OpenTable& table, Build build) {
  const bool opened_here = !(table.state_bits & driver::kStateOpen);
  if (opened_here) {
    if (const int32_t result = OpenAndRegister(table, kModeOpenToRebuild); result != 0)
      return Outcome(result);
  }
  table.file->EnterWriteMode();
  int32_t result = build();
  if (opened_here) {
    const int32_t closed = CloseTable(table);
    if (result == 0) result = closed;
  }
  return Outcome(result);
}

// Lists the codes whose first argument must name an existing key. RunOperation refuses the others'
// -1 for these before its switch, so the cases use key as an index without a test. A new case that
// uses key must be added here, or -1 would reach the operation.
bool NeedsKey(int32_t code) {
  switch (code) {
    case op::kBuildIndex:
    case op::kBuildKey:
    case op::kGetByKey:
    case op::kPointerKey:
    case op::kRecordsKey:
    case op::kBuildIndexWithFilter:
    case op::kSetFileKey:
    case op::kSetKey:
    case op::kSetKeyValue:
    case op::kSetKeyPointer:
    case op::kSetKeyValuePointer:
    case op::kDuplicateKey:
    case op::kPositionKey:
    case op::kResetKey:
    case op::kRegetKey:
      return true;
    default:
      return false;
  }
}

OperationResult RunOperation(int32_t code, OpenTable& table, const driver::Arguments& arguments,
                             driver::TextArguments& texts) {
  const int key = KeyIndex(table, arguments[0]);
  if (NeedsKey(code) && key < 0) return OperationResult::Failure(error::kUnableToAccessIndex);
  switch (code) {
    case op::kAdd:
      return Outcome(AddRecord(table, false));
    case op::kAppend:
      return Outcome(AddRecord(table, true));
    case op::kBof:
      return OperationResult::Success(AtEnd(table, false) ? 1 : 0);
    case op::kEof:
      return OperationResult::Success(AtEnd(table, true) ? 1 : 0);
    case op::kBuildFile:
      return OpenForBuild(table, [&table] { return BuildFile(table); });
    case op::kBuildKey:
      return OpenForBuild(table, [&table, key] { return BuildKey(table, key); });
    case op::kBuildIndex:
      return Outcome(BuildIndex(table, key, Text(texts, 0), {}));
    case op::kBuildIndexWithFilter:
      return Outcome(BuildIndex(table, key, Text(texts, 0), Text(texts, 1)));
    case op::kClose:
      return Outcome(CloseTable(table));
    case op::kCopy:
      return Outcome(CopyTable(table, Text(texts, 0), false));
    case op::kRename:
      return Outcome(CopyTable(table, Text(texts, 0), true));
    case op::kCreate:
      return Outcome(CreateTable(table));
    case op::kRemove:
      return Outcome(RemoveTable(table));
    case op::kDelete:
      return Outcome(DeleteRecord(table));
    case op::kDuplicateFile:
      return OperationResult::Success(DuplicateFile(table));
    case op::kDuplicateKey:
      return OperationResult::Success(DuplicateKey(table, key));
    case op::kEmpty:
      return Outcome(EmptyTable(table));
    case op::kPack:
      return Outcome(PackTable(table));
    case op::kGetByKey:
      return Outcome(GetByKey(table, key));
    case op::kGetByPointer:
      return Outcome(GetByPointer(table, arguments[0]));
    case op::kGetByKeyPointer:
      return Outcome(GetByPointer(table, arguments[1]));
    case op::kRegetFile:
      return Outcome(RegetFile(table, Text(texts, 0)));
    case op::kRegetKey:
      return Outcome(RegetKey(table, key, Text(texts, 0)));
    case op::kNext:
      return Outcome(ReadSequential(table, true));
    case op::kPrevious:
      return Outcome(ReadSequential(table, false));
    case op::kSkip:
      Skip(table, arguments[0]);
      return OperationResult::Success();
    case op::kHold:
      table.hold_requested = true;
      table.hold_timeout = -1;
      return OperationResult::Success();
    case op::kHoldSeconds:
      table.hold_requested = true;
      table.hold_timeout = arguments[0] < 0 ? -1 : arguments[0];
      return OperationResult::Success();
    case op::kRelease:
      ReleaseHeldRecord(table);
      return OperationResult::Success();
    case op::kWatch:
      table.watch_requested = true;
      return OperationResult::Success();
    case op::kNoMemo:
      table.no_memos_requested = true;
      return OperationResult::Success();
    case op::kLock:
      return Outcome(TableLockError(table.file->LockNumber(table.table_number, LockWait::kWait)));
    case op::kLockSeconds: {
      const int64_t milliseconds = arguments[0] > 0 ? static_cast<int64_t>(arguments[0]) * 1000 : 0;
      return Outcome(TableLockError(table.file->LockNumberFor(table.table_number, milliseconds)));
    }
    case op::kUnlock:
      table.file->UnlockNumber(table.table_number);
      return OperationResult::Success();
    case op::kStream:
      return OperationResult::Success();
    case op::kLogout:
      return Outcome(Logout(table));
    case op::kCommit:
      return Outcome(CommitTransaction(table));
    case op::kRollback:
      return Outcome(RollbackTransaction(table));
    case op::kFlush: {
      if ((table.state_bits & driver::kStateLogout) || InTransaction(*table.file))
        return OperationResult::Success();
      const int32_t result = table.file->EndOperation();
      table.file->ReturnToReadMode();
      return Outcome(result);
    }
    case op::kName:
      return OperationResult::Text(TableName(table));
    case op::kSend: {
      const std::string text = Text(texts, 0);
      // The driver's handle is the driver's own answer, not a table's.
      if (text == kRegisterOption)
        return OperationResult::Text(std::to_string(RegisterPageFileDriver()));
      return OperationResult::Text(Send(table, text));
    }
    case op::kOpen:
    case op::kShare:
      // The create bit is the engine's own; a program's open never creates.
      return Outcome(OpenAndRegister(table, arguments[0] & ~static_cast<int32_t>(kModeCreate)));
    case op::kPointerFile:
    case op::kPointerKey:
      return OperationResult::Success(static_cast<int32_t>(table.current_record));
    case op::kPositionFile:
      return OperationResult::Text(FilePosition(table));
    case op::kPositionKey:
      return OperationResult::Text(KeyPosition(table, key));
    case op::kPut:
      return Outcome(PutRecord(table));
    case op::kPutPointer:
      return Outcome(PutPointer(table, arguments[0]));
    case op::kRecordsFile: {
      int32_t value = 0;
      const int32_t result = RecordsInFile(table, &value);
      return Outcome(result, value);
    }
    case op::kRecordsKey:
      return OperationResult::Success(RecordsInKey(table, key));
    case op::kBytes: {
      int32_t value = 0;
      const int32_t result = RecordBytes(table, &value);
      return Outcome(result, value);
    }
    case op::kSetFile:
      SetFile(table);
      return OperationResult::Success();
    case op::kSetFilePointer:
      SetFilePointer(table, arguments[0]);
      return OperationResult::Success();
    case op::kSetFileKey:
      SetFileKey(table, key);
      return OperationResult::Success();
    case op::kSetKey:
      SetKey(table, key);
      return OperationResult::Success();
    case op::kSetKeyValue:
      SetKeyValue(table, key);
      return OperationResult::Success();
    case op::kSetKeyPointer:
      SetKeyPointer(table, key, arguments[1]);
      return OperationResult::Success();
    case op::kSetKeyValuePointer:
      SetKeyValuePointer(table, key, arguments[1]);
      return OperationResult::Success();
    case op::kResetFile:
      ResetFile(table, Text(texts, 0));
      return OperationResult::Success();
    case op::kResetKey:
      ResetKey(table, key, Text(texts, 0));
      return OperationResult::Success();
    case op::kAccessKeyNumber:
      return OperationResult::Success(AccessKeyNumber(table));
    case op::kLargeObjectGet:
      return OperationResult::Text(LargeObjectGet(table, arguments[0], arguments[1], arguments[2]));
    case op::kLargeObjectPut: {
      const std::string value = driver::PopText();
      return Outcome(LargeObjectPut(table, arguments[0], arguments[1], arguments[2], value));
    }
    case op::kLargeObjectSize:
      return OperationResult::Success(LargeObjectSize(table, arguments[0]));
    case op::kLargeObjectPropertySet:
      return Outcome(LargeObjectSetProperty(table, arguments[0], Text(texts, 1), Text(texts, 0)));
    case op::kLargeObjectPropertyGet:
      return OperationResult::Text(LargeObjectGetProperty(table, arguments[0], Text(texts, 0)));
    default:
      return OperationResult::Failure(error::kUnsupportedFileDriverFunction);
  }
}

}  // namespace

driver::Outcome PageFileDispatch(int32_t code, driver::FileControlBlock& block,
                                 const driver::Arguments& arguments) {
  PageFileDriver driver;
  return driver::RunDispatch(driver, code, block, arguments);
}

int32_t RegisterPageFileDriver() {
  return driver::RegisterDriver(kPageFileDriverName, PageFileDispatch);
}

}  // namespace songloft::storage
