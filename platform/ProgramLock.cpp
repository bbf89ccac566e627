// A ticket lock over a mutex and condition variable.
#include "platform/ProgramLock.h"

#include "os/Wait.h"

#include <cassert>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace songloft::platform {
namespace {
// Each caller draws a ticket under the mutex and sleeps until that number is served; a release
// advances the served number and wakes the sleepers. A thread-local flag records which thread
// holds the lock, so nested waits can give it up and take a new ticket.
std::mutex lock_mutex;
std::condition_variable lock_turn;
std::uint64_t next_ticket = 0;
std::uint64_t now_serving = 0;
thread_local bool held = false;
thread_local bool view_thread = false;
}  // namespace

void MarkViewThread() {
  view_thread = true;
}

void AcquireProgramLock() {
  assert(!held);
  assert(!view_thread);
  std::unique_lock guard(lock_mutex);
  const std::uint64_t ticket = next_ticket++;
  lock_turn.wait(guard, [&] { return now_serving == ticket; });
  held = true;
}

void ReleaseProgramLock() {
  assert(held);
  {
    std::lock_guard guard(lock_mutex);
    ++now_serving;
    held = false;
  }
  // All waiters are woken because the condition variable cannot pick the one whose ticket came up;
  // the rest sleep again.
  lock_turn.notify_all();
}

bool ProgramLockHeld() {
  return held;
}

ProgramLockReleased::ProgramLockReleased() : was_held_(held) {
  if (was_held_) ReleaseProgramLock();
}

ProgramLockReleased::~ProgramLockReleased() {
  if (was_held_) AcquireProgramLock();
}

void ProgramLockWaitHook() {
  ProgramLockReleased released;
  os::PauseBetweenTries();
}

}  // namespace songloft::platform
