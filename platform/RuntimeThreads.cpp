// Procedure threads: starting and joining them, what each waits for, the
// program lock they hold while running, and idle detection for tests and
// shutdown.
#include "platform/Runtime.h"

#include <pthread.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/Events.h"
#include "platform/ProgramLock.h"
#include "platform/RuntimeState.h"
#include "platform/Window.h"

namespace songloft::platform {

using detail::current_thread;

namespace {

// Carries the start values to the new thread, which deletes it after the procedure returns; if no
// thread could be created, StartProcedure deletes it. Holding the record by shared_ptr keeps it
// alive for the thread, whatever happens to threads_.
struct ThreadStart {
  Runtime* runtime;
  std::shared_ptr<Runtime::ThreadRecord> record;
  std::function<void()> procedure;
};

std::atomic<UncaughtFailureHandler> uncaught_failure_handler{nullptr};

// Runs the procedure; an exception that leaves it ends the process with a
// message rather than std::terminate's abort.
void RunGuarded(const std::function<void()>& procedure) {
  std::string what;
  try {
    procedure();
    return;
  } catch (const std::exception& failure) {
    what = failure.what();
  } catch (...) {
    what = "an exception of unknown type";
  }
  if (UncaughtFailureHandler handler = uncaught_failure_handler.load()) handler(what);
  std::fprintf(stderr, "songloft: stopped by an unexpected failure: %s\n", what.c_str());
  std::fflush(nullptr);
  std::_Exit(2);
}

}  // namespace

void SetUncaughtFailureHandler(UncaughtFailureHandler handler) {
  uncaught_failure_handler.store(handler);
}

namespace detail {

thread_local Runtime::ThreadRecord* current_thread = nullptr;

}  // namespace detail

// The answered thread counts as running from the answer on, so nobody sees
// the program idle before it has acted on it.
void Runtime::WakeAnswered(int answer_for) {
  // The caller holds mutex_ and has just stored the answer. If the thread has not begun to wait
  // yet, nothing matches here, and its own wait finds the answer.
  for (const auto& thread : threads_) {
    if (thread->activity == ThreadActivity::WaitingForAnswer && thread->answer_for == answer_for) {
      thread->activity = ThreadActivity::Running;
      thread->answer_for = 0;
    }
  }
}

void Runtime::SetActivity(ThreadActivity activity, WindowId window) {
  // The view's thread has no record, so calls made from there change nothing. Procedure threads
  // call this with mutex_ held, as the idle checks read these fields.
  if (current_thread == nullptr) return;
  current_thread->activity = activity;
  current_thread->waiting_on = window;
}

bool Runtime::StartProcedure(std::function<void()> procedure, std::size_t stack_bytes) {
  auto record = std::make_shared<ThreadRecord>();
  {
    std::unique_lock guard(mutex_);
    JoinFinished(guard);
    threads_.push_back(record);
    ++started_procedures_;
  }
  const long page = sysconf(_SC_PAGESIZE);
  const std::size_t page_bytes = page > 0 ? static_cast<std::size_t>(page) : 4096;
  std::size_t stack = std::max(stack_bytes, MinimumStackBytes);
  stack = (stack + page_bytes - 1) / page_bytes * page_bytes;

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stack);
  auto* start = new ThreadStart{this, record, std::move(procedure)};
  const int failed = pthread_create(
      &record->handle, &attributes,
      [](void* argument) -> void* {
        auto* given = static_cast<ThreadStart*>(argument);
        Runtime* runtime = given->runtime;
        std::shared_ptr<ThreadRecord> own = given->record;
        current_thread = own.get();
        AcquireProgramLock();
        RunGuarded(given->procedure);
        delete given;  // the procedure's captures go while the lock is still held
        ReleaseProgramLock();
        {
          std::lock_guard guard(runtime->mutex_);
          own->activity = ThreadActivity::Finished;
          current_thread = nullptr;
        }
        runtime->changed_.notify_all();
        return nullptr;
      },
      start);
  pthread_attr_destroy(&attributes);
  if (failed != 0) {
    delete start;
    std::lock_guard guard(mutex_);
    record->activity = ThreadActivity::Finished;
    record->joined = true;
    --started_procedures_;
    return false;
  }
  return true;
}

// The parameter is there to show that the caller holds the mutex. Joining also waits out the last
// notify_all a finished thread makes, so the runtime is no longer in use by it afterwards.
void Runtime::JoinFinished(std::unique_lock<std::mutex>&) {
  for (auto& record : threads_) {
    if (record->activity == ThreadActivity::Finished && !record->joined) {
      pthread_join(record->handle, nullptr);  // it has let go of the mutex already
      record->joined = true;
    }
  }
  std::erase_if(threads_, [](const auto& record) { return record->joined; });
}

int Runtime::LiveProcedures() {
  std::lock_guard guard(mutex_);
  return static_cast<int>(std::count_if(threads_.begin(), threads_.end(), [](const auto& record) {
    return record->activity != ThreadActivity::Finished;
  }));
}

// Counts the procedures started so far; it does not go down when they finish, only when a start
// fails.
int Runtime::StartedProcedures() {
  std::lock_guard guard(mutex_);
  return started_procedures_;
}

bool Runtime::IdleLocked() {
  for (const auto& thread : threads_) {
    switch (thread->activity) {
      case ThreadActivity::Finished:
      case ThreadActivity::WaitingForAnswer:
        break;
      case ThreadActivity::Running:
        return false;
      case ThreadActivity::WaitingForEvent: {
        WindowRecord* record = Find(thread->waiting_on);
        // The thread is still marked as waiting, but it has an event or an accept-all pass to take
        // up as soon as it wakes, so the program is not idle.
        if (record != nullptr && record->open && (!record->queue.empty() || record->accept_all)) {
          return false;
        }
        break;
      }
    }
  }
  return true;
}

bool Runtime::Idle() {
  std::lock_guard guard(mutex_);
  return IdleLocked();
}

// Returns false if the time runs out first. The condition is tested again on each notification, so
// a thread that begins to wait has to notify changed_.
bool Runtime::WaitUntilIdle(int give_up_after_ms) {
  std::unique_lock guard(mutex_);
  return changed_.wait_for(guard, std::chrono::milliseconds(give_up_after_ms),
                           [&] { return IdleLocked(); });
}

bool Runtime::WaitUntilNoProcedures(int give_up_after_ms) {
  std::unique_lock guard(mutex_);
  return changed_.wait_for(guard, std::chrono::milliseconds(give_up_after_ms), [&] {
    return std::all_of(threads_.begin(), threads_.end(), [](const auto& record) {
      return record->activity == ThreadActivity::Finished;
    });
  });
}

void Runtime::Shutdown() {
  // The procedures need the program lock to run to their end; keeping it here would make the wait
  // below last forever.
  ProgramLockReleased released;
  std::unique_lock guard(mutex_);
  ending_ = true;
  for (auto& [id, record] : windows_) {
    if (!record->open) continue;
    // Waiting events and a running accept-all pass are dropped so that CloseDown is the next thing
    // the loop gets. A window already closing needs no event: its next Accept returns false.
    record->queue.clear();
    record->accept_all = false;
    if (!record->closing) record->queue.push_back({Event::CloseDown, 0, 0});
  }
  changed_.notify_all();
  changed_.wait(guard, [&] {
    return std::all_of(threads_.begin(), threads_.end(), [](const auto& record) {
      return record->activity == ThreadActivity::Finished;
    });
  });
  // Runs after the last procedure has finished, so no thread is left unjoined on return.
  JoinFinished(guard);
}

}  // namespace songloft::platform
