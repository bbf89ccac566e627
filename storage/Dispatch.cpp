// The PAGEFILE dispatcher: the table state built on first use, then each
// code sent to the operation that runs it.
#include "storage/Dispatch.h"

#include <filesystem>
#include <memory>
#include <mutex>

#include "driver/Driver.h"
#include "driver/ErrorCodes.h"
#include "storage/Declaration.h"
#include "storage/OpenTable.h"

namespace songloft::storage {
namespace {

class PageFileDriver : public driver::DriverOperations {
 public:
  int32_t CreateState(driver::FileControlBlock& block) override {
    auto table = std::make_unique<OpenTable>();
    const int32_t result = BuildOpenTable(block, *table);
    if (result != 0) return result;
    block.state = std::move(table);
    return 0;
  }

  driver::OperationResult Run(int32_t, driver::FileControlBlock&, const driver::Arguments&,
                              driver::TextArguments&) override {
    return driver::OperationResult::Failure(driver::error::kUnsupportedFileDriverFunction);
  }

  int32_t EndOperation(driver::FileControlBlock&, int32_t) override { return 0; }
};

std::mutex& TransactionFileMutex() {
  static std::mutex mutex;
  return mutex;
}
std::string& TransactionFileSetting() {
  static std::string path;
  return path;
}

}  // namespace

int32_t PageFileDispatch(int32_t code, driver::FileControlBlock& block,
                         const driver::Arguments& arguments) {
  PageFileDriver driver;
  return driver::RunDispatch(driver, code, block, arguments);
}

int32_t RegisterPageFileDriver() {
  return driver::RegisterDriver(kPageFileDriverName, PageFileDispatch);
}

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

}  // namespace songloft::storage
