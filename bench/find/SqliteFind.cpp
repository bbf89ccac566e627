// The SQLite side of the find benchmark (see SqliteFind.h).
#include "bench/find/SqliteFind.h"

#include <map>
#include <string_view>

#include "app/catalogue/CatalogueFiles.h"
#include "driver/Runtime.h"
#include "platform/FileView.h"

namespace songloft::bench {
namespace {

// The first three tables hold the stored rows for LikePass; words holds one text per recording for
// IndexSearch, its rowid being the reference number. The tokenizer folds case and strips accents.
// With the journal off SQLite can't roll back, so a build that fails halfway has to be started
// again from an empty file.
constexpr const char* kSchema =
    "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
    "CREATE TABLE recordings (reference_number INTEGER PRIMARY KEY, title TEXT, artist TEXT,"
    " label TEXT, recording_number TEXT, notes TEXT);"
    "CREATE TABLE performers (link INTEGER, details TEXT, notes TEXT);"
    "CREATE TABLE tracks (link INTEGER, track_number INTEGER, title TEXT, notes TEXT);"
    "CREATE VIRTUAL TABLE words USING fts5(text, tokenize='unicode61 remove_diacritics 2');";

// Each table's searched fields, as find reads them.
const std::map<std::string, std::vector<std::string>> kSearched = {
    {"recordings", {"title", "artist", "label", "recording_number", "notes"}},
    {"performers", {"details", "notes"}},
    {"tracks", {"title", "notes"}},
};

// A stored text without its padding, from the Windows character set to UTF-8.
std::string Utf8(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  std::string out;
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x80) {
      out.push_back(c);
    } else {
      // Codes from 0x80 up take two bytes: the top two bits go in the first, the low six in the
      // second. 0xE9 becomes 0xC3 0xA9.
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

// Takes the whole array by its size, since a field filled to its end has no terminator to stop at.
template <std::size_t N>
std::string Utf8(const char (&field)[N]) {
  return Utf8(std::string_view(field, N));
}

// Owns one prepared statement. Copying is deleted because two copies would finalize the same
// handle. A failed prepare leaves the handle null, so check ok() before binding.
class Statement {
 public:
  Statement(sqlite3* database, const std::string& sql) {
    sqlite3_prepare_v2(database, sql.c_str(), -1, &statement_, nullptr);
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return statement_ != nullptr; }
  void Bind(int index, const std::string& text) {
    // SQLITE_TRANSIENT has SQLite copy the text, so the caller's string may go away before Step.
    // Parameters count from 1, while Column counts from 0.
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
  }
  void Bind(int index, int64_t value) { sqlite3_bind_int64(statement_, index, value); }
  int Step() { return sqlite3_step(statement_); }
  void Reset() { sqlite3_reset(statement_); }
  int64_t Column(int index) { return sqlite3_column_int64(statement_, index); }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

// Reads every record of a file in record order, calling `each` with the
// record in the buffer.
template <typename Each>
bool ReadAll(driver::FileControlBlock& block, const Each& each) {
  platform::FileView view(block);
  view.SetOrderAtStart(platform::kRecordOrder);
  view.Open();
  while (view.Next() == 0) each();
  view.Close();
  // The error number is taken before ClearError wipes it. A read that stopped with any number but
  // 33 makes the result false.
  const bool ended = driver::LastError() == 33;
  driver::ClearError();
  return ended;
}

}  // namespace

SqliteFind::~SqliteFind() {
  // sqlite3_close refuses while statements are open; Build and Count keep theirs as locals, so
  // they are finalized by now.
  if (database_ != nullptr) sqlite3_close(database_);
}

bool SqliteFind::Fail(const char* what) {
  // Returns false so that callers can fail and return in one expression. The message is the
  // connection's latest, so call this before any other SQLite call.
  error_ = std::string(what) + ": " + (database_ ? sqlite3_errmsg(database_) : "no database");
  return false;
}

bool SqliteFind::Execute(const char* sql) {
  return sqlite3_exec(database_, sql, nullptr, nullptr, nullptr) == SQLITE_OK || Fail(sql);
}

bool SqliteFind::Build(const std::filesystem::path& path) {
  // An older file would still have its tables, and the CREATE statements would fail on them.
  std::filesystem::remove(path);
  if (sqlite3_open(path.c_str(), &database_) != SQLITE_OK) return Fail("open");
  if (!Execute(kSchema) || !Execute("BEGIN")) return false;
  // Each recording's words with its children's, by the 16-bit link they carry.
  std::map<int16_t, std::string> children;
  // Prepared only after the schema has run, because preparing an INSERT needs its table to exist.
  Statement track(database_, "INSERT INTO tracks VALUES (?, ?, ?, ?)");
  Statement performer(database_, "INSERT INTO performers VALUES (?, ?, ?)");
  Statement recording(database_, "INSERT INTO recordings VALUES (?, ?, ?, ?, ?, ?)");
  Statement words(database_, "INSERT INTO words (rowid, text) VALUES (?, ?)");
  if (!track.ok() || !performer.ok() || !recording.ok() || !words.ok()) return Fail("prepare");
  // Tracks and performers are read before recordings: a recording's entry in words is written
  // once, and needs its children's text complete by then.
  bool ok = ReadAll(app::Tracks().block, [&] {
    app::TracksFile& file = app::Tracks();
    const std::string title = Utf8(file.record.title);
    const std::string notes = Utf8(file.Notes());
    track.Bind(1, int64_t{file.record.reference_number});
    track.Bind(2, int64_t{file.record.track_number});
    track.Bind(3, title);
    track.Bind(4, notes);
    track.Step();
    track.Reset();
    children[file.record.reference_number] += " " + title + " " + notes;
  });
  ok = ok && ReadAll(app::Performers().block, [&] {
         app::PerformersFile& file = app::Performers();
         const std::string details = Utf8(file.record.performersDetails);
         const std::string notes = Utf8(file.Notes());
         performer.Bind(1, int64_t{file.record.reference_number});
         performer.Bind(2, details);
         performer.Bind(3, notes);
         performer.Step();
         performer.Reset();
         children[file.record.reference_number] += " " + details + " " + notes;
       });
  ok = ok && ReadAll(app::Recordings().block, [&] {
         app::RecordingsFile& file = app::Recordings();
         const app::RecordingsRecord& record = file.record;
         const std::string fields[] = {Utf8(record.title), Utf8(record.artist), Utf8(record.label),
                                       Utf8(record.recording_number), Utf8(file.Notes())};
         recording.Bind(1, int64_t{record.reference_number});
         std::string text;
         for (int field = 0; field < 5; ++field) {
           // Parameter 1 is the reference number, so fields 0 to 4 go to parameters 2 to 6.
           recording.Bind(field + 2, fields[field]);
           text += fields[field] + " ";
         }
         recording.Step();
         recording.Reset();
         words.Bind(1, int64_t{record.reference_number});
         // The cast brings the number to the map's key type: 300 stays 300, 40000 becomes -25536.
         // A recording without children gets an empty text from the map.
         words.Bind(2, text + children[static_cast<int16_t>(record.reference_number)]);
         words.Step();
         words.Reset();
       });
  if (!ok) {
    // Set directly instead of through Fail, which would append SQLite's message to an error that
    // came from reading the catalogue.
    error_ = "reading the catalogue failed";
    return false;
  }
  if (!Execute("COMMIT") || !Execute("PRAGMA mmap_size=4000000000")) return false;
  return Execute("ANALYZE");
}

// Returns -1 on failure, with the reason in error_, so 0 means that nothing matched.
int64_t SqliteFind::Count(const std::string& sql, const std::vector<std::string>& parameters) {
  Statement statement(database_, sql);
  if (!statement.ok()) {
    Fail("prepare");
    return -1;
  }
  for (std::size_t at = 0; at < parameters.size(); ++at)
    statement.Bind(static_cast<int>(at + 1), parameters[at]);
  if (statement.Step() != SQLITE_ROW) {
    Fail("step");
    return -1;
  }
  return statement.Column(0);
}

// Counts rows, not recordings: a title match in a recording and in two of its tracks adds 3. All
// the words must be found in the same row, though in different fields if need be. The leading %
// rules out an index, so each table is scanned whole.
int64_t SqliteFind::LikePass(const std::vector<std::string>& words) {
  std::vector<std::string> patterns;
  for (const std::string& word : words) patterns.push_back("%" + word + "%");
  int64_t rows = 0;
  for (const auto& [table, fields] : kSearched) {
    std::string where;
    // Numbered parameters let one bound pattern serve every field. Two words on performers give
    // (details LIKE ?1 OR notes LIKE ?1) AND (details LIKE ?2 OR notes LIKE ?2).
    for (std::size_t word = 0; word < words.size(); ++word) {
      if (!where.empty()) where += " AND ";
      where += "(";
      for (std::size_t field = 0; field < fields.size(); ++field) {
        if (field > 0) where += " OR ";
        where += fields[field] + " LIKE ?" + std::to_string(word + 1);
      }
      where += ")";
    }
    const int64_t found = Count("SELECT count(*) FROM " + table + " WHERE " + where, patterns);
    if (found < 0) return -1;
    rows += found;
  }
  return rows;
}

// Counts recordings, and the words may be spread over a recording and its children, so the result
// can differ from LikePass. For blue and moon the query is "blue"* "moon"*: both must occur, each
// at the start of an indexed word, whereas LIKE also matches inside one.
int64_t SqliteFind::IndexSearch(const std::vector<std::string>& words) {
  std::string query;
  for (const std::string& word : words) {
    if (!query.empty()) query += " ";
    query += "\"" + word + "\"*";
  }
  return Count("SELECT count(*) FROM words WHERE words MATCH ?1", {query});
}

}  // namespace songloft::bench
