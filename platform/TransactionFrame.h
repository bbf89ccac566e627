// The transaction frame: the runtime's statements around the drivers'
// transaction operations. Beginning a frame locks and logs out each file of a
// list in turn; committing or rolling back ends it, file by file, and
// unlocks. One frame runs per process at a time, owned by the thread that
// began it. The frame reaches the files only through their dispatchers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "driver/FileControlBlock.h"

namespace songloft::platform {

// Begins a frame over files, in order, giving each lock timeout_seconds.
// A file never used (no driver state) is skipped. True when every other
// file is locked and logged out. Otherwise nothing stays locked or logged
// out, and the error is posted: 56 when a frame is already active, 48 when a
// file could not join (not open, lock refused, no transactions).
bool BeginTransactionFrame(std::span<driver::FileControlBlock* const> files,
                           int32_t timeout_seconds);
bool BeginTransactionFrame(std::initializer_list<driver::FileControlBlock*> files,
                           int32_t timeout_seconds);

// Commits and unlocks each file of this thread's frame (a file whose commit
// fails is rolled back before its unlock), then ends it. False
// with the first commit error posted when a commit failed; false without
// posting when this thread has no frame.
bool CommitTransactionFrame();

// Rolls back and unlocks each file of this thread's frame, then ends it.
// Does nothing when this thread has no frame. The posted error stays.
void RollbackTransactionFrame();

// Whether any thread has a frame running.
bool TransactionFrameActive();

}  // namespace songloft::platform
