// Comma-separated values as the catalogue's tools and exchanges write and
// read them: fields
// separated by commas, rows by line ends (CR LF or LF); a field holding a
// comma, a quote or a line end is quoted, with quotes doubled inside.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace songloft::values {

std::string CsvField(std::string_view text);
std::string CsvRow(const std::vector<std::string>& fields);

// Splits a whole text into rows of fields; wholly blank lines give no row.
// False, with the line in `problem`, when a quoted field does not end.
// `lines`, when given, receives the line each row starts on (from 1).
bool ParseCsv(std::string_view text, std::vector<std::vector<std::string>>* rows,
              std::string* problem, std::vector<size_t>* lines = nullptr);

}  // namespace songloft::values
