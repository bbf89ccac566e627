// The catalogue's three CSV files (see CsvCatalogue.h).
#include "app/exchange/CsvCatalogue.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

#include "app/exchange/ExchangeFields.h"
#include "values/Csv.h"
#include "values/Utf8.h"

namespace songloft::app::exchange {
namespace {

// Notes belong to no declared field, so both directions treat this column apart: it is written
// last and, on reading, stands as a null field.
constexpr const char* kNotesColumn = "NOTES";

// The order here, declared fields and then the notes, must stay the order in which Row puts its
// values, since nothing else ties a value to its column.
std::vector<std::string> Header(const FileDeclaration& declaration) {
  std::vector<std::string> header;
  for (const FieldDeclaration& field : declaration.fields) {
    header.emplace_back(ExchangeName(field));
  }
  header.emplace_back(kNotesColumn);
  return header;
}

// A child's row: the owner's whole number in place of its 16-bit link.
template <typename Record>
std::string Row(const FileDeclaration& declaration, const Record& record, const std::string& notes,
                const int32_t* owner) {
  std::vector<std::string> row;
  // The fields are taken from the raw bytes of the record, so the compiler cannot tell when a
  // declaration is passed with the wrong record type; each caller has to pair them.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  for (size_t i = 0; i < declaration.fields.size(); ++i) {
    // Field 0 of a child is the link to its recording. A number such as 40000 does not fit a
    // signed 16-bit link, so the caller hands in the recording's own number instead.
    row.push_back(i == 0 && owner != nullptr ? std::to_string(*owner)
                                             : FieldExportText(declaration.fields[i], bytes));
  }
  row.push_back(values::WindowsToUtf8(notes));
  return values::CsvRow(row);
}

// One file's rows under its header: for each column the field it names
// (null for the notes). Empty, or why the file is refused.
struct Table {
  std::vector<const FieldDeclaration*> columns;
  std::vector<std::vector<std::string>> rows;
  // lines[i] is the line rows[i] came from. The two must shrink together, or unread rows would be
  // reported under wrong lines.
  std::vector<size_t> lines;
};

std::string ReadTable(const FileDeclaration& declaration, std::string_view text,
                      std::string_view name, Table& table) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // Left in place, the mark would become part of the first column's name, which would then match
  // no field.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::string problem;
  if (!values::ParseCsv(text, &table.rows, &problem, &table.lines)) {
    return std::string(name) + ": " + problem + ".";
  }
  if (table.rows.empty()) return std::string(name) + " has no header row.";
  bool numbered = false;
  for (const std::string& column : table.rows.front()) {
    if (column == kNotesColumn) {
      // Null keeps this column's place, so that columns[i] still describes cell i of each row.
      table.columns.push_back(nullptr);
      continue;
    }
    const FieldDeclaration* named = nullptr;
    for (const FieldDeclaration& field : declaration.fields) {
      if (ExchangeName(field) == column) named = &field;
    }
    // The null test has to come first: a notes column has already put a null into the list, and an
    // unknown name would otherwise be found there and reported as coming twice.
    if (named == nullptr ||
        std::find(table.columns.begin(), table.columns.end(), named) != table.columns.end()) {
      return std::string(name) + " is no " + std::string(declaration.label) +
             " table of this program: its column \"" + column + "\" " +
             (named == nullptr ? "names no field." : "comes twice.");
    }
    numbered = numbered || named == &declaration.fields[0];
    table.columns.push_back(named);
  }
  // Any other column may be missing, but the first declared field is needed in all three tables:
  // children find their recording by that number.
  if (!numbered) {
    return std::string(name) + " has no " + std::string(ExchangeName(declaration.fields[0])) +
           " column.";
  }
  // From here on rows[0] is the first data row, and its line is lines[0].
  table.rows.erase(table.rows.begin());
  table.lines.erase(table.lines.begin());
  return {};
}

// An unread row's reason names its file: the three share line numbers.
std::string InFile(std::string_view file, const std::string& problem) {
  return "in " + std::string(file) + ", " + problem;
}

std::optional<int32_t> WholeNumber(std::string_view text) {
  int32_t number = 0;
  // from_chars takes neither a leading blank nor a plus sign, and reports a number beyond 32 bits
  // as an error. Comparing `end` refuses trailing text: "12a" stops after the 2 and gives no
  // number.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return {};
  return number;
}

// One row into record and notes; for a child (owner given) the first
// column is the owner's whole number, not the 16-bit link. Empty, or why not.
template <typename Record>
std::string ReadRow(const FileDeclaration& declaration, const Table& table,
                    const std::vector<std::string>& row, Record& record, std::string& notes,
                    int32_t* owner) {
  // This also keeps columns[i] below within range. A shorter row is accepted, and the fields it
  // does not reach keep the values of the blank record.
  if (row.size() > table.columns.size()) return "has more values than the header has columns";
  auto* bytes = reinterpret_cast<uint8_t*>(&record);
  for (size_t i = 0; i < row.size(); ++i) {
    const FieldDeclaration* field = table.columns[i];
    if (field == nullptr) {
      const std::string problem = StoreNotesText(declaration, row[i], notes);
      if (!problem.empty()) return std::string(kNotesColumn) + " " + problem;
      continue;
    }
    const std::string name(ExchangeName(*field));
    // The number goes to the caller only, and the link inside the record keeps its blank value.
    if (owner != nullptr && field == &declaration.fields[0]) {
      const std::optional<int32_t> number = WholeNumber(row[i]);
      if (!number) return name + " is no whole number";
      *owner = *number;
      continue;
    }
    const std::string problem = StoreFieldText(*field, row[i], bytes);
    if (!problem.empty()) return name + " " + problem;
  }
  return {};
}

}  // namespace

