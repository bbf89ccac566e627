// A byte file held in memory.
#include "support/MemoryByteFile.h"

#include <algorithm>
#include <cstring>

namespace songloft::text::testing {

// Serves reads and writes from a byte vector, cutting reads at its end, growing it for writes, and
// counting reads and syncs for the tests; each call returns 0.
int MemoryByteFile::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length,
                           std::size_t* got) {
  ++reads_;
  *got = 0;
  if (offset >= bytes_.size()) return 0;
  *got = std::min<std::size_t>(length, bytes_.size() - offset);
  if (*got != 0) std::memcpy(buffer, bytes_.data() + offset, *got);
  return 0;
}

int MemoryByteFile::WriteAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t length,
                            std::size_t* put) {
  *put = length;
  // Returns before the resize, so an empty write beyond the end does not grow the file.
  if (length == 0) return 0;
  // A gap between the old end and offset is filled with zeros.
  if (offset + length > bytes_.size()) bytes_.resize(offset + length, 0);
  std::memcpy(bytes_.data() + offset, bytes, length);
  return 0;
}

int MemoryByteFile::Size(std::uint64_t* size) {
  *size = bytes_.size();
  return 0;
}

int MemoryByteFile::Truncate(std::uint64_t size) {
  bytes_.resize(size, 0);
  return 0;
}

int MemoryByteFile::Sync() {
  ++syncs_;
  return 0;
}

}  // namespace songloft::text::testing
