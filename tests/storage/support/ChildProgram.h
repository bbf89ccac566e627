// Another program for the tests of several programs on one file: a forked
// child that runs a body, reads one-byte commands from the parent and
// reports one-byte answers. It reports 'W' the first time its wait hook
// runs (it is waiting for a lock).
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "os/Wait.h"

namespace songloft::storage::testing {

namespace child_program {
inline int report_descriptor = -1;
inline bool reported_wait = false;

inline void ReportFirstWait() {
  if (!reported_wait) {
    reported_wait = true;
    char byte = 'W';
    (void)!::write(report_descriptor, &byte, 1);
  }
}
}  // namespace child_program

class Child {
 public:
  // Runs `body` in a forked child; it reads commands with Command().
  explicit Child(const std::function<void(Child&)>& body) {
    int commands[2];
    int reports[2];
    if (::pipe(commands) != 0 || ::pipe(reports) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(commands[1]);
      ::close(reports[0]);
      command_ = commands[0];
      report_ = reports[1];
      child_program::report_descriptor = report_;
      os::SetWaitHook(&child_program::ReportFirstWait);
      body(*this);
      ::_exit(0);
    }
    ::close(commands[0]);
    ::close(reports[1]);
    command_ = commands[1];
    report_ = reports[0];
  }

  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  bool Started() const { return pid_ > 0; }

  // In the child.
  char Command() {
    char byte = 0;
    if (::read(command_, &byte, 1) != 1) ::_exit(3);
    return byte;
  }
  void Report(char byte) { (void)!::write(report_, &byte, 1); }

  // In the parent.
  void Send(char byte) { (void)!::write(command_, &byte, 1); }
  // The child's next report; 0 when none comes within a generous guard
  // against a hang (not a measure of speed).
  char Next() {
    pollfd ready{report_, POLLIN, 0};
    if (::poll(&ready, 1, 30000) != 1) return 0;
    char byte = 0;
    return ::read(report_, &byte, 1) == 1 ? byte : 0;
  }
  int Finish() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int command_ = -1;
  int report_ = -1;
};

}  // namespace songloft::storage::testing
