// Comma-separated values as dump writes and import reads them: fields
// separated by commas, rows by line ends (CR LF or LF); a field holding a
// comma, a quote or a line end is quoted, with quotes doubled inside.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace songloft::tools {

std::string CsvField(std::string_view text);
std::string CsvRow(const std::vector<std::string>& fields);

// Splits a whole text into rows of fields. False, with the line in
// `problem`, when a quoted field does not end.
bool ParseCsv(std::string_view text, std::vector<std::vector<std::string>>* rows,
              std::string* problem);

}  // namespace songloft::tools
