// Forked children for the harnesses: a child runs a body through the engine
// as a separate program would, and hands back a text (its findings) when it
// ends. A child that stops the program (an internal error's exit code 2), is
// killed by a signal or hangs is told apart from one that ended normally.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace songloft::reliability {

struct ChildOutcome {
  bool exited = false;  // ended by _exit, not by a signal or the watchdog
  int exit_code = -1;
  int signal = 0;
  bool hung = false;
  std::string output;  // what the body returned

  // A normal end whose body returned `expected`.
  bool EndedWith(const std::string& expected) const {
    return exited && exit_code == 0 && output == expected;
  }
  std::string Describe() const;
};

class ChildProcess {
 public:
  // Starts `body` in a forked child; its result is sent back at its end.
  explicit ChildProcess(const std::function<std::string()>& body);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits for the end (killing a child still running after
  // `watchdog_seconds`, a hang) and collects the outcome.
  ChildOutcome Finish(int watchdog_seconds = 300);

 private:
  pid_t pid_ = -1;
  int output_ = -1;
};

// Inside a child: sends `result` and ends the child at once, without
// running destructors or closing files, as a program that dies would.
[[noreturn]] void EndChild(const std::string& result);

// Starts and finishes one child.
ChildOutcome RunInChild(const std::function<std::string()>& body, int watchdog_seconds = 300);

}  // namespace songloft::reliability
