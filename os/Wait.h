// The wait hook: every retry loop of the engine (holds, table locks, the
// reader/writer lock) calls Wait() between tries. The window runtime installs
// a hook that gives up its program lock for the moment; the default yields
// the thread.
#pragma once

namespace songloft::os {

using WaitHook = void (*)();

// Installs the hook; nullptr restores the default (yield the thread).
void SetWaitHook(WaitHook hook);

// Called once between two tries of a refused request.
void Wait();

}  // namespace songloft::os
