// Running the pagefile program for the tool tests (see RunTool.h).
#include "support/RunTool.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace songloft::tools::testing {

// Runs the tool as a child process and gathers its exit code or signal, both output streams and
// its running time. The streams go to two temporary files and not to pipes, so a large dump cannot
// block on a full pipe while the parent only waits. With a watchdog set, the parent polls and
// kills a child that runs too long; otherwise it blocks until the child ends. WorkDirectory
// supplies the current directory that the child inherits.
ToolRun RunPagefile(const std::vector<std::string>& arguments, const RunOptions& options) {
  static std::atomic<int> counter{0};
  // The process number keeps test programs running side by side apart, the counter keeps the runs
  // within one of them apart.
  const std::string stem =
      std::filesystem::temp_directory_path() /
      ("pagefile-run-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  const std::string out_path = stem + ".out", error_path = stem + ".err";
  std::vector<std::string> words{options.program.empty() ? PAGEFILE_PROGRAM : options.program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // The pointers lead into the strings of words, which must not change from here on. execv needs
  // the null pointer at the end.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  ToolRun run;
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // _exit and not exit: the child is a copy of the test program and must not run its exit
    // handlers or flush its buffers a second time.
    if (out < 0 || err < 0) ::_exit(127);
    if (options.file_size_limit > 0) {
      // The signal would end the program; ignored, the write fails instead.
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{options.file_size_limit, options.file_size_limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    // The order is needed: once setuid has given up root, the process may no longer change its
    // groups.
    if (options.user) {
      const gid_t group = static_cast<gid_t>(*options.user);
      if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(*options.user) != 0)
        ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (child < 0) return run;
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  for (;;) {
    // With WNOHANG the call returns 0 at once while the child still runs; without a watchdog it
    // blocks here and the time check below is not reached.
    const pid_t ended = ::waitpid(child, &status, options.watchdog_seconds > 0 ? WNOHANG : 0);
    if (ended == child) break;
    // A wait interrupted by a signal returns -1 and is tried again.
    if (ended < 0) continue;
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(options.watchdog_seconds)) {
      ::kill(child, SIGKILL);
      // The child is still waited for after the kill, which clears it from the process table and
      // fills status. A hung run thus reports signal SIGKILL and keeps the exit code -1.
      run.hung = true;
      while (::waitpid(child, &status, 0) < 0) {
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // At most one of these two applies, so the other field keeps its default: -1 for the exit code,
  // 0 for the signal.
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  // Read only after the child has ended, when the files are complete. A file that could not be
  // made reads as an empty string.
  run.output = ReadFile(out_path);
  run.errors = ReadFile(error_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(error_path);
  return run;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

WorkDirectory::WorkDirectory() {
  static std::atomic<int> counter{0};
  previous_ = std::filesystem::current_path();
  path_ = std::filesystem::temp_directory_path() /
          ("pagefile-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // A directory of the same name can be left from an earlier process that had the same number and
  // did not clean up.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
  // Resolves symbolic links in the path, which canonical can do only once the directory exists.
  path_ = std::filesystem::canonical(path_);
  std::filesystem::current_path(path_);
}

WorkDirectory::~WorkDirectory() {
  // With an error code passed in, these calls report a failure there and do not throw, which in a
  // destructor would end the test program. The former directory is restored first, so that the
  // process does not stand in the one being removed.
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace songloft::tools::testing