ImportDocument ReadCsvCatalogue(const CsvCatalogue& files, const CsvCatalogue& names) {
  ImportDocument document;
  document.kind = "CSV catalogue";
  Table recordings;
  Table performers;
  Table tracks;
  // All three tables are read before the loop starts, and the first problem in this order is the
  // one reported. One refused table refuses the document, before any row has been added.
  for (std::string problem :
       {ReadTable(kRecordingsDeclaration, files.recordings, names.recordings, recordings),
        ReadTable(kPerformersDeclaration, files.performers, names.performers, performers),
        ReadTable(kTracksDeclaration, files.tracks, names.tracks, tracks)}) {
    if (!problem.empty()) {
      document.error = problem;
      return document;
    }
  }
  // Recordings by number, for their children to find them.
  std::map<int32_t, size_t> numbered;
  for (size_t i = 0; i < recordings.rows.size(); ++i) {
    ExchangeRecording recording = BlankRecording();
    std::string problem = ReadRow(kRecordingsDeclaration, recordings, recordings.rows[i],
                                  recording.record, recording.notes, nullptr);
    const int32_t number = recording.record.reference_number;
    // A row that already failed keeps its first reason. The number 0 may repeat, as it is never
    // entered in the map.
    if (problem.empty() && number != 0 && numbered.contains(number)) {
      problem = "REFERENCE_NUMBER " + std::to_string(number) + " is an earlier recording's too";
    }
    if (!problem.empty()) {
      document.unread.push_back({recordings.lines[i], InFile(names.recordings, problem), 0});
      continue;
    }
    // The size before the push is the index the recording is about to get. It falls behind the row
    // index once a row is left out: if row 1 is unread, row 2 becomes recording 1.
    if (number != 0) numbered[number] = document.catalogue.size();
    document.catalogue.push_back(std::move(recording));
  }
  // Passes on a problem the row already has, and otherwise sets one when the owner is unknown, so
  // null always comes with a reason. The pointer leads into the catalogue, which gains no more
  // recordings once the loops for the children run.
  const auto owner_of = [&](int32_t owner, std::string& problem) -> ExchangeRecording* {
    if (!problem.empty()) return nullptr;
    const auto found = numbered.find(owner);
    if (found != numbered.end()) return &document.catalogue[found->second];
    problem = "REFERENCE_NUMBER " + std::to_string(owner) + " is no recording imported";
    return nullptr;
  };
  for (size_t i = 0; i < performers.rows.size(); ++i) {
    ExchangePerformer performer = BlankPerformer();
    // A row too short to reach the number column leaves this at 0, which no recording is entered
    // under, so the row ends up unread.
    int32_t owner = 0;
    std::string problem = ReadRow(kPerformersDeclaration, performers, performers.rows[i],
                                  performer.record, performer.notes, &owner);
    if (ExchangeRecording* recording = owner_of(owner, problem)) {
      // Rows of different recordings may be mixed, and each recording gets its performers in file
      // order.
      recording->performers.push_back(std::move(performer));
    } else {
      document.unread.push_back({performers.lines[i], InFile(names.performers, problem), 0});
    }
  }
  for (size_t i = 0; i < tracks.rows.size(); ++i) {
    ExchangeTrack track = BlankTrack();
    int32_t owner = 0;
    std::string problem =
        ReadRow(kTracksDeclaration, tracks, tracks.rows[i], track.record, track.notes, &owner);
    if (ExchangeRecording* recording = owner_of(owner, problem)) {
      recording->tracks.push_back(std::move(track));
    } else {
      document.unread.push_back({tracks.lines[i], InFile(names.tracks, problem), 0});
    }
  }
  return document;
}

CsvCatalogue WriteCsvCatalogue(const ExchangeCatalogue& catalogue) {
  CsvCatalogue files;
  // The headers are written even for an empty catalogue, because ReadTable refuses a text without
  // a header row.
  files.recordings = values::CsvRow(Header(kRecordingsDeclaration));
  files.performers = values::CsvRow(Header(kPerformersDeclaration));
  files.tracks = values::CsvRow(Header(kTracksDeclaration));
  for (const ExchangeRecording& recording : catalogue) {
    files.recordings += Row(kRecordingsDeclaration, recording.record, recording.notes, nullptr);
    // Every child row takes its number from the recording that holds it, not from its own link, so
    // the three files agree with each other.
    const int32_t owner = recording.record.reference_number;
    for (const ExchangePerformer& performer : recording.performers) {
      files.performers += Row(kPerformersDeclaration, performer.record, performer.notes, &owner);
    }
    for (const ExchangeTrack& track : recording.tracks) {
      files.tracks += Row(kTracksDeclaration, track.record, track.notes, &owner);
    }
  }
  return files;
}

}  // namespace songloft::app::exchange
