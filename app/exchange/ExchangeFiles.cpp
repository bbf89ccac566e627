// Export and import documents as files (see ExchangeFiles.h).
#include "app/exchange/ExchangeFiles.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "app/exchange/CatalogueStore.h"
#include "app/exchange/CsvCatalogue.h"
#include "app/exchange/DiscogsCollection.h"
#include "app/exchange/JsonCatalogue.h"

namespace songloft::app::exchange {
namespace {

namespace fs = std::filesystem;

// Ten times a catalogue of 32767 recordings (all that can own children)
// with full notes; CSV documents are held whole in memory while they are
// read and the catalogue read from any kind is, so a bigger file is refused
// rather than read.
constexpr std::uintmax_t kLargestImportBytes = std::uintmax_t{512} << 20;

// The ends of the three files' names, in the order of ExportPaths.
constexpr std::string_view kCsvSuffixes[] = {"-RECORDINGS.csv", "-PERFORMERS.csv", "-TRACKS.csv"};

// The error names the final path, not the temporary one. On either failure the temporary file is
// removed, and a file already at the path keeps its content until the rename.
bool WriteWhole(const fs::path& path, const std::string& text, std::string& error) {
  fs::path part = path;
  // Appending to the whole name keeps the extension and the folder: "music.json" is first written
  // as "music.json.part" beside it, so the rename does not have to move data between drives.
  part += ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes what is still buffered, so a disk that fills up at the last moment shows in
    // the stream state tested next.
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(part, ignored);
      error = "Cannot write " + path.string() + ".";
      return false;
    }
  }
  std::error_code code;
  fs::rename(part, path, code);
  if (code) {
    fs::remove(part, code);
    error = "Cannot write " + path.string() + ".";
    return false;
  }
  return true;
}

// Whether the file is one an import may read. False with a sentence in
// `error`.
bool Readable(const fs::path& path, std::string& error) {
  std::error_code code;
  const std::uintmax_t size = fs::file_size(path, code);
  if (code || !fs::is_regular_file(path, code)) {
    error = "Cannot read " + path.string() + ".";
    return false;
  }
  if (size > kLargestImportBytes) {
    error = path.string() + " is too large to be a catalogue.";
    return false;
  }
  return true;
}

// Whether the file's first character after blanks opens a JSON object.
bool OpensAnObject(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  in >> std::ws;
  return in.peek() == '{';
}

// The whole file, up to the largest an import reads.
bool ReadWhole(const fs::path& path, std::string& text, std::string& error) {
  if (!Readable(path, error)) return false;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream whole;
  whole << in.rdbuf();
  if (!in && !in.eof()) {
    error = "Cannot read " + path.string() + ".";
    return false;
  }
  text = whole.str();
  return true;
}

}  // namespace

std::vector<fs::path> ExportPaths(const fs::path& path, ExportFormat format) {
  if (format == ExportFormat::kJson) {
    fs::path json = path;
    if (!json.has_extension()) json += ".json";
    return {json};
  }
  const fs::path folder = path.parent_path();
  // The stem drops the last extension: "music.csv" gives "music-RECORDINGS.csv" and its two
  // companions.
  const std::string stem = path.stem().string();
  return {folder / (stem + "-RECORDINGS.csv"), folder / (stem + "-PERFORMERS.csv"),
          folder / (stem + "-TRACKS.csv")};
}

bool ExportCatalogue(const fs::path& path, ExportFormat format, std::string& error,
                     std::size_t* recordings) {
  ExchangeCatalogue catalogue;
  if (!ReadCatalogue(catalogue, error)) return false;
  if (recordings != nullptr) *recordings = catalogue.size();
  const std::vector<fs::path> paths = ExportPaths(path, format);
  if (format == ExportFormat::kJson)
    return WriteWhole(paths[0], WriteJsonCatalogue(catalogue), error);
  const CsvCatalogue files = WriteCsvCatalogue(catalogue);
  // The files are written in turn and the first failure ends the chain, so the error tells of the
  // file that failed.
  return WriteWhole(paths[0], files.recordings, error) &&
         WriteWhole(paths[1], files.performers, error) && WriteWhole(paths[2], files.tracks, error);
}

ImportDocument ReadImportDocument(std::string_view text) {
  // The Discogs header is tried first; otherwise the first character that is not white space must
  // be "{". The file's extension plays no part.
  if (LooksLikeDiscogsCollection(text)) return ReadDiscogsCollection(text);
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && text[first] == '{') return ReadJsonCatalogue(text);
  ImportDocument document;
  document.error =
      "The file is neither a catalogue exported by this program nor a Discogs collection.";
  return document;
}

std::optional<std::vector<fs::path>> CsvExportFiles(const fs::path& path) {
  const std::string name = path.filename().string();
  for (const std::string_view suffix : kCsvSuffixes) {
    if (name.size() > suffix.size() && name.ends_with(suffix)) {
      return ExportPaths(path.parent_path() / name.substr(0, name.size() - suffix.size()),
                         ExportFormat::kCsv);
    }
  }
  std::error_code ignored;
  if (fs::exists(path, ignored)) return std::nullopt;
  std::vector<fs::path> files = ExportPaths(path, ExportFormat::kCsv);
  if (!fs::exists(files[0], ignored)) return std::nullopt;
  return files;
}

ImportDocument ReadImportFile(const fs::path& path) {
  ImportDocument document;
  if (const std::optional<std::vector<fs::path>> files = CsvExportFiles(path)) {
    CsvCatalogue texts;
    CsvCatalogue names;
    std::string* text[] = {&texts.recordings, &texts.performers, &texts.tracks};
    std::string* name[] = {&names.recordings, &names.performers, &names.tracks};
    for (size_t i = 0; i < files->size(); ++i) {
      if (!ReadWhole((*files)[i], *text[i], document.error)) return document;
      *name[i] = (*files)[i].filename().string();
    }
    return ReadCsvCatalogue(texts, names);
  }
  // A JSON catalogue is read from the file as it is parsed, never held whole.
  if (!Readable(path, document.error)) return document;
  if (OpensAnObject(path)) return ReadJsonCatalogueFile(path);
  std::string text;
  if (!ReadWhole(path, text, document.error)) return document;
  return ReadImportDocument(text);
}

}  // namespace songloft::app::exchange
