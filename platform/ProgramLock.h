// The program lock: one thread at a time runs program code. It is handed on
// in arrival order, so a thread that gives it up to wait cannot starve the
// others by taking it straight back.
#pragma once

namespace songloft::platform {

// Takes the lock for the calling thread (waits for its turn). REQUIRES: the
// thread does not hold it.
void AcquireProgramLock();
// REQUIRES: the calling thread holds the lock.
void ReleaseProgramLock();
bool ProgramLockHeld();

// Marks the calling thread as the view's: it must never wait for the lock,
// and taking it there is a fault the debug build stops at.
void MarkViewThread();

// Gives the lock up for the length of a wait and takes it back afterwards;
// does nothing on a thread that does not hold it (the GUI thread, tools).
class ProgramLockReleased {
 public:
  ProgramLockReleased();
  ~ProgramLockReleased();
  ProgramLockReleased(const ProgramLockReleased&) = delete;
  ProgramLockReleased& operator=(const ProgramLockReleased&) = delete;

 private:
  bool was_held_;
};

// Set as the storage engine's wait hook: between the retries of a lock wait
// the waiting thread lets the others run.
void ProgramLockWaitHook();

}  // namespace songloft::platform
