// Forked children and the collection of their outcomes.
#include "support/ChildProcess.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace songloft::reliability {

namespace {

// Read from the monotonic clock, so a change of the system's date neither shortens nor stretches a
// deadline.
int64_t NowMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A pipe may take only part of a long text, so each pass offers what is left from `done` on.
void WriteAll(int descriptor, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(descriptor, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

int child_output = -1;  // the pipe end of the running child

}  // namespace

void EndChild(const std::string& result) {
  WriteAll(child_output, result);
  ::_exit(0);
}

// A hang is tested first because Finish leaves `exited` false and `signal` 0 for it, which would
// otherwise read as a death by signal 0.
std::string ChildOutcome::Describe() const {
  if (hung) return "child hung";
  if (!exited) return "child killed by signal " + std::to_string(signal);
  return "child exit " + std::to_string(exit_code) + ": " + output;
}

ChildProcess::ChildProcess(const std::function<std::string()>& body) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(pipe_ends[0]);
    child_output = pipe_ends[1];
    // EndChild does not return, so the child never goes on into the parent's half of the
    // constructor.
    EndChild(body());
  }
  ::close(pipe_ends[1]);
  output_ = pipe_ends[0];
  if (pid_ < 0) {
    ::close(output_);
    output_ = -1;
  }
}

// Only a child that Finish has not collected still has a positive `pid_` here.
ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (output_ >= 0) ::close(output_);
}

// The pipe is drained before the wait: a child with more text than the pipe holds would block in
// its write and never end.
ChildOutcome ChildProcess::Finish(int watchdog_seconds) {
  ChildOutcome outcome;
  if (pid_ <= 0) {
    outcome.output = "fork failed";
    return outcome;
  }
  const int64_t deadline = NowMilliseconds() + static_cast<int64_t>(watchdog_seconds) * 1000;
  char buffer[4096];
  for (;;) {
    const int64_t left = deadline - NowMilliseconds();
    if (left <= 0) {
      outcome.hung = true;
      break;
    }
    pollfd waiting{output_, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    // On a timeout the loop's head finds no time left and marks the hang.
    if (ready <= 0) continue;
    const ssize_t n = ::read(output_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    outcome.output.append(buffer, static_cast<size_t>(n));
  }
  if (outcome.hung) ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // The child is reaped and its number may be given to another process, so the destructor must not
  // signal it.
  pid_ = -1;
  if (!outcome.hung) {
    outcome.exited = WIFEXITED(status);
    outcome.exit_code = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  return outcome;
}

ChildOutcome RunInChild(const std::function<std::string()>& body, int watchdog_seconds) {
  ChildProcess child(body);
  return child.Finish(watchdog_seconds);
}

}  // namespace songloft::reliability
