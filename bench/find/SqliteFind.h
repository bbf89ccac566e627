// The SQLite side of the find benchmark: the same rows as the three
// catalogue files in one database read through its memory map, searched by
// a LIKE pass over the same fields and by an FTS5 index of each recording's
// words with its performers' and tracks'.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace songloft::bench {

class SqliteFind {
 public:
  ~SqliteFind();

  // Copies the catalogue files of the current folder, read in record order
  // on this thread, into `path` (replaced). False, with Error(), on failure.
  bool Build(const std::filesystem::path& path);

  // Rows of the three tables holding every word somewhere in their fields
  // (LIKE '%word%'), in one pass over each table; -1 on failure.
  int64_t LikePass(const std::vector<std::string>& words);
  // Recordings whose own or children's words start with every word, from
  // the FTS5 index; -1 on failure.
  int64_t IndexSearch(const std::vector<std::string>& words);

  const std::string& Error() const { return error_; }

 private:
  bool Execute(const char* sql);
  bool Fail(const char* what);
  int64_t Count(const std::string& sql, const std::vector<std::string>& parameters);

  sqlite3* database_ = nullptr;
  std::string error_;
};

}  // namespace songloft::bench
