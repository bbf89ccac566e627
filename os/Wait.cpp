// The process-wide wait hook.
#include "os/Wait.h"

#include <atomic>
#include <thread>

namespace songloft::os {

namespace {
// Routes waits through one replaceable atomic pointer.
std::atomic<WaitHook> installed_hook{nullptr};
}  // namespace

void SetWaitHook(WaitHook hook) {
  installed_hook.store(hook);
}

void Wait() {
  // Read once, so a concurrent reset to null cannot slip between the test and the call.
  WaitHook hook = installed_hook.load();
  if (hook != nullptr) {
    hook();
  } else {
    std::this_thread::yield();
  }
}

}  // namespace songloft::os
