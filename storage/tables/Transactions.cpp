// The running transaction and its commit over one or several files.
#include "storage/tables/Transactions.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "driver/StateCheck.h"
#include "storage/PageFile.h"
#include "storage/format/Items.h"
#include "storage/pager/TransactionFile.h"

namespace songloft::storage {
namespace {

// The list is only looked at and changed under the mutex; files are worked
// on outside it, since their waits let other threads run.
struct RunningTransaction {
  std::mutex mutex;
  std::vector<std::shared_ptr<PhysicalFile>> files;  // newest first
  std::vector<OpenTable*> tables;                    // the opens that logged out
};

RunningTransaction& Running() {
  static RunningTransaction running;
  return running;
}

// Recovery asks the transaction file through this rule once the engine is
// linked in.
[[maybe_unused]] const bool resolver_installed = [] {
  InstallTransactionRules();
  return true;
}();

std::mutex& TransactionFileMutex() {
  static std::mutex mutex;
  return mutex;
}
std::string& TransactionFileSetting() {
  static std::string path;
  return path;
}

std::vector<std::shared_ptr<PhysicalFile>> FilesOfTransaction() {
  RunningTransaction& running = Running();
  std::lock_guard guard(running.mutex);
  return running.files;
}

// Ends the transaction: the list empties and every open that logged out
// loses its logout mark.
void EndTransaction() {
  RunningTransaction& running = Running();
  std::lock_guard guard(running.mutex);
  for (OpenTable* table : running.tables) table->state_bits &= ~driver::kStateLogout;
  running.tables.clear();
  running.files.clear();
}

// Phase one of each file under one transaction number, the decision point,
// then phase two of each.
int32_t CommitSeveral(const std::vector<std::shared_ptr<PhysicalFile>>& changed) {
  TransactionFile transaction_file;
  int32_t result = transaction_file.Open(TransactionFilePath());
  if (result != 0) return result;
  uint32_t number = 0;
  result = transaction_file.Record(CurrentTransactionNumber(), &number);
  if (result != 0) {
    transaction_file.Close();
    return result;
  }

  const std::string mark = CommitMarkData(number, transaction_file.Path());
  size_t prepared = 0;
  for (const auto& file : changed) {
    if (!file->Replace(CommitMarkKey(), mark)) file->Insert(CommitMarkKey(), mark);
    result = file->CommitPhaseOne();
    if (result != 0) break;
    ++prepared;
  }
  // A failed phase one gives up the others while the number still says
  // "roll back".
  if (result != 0) {
    for (size_t i = 0; i < prepared; ++i) changed[i]->AbandonPhaseOne();
  }

  // The decision point.
  const int32_t decided = transaction_file.Forget(number);
  transaction_file.Close();
  if (result != 0) return result;
  if (decided != 0) {
    // The number stays recorded, so recovery would roll the files back:
    // give them up here as well.
    for (const auto& file : changed) file->AbandonPhaseOne();
    return decided;
  }
  for (const auto& file : changed) file->CommitPhaseTwo();
  return 0;
}

}  // namespace

std::string TransactionFilePath() {
  std::lock_guard lock(TransactionFileMutex());
  if (!TransactionFileSetting().empty()) return TransactionFileSetting();
  std::error_code failure;
  const std::filesystem::path current = std::filesystem::current_path(failure);
  return (failure ? std::filesystem::path("pagefile.tcf") : current / "pagefile.tcf").string();
}

void SetTransactionFilePath(std::string path) {
  std::lock_guard lock(TransactionFileMutex());
  TransactionFileSetting() = std::move(path);
}

void InstallTransactionRules() {
  SetCommitMarkResolver(&DecideByCommitMark);
}

int32_t Logout(OpenTable& table) {
  {
    RunningTransaction& running = Running();
    std::lock_guard guard(running.mutex);
    auto& files = running.files;
    if (std::find(files.begin(), files.end(), table.file) == files.end())
      files.insert(files.begin(), table.file);
    auto& tables = running.tables;
    if (std::find(tables.begin(), tables.end(), &table) == tables.end()) tables.push_back(&table);
  }
  table.file->EnterWriteMode();
  return 0;
}

int32_t CommitTransaction(OpenTable& table) {
  const auto files = FilesOfTransaction();
  std::vector<std::shared_ptr<PhysicalFile>> changed;
  for (const auto& file : files) {
    if (file->HasChanges()) changed.push_back(file);
  }
  int32_t result = 0;
  if (changed.size() == 1) {
    result = changed.front()->Commit();
  } else if (changed.size() > 1) {
    result = CommitSeveral(changed);
  }
  // Whatever was not committed is forgotten; no file keeps its writer lock.
  for (const auto& file : files) {
    if (file->HasChanges()) file->Discard();
    file->ReturnToReadMode();
  }
  if (table.file && std::find(files.begin(), files.end(), table.file) == files.end())
    table.file->ReturnToReadMode();
  EndTransaction();
  return result;
}

int32_t RollbackTransaction(OpenTable& table) {
  const auto files = FilesOfTransaction();
  for (const auto& file : files) {
    file->Discard();
    file->ReturnToReadMode();
  }
  if (table.file && std::find(files.begin(), files.end(), table.file) == files.end())
    table.file->ReturnToReadMode();
  EndTransaction();
  return 0;
}

bool InTransaction(const PhysicalFile& file) {
  RunningTransaction& running = Running();
  std::lock_guard guard(running.mutex);
  return std::any_of(running.files.begin(), running.files.end(),
                     [&file](const auto& joined) { return joined.get() == &file; });
}

void ForgetTransactionTable(const OpenTable* table) {
  RunningTransaction& running = Running();
  std::lock_guard guard(running.mutex);
  std::erase(running.tables, table);
}

OpenTable::~OpenTable() {
  ForgetTransactionTable(this);
}

}  // namespace songloft::storage
