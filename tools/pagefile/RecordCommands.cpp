// The record commands: dump (records in record or key order, with their
// numbers and memos, as CSV or JSON) and import (records added from CSV or
// that JSON, all or nothing).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <set>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/catalogue/RecordOperations.h"
#include "app/catalogue/ReferenceNumbering.h"
#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "driver/StateCheck.h"
#include "storage/PageFile.h"
#include "tools/pagefile/CataloguePictures.h"
#include "tools/pagefile/Commands.h"
#include "tools/pagefile/FieldText.h"
#include "tools/pagefile/InputFile.h"
#include "tools/pagefile/StoredTable.h"
#include "values/Csv.h"

namespace songloft::tools {
namespace {

namespace error = driver::error;
namespace op = driver::op;
using json = nlohmann::ordered_json;
using values::CsvRow;
using values::ParseCsv;

// RunDump writes this column first and RunImport skips it, so a dump can be imported as it stands:
// its records are added as new ones and the old numbers are ignored.
constexpr const char* kRecordColumn = "#";  // the record number in dumps

void Complain(const std::string& command, const std::string& text) {
  std::fprintf(stderr, "pagefile %s: %s\n", command.c_str(), text.c_str());
}

// A table that is not there or whose declaration does not fit is a refused request, although the
// file itself can be read; the other results get their exit code from ExitCodeOfOpenError.
int OpenFailure(const std::string& command, int32_t result, const std::string& problem) {
  Complain(command, problem);
  if (result == kNoSuchTable || result == error::kInvalidRecordDeclaration) return kExitRefused;
  return ExitCodeOfOpenError(result);
}

// Changes only the ASCII letters, whatever the locale: "rec:Title" becomes "REC:TITLE", while an
// accented letter keeps its byte and matches only itself.
std::string Upper(const std::string& text) {
  std::string upper = text;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// Two digits for each byte, high half first. The casts matter where char is signed: the byte 0xE9
// would be negative and index before the table, but as uint8_t it gives 14 and 9, so "E9".
std::string HexBytes(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (char c : bytes) {
    text.push_back(kDigits[static_cast<uint8_t>(c) >> 4]);
    text.push_back(kDigits[static_cast<uint8_t>(c) & 0xF]);
  }
  return text;
}

// A text memo as it is kept: without its trailing blanks.
std::string MemoText(const std::string& buffer) {
  // "AB   " ends at 2 and gives "AB"; a memo of blanks alone ends at 0 and gives an empty text.
  // Blanks at the end of an imported memo are therefore not seen again in a dump.
  size_t end = buffer.size();
  while (end > 0 && buffer[end - 1] == ' ') --end;
  return WindowsToUtf8(std::string_view(buffer).substr(0, end));
}

// memo counts from 0 here, as in definition.memos, while the large-object operations count memos
// from 1.
bool IsLargeObject(const storage::TableDefinition& definition, size_t memo) {
  return (definition.memos[memo].flags & driver::kMemoLargeObject) != 0;
}

// Tells which columns a JSON dump writes as numbers. The picture must be empty, so a date kept in
// one of these types is a string in a normal dump and a number under --raw, which clears the
// pictures. Columns of other types are always strings.
bool IsPlainInteger(const storage::TableDefinition& definition, const Column& column) {
  const uint8_t type = definition.fields[column.field].type;
  return column.picture.empty() &&
         (type == driver::field_type::kByte || type == driver::field_type::kShort ||
          type == driver::field_type::kUnsignedShort || type == driver::field_type::kLong ||
          type == driver::field_type::kUnsignedLong);
}

}  // namespace

// Settles everything that can be refused, the format, the table and the key, before the first byte
// of output, then writes each record as soon as it is read. Memory use does not grow with the
// number of records, but an error halfway leaves the earlier records already written.
int RunDump(const CommandLine& line) {
  const TableArgument argument = ParseTableArgument(line.operands[0]);
  // Set before the file is opened, so that a notice about waiting, an internal error or an
  // exception can name it.
  SetCurrentFile(ResolvedFile(argument.file));
  const std::string format = line.Value("--format").empty() ? "csv" : line.Value("--format");
  if (format != "csv" && format != "json") {
    Complain("dump", "--format is csv or json");
    return kExitRefused;
  }
  DeclaredTable table;
  std::string problem;
  if (const int32_t result = OpenStoredTable(argument, kModeLook, &table, &problem); result != 0)
    return OpenFailure("dump", result, problem);
  const storage::TableDefinition& definition = table.definition;
  std::vector<Column> columns = ColumnsOf(definition, CataloguePictures(definition));
  MarkStoredSeconds(definition, columns);
  // Must follow the calls that fill in the pictures. Besides changing the text of a value, this
  // lets IsPlainInteger accept the integer columns that had a picture.
  if (line.Has("--raw"))
    for (Column& column : columns) column.picture.clear();

  // Counts from 1, as kSetKey takes it, and 0 means record order. For the third key it is 3, and
  // its declaration is keys[2].
  int32_t key = 0;
  if (const std::string wanted = line.Value("--key"); !wanted.empty()) {
    for (size_t k = 0; k < definition.keys.size() && key == 0; ++k)
      if (Upper(definition.keys[k].name) == Upper(wanted)) key = static_cast<int32_t>(k + 1);
    if (key == 0) {
      std::string names;
      for (const auto& declared : definition.keys) names += " " + declared.name;
      Complain("dump", "no key " + wanted + " in table " + argument.table +
                           " (keys:" + (names.empty() ? " none" : names) + ")");
      return kExitRefused;
    }
  }
  if (key != 0 && !(definition.keys[key - 1].flags & storage::kStoredKeyDynamic)) {
    // Entries from the build limit on may be missing: the order would
    // silently leave records out.
    uint32_t limit = 0;
    // A limit of 0 lets the dump go on; a limit of 120 refuses it with "incomplete from record 120
    // on". Dynamic keys are left out of this test.
    if (ReadKeyLimit(argument.file, argument.table, static_cast<size_t>(key - 1), &limit) == 0 &&
        limit != 0) {
      Complain("dump", "key " + definition.keys[key - 1].name + " of table " + argument.table +
                           " is incomplete from record " + std::to_string(limit) +
                           " on (pagefile rebuild completes it)");
      return kExitRefused;
    }
  }
  // Whichever call is made fixes the order in which kNext walks, so the loop below is the same for
  // both.
  if (key != 0) {
    table.Call(op::kSetKey, {key});
  } else {
    table.Call(op::kSetFile);
  }

  const bool as_json = format == "json";
  if (!as_json) {
    // The order here, number, then columns, then memos, has to match the order in which each row
    // is put together below.
    std::vector<std::string> header{kRecordColumn};
    for (const Column& column : columns) header.push_back(WindowsToUtf8(column.name));
    for (const auto& memo : definition.memos) header.push_back(WindowsToUtf8(memo.name));
    std::cout << CsvRow(header);
  } else {
    // The frame around the records is written by hand so that they need not be gathered into one
    // document first. The table name goes through json to get its quotes and escapes.
    std::cout << "{\"table\": " << json(WindowsToUtf8(argument.table)).dump() << ", \"records\": [";
  }
  // Counts the records written. In JSON it also decides whether a comma goes before a record and
  // how the list is closed.
  size_t count = 0;
  // The first text found cut at a zero byte, told once at the end, and how
  // many were.
  std::string first_cut;
  size_t cuts = 0;
  // Called on both ways out of the loop. One cut field gets no addition, two give "(1 more field
  // so)", five give "(4 more fields so)", since the first is named in full.
  auto tell_cuts = [&] {
    if (cuts == 0) return;
    std::cout.flush();
    Complain("dump", first_cut + " held a zero byte; written up to it" +
                         (cuts > 1 ? " (" + std::to_string(cuts - 1) +
                                         (cuts == 2 ? " more field so)" : " more fields so)")
                                   : ""));
  };
  for (;;) {
    const int32_t result = table.Call(op::kNext).error;
    // This error is the normal end of the walk; any other one is a failure.
    if (result == error::kRecordNotAvailable) break;
    if (result != 0) {
      // Closes the list even after a failure, so the JSON written so far can still be parsed.
      std::cout << (as_json ? "]}\n" : "");
      tell_cuts();
      std::cout.flush();
      Complain("dump", "after " + std::to_string(count) + " records: " + ErrorText(result));
      return kExitRefused;
    }
    const int32_t number = table.Call(op::kPointerFile).value;
    std::vector<std::string> texts;
    for (const Column& column : columns) {
      texts.push_back(ColumnText(definition, column, table.record.data()));
      // cuts++ is reached only when the text was cut, and it yields the old value, so the name is
      // taken from the first cut alone while the later ones are just counted.
      if (CutAtZeroByte(definition, column, table.record.data()) && cuts++ == 0) {
        first_cut = "record " + std::to_string(number) + " field " + WindowsToUtf8(column.name);
      }
    }
    std::vector<std::string> memos;
    for (size_t m = 0; m < definition.memos.size(); ++m) {
      if (!IsLargeObject(definition, m)) {
        // Text memos are read from the table's own buffers, which change with each kNext, so their
        // text is copied out before the loop goes on.
        memos.push_back(MemoText(table.block.memos[m].buffer));
        continue;
      }
      const auto memo = static_cast<int32_t>(m + 1);
      // The range names its last byte, not a length: an object of 5 bytes is asked for as 0 to 4.
      // The bytes are then fetched with PopText, so each get needs its own pop before the next
      // one.
      const int32_t size = table.Call(op::kLargeObjectSize, {memo}).value;
      table.Call(op::kLargeObjectGet, {memo, 0, size - 1});
      memos.push_back(HexBytes(driver::PopText()));
    }
    if (!as_json) {
      std::vector<std::string> row{std::to_string(number)};
      row.insert(row.end(), texts.begin(), texts.end());
      row.insert(row.end(), memos.begin(), memos.end());
      std::cout << CsvRow(row);
    } else {
      json record;
      // ordered_json keeps members in the order they are added, so the number comes first and the
      // fields follow in declaration order, as in the CSV.
      record[kRecordColumn] = number;
      for (size_t c = 0; c < columns.size(); ++c) {
        const std::string name = WindowsToUtf8(columns[c].name);
        if (IsPlainInteger(definition, columns[c])) {
          record[name] = std::strtoll(texts[c].c_str(), nullptr, 10);
        } else {
          record[name] = texts[c];
        }
      }
      for (size_t m = 0; m < memos.size(); ++m)
        record[WindowsToUtf8(definition.memos[m].name)] = memos[m];
      std::cout << (count == 0 ? "\n  " : ",\n  ") << record.dump();
    }
    ++count;
  }
  // With no records this completes "[]" on one line; otherwise the bracket goes on a line of its
  // own after the last record.
  if (as_json) std::cout << (count == 0 ? "]}\n" : "\n]}\n");
  tell_cuts();
  return kExitSuccess;
}

namespace {

// One row to add: (column name, text) in the order given.
using Row = std::vector<std::pair<std::string, std::string>>;

// Counts the objects at each depth of a JSON text and refuses an object
// that names a field twice, which the parser would silently take as one.
class DuplicateNameCheck {
 public:
  bool operator()(int depth, json::parse_event_t event, json& parsed) {
    const auto at = static_cast<size_t>(depth);
    if (event == json::parse_event_t::object_start) {
      // Both vectors are indexed by depth and grow together. The set is emptied for each new
      // object, so two records may use the same names, but one record may not use a name twice.
      if (names_.size() <= at) names_.resize(at + 1), objects_.resize(at + 1);
      names_[at].clear();
      ++objects_[at];
    } else if (event == json::parse_event_t::key && at > 0 && at - 1 < names_.size()) {
      // A key is reported one level deeper than the start of its object. In {"records": [{"A":
      // 1}]} the record starts at depth 2 and its key "A" comes at depth 3, so at - 1 finds the
      // right set.
      const std::string name = parsed.get<std::string>();
      // The insert comes first in the condition, so names go on being collected after a problem is
      // found, while only the first problem is kept.
      if (!names_[at - 1].insert(name).second && problem_.empty())
        problem_ =
            "record " + std::to_string(objects_[at - 1]) + " names the field " + name + " twice";
    }
    // True keeps the value; false would make the parser drop it from the document.
    return true;
  }
  const std::string& Problem() const { return problem_; }

