// Whole-file reads of the optional settings files.
#include "values/ReadFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace songloft::values {

// Opens the path, checks the type on the open descriptor, then appends blocks of up to 4096 bytes
// until a read returns 0; an empty file thus gives an empty text, not nullopt.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  if (path.empty()) return std::nullopt;
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  struct stat status;
  // A folder can be opened read-only too, so opening alone proves nothing.
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[4096];
  while (true) {
    const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
    // A signal interrupted the read; try again.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      ::close(descriptor);
      return std::nullopt;
    }
    if (count == 0) break;
    bytes.append(buffer, static_cast<size_t>(count));
  }
  ::close(descriptor);
  return bytes;
}

}  // namespace songloft::values
