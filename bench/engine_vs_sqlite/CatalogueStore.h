// What the benchmark asks of a store of recordings, so that the engine and
// SQLite run the same workloads through the same harness.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/engine_vs_sqlite/CatalogueGenerator.h"

namespace songloft::bench {

class CatalogueStore {
 public:
  virtual ~CatalogueStore() = default;

  // The store's files inside folder (they need not exist yet).
  virtual std::vector<std::filesystem::path> Files(const std::filesystem::path& folder) const = 0;
  // Creates an empty catalogue in folder and opens it.
  virtual bool Create(const std::filesystem::path& folder) = 0;
  virtual bool Open(const std::filesystem::path& folder) = 0;
  virtual bool Close() = 0;

  // Empty when the store can run a transaction; else why not.
  virtual std::optional<std::string> TransactionUnavailable() const = 0;
  virtual bool Begin() = 0;
  virtual bool Commit() = 0;
  // How Begin and Commit were carried out, when not as a transaction.
  virtual std::string TransactionNote() const { return {}; }

  virtual bool Add(const GeneratedRecording& recording) = 0;
  // Reads the whole recording, notes included; false when it is missing.
  virtual bool Lookup(int32_t reference_number) = 0;
  virtual bool ChangeTitle(int32_t reference_number, std::string_view title) = 0;
  virtual bool Delete(int32_t reference_number) = 0;
  // Reads every recording, notes included; the number read, or -1 on error.
  virtual int64_t ScanByTitle() = 0;
  virtual int64_t ScanInRecordOrder() = 0;
  // What a browse page reads: from each start title, the next `rows`
  // recordings in REC:TITLES order, the nine columns of the recordings list
  // and no notes. The number of rows read, or -1 on error.
  virtual int64_t BrowsePages(const std::vector<std::string>& starts, int rows) = 0;

  // What went wrong last, for the report.
  virtual std::string LastError() const = 0;
  // A sum over the bytes read, so that reading cannot be optimised away.
  uint64_t checksum = 0;
};

}  // namespace songloft::bench
