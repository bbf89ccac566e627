// Declaring a control block from a stored definition (see StoredTable.h).
#include "tools/pagefile/StoredTable.h"

#include "driver/ErrorCodes.h"
#include "driver/ErrorMessages.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "driver/StateCheck.h"
#include "tools/pagefile/Commands.h"

namespace songloft::tools {
namespace {

namespace error = driver::error;

}  // namespace

// The file part is cut at the first separator and stays as typed, without the engine's extension,
// while the table name comes from the engine's own ResolveName over the whole argument. So
// "data\!people" gives the file "data" and the table "PEOPLE". Callers that show a file name pass
// it through ResolvedFile.
TableArgument ParseTableArgument(const std::string& argument) {
  TableArgument parsed;
  const storage::ResolvedName resolved = storage::ResolveName(argument);
  const size_t separator = argument.find(storage::kTableSeparator);
  parsed.file = separator == std::string::npos ? argument : argument.substr(0, separator);
  parsed.table = resolved.table;
  parsed.names_table = resolved.has_table_part;
  return parsed;
}

// A name the engine cannot resolve comes back unchanged, so a message still has a file to show.
std::string ResolvedFile(const std::string& file) {
  const storage::ResolvedName resolved = storage::ResolveFileName(file);
  return resolved.error != 0 ? file : resolved.file;
}

// Closing comes before unregistering, and both run before the members go, since the block still
// points into the record buffer.
DeclaredTable::~DeclaredTable() {
  if (IsOpen()) Call(driver::op::kClose);
  driver::UnregisterOpenFile(&block);
}

driver::Outcome DeclaredTable::Call(int32_t code, std::initializer_list<int32_t> arguments) {
  return storage::PageFileDispatch(code, block, driver::Arguments(arguments));
}

// Declare resets the state, so a block that was declared but not opened has none and counts as
// closed.
bool DeclaredTable::IsOpen() const {
  return block.state && (block.state->state_bits & driver::kStateOpen);
}

// Fills the table in place. On a failure the caller gets the reason, but the table keeps what was
// filled so far, and RunSchema still prints from it.
std::string Declare(const storage::TableDefinition& definition, const std::string& file,
                    const std::string& name, DeclaredTable* table) {
  table->definition = definition;
  table->record.assign(definition.record_length, 0);
  driver::FileControlBlock& block = table->block;
  block.state.reset();
  block.dispatch = storage::PageFileDispatch;
  block.name = file + std::string(storage::kTableSeparator) + name;
  // The buffer has its full length by now; resizing the record later could move it and leave this
  // pointer dangling.
  block.record = table->record.data();
  if (storage::DeclareStoredDefinition(definition, &block) != 0)
    return "the definition does not begin with the record group";
  // The engine compares every number of the definition at open; build the
  // definition here to say plainly when this declaration would not match.
  storage::TableDefinition declared;
  if (const int32_t result = storage::DeclaredDefinition(block, &declared); result != 0)
    return "the stored declaration is refused: " + ErrorText(result);
  if (!storage::SameNumbers(declared, definition))
    return "the stored declaration cannot be rebuilt exactly (overlaying groups)";
  return {};
}

// Reads the definition, declares it, then opens it, stopping at the first step that fails. The
// problem text is written only on failure.
int32_t OpenStoredTable(const TableArgument& argument, int32_t mode, DeclaredTable* table,
                        std::string* problem) {
  storage::TableDefinition definition;
  int32_t result = ReadDefinition(argument.file, argument.table, &definition);
  if (result != 0) {
    *problem = result == kNoSuchTable
                   ? "no table " + argument.table + " in " + ResolvedFile(argument.file)
                   : ResolvedFile(argument.file) + ": " + ErrorText(result);
    if (result == error::kInvalidRecordDeclaration)
      *problem = "the definition of table " + argument.table + " is missing or damaged";
    return result;
  }
  if (std::string why = Declare(definition, argument.file, argument.table, table); !why.empty()) {
    *problem = why;
    // A declaration that cannot be rebuilt counts as a damaged definition, which OpenFailure turns
    // into the refused exit code.
    return error::kInvalidRecordDeclaration;
  }
  result = table->Call(driver::op::kOpen, {mode}).error;
  if (result != 0) *problem = ErrorText(result);
  return result;
}

// The cut-short case checks the file set by SetCurrentFile, so a command sets it before asking for
// any error text.
std::string ErrorText(int32_t number) {
  if (number == kFileCutShort) {
    // In the words check uses for it.
    for (const std::string& finding : storage::CheckPageFile(CurrentFile()).findings)
      if (finding.find("cut short") != std::string::npos)
        return finding + " (pagefile check tells more)";
    // Used when none of the check's findings has the words "cut short".
    return "the file ends before the pages its header counts: it is cut short (pagefile check "
           "tells more)";
  }
  std::string text = driver::ErrorMessage(number) + " (" + std::to_string(number) + ")";
  if (number == error::kInvalidDataFile) text += ": not a page file";
  if (number == error::kFileIsAlreadyLocked)
    text += ": another program has the file open and shares it with no one";
  return text;
}

}  // namespace songloft::tools
