// The I/O window: one buffer holding a stretch of a text file. Line reads are
// served from it while they fall inside; otherwise it is written back when
// changed and refilled with a whole buffer at the wanted offset. Writes land
// in it while they fit and reach the file when the window moves, on
// write-back and on cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "text/ByteFile.h"
#include "text/TextLimits.h"

namespace songloft::text {

// A view of the window from a requested offset onwards.
struct WindowSpan {
  const std::uint8_t* bytes = nullptr;
  std::size_t available = 0;  // bytes valid from `bytes` on
  bool ends_file = false;     // the file ends after them (a byte 26 follows)
};

class IoWindow {
 public:
  // REQUIRES: `file` outlives the window.
  IoWindow(ByteFile* file, std::size_t capacity);

  std::size_t capacity() const { return buffer_.size(); }
  bool buffering() const { return buffering_; }
  void SetBuffering(bool on) { buffering_ = on; }

  // Writes back, then uses a buffer of `capacity` bytes (at least 1).
  int Resize(std::size_t capacity);

  // Gives the bytes from `offset` on. They come from the loaded window when
  // buffering is on, `refill` is false and the window already holds
  // `wanted` bytes from `offset` (or holds all the file has from there);
  // otherwise the window is refilled at `offset`.
  int Fetch(std::uint64_t offset, std::size_t wanted, bool refill, WindowSpan* span);

  // Writes `length` bytes at `offset`: into the window when buffering is on
  // and they fit in it contiguously, otherwise straight to the file.
  int Write(std::uint64_t offset, const std::uint8_t* bytes, std::size_t length);

  // Writes changed window bytes to the file.
  int WriteBack();
  // Writes back, then cuts the file at `size`.
  int Truncate(std::uint64_t size);
  // Writes back and flushes the file's buffers to disk.
  int Sync();
  // Forgets the loaded bytes (after writing them back).
  int Drop();

 private:
  int Refill(std::uint64_t offset);

  ByteFile* file_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t start_ = 0;
  std::size_t valid_ = 0;
  bool loaded_ = false;
  bool endsFile_ = false;
  bool changed_ = false;
  bool buffering_ = false;
};

}  // namespace songloft::text
