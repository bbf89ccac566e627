// Bounded whole-file reads (see InputFile.h).
#include "tools/pagefile/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "driver/ErrorMessages.h"
#include "os/Errors.h"

namespace songloft::tools {
namespace {

// The shift drops any remainder: 64 << 20 bytes reads "64 MiB", while a bound below one MiB would
// read "0 MiB".
std::string SizeWords(size_t bytes) {
  return std::to_string(bytes >> 20) + " MiB";
}

}  // namespace

std::string SystemErrorWords(int errno_value) {
  // A failed read is a read fault, whatever the errno table says of writes.
  if (errno_value == EIO) return driver::SystemErrorText(os::kReadFault);
  return driver::SystemErrorText(driver::OperatingSystemError(errno_value));
}

// On success the text holds at most `limit` bytes; on each failure it is left empty, so a caller
// never sees half a file.
bool ReadInputFile(const std::string& path, size_t limit, std::string* text, std::string* problem) {
  text->clear();
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    *problem = "cannot read " + path + ": " + SystemErrorWords(errno);
    return false;
  }
  struct stat status {};
  // Opening a folder for reading succeeds and only the read would fail, so it is caught here with
  // plainer words. If fstat itself fails, the read below decides.
  if (::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(descriptor);
    *problem = "cannot read " + path + ": it is a folder, not a file";
    return false;
  }
  constexpr size_t kChunk = size_t{1} << 16;
  for (;;) {
    // This is at most `limit` here, since a longer text has already returned. The size asked for
    // is therefore at least 1, and a read of 0 bytes can only mean the end. With a 64 MiB limit,
    // 1024 full chunks fill it; the next read asks for one byte, and getting it proves the file
    // too long.
    const size_t at = text->size();
    // One byte beyond the bound tells a file that is too long.
    const size_t want = std::min(kChunk, limit + 1 - at);
    text->resize(at + want);
    const ssize_t got = ::read(descriptor, text->data() + at, want);
    if (got < 0 && errno == EINTR) {
      // The interrupted read delivered nothing. Without taking the growth back, its zero bytes
      // would count as file content on the next turn.
      text->resize(at);
      continue;
    }
    if (got < 0) {
      // Saved before the close, which may overwrite errno.
      const int failure = errno;
      ::close(descriptor);
      text->clear();
      *problem = "cannot read " + path + ": " + SystemErrorWords(failure);
      return false;
    }
    // A read may return less than was asked; the unused tail is cut so that the next one continues
    // directly after the last real byte.
    text->resize(at + static_cast<size_t>(got));
    if (got == 0) break;
    if (text->size() > limit) {
      ::close(descriptor);
      text->clear();
      *problem =
          path + " is longer than " + SizeWords(limit) + ", more than the tool reads at once";
      return false;
    }
  }
  ::close(descriptor);
  return true;
}

}  // namespace songloft::tools
