// Waiting for another holder: every retry loop of the engine (holds, table
// locks, the reader/writer lock) keeps a Waiter and calls Next() between
// tries. Next() calls the wait hook, which the window runtime installs to
// give up its program lock for the moment and which pauses the thread
// through PauseBetweenTries(); the pause grows from a tenth of a millisecond
// to 50 ms, so that a long wait costs no processor. A wait that lasts tells
// the notice once, and a wait bound, where one is set, ends it.
#pragma once

#include <cstdint>

namespace songloft::os {

using WaitHook = void (*)();

// Installs the hook; nullptr restores the default (pause the thread).
void SetWaitHook(WaitHook hook);

// Called once between two tries of a refused request: the hook, or the
// pause.
void Wait();

// Sleeps for this thread's pause between tries: what a hook does in place
// of the default.
void PauseBetweenTries();

// What a wait tells: that it has lasted long enough to be said (once per
// wait), that its bound has passed and it gives up, or that a wait it told
// of has ended.
enum class WaitEvent { kWaiting, kGivingUp, kEnded };
using WaitNotice = void (*)(WaitEvent event, int64_t waited_milliseconds);

// Installs the notice; nullptr: waits are not told.
void SetWaitNotice(WaitNotice notice);

// After how many milliseconds a wait gives up; 0 (the default) waits for
// as long as it takes.
void SetWaitBound(int64_t milliseconds);

// A wait is said after this long.
inline constexpr int64_t kWaitNoticeMilliseconds = 1000;

class Waiter {
 public:
  Waiter() = default;
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;
  ~Waiter();

  // Waits once before the next try; false, without waiting, once the bound
  // has passed (after the notice heard kGivingUp).
  bool Next();

 private:
  int64_t start_ = -1;
  int64_t pause_microseconds_ = 0;
  bool told_ = false;
};

}  // namespace songloft::os
