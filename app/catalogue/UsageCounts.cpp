// The usage counts (see UsageCounts.h).
#include "app/catalogue/UsageCounts.h"

#include <mutex>

#include "app/catalogue/FieldRegistry.h"
#include "app/catalogue/OpenSharedFile.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "driver/StateCheck.h"
#include "platform/ProgramLock.h"

namespace songloft::app {
namespace {

struct Counts {
  std::mutex mutex;
  int users[kCatalogueFileCount] = {};
};

Counts& TheCounts() {
  static Counts counts;
  return counts;
}

thread_local int thread_users[kCatalogueFileCount] = {};

// The holder of the counts' mutex may wait for the program lock (a message
// box, an engine lock wait), so nobody may wait for the mutex while holding
// the program lock.
std::unique_lock<std::mutex> LockCounts() {
  std::unique_lock guard(TheCounts().mutex, std::try_to_lock);
  if (!guard.owns_lock()) {
    platform::ProgramLockReleased released;
    guard.lock();
  }
  return guard;
}

bool IsOpen(const driver::FileControlBlock& block) {
  return block.state && (block.state->state_bits & driver::kStateOpen) != 0;
}

}  // namespace

bool UseFile(CatalogueFileId file) {
  const std::size_t index = IndexOf(file);
  std::unique_lock guard = LockCounts();
  if (thread_users[index] == 0) {
    driver::FileControlBlock& block = ThreadBlock(file);
    if (!IsOpen(block) && !OpenSharedFile(block)) return false;
    BindFileFields(file);
  }
  ++thread_users[index];
  ++TheCounts().users[index];
  return true;
}

void ReleaseFile(CatalogueFileId file) {
  const std::size_t index = IndexOf(file);
  std::unique_lock guard = LockCounts();
  if (thread_users[index] == 0) return;
  --thread_users[index];
  --TheCounts().users[index];
  if (thread_users[index] != 0) return;
  driver::FileControlBlock& block = ThreadBlock(file);
  if (IsOpen(block)) {
    // A failed close is not the releasing procedure's concern; its error
    // stays for whoever looks.
    driver::Perform(block, driver::op::kClose);
  }
}

int UsageCount(CatalogueFileId file) {
  std::unique_lock guard = LockCounts();
  return TheCounts().users[IndexOf(file)];
}

int ThreadUsageCount(CatalogueFileId file) {
  return thread_users[IndexOf(file)];
}

}  // namespace songloft::app
