// The transaction frame (see TransactionFrame.h).
#include "platform/TransactionFrame.h"

#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "driver/StateCheck.h"

namespace songloft::platform {
namespace {

namespace op = driver::op;
namespace error = driver::error;

struct FrameFile {
  driver::FileControlBlock* block;
  bool locked;  // the frame's own lock, to be released at its end
};

struct Frame {
  std::mutex mutex;
  std::optional<std::thread::id> owner;  // set while a frame runs
  std::vector<FrameFile> files;
};

Frame& TheFrame() {
  static Frame frame;
  return frame;
}

void Unlock(const FrameFile& file) {
  if (file.locked) driver::Perform(*file.block, op::kUnlock);
}

// Ends the frame of this thread, handing back its files; empty when this
// thread has none.
std::vector<FrameFile> TakeFrame() {
  Frame& frame = TheFrame();
  std::lock_guard guard(frame.mutex);
  if (frame.owner != std::this_thread::get_id()) return {};
  frame.owner.reset();
  return std::move(frame.files);
}

bool Owned() {
  Frame& frame = TheFrame();
  std::lock_guard guard(frame.mutex);
  return frame.owner == std::this_thread::get_id();
}

}  // namespace

bool BeginTransactionFrame(std::span<driver::FileControlBlock* const> files,
                           int32_t timeout_seconds) {
  Frame& frame = TheFrame();
  {
    std::lock_guard guard(frame.mutex);
    if (frame.owner) {
      driver::PostError(error::kLogoutAlreadyActive, files.empty() ? nullptr : files.front());
      return false;
    }
    // Claimed before any driver call, so that a frame begun by another
    // thread during a lock wait finds this one active.
    frame.owner = std::this_thread::get_id();
    frame.files.clear();
  }

  driver::FileControlBlock* failed = nullptr;
  std::vector<FrameFile> joined;
  for (driver::FileControlBlock* block : files) {
    if (block == nullptr || !block->state) continue;
    if (block->dispatch == nullptr || (block->state->state_bits & driver::kStateOpen) == 0) {
      failed = block;
      break;
    }
    const int32_t lock_error = driver::Perform(*block, op::kLockSeconds, {timeout_seconds}).error;
    if (lock_error != 0 && lock_error != error::kUnsupportedFileDriverFunction) {
      failed = block;
      break;
    }
    const FrameFile file{block, lock_error == 0};
    if (driver::Perform(*block, op::kLogout).error != 0) {
      Unlock(file);
      failed = block;
      break;
    }
    joined.push_back(file);
  }

  if (failed != nullptr) {
    for (const FrameFile& file : joined) {
      driver::Perform(*file.block, op::kRollback);
      Unlock(file);
    }
    {
      std::lock_guard guard(frame.mutex);
      frame.owner.reset();
    }
    driver::PostError(error::kUnableToLogTransaction, failed);
    return false;
  }

  std::lock_guard guard(frame.mutex);
  frame.files = std::move(joined);
  driver::ClearError();
  return true;
}

bool BeginTransactionFrame(std::initializer_list<driver::FileControlBlock*> files,
                           int32_t timeout_seconds) {
  return BeginTransactionFrame(
      std::span<driver::FileControlBlock* const>(files.begin(), files.size()), timeout_seconds);
}

bool CommitTransactionFrame() {
  if (!Owned()) return false;
  const std::vector<FrameFile> files = TakeFrame();
  int32_t first_error = 0;
  const driver::FileControlBlock* first_failed = nullptr;
  for (const FrameFile& file : files) {
    const int32_t commit_error = driver::Perform(*file.block, op::kCommit).error;
    if (commit_error != 0) {
      if (first_error == 0) {
        first_error = commit_error;
        first_failed = file.block;
      }
      // A failed commit leaves the table logged out, which would keep every
      // later operation from committing and refuse the unlock.
      driver::Perform(*file.block, op::kRollback);
    }
    Unlock(file);
  }
  if (first_error != 0) {
    // The unlocks cleared it.
    driver::PostError(first_error, first_failed);
    return false;
  }
  driver::ClearError();
  return true;
}

void RollbackTransactionFrame() {
  // Callers roll back after reporting a failure; its error stays posted.
  const int32_t posted = driver::LastError();
  const driver::FileControlBlock* posted_file = driver::FileInError();
  for (const FrameFile& file : TakeFrame()) {
    driver::Perform(*file.block, op::kRollback);
    Unlock(file);
  }
  driver::PostError(posted, posted_file);
}

bool TransactionFrameActive() {
  Frame& frame = TheFrame();
  std::lock_guard guard(frame.mutex);
  return frame.owner.has_value();
}

}  // namespace songloft::platform
