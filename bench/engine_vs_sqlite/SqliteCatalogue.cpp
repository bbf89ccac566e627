// The SQLite side of the benchmark (see SqliteCatalogue.h).
#include "bench/engine_vs_sqlite/SqliteCatalogue.h"

namespace songloft::bench {
namespace {

constexpr const char* kFileName = "recordings.sqlite";

// As INTEGER PRIMARY KEY the reference number is SQLite's own row key, so look-ups by it need no
// further index. A query can use the title index for its order only if it names the same NOCASE
// collation.
constexpr const char* kSchema =
    "CREATE TABLE recordings ("
    " reference_number INTEGER PRIMARY KEY,"
    " title TEXT NOT NULL, artist TEXT NOT NULL, label TEXT NOT NULL,"
    " recording_number TEXT NOT NULL, format TEXT NOT NULL, category TEXT NOT NULL,"
    " length INTEGER NOT NULL, speed TEXT NOT NULL, tape_type TEXT NOT NULL,"
    " dolby TEXT NOT NULL, stereo TEXT NOT NULL, cd_recording_type TEXT NOT NULL,"
    " purchase_date INTEGER NOT NULL, price NUMERIC NOT NULL, notes TEXT NOT NULL);"
    "CREATE INDEX rec_titles ON recordings (title COLLATE NOCASE);"
    "CREATE INDEX rec_artists ON recordings (artist COLLATE NOCASE, title COLLATE NOCASE);"
    "CREATE INDEX rec_categories ON recordings (category COLLATE NOCASE, title COLLATE NOCASE);"
    "CREATE INDEX rec_media ON recordings"
    " (format COLLATE NOCASE, title COLLATE NOCASE, artist COLLATE NOCASE);";

// The order is a contract with Add, which binds its sixteen values by position in this list.
constexpr const char* kColumns =
    "reference_number, title, artist, label, recording_number, format, category, length, speed,"
    " tape_type, dolby, stereo, cd_recording_type, purchase_date, price, notes";

// The nine columns of the recordings list.
constexpr const char* kListColumns =
    "title, artist, label, recording_number, format, category, length, speed, reference_number";

// SQLITE_STATIC makes SQLite keep the pointer instead of copying the text, so the text must
// outlive the step that uses it. The callers bind again before the next step, so a pointer left
// from an earlier call is not read.
void BindText(sqlite3_stmt* statement, int index, std::string_view text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

}  // namespace

SqliteCatalogue::~SqliteCatalogue() {
  Close();
}

std::vector<std::filesystem::path> SqliteCatalogue::Files(
    const std::filesystem::path& folder) const {
  return {folder / kFileName};
}

// Returns false whatever happens, so a caller can end with it. The message belongs to the latest
// failure on the connection, so call this before any other SQLite work.
bool SqliteCatalogue::Fail(const char* what) {
  error_ = std::string(what) + ": " + (database_ ? sqlite3_errmsg(database_) : "no database");
  return false;
}

// Takes several statements in one string. The message is allocated by SQLite and has to be freed
// here, once it is copied into error_.
bool SqliteCatalogue::Execute(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(database_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    error_ = message ? message : "sqlite3_exec failed";
    sqlite3_free(message);
    return false;
  }
  return true;
}

// Compiles the statements once, so the timed loops pay for binding and stepping but not for
// parsing. The table must exist by now, which is why Create runs the schema first. After a failure
// the statements already compiled stay in their members until Close finalizes them.
bool SqliteCatalogue::Prepare() {
  const std::string select = std::string("SELECT ") + kColumns + " FROM recordings";
  const std::string insert = std::string("INSERT INTO recordings (") + kColumns +
                             ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
  const std::string lookup = select + " WHERE reference_number = ?";
  const std::string byTitle = select + " ORDER BY title COLLATE NOCASE";
  const struct {
    const std::string sql;
    sqlite3_stmt** statement;
  } statements[] = {
      {insert, &insert_},
      {lookup, &lookup_},
      {"UPDATE recordings SET title = ? WHERE reference_number = ?", &changeTitle_},
      {"DELETE FROM recordings WHERE reference_number = ?", &delete_},
      {byTitle, &scanByTitle_},
      {select, &scanInRecordOrder_},
      {std::string("SELECT ") + kListColumns +
           " FROM recordings WHERE title >= ?1 COLLATE NOCASE ORDER BY title COLLATE NOCASE"
           " LIMIT ?2",
       &browsePage_},
  };
  for (const auto& entry : statements) {
    if (sqlite3_prepare_v2(database_, entry.sql.c_str(), -1, entry.statement, nullptr) !=
        SQLITE_OK) {
      return Fail("prepare");
    }
  }
  return true;
}

// Closes what was open before, so one object can be opened again and again. Even a failed open can
// leave a handle, which Fail reads for its message and the next Close releases.
bool SqliteCatalogue::OpenDatabase(const std::filesystem::path& folder) {
  Close();
  const std::string path = (folder / kFileName).string();
  if (sqlite3_open_v2(path.c_str(), &database_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK) {
    return Fail("open");
  }
  // The synchronous setting belongs to the connection and not to the file, so it is given at every
  // open.
  if (!Execute("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;")) return false;
  // Beyond every catalogue the benchmark makes (SQLite caps it at its own
  // largest map).
  return !mapped_ || Execute("PRAGMA mmap_size=4294967296;");
}

// The open may create a missing file, but such a database has no table, so Prepare then fails and
// so does this call.
bool SqliteCatalogue::Open(const std::filesystem::path& folder) {
  return OpenDatabase(folder) && Prepare();
}

// An old file is removed first, since CREATE TABLE fails when the table is already there. This is
// what lets a timed run build the catalogue anew in the same folder.
bool SqliteCatalogue::Create(const std::filesystem::path& folder) {
  std::error_code ignored;
  for (const auto& file : Files(folder)) std::filesystem::remove(file, ignored);
  return OpenDatabase(folder) && Execute(kSchema) && Prepare();
}

// Statements go first, because sqlite3_close refuses while any is left. Finalizing a null one does
// nothing, so this works after a partial Prepare and when called twice. A transaction still open
// is rolled back by SQLite.
bool SqliteCatalogue::Close() {
  for (sqlite3_stmt** statement : {&insert_, &lookup_, &changeTitle_, &delete_, &scanByTitle_,
                                   &scanInRecordOrder_, &browsePage_}) {
    sqlite3_finalize(*statement);
    *statement = nullptr;
  }
  if (database_ == nullptr) return true;
  const bool closed = sqlite3_close(database_) == SQLITE_OK;
  database_ = nullptr;
  return closed;
}

bool SqliteCatalogue::Begin() {
  return Execute("BEGIN");
}
bool SqliteCatalogue::Commit() {
  return Execute("COMMIT");
}

// Outside Begin and Commit SQLite makes each insert a transaction of its own, which is what the
// separately committed adds measure. The reset comes before the result is judged, so the statement
// is ready again after a failure too. A price of 1299 cents is bound as 12.99.
bool SqliteCatalogue::Add(const GeneratedRecording& r) {
  sqlite3_stmt* s = insert_;
  sqlite3_bind_int(s, 1, r.reference_number);
  BindText(s, 2, r.title);
  BindText(s, 3, r.artist);
  BindText(s, 4, r.label);
  BindText(s, 5, r.recording_number);
  BindText(s, 6, r.format);
  BindText(s, 7, r.category);
  sqlite3_bind_int(s, 8, r.length);
  BindText(s, 9, r.speed);
  BindText(s, 10, r.tape_type);
  BindText(s, 11, r.dolby);
  BindText(s, 12, r.stereo);
  BindText(s, 13, r.cd_recording_type);
  sqlite3_bind_int(s, 14, r.purchase_date);
  sqlite3_bind_double(s, 15, r.price_in_cents / 100.0);
  BindText(s, 16, r.notes);
  const int status = sqlite3_step(s);
  sqlite3_reset(s);
  return status == SQLITE_DONE || Fail("insert");
}

// Touches every value so that a scan pays for fetching it. A text adds its length and its first
// byte, so "Abba" adds 4 + 65 = 69, and an empty text adds 0 without looking at a first byte.
// Other values are read as integers, so 12.99 adds 12.
void SqliteCatalogue::ReadRow(sqlite3_stmt* statement) {
  const int columns = sqlite3_column_count(statement);
  for (int column = 0; column < columns; ++column) {
    if (sqlite3_column_type(statement, column) == SQLITE_TEXT) {
      const unsigned char* text = sqlite3_column_text(statement, column);
      const int bytes = sqlite3_column_bytes(statement, column);
      checksum += static_cast<uint64_t>(bytes) + (bytes > 0 ? text[0] : 0);
    } else {
      checksum += static_cast<uint64_t>(sqlite3_column_int64(statement, column));
    }
  }
}

// The row is read before the reset, which would make its columns invalid. One step is enough, as
// the primary key matches at most one row.
bool SqliteCatalogue::Lookup(int32_t reference_number) {
  sqlite3_bind_int(lookup_, 1, reference_number);
  const int status = sqlite3_step(lookup_);
  if (status == SQLITE_ROW) ReadRow(lookup_);
  sqlite3_reset(lookup_);
  if (status == SQLITE_ROW) return true;
  error_ = status == SQLITE_DONE ? "recording not found" : sqlite3_errmsg(database_);
  return false;
}

bool SqliteCatalogue::ChangeTitle(int32_t reference_number, std::string_view title) {
  BindText(changeTitle_, 1, title);
  sqlite3_bind_int(changeTitle_, 2, reference_number);
  const int status = sqlite3_step(changeTitle_);
  sqlite3_reset(changeTitle_);
  if (status != SQLITE_DONE) return Fail("update");
  // An update that matches no row still ends with SQLITE_DONE, so the count of changed rows is
  // what tells a missing recording.
  if (sqlite3_changes(database_) != 1) {
    error_ = "recording not found";
    return false;
  }
  return true;
}

bool SqliteCatalogue::Delete(int32_t reference_number) {
  sqlite3_bind_int(delete_, 1, reference_number);
  const int status = sqlite3_step(delete_);
  sqlite3_reset(delete_);
  if (status != SQLITE_DONE) return Fail("delete");
  if (sqlite3_changes(database_) != 1) {
    error_ = "recording not found";
    return false;
  }
  return true;
}

// Runs a statement whose values are already bound to its end. The reset ends the read and readies
// the statement for the next run, also after an error. Failure gives -1, which keeps it apart from
// a scan that found 0 rows.
int64_t SqliteCatalogue::Scan(sqlite3_stmt* statement) {
  int64_t rows = 0;
  int status;
  while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
    ReadRow(statement);
    ++rows;
  }
  sqlite3_reset(statement);
  if (status != SQLITE_DONE) {
    Fail("scan");
    return -1;
  }
  return rows;
}

int64_t SqliteCatalogue::ScanByTitle() {
  return Scan(scanByTitle_);
}
// Each start binds the page query anew and reads up to `rows` titles from there on, ignoring case.
// A page near the end can be shorter, so the sum may be below starts times rows. The first failing
// page ends the call with -1.
int64_t SqliteCatalogue::BrowsePages(const std::vector<std::string>& starts, int rows) {
  int64_t read = 0;
  for (const std::string& start : starts) {
    BindText(browsePage_, 1, start);
    sqlite3_bind_int(browsePage_, 2, rows);
    const int64_t page = Scan(browsePage_);
    if (page < 0) return -1;
    read += page;
  }
  return read;
}

int64_t SqliteCatalogue::ScanInRecordOrder() {
  return Scan(scanInRecordOrder_);
}

}  // namespace songloft::bench
