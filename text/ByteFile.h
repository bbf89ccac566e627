// The byte-level file under the text driver's I/O window: positioned reads
// and writes, size, cut and flush. The driver puts an operating-system file
// behind it; tests put memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace songloft::text {

// Every call returns 0 on success or the driver error number of the failure.
class ByteFile {
 public:
  virtual ~ByteFile() = default;

  // Reads up to `length` bytes at `offset`; `*got` is the number read, fewer
  // than asked only at the end of the file.
  virtual int ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length,
                     std::size_t* got) = 0;
  // Writes all `length` bytes at `offset`; `*put` is the number written.
  virtual int WriteAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t length,
                      std::size_t* put) = 0;
  virtual int Size(std::uint64_t* size) = 0;
  virtual int Truncate(std::uint64_t size) = 0;
  virtual int Sync() = 0;
};

}  // namespace songloft::text
