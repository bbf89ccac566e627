// The exchanges as files: an export writes the whole catalogue as one JSON
// document or as three CSV files beside each other; an import reads a file
// and tells by its first bytes which of the two kinds it reads (a JSON
// catalogue or a Discogs collection), or by its name that it is one of the
// three CSV files of an export.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/exchange/ExchangeCatalogue.h"

namespace songloft::app::exchange {

enum class ExportFormat { kJson, kCsv };

// The files an export to `path` writes: the path itself for JSON (".json"
// added when it has no extension); for CSV three files named after it,
// "NAME-RECORDINGS.csv", "NAME-PERFORMERS.csv" and "NAME-TRACKS.csv".
std::vector<std::filesystem::path> ExportPaths(const std::filesystem::path& path,
                                               ExportFormat format);

// Reads the catalogue of the current directory and writes it. Each file is
// written beside its place and then renamed over it, so a failed export
// leaves no half file. False with a sentence in `error`.
bool ExportCatalogue(const std::filesystem::path& path, ExportFormat format, std::string& error,
                     std::size_t* recordings = nullptr);

// Reads a document of either kind from its text, or from a file (an error
// names the file when it cannot be read). A file of a CSV export (any of
// the three, or the name the export was given when no such file is there)
// reads the three files as one catalogue.
ImportDocument ReadImportDocument(std::string_view text);
ImportDocument ReadImportFile(const std::filesystem::path& path);

// The three files of the CSV export that `path` names, as above; none when
// it names no such export.
std::optional<std::vector<std::filesystem::path>> CsvExportFiles(const std::filesystem::path& path);

}  // namespace songloft::app::exchange
