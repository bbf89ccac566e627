// The table commands: tables, schema, create and rebuild, and the state the
// commands share (the file being worked on, an import not yet committed).
#include <cstdio>
#include <filesystem>
#include <iostream>

#include <nlohmann/json.hpp>

#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "storage/PageFile.h"
#include "tools/pagefile/CataloguePictures.h"
#include "tools/pagefile/Commands.h"
#include "tools/pagefile/FieldText.h"
#include "tools/pagefile/InputFile.h"
#include "tools/pagefile/Schema.h"
#include "tools/pagefile/StoredTable.h"

namespace songloft::tools {
namespace {

namespace error = driver::error;
namespace op = driver::op;
using json = nlohmann::ordered_json;

// The static lives inside the function, so it is built on first use, whatever the order in which
// other files' statics start. The reference lets SetCurrentFile and CurrentFile share the one
// string.
std::string& CurrentFileName() {
  static std::string name;
  return name;
}

bool& ImportPending() {
  static bool pending = false;
  return pending;
}

// Goes to the error stream, so that the JSON or text on standard output stays free of messages.
void Complain(const std::string& command, const std::string& text) {
  std::fprintf(stderr, "pagefile %s: %s\n", command.c_str(), text.c_str());
}

// These two results mean that the file could be read but the table cannot serve. They are caught
// first because ExitCodeOfOpenError would send them to its default, the unreadable exit code.
int OpenFailure(const std::string& command, int32_t result, const std::string& problem) {
  Complain(command, problem);
  if (result == kNoSuchTable || result == error::kInvalidRecordDeclaration) return kExitRefused;
  return ExitCodeOfOpenError(result);
}

}  // namespace

void SetCurrentFile(const std::string& file) {
  CurrentFileName() = file;
}
const std::string& CurrentFile() {
  return CurrentFileName();
}

void SetImportUncommitted(bool uncommitted) {
  ImportPending() = uncommitted;
}
bool ImportUncommitted() {
  return ImportPending();
}

int ExitCodeOfOpenError(int32_t result) {
  switch (result) {
    case 0:
      return kExitSuccess;
    case error::kInvalidFilename:
    // A file cut short was opened and recognised, so it is refused rather than called unreadable.
    case kFileCutShort:
      return kExitRefused;
    default:
      // Missing, not a page file, or refused by the system: nothing to read.
      return kExitUnreadable;
  }
}

// Builds one JSON list and makes both outputs from it. A table that will not open becomes an entry
// with its problem, and the others are still listed, but the exit code turns to refused.
int RunTables(const CommandLine& line) {
  const std::string file = line.operands[0];
  // Set before the first call that can fail, because ErrorText looks at this file.
  SetCurrentFile(ResolvedFile(file));
  std::vector<TableListing> tables;
  if (const int32_t result = ListTables(file, &tables); result != 0) {
    Complain("tables", ResolvedFile(file) + ": " + ErrorText(result));
    return ExitCodeOfOpenError(result);
  }
  json listing = json::array();
  int exit_code = kExitSuccess;
  for (const TableListing& table : tables) {
    json entry = {{"name", WindowsToUtf8(table.name)}, {"number", table.number}};
    TableArgument argument{file, table.name, true};
    // Declared inside the loop, so its destructor closes each table before the next one is opened.
    DeclaredTable declared;
    std::string problem;
    if (OpenStoredTable(argument, kModeLook, &declared, &problem) == 0) {
      entry["records"] = declared.Call(op::kRecordsFile).value;
      entry["keys"] = declared.definition.keys.size();
      entry["memos"] = declared.definition.memos.size();
    } else {
      entry["problem"] = problem;
      exit_code = kExitRefused;
    }
    listing.push_back(std::move(entry));
  }
  if (line.Has("--json")) {
    std::cout << listing.dump(2) << "\n";
    return exit_code;
  }
  if (tables.empty()) std::cout << "no tables\n";
  for (const json& entry : listing) {
    char text[256];
    // An entry holds either the problem or the three counts. It is const here, and reading a key
    // that a const JSON object lacks is undefined, so this test comes first.
    if (entry.contains("problem")) {
      std::snprintf(text, sizeof text, "%-24s %6u  %s\n", entry["name"].get<std::string>().c_str(),
                    entry["number"].get<unsigned>(), entry["problem"].get<std::string>().c_str());
    } else {
      std::snprintf(text, sizeof text, "%-24s %6u  %8d records  %3zu keys  %3zu memos\n",
                    entry["name"].get<std::string>().c_str(), entry["number"].get<unsigned>(),
                    entry["records"].get<int>(), entry["keys"].get<size_t>(),
                    entry["memos"].get<size_t>());
    }
    std::cout << text;
  }
  return exit_code;
}

// Without a table name every table of the file is shown. A damaged one is reported and changes the
// exit code, but does not stop the rest.
int RunSchema(const CommandLine& line) {
  const TableArgument argument = ParseTableArgument(line.operands[0]);
  SetCurrentFile(ResolvedFile(argument.file));
  std::vector<TableListing> tables;
  if (const int32_t result = ListTables(argument.file, &tables); result != 0) {
    Complain("schema", ResolvedFile(argument.file) + ": " + ErrorText(result));
    return ExitCodeOfOpenError(result);
  }
  std::vector<TableListing> shown;
  for (const TableListing& table : tables)
    if (!argument.names_table || table.name == argument.table) shown.push_back(table);
  // Only a table asked for by name can be missing; a file with no tables prints "no tables" and
  // succeeds.
  if (argument.names_table && shown.empty()) {
    Complain("schema", "no table " + argument.table + " in " + ResolvedFile(argument.file));
    return kExitRefused;
  }
  json schemas = json::array();
  std::string text;
  int exit_code = kExitSuccess;
  for (const TableListing& table : shown) {
    storage::TableDefinition definition;
    const int32_t result = ReadDefinition(argument.file, table.name, &definition);
    if (result != 0) {
      Complain("schema", "table " + table.name + ": its definition is missing or damaged");
      exit_code = kExitRefused;
      // With no definition there is nothing to print, so the table is left out of both outputs.
      continue;
    }
    DeclaredTable declared;
    const std::string problem = Declare(definition, argument.file, table.name, &declared);
    if (!problem.empty()) {
      Complain("schema", "table " + table.name + ": " + problem);
      // No continue here: the definition was read, so its schema is still printed, though the exit
      // code says that it cannot be declared as it stands.
      exit_code = kExitRefused;
    }
    const std::vector<std::string> pictures = CataloguePictures(definition);
    schemas.push_back(SchemaJson(table.name, table.number, declared, pictures));
    if (!text.empty()) text += "\n";
    text += SchemaText(table.name, table.number, declared, pictures);
  }
  if (line.Has("--json")) {
    // One table prints as its schema, so that create --schema takes it.
    std::cout << (argument.names_table && schemas.size() == 1 ? schemas[0] : schemas).dump(2)
              << "\n";
  } else {
    std::cout << (shown.empty() ? "no tables\n" : text);
  }
  return exit_code;
}

// The schema is read, narrowed to one table and declared before the file is touched, so a bad
// schema neither makes a file nor changes one. Only then is the file held, searched for the name
// and given the table.
int RunCreate(const CommandLine& line) {
  TableArgument argument = ParseTableArgument(line.operands[0]);
  const std::string schema_path = line.Value("--schema");
  if (schema_path.empty()) {
    Complain("create", "--schema SCHEMA.json is required");
    return kExitRefused;
  }
  std::string text, problem;
  if (!ReadInputFile(schema_path, kMaxSchemaBytes, &text, &problem)) {
    Complain("create", problem);
    return kExitUnreadable;
  }
  // With exceptions off, text that does not parse gives a discarded value, tested next.
  json schema = json::parse(text, nullptr, false);
  if (schema.is_discarded()) {
    Complain("create", schema_path + " is not JSON");
    return kExitRefused;
  }
  // What schema --json prints for a whole file: a list of tables. One of
  // them serves when it is the only one or the one the command line names.
  if (schema.is_array()) {
    json chosen;
    size_t matching = 0;
    for (const json& entry : schema) {
      std::string name;
      const bool named_here = entry.is_object() && entry.contains("table") &&
                              entry["table"].is_string() &&
                              Utf8ToWindows(entry["table"].get<std::string>(), &name) &&
                              ParseTableArgument("x\\!" + name).table == argument.table;
      // A list of one is taken whatever its table is called. The declaration below still gets the
      // command line's name if there is one.
      if (schema.size() == 1 || (argument.names_table && named_here)) {
        chosen = entry;
        ++matching;
      }
    }
    // Zero means that no entry has the name, or that none was given for a longer list; two or more
    // means that the name is listed twice.
    if (matching != 1) {
      Complain("create", schema_path + " lists " + std::to_string(schema.size()) +
                             " tables: name the one to create (FILE\\!TABLE)");
      return kExitRefused;
    }
    schema = std::move(chosen);
  }
  // The schema's own table name serves when the command line names none.
  if (!argument.names_table && schema.is_object() && schema.contains("table") &&
      schema["table"].is_string()) {
    std::string name;
    // A name that is empty or does not convert leaves the argument as it was, with the table
    // "UNNAMED".
    if (Utf8ToWindows(schema["table"].get<std::string>(), &name) && !name.empty())
      argument = ParseTableArgument(argument.file + "\\!" + name);
  }
  SetCurrentFile(ResolvedFile(argument.file));
  DeclaredTable table;
  try {
    problem = DeclareFromSchema(schema, argument.file, argument.table, &table);
  } catch (const json::exception& failure) {
    // A JSON exception, such as a value of the wrong type, becomes a problem text like any other
    // fault in the schema.
    problem = failure.what();
  }
  if (!problem.empty()) {
    Complain("create", schema_path + ": " + problem);
    return kExitRefused;
  }
  // The file is held alone from the first look on, as for an import: a
  // table emptied under another program's feet would leave it with records
  // that point at nothing.
  const std::string file = ResolvedFile(argument.file);
  std::error_code failure;
  // Noted before the hold, which makes a missing file; afterwards there would be no telling
  // whether the file was here already.
  const bool existed = std::filesystem::exists(file, failure);
  std::shared_ptr<void> held;
  if (const int32_t result = HoldAlone(argument.file, &held, true); result != 0)
    return OpenFailure("create", result, file + ": " + ErrorText(result));
  std::vector<TableListing> tables;
  if (const int32_t result = ListTables(argument.file, &tables); result != 0) {
    Complain("create", file + ": " + ErrorText(result));
    return ExitCodeOfOpenError(result);
  }
  for (const TableListing& existing : tables) {
    // With --replace an existing name passes, and the create call below declares it anew.
    if (existing.name == argument.table && !line.Has("--replace")) {
      Complain("create", "table " + argument.table + " already exists in " + file +
                             " (--replace empties it and declares it anew)");
      return kExitRefused;
    }
  }
  if (const int32_t result = table.Call(op::kCreate).error; result != 0) {
    Complain("create", "table " + argument.table + ": " + ErrorText(result));
    // The hold is let go first, so that the file is no longer held open by it when it is removed.
    // A file that was here before, or that has any bytes in it, stays.
    held.reset();
    // The empty file the hold made is no page file of anyone's.
    if (!existed && std::filesystem::file_size(file, failure) == 0 && !failure)
      std::filesystem::remove(file, failure);
    // These three errors blame the declaration, so the command is refused; any other is put down
    // to the file.
    return result == error::kInvalidRecordDeclaration ||
                   result == error::kInvalidFieldTypeDescriptor ||
                   result == error::kUnsupportedDataTypeInFile
               ? kExitRefused
               : kExitUnreadable;
  }
  std::cout << "created table " << WindowsToUtf8(argument.table) << " in "
            << ResolvedFile(argument.file) << "\n";
  return kExitSuccess;
}

// Holds the file, rebuilds the declaration from the stored definition, runs the build and then
// checks the result. Success needs both a build without error and a sound file.
int RunRebuild(const CommandLine& line) {
  const TableArgument argument = ParseTableArgument(line.operands[0]);
  SetCurrentFile(ResolvedFile(argument.file));
  // Held alone from the first look on, as for an import.
  std::shared_ptr<void> held;
  // Without the create flag, so that a mistyped name does not make a new file.
  int32_t result = HoldAlone(argument.file, &held);
  if (result != 0)
    return OpenFailure("rebuild", result, ResolvedFile(argument.file) + ": " + ErrorText(result));
  storage::TableDefinition definition;
  result = ReadDefinition(argument.file, argument.table, &definition);
  if (result != 0) {
    const std::string problem =
        result == kNoSuchTable ? "no table " + argument.table + " in " + ResolvedFile(argument.file)
                               : ResolvedFile(argument.file) + ": " + ErrorText(result);
    return OpenFailure("rebuild", result, problem);
  }
  DeclaredTable table;
  if (std::string problem = Declare(definition, argument.file, argument.table, &table);
      !problem.empty()) {
    Complain("rebuild", problem);
    return kExitRefused;
  }
  // Must come before the build: with the old entries forgotten the build makes every key from the
  // start, and without --all it goes on from each key's build limit.
  if (line.Has("--all")) {
    result = ForgetKeyEntries(argument.file, argument.table, definition);
    if (result != 0) {
      Complain("rebuild", ResolvedFile(argument.file) + ": " + ErrorText(result));
      return ExitCodeOfOpenError(result);
    }
  }
  // On a closed table the build opens it for itself, denying others writes.
  result = table.Call(op::kBuildFile).error;
  if (result != 0) {
    Complain("rebuild", "table " + argument.table + ": " + ErrorText(result));
    // Duplicate values in a key that forbids them lie in the records, so this is a refusal and not
    // an unreadable file.
    return result == error::kCreatesDuplicateKey ? kExitRefused : kExitUnreadable;
  }
  // A rebuild that leaves the verifier findings is no success: a plain one
  // completes keys only from their build limits, and other damage is not
  // the keys' to mend.
  const storage::FileCheckReport report = storage::CheckPageFile(ResolvedFile(argument.file));
  if (!report.Sound()) {
    // At most three findings are shown, then the advice: a report with ten prints three and leaves
    // the rest to pagefile check. The check covers the whole file, so damage outside this table
    // also makes the rebuild fail.
    for (size_t i = 0; i < report.findings.size() && i < 3; ++i)
      Complain("rebuild", ResolvedFile(argument.file) + ": " + report.findings[i]);
    Complain("rebuild",
             line.Has("--all")
                 ? "the file is still damaged after the keys were made anew: what is left is not "
                   "the keys' to mend (pagefile check tells more)"
                 : "the keys were completed from their build limits, but the file is still "
                   "damaged: pagefile rebuild --all makes every key anew");
    return kExitRefused;
  }
  // The count is of the keys the definition declares, whether or not the build had anything to add
  // to them.
  std::cout << "rebuilt the keys of table " << WindowsToUtf8(argument.table) << " ("
            << definition.keys.size() << " keys)\n";
  return kExitSuccess;
}

}  // namespace songloft::tools
