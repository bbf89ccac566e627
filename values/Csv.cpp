// Comma-separated values (see Csv.h).
#include "values/Csv.h"

namespace songloft::values {

// Writes fields and rows with quotes only where they are needed, and reads whole texts back in a
// single pass. A field such as a"b is written as "a""b", and ParseCsv undoes the doubling. The
// parser keeps the current field, the current row and a flag that tells a blank line from a row
// whose only field is empty.
std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

std::string CsvRow(const std::vector<std::string>& fields) {
  std::string row;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) row.push_back(',');
    row += CsvField(fields[i]);
  }
  row.push_back('\n');
  return row;
}

bool ParseCsv(std::string_view text, std::vector<std::vector<std::string>>* rows,
              std::string* problem, std::vector<size_t>* lines) {
  rows->clear();
  if (lines != nullptr) lines->clear();
  size_t row_line = 1;
  std::vector<std::string> row;
  std::string field;
  size_t line = 1;
  size_t at = 0;
  bool row_started = false;
  const auto end_row = [&] {
    row.push_back(std::move(field));
    rows->push_back(std::move(row));
    if (lines != nullptr) lines->push_back(row_line);
  };
  while (at < text.size()) {
    const char c = text[at];
    if (!row_started && row.empty() && field.empty()) row_line = line;
    // A quote opens a quoted part only while the field is empty. Later ones are plain characters,
    // so ab"c is kept as it stands.
    if (c == '"' && field.empty()) {
      const size_t opened = line;
      ++at;
      for (;;) {
        if (at >= text.size()) {
          *problem = "a quoted field opened on line " + std::to_string(opened) + " does not end";
          return false;
        }
        if (text[at] == '"') {
          if (at + 1 < text.size() && text[at + 1] == '"') {
            field.push_back('"');
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        if (text[at] == '\n') ++line;
        field.push_back(text[at++]);
      }
      // The flag records that a field was present even if it is empty, so a line holding just ""
      // gives a row with one empty field.
      row_started = true;
      continue;
    }
    if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
      row_started = true;
      ++at;
      continue;
    }
    if (c == '\r' || c == '\n') {
      // CR LF is consumed as one line end, so the line count rises once. A CR alone also ends the
      // row.
      if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
      ++at;
      ++line;
      if (row_started || !field.empty()) end_row();
      // The row and field may have been moved from, so they are cleared to a known state before
      // reuse.
      row.clear();
      field.clear();
      row_started = false;
      continue;
    }
    field.push_back(c);
    row_started = true;
    ++at;
  }
  // The last row needs no line end.
  if (row_started || !field.empty()) end_row();
  return true;
}

}  // namespace songloft::values
