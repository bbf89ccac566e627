// Read runs: a scan's sequential reads share one read bracket, and so one
// reader lock and one header check, for a bounded run of reads instead of
// taking and releasing the lock for each record. A run ends after
// kReadRunReads reads or kReadRunMilliseconds, at any other operation's
// end, at a write, or, when its reader stops reading, from the watchdog
// thread below, so that writers elsewhere wait at most about a run.
#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "os/Clock.h"
#include "storage/pager/FileLocks.h"
#include "storage/pager/PhysicalFile.h"
#include "storage/pager/PhysicalFileState.h"

namespace songloft::storage {

class ReadRunWatchdog {
 public:
  void Watch(PhysicalFile::State* state) {
    std::lock_guard<std::mutex> guard(files_mutex_);
    files_.insert(state);
  }
  void Forget(PhysicalFile::State* state) {
    std::lock_guard<std::mutex> guard(files_mutex_);
    files_.erase(state);
  }
  // Around a fork: the child gets no watchdog thread, and no mutex held by it.
  void BeforeFork() {
    files_mutex_.lock();
    wake_mutex_.lock();
  }
  void AfterForkInParent() {
    wake_mutex_.unlock();
    files_mutex_.unlock();
  }
  void AfterForkInChild() {
    started_ = false;
    pending_ = false;
    AfterForkInParent();
  }

  // A run was kept: look at it in a while.
  void Wake() {
    {
      std::lock_guard<std::mutex> guard(wake_mutex_);
      if (pending_) return;
      pending_ = true;
      if (!started_) {
        started_ = true;
        std::thread([this] { Loop(); }).detach();
      }
    }
    wake_.notify_one();
  }

 private:
  void Loop() {
    for (;;) {
      {
        std::unique_lock<std::mutex> guard(wake_mutex_);
        wake_.wait(guard, [this] { return pending_; });
        pending_ = false;
      }
      bool more = true;
      while (more) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kReadRunMilliseconds));
        more = EndIdleRuns();
      }
    }
  }

  // Ends the runs kept longer than their time; true while runs remain kept.
  bool EndIdleRuns() {
    const int64_t now = os::MillisecondsSinceStart();
    bool remaining = false;
    std::lock_guard<std::mutex> guard(files_mutex_);
    for (PhysicalFile::State* state : files_) {
      // A file busy now is looked at next time; waiting for its mutex here
      // could wait for a registration that waits for files_mutex_.
      PhysicalFile::State::Guard file_guard(state->mutex, std::try_to_lock);
      if (!file_guard.owns_lock()) {
        remaining = true;
        continue;
      }
      if (!state->run_active) continue;
      // A run in use by an operation now is left to end at its end.
      if (state->run_kept && now - state->run_started >= kReadRunMilliseconds) {
        state->EndBracket(file_guard);
      } else {
        remaining = true;
      }
    }
    return remaining;
  }

  std::mutex files_mutex_;
  std::unordered_set<PhysicalFile::State*> files_;
  std::mutex wake_mutex_;
  std::condition_variable wake_;
  bool pending_ = false;
  bool started_ = false;
};

namespace {

ReadRunWatchdog& TheWatchdog();

// Never destroyed: its thread may still run while the program ends.
ReadRunWatchdog* MakeWatchdog() {
  auto* watchdog = new ReadRunWatchdog;
  pthread_atfork([] { TheWatchdog().BeforeFork(); }, [] { TheWatchdog().AfterForkInParent(); },
                 [] { TheWatchdog().AfterForkInChild(); });
  return watchdog;
}

ReadRunWatchdog& TheWatchdog() {
  static ReadRunWatchdog* watchdog = MakeWatchdog();
  return *watchdog;
}

}  // namespace

void PhysicalFile::State::WatchReadRuns() {
  TheWatchdog().Watch(this);
}

void PhysicalFile::State::ForgetReadRuns() {
  TheWatchdog().Forget(this);
}

bool PhysicalFile::InReadRun() const {
  State::Guard guard(state_->mutex);
  return state_->run_active && state_->bracket_open;
}

bool PhysicalFile::ContinueReadRun() {
  State::Guard guard(state_->mutex);
  State& state = *state_;
  if (in_memory_ || !state.read_mode || !state.bracket_open ||
      state.held_lock != HeldFileLock::kReader || state.HasChanges())
    return false;
  if (!state.run_active) {
    // While a writer elsewhere waits for the readers, each read takes and
    // releases the lock again, so that the readers leave it gaps.
    if (WriterWaiting(*state.handle)) {
      state.EndBracket(guard);
      return false;
    }
    state.run_active = true;
    state.run_reads = 0;
    state.run_started = os::MillisecondsSinceStart();
  }
  // The clock is looked at every few reads: reading it costs as much as a
  // short read.
  constexpr int kReadsBetweenClockLooks = 32;
  ++state.run_reads;
  if (state.run_reads >= kReadRunReads ||
      (state.run_reads % kReadsBetweenClockLooks == 0 &&
       os::MillisecondsSinceStart() - state.run_started >= kReadRunMilliseconds)) {
    state.EndBracket(guard);
    return false;
  }
  state.run_kept = true;
  const bool started = state.run_reads == 1;
  guard.unlock();
  // The watchdog looks again while any run is active.
  if (started) TheWatchdog().Wake();
  return true;
}

}  // namespace songloft::storage