 private:
  // For each depth, the names met so far in the object last started there.
  std::vector<std::set<std::string>> names_;
  // For each depth, how many objects have started there; for a list of records this is the number
  // of the current one, counted from 1.
  std::vector<size_t> objects_;
  std::string problem_;
};

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// `*unreadable` is set when the file itself could not be read.
bool ReadRows(const std::string& path, std::vector<Row>* rows, std::string* problem,
              bool* unreadable) {
  std::string text;
  // The one failure that sets *unreadable, which makes RunImport return kExitUnreadable instead of
  // kExitRefused. It is never cleared here, so the caller must start it at false.
  if (!ReadInputFile(path, kMaxImportBytes, &text, problem)) {
    *unreadable = true;
    return false;
  }
  // The name alone decides, in upper or lower case; anything else is read as CSV. The length is
  // tested first because size() - 5 would wrap round for a shorter path and substr would throw.
  const bool looks_json = path.size() >= 5 && Upper(path.substr(path.size() - 5)) == ".JSON";
  if (looks_json) {
    DuplicateNameCheck duplicates;
    // parse takes its callback by value, so without std::ref a copy would collect the names and
    // duplicates would stay empty. The false turns a syntax error into a discarded value instead
    // of an exception.
    const json document = json::parse(text, std::ref(duplicates), false);
    if (document.is_discarded()) {
      *problem = path + " is not JSON";
      return false;
    }
    if (!duplicates.Problem().empty()) {
      *problem = path + ": " + duplicates.Problem();
      return false;
    }
    // Takes either a bare list or an object with a "records" member, the form dump writes. Other
    // members of that object, such as "table", are not looked at.
    const json* records = &document;
    if (document.is_object() && document.contains("records")) records = &document["records"];
    if (!records->is_array()) {
      *problem = path + " holds no list of records";
      return false;
    }
    for (size_t i = 0; i < records->size(); ++i) {
      const json& record = (*records)[i];
      if (!record.is_object()) {
        *problem = "row " + std::to_string(i + 1) + ": a record must be an object";
        return false;
      }
      Row row;
      // Everything becomes text, so JSON and CSV rows go through the same conversion in RunImport:
      // 42 becomes "42", and null becomes the empty text that an empty CSV cell gives. A list or
      // an object inside a record is refused.
      for (const auto& [name, value] : record.items()) {
        if (value.is_string()) {
          row.emplace_back(name, value.get<std::string>());
        } else if (value.is_number() || value.is_boolean()) {
          row.emplace_back(name, value.dump());
        } else if (value.is_null()) {
          row.emplace_back(name, "");
        } else {
          *problem = "row " + std::to_string(i + 1) + ": column " + name + " is not a value";
          return false;
        }
      }
      rows->push_back(std::move(row));
    }
    return true;
  }
  // Editors that save UTF-8 often put a byte-order mark first.
  std::string_view csv = text;
  // Left in place, the mark would become part of the first header name, which would then match no
  // field.
  if (csv.starts_with(kUtf8ByteOrderMark)) csv.remove_prefix(kUtf8ByteOrderMark.size());
  std::vector<std::vector<std::string>> cells;
  if (!ParseCsv(csv, &cells, problem)) {
    *problem = path + ": " + *problem;
    return false;
  }
  // Tested before cells[0] is used. A header with no rows after it passes and gives an import of
  // no records.
  if (cells.empty()) {
    *problem = path + " has no header row";
    return false;
  }
  const std::vector<std::string>& header = cells[0];
  std::set<std::string> named;
  for (const std::string& name : header) {
    if (!named.insert(name).second) {
      *problem = path + ": the header names the field " + name + " twice";
      return false;
    }
  }
  // The header is cells[0], so r is also the number people see: the first row of data is row 1, as
  // it is for JSON.
  for (size_t r = 1; r < cells.size(); ++r) {
    // Neither short nor long rows are padded or trimmed, as a missing separator would shift values
    // into the wrong fields.
    if (cells[r].size() != header.size()) {
      *problem = "row " + std::to_string(r) + ": " + std::to_string(cells[r].size()) +
                 " fields where the header has " + std::to_string(header.size());
      return false;
    }
    Row row;
    for (size_t c = 0; c < header.size(); ++c) row.emplace_back(header[c], cells[r][c]);
    rows->push_back(std::move(row));
  }
  return true;
}

// Empty when the verifier finds `file` sound, else what it found first.
std::string Damage(const std::string& file) {
  const storage::FileCheckReport report = storage::CheckPageFile(file);
  if (report.Sound()) return {};
  std::string text = file + " is damaged";
  // The report can be unsound and still list no finding; the text then does without one.
  if (!report.findings.empty()) text += ": " + report.findings.front();
  return text + " (pagefile check tells more)";
}

// Where each name of the input goes.
struct Target {
  // An index of -1 means the name is not of that kind. RunImport looks at column first and uses
  // memo only when column is -1.
  int column = -1;  // index in the columns
  int memo = -1;    // index in the memos
};

constexpr std::string_view kReferenceField = "REC:REFERENCE_NUMBER";

// Copies four bytes, so it suits only a column of that size. memcpy is used because the offset in
// a packed record need not be aligned for an int32_t.
int32_t NumberIn(const Column& column, const uint8_t* record) {
  int32_t number = 0;
  std::memcpy(&number, record + column.offset, sizeof number);
  return number;
}

// Gives `numbering` the numbers the table holds and the rows bring; empty,
// or why the table cannot be read.
std::string GatherNumbers(const storage::TableDefinition& definition, const Column& column,
                          const std::vector<Row>& rows, DeclaredTable& table,
                          app::ReferenceNumbering* numbering) {
  // Runs before the first row is added, so numbering knows the numbers that later rows bring as
  // well as the stored ones when RunImport asks it for a free number.
  table.Call(op::kSetFile);
  for (;;) {
    const int32_t read = table.Call(op::kNext).error;
    if (read == error::kRecordNotAvailable) break;
    if (read != 0) return "reading the reference numbers: " + ErrorText(read);
    numbering->Take(NumberIn(column, table.record.data()));
  }
  const std::string name = WindowsToUtf8(column.name);
  // The texts are converted in a spare record, so the table's own buffer is not touched. A text
  // that does not convert is passed over here; RunImport meets it again and reports it with its
  // row.
  std::vector<uint8_t> scratch(definition.record_length, 0);
  for (const Row& row : rows)
    for (const auto& [cell_name, text] : row)
      if (cell_name == name && StoreColumn(definition, column, text, scratch.data()).empty())
        numbering->Reserve(NumberIn(column, scratch.data()));
  return {};
}

}  // namespace

// Reads and checks the input first, then holds the file, checks its soundness and the field names,
// and only then opens it for change. Inside the transaction an empty reason means all is well; the
// first failure fills it, which skips the remaining steps and leads to the rollback.
int RunImport(const CommandLine& line) {
  const TableArgument argument = ParseTableArgument(line.operands[0]);
  const std::string file = ResolvedFile(argument.file);
  SetCurrentFile(file);
  const std::string from = line.Value("--from");
  if (from.empty()) {
    Complain("import", "--from DATA.csv or DATA.json is required");
    return kExitRefused;
  }
  std::vector<Row> rows;
  std::string problem;
  bool unreadable = false;
  // Done before the file is held, so bad input is refused without keeping other programs out.
  if (!ReadRows(from, &rows, &problem, &unreadable)) {
    Complain("import", problem);
    return unreadable ? kExitUnreadable : kExitRefused;
  }

  // The file is held for the import alone from the first look on: of two
  // imports started together one has it, the other is refused at once.
  std::shared_ptr<void> held;
  // held is declared at function level and so outlasts the inner block with the open table. The
  // checks below and the adding thus work on a file no other program changes in between.
  if (const int32_t result = HoldAlone(argument.file, &held); result != 0)
    return OpenFailure("import", result, file + ": " + ErrorText(result));
  storage::TableDefinition definition;
  if (const int32_t result = ReadDefinition(argument.file, argument.table, &definition);
      result != 0) {
    return OpenFailure("import", result,
                       result == kNoSuchTable ? "no table " + argument.table + " in " + file
                                              : file + ": " + ErrorText(result));
  }
  // Records added to a damaged file could be lost with it; it is left
  // untouched.
  if (const std::string damage = Damage(file); !damage.empty()) {
    Complain("import", damage);
    return kExitRefused;
  }
  std::vector<Column> columns = ColumnsOf(definition, CataloguePictures(definition));
  MarkStoredSeconds(definition, columns);
  // Keyed by UTF-8 names, since the input is UTF-8 while the definition holds names in the Windows
  // character set.
  std::map<std::string, Target> targets;
  for (size_t c = 0; c < columns.size(); ++c)
    targets[WindowsToUtf8(columns[c].name)].column = static_cast<int>(c);
  // Kept apart from targets, so that naming a large object gets its own message rather than "no
  // field".
  std::set<std::string> large_objects;
  for (size_t m = 0; m < definition.memos.size(); ++m) {
    if (IsLargeObject(definition, m)) {
      large_objects.insert(WindowsToUtf8(definition.memos[m].name));
      continue;
    }
    targets[WindowsToUtf8(definition.memos[m].name)].memo = static_cast<int>(m);
  }
  // Every name is checked before anything is written.
  for (size_t r = 0; r < rows.size(); ++r) {
    for (const auto& [name, text] : rows[r]) {
      // The number column is let through here and skipped again when the row is stored.
      if (name == kRecordColumn || targets.count(name)) continue;
      if (large_objects.count(name)) {
        Complain("import", "row " + std::to_string(r + 1) + ": " + name +
                               " is a large object, which import does not write");
        return kExitRefused;
      }
      Complain("import", "row " + std::to_string(r + 1) + ": no field " + name + " in table " +
                             argument.table);
      return kExitRefused;
    }
  }

  // The catalogue's recordings: a number no performer or track can link to
  // is given a new one, as the program's import gives it.
  const Column* reference = nullptr;
  // For other tables reference stays null and the renumbering steps below are skipped. It points
  // into columns, which must not grow or shrink from here on.
  if (IsCatalogueRecordings(definition))
    for (const Column& column : columns)
      if (column.name == kReferenceField) reference = &column;
  app::ReferenceNumbering numbering;
  size_t renumbered = 0;

  // All or nothing: the records are added in one transaction, whose
  // rollback (or a stop before its commit) leaves the file as it was. The
  // open denies every other program, so nobody's commit is undone with it.
  int exit_code = kExitSuccess;
  std::string reason;
  size_t added = 0;
  bool opened = false;
  {
    DeclaredTable table;
    int32_t result = OpenStoredTable(argument, kModeChangeAlone, &table, &problem);
    if (result != 0) {
      reason = problem;
      exit_code = ExitCodeOfOpenError(result);
    } else {
      opened = true;
      // One transaction: nothing reaches the file before the commit.
      SetImportUncommitted(true);
      // A failure only sets reason; the steps after it test for that and fall through to the
      // common end.
      if (const int32_t logged = table.Call(op::kLogout).error; logged != 0)
        reason = "starting the transaction: " + ErrorText(logged);
      if (reference != nullptr && reason.empty())
        reason = GatherNumbers(definition, *reference, rows, table, &numbering);
      for (size_t r = 0; r < rows.size() && reason.empty(); ++r) {
        const std::string where = "row " + std::to_string(r + 1);
        // The buffers still hold the previous row. Without this, a row that leaves out a field, as
        // JSON allows, would take over the value of the row before it.
        for (const Column& column : columns)
          StoreColumn(definition, column, "", table.record.data());
        for (auto& memo : table.block.memos) memo.buffer.assign(memo.maximum_size, ' ');
        for (const auto& [column_name, text] : rows[r]) {
          if (column_name == kRecordColumn) continue;
          // The check of names above guarantees that the entry exists; otherwise this lookup would
          // add an empty Target, and its memo index of -1 would be used below.
          const Target& target = targets[column_name];
          if (target.column >= 0) {
            const std::string why =
                StoreColumn(definition, columns[target.column], text, table.record.data());
            // The break leaves only the loop over cells; the test of reason after that loop stops
            // the import before the half-filled record is added.
            if (!why.empty()) {
              reason = where + ", " + column_name + ": " + why;
              break;
            }
            continue;
          }
          std::string windows;
          auto& buffer = table.block.memos[target.memo].buffer;
          if (!Utf8ToWindows(text, &windows)) {
            reason = where + ", " + column_name + ": a character outside the Windows character set";
            break;
          }
          // Only a memo flagged as binary may hold zero bytes.
          if (windows.find('\0') != std::string::npos &&
              !(definition.memos[target.memo].flags & driver::kMemoBinary)) {
            reason = where + ", " + column_name + ": a zero byte inside the text";
            break;
          }
          // Measured after the conversion, because an accented letter takes two bytes in UTF-8 but
          // one in a Western Windows text.
          if (windows.size() > buffer.size()) {
            reason = where + ", " + column_name + ": too long for " +
                     std::to_string(buffer.size()) + " characters";
            break;
          }
          // Replaces as many characters as it puts in, so the buffer keeps its full size: "HELLO"
          // in a memo of 10 is followed by 5 blanks, which MemoText takes off again.
          buffer.replace(0, windows.size(), windows);
        }
        if (!reason.empty()) break;
        // Comes after all cells are stored, so a row that brings no reference number is judged by
        // its emptied field. The new number is written straight into the record and must be there
        // before kAdd stores it.
        if (reference != nullptr) {
          const int32_t brought = NumberIn(*reference, table.record.data());
          if (!app::CanLinkChildren(brought)) {
            const int32_t number = numbering.For(brought);
            // For returns 0 when it has no number to give, so 0 is never stored as a new one.
            if (number == 0) {
              reason = where +
                       ": no reference number that performers and tracks can link to is "
                       "free";
              break;
            }
            std::memcpy(table.record.data() + reference->offset, &number, sizeof number);
            ++renumbered;
          }
        }
        if (const int32_t added_error = table.Call(op::kAdd).error; added_error != 0) {
          reason = where + ": " + ErrorText(added_error);
          break;
        }
        // Taken only after the add succeeded, and read back from the record, so it is the number
        // really stored, whether brought or new.
        if (reference != nullptr) numbering.Take(NumberIn(*reference, table.record.data()));
        ++added;
      }
      if (reason.empty()) {
        // Lowered before the commit, not after: once kCommit is under way, ReportInternalError
        // could no longer truthfully say that nothing was committed.
        SetImportUncommitted(false);
        if (const int32_t committed = table.Call(op::kCommit).error; committed != 0)
          reason = "committing the records: " + ErrorText(committed);
      } else if (table.block.state && (table.block.state->state_bits & driver::kStateLogout)) {
        // Reached only with a transaction open. If kLogout itself failed there is none, and the
        // state bit keeps the rollback from being called.
        table.Call(op::kRollback);
      }
      if (reason.empty()) {
        // Closed explicitly so that an error on closing is reported and changes the exit code.
        if (const int32_t closed = table.Call(op::kClose).error; closed != 0)
          reason = "closing the file: " + ErrorText(closed);
      }
      // Covers the failures after a successful open; a failed open has already chosen its own code
      // above.
      if (!reason.empty()) exit_code = kExitRefused;
    }
  }
  if (!reason.empty()) {
    Complain("import", reason);
    // After a failed open the reason says enough, so this second line is left out.
    if (opened) Complain("import", "nothing was added; the file is as it was");
    return exit_code;
  }
  std::cout << "added " << added << " records to table " << WindowsToUtf8(argument.table) << "\n";
  if (renumbered > 0) {
    std::cout << renumbered
              << (renumbered == 1 ? " recording has a new reference number, as its own does"
                                  : " recordings have new reference numbers, as their own do")
              << " not fit the link of performers and tracks\n";
  }
  return kExitSuccess;
}

}  // namespace songloft::tools
