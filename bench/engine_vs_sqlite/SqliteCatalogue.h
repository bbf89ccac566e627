// The recordings kept in SQLite as a collector would keep them: one table
// with the same columns, the reference number as its primary key, one index
// per list key (case-insensitive like the keys), and the durability that
// matches the engine's commit (rollback journal, full synchronisation).
// Mapped, the connection reads the file through a memory map larger than
// the file (PRAGMA mmap_size), as the engine reads its pages.
#pragma once

#include <sqlite3.h>

#include "bench/engine_vs_sqlite/CatalogueStore.h"

namespace songloft::bench {

class SqliteCatalogue final : public CatalogueStore {
 public:
  explicit SqliteCatalogue(bool mapped = false) : mapped_(mapped) {}
  ~SqliteCatalogue() override;
  SqliteCatalogue(const SqliteCatalogue&) = delete;
  SqliteCatalogue& operator=(const SqliteCatalogue&) = delete;

  std::vector<std::filesystem::path> Files(const std::filesystem::path& folder) const override;
  bool Create(const std::filesystem::path& folder) override;
  bool Open(const std::filesystem::path& folder) override;
  bool Close() override;
  std::optional<std::string> TransactionUnavailable() const override { return std::nullopt; }
  bool Begin() override;
  bool Commit() override;
  bool Add(const GeneratedRecording& recording) override;
  bool Lookup(int32_t reference_number) override;
  bool ChangeTitle(int32_t reference_number, std::string_view title) override;
  bool Delete(int32_t reference_number) override;
  int64_t ScanByTitle() override;
  int64_t BrowsePages(const std::vector<std::string>& starts, int rows) override;
  int64_t ScanInRecordOrder() override;
  std::string LastError() const override { return error_; }

 private:
  bool OpenDatabase(const std::filesystem::path& folder);
  bool Execute(const char* sql);
  bool Prepare();
  bool Fail(const char* what);
  // Reads every column of the current row into the checksum.
  void ReadRow(sqlite3_stmt* statement);
  int64_t Scan(sqlite3_stmt* statement);

  sqlite3* database_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* lookup_ = nullptr;
  sqlite3_stmt* changeTitle_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* scanByTitle_ = nullptr;
  sqlite3_stmt* browsePage_ = nullptr;
  sqlite3_stmt* scanInRecordOrder_ = nullptr;
  std::string error_;
  bool mapped_;
};

}  // namespace songloft::bench
