// The process-wide wait hook, notice and bound, and the waits' pauses.
#include "os/Wait.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "os/Clock.h"

namespace songloft::os {

namespace {

// Threads may replace these while others wait, so each user loads a pointer once and tests and
// calls that copy; a second load could return null after the test.
std::atomic<WaitHook> installed_hook{nullptr};
std::atomic<WaitNotice> installed_notice{nullptr};
std::atomic<int64_t> wait_bound{0};

constexpr int64_t kFirstPauseMicroseconds = 100;
constexpr int64_t kLongestPauseMicroseconds = 50'000;

// The pause of this thread's current wait; 0 outside a Waiter (a yield).
thread_local int64_t pause_microseconds = 0;

}  // namespace

void SetWaitHook(WaitHook hook) {
  installed_hook.store(hook);
}

void SetWaitNotice(WaitNotice notice) {
  installed_notice.store(notice);
}

void SetWaitBound(int64_t milliseconds) {
  // A negative bound is stored as 0, which Next() takes as no bound.
  wait_bound.store(std::max<int64_t>(milliseconds, 0));
}

void PauseBetweenTries() {
  if (pause_microseconds <= 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::microseconds(pause_microseconds));
}

void Wait() {
  WaitHook hook = installed_hook.load();
  if (hook != nullptr) {
    hook();
  } else {
    PauseBetweenTries();
  }
}

Waiter::~Waiter() {
  // Silent for a wait that ended before the notice threshold; one that was told also ends with
  // kEnded after giving up.
  if (!told_) return;
  if (const WaitNotice notice = installed_notice.load(); notice != nullptr)
    notice(WaitEvent::kEnded, MillisecondsSinceStart() - start_);
}

bool Waiter::Next() {
  const int64_t now = MillisecondsSinceStart();
  // Time counts from the first Next(), not from construction, so that call sees 0 waited and
  // pauses even under a bound.
  if (start_ < 0) start_ = now;
  const int64_t waited = now - start_;
  const WaitNotice notice = installed_notice.load();
  const int64_t bound = wait_bound.load();
  if (bound > 0 && waited >= bound) {
    if (notice != nullptr) notice(WaitEvent::kGivingUp, waited);
    return false;
  }
  if (!told_ && waited >= kWaitNoticeMilliseconds) {
    told_ = true;
    if (notice != nullptr) notice(WaitEvent::kWaiting, waited);
  }
  // Doubles from 100: 200, 400 and so on to 25,600, then 50,000 instead of 51,200.
  pause_microseconds_ = pause_microseconds_ == 0
                            ? kFirstPauseMicroseconds
                            : std::min(pause_microseconds_ * 2, kLongestPauseMicroseconds);
  // The hook takes no arguments, so the pause reaches PauseBetweenTries() through the thread's
  // variable; clearing it afterwards keeps a later Wait() outside a Waiter a mere yield.
  pause_microseconds = pause_microseconds_;
  Wait();
  pause_microseconds = 0;
  return true;
}

}  // namespace songloft::os
