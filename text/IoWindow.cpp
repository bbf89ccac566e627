// The I/O window of the text driver.
#include "text/IoWindow.h"

#include <algorithm>
#include <cstring>

#include "driver/ErrorCodes.h"

namespace songloft::text {

// Keeps one stretch of the file in memory, the bytes from start_ up to start_ + valid_, and serves
// reads from it. Fetch moves that stretch through Refill when it can't satisfy a request, and
// Write either changes it in place or goes straight to the file. Every step that reloads or
// discards the buffer runs WriteBack first and stops if that fails, so pending changes stay in
// memory.
IoWindow::IoWindow(ByteFile* file, std::size_t capacity)
    : file_(file), buffer_(std::max<std::size_t>(capacity, 1)) {}

int IoWindow::Resize(std::size_t capacity) {
  if (int error = Drop()) return error;
  buffer_.assign(std::max<std::size_t>(capacity, 1), 0);
  return 0;
}

// The span points into buffer_, so a later refill, write or resize can change what it shows. With
// start_ 100 and valid_ 50, asking for 20 bytes at 140 refills there, unless endsFile_ is set,
// when the 10 left are served.
int IoWindow::Fetch(std::uint64_t offset, std::size_t wanted, bool refill, WindowSpan* span) {
  const bool inside = buffering_ && !refill && loaded_ && offset >= start_ &&
                      offset - start_ <= valid_ &&
                      (endsFile_ || offset - start_ + wanted <= valid_);
  if (!inside) {
    if (int error = Refill(offset)) return error;
  }
  const std::size_t skip = static_cast<std::size_t>(offset - start_);
  span->bytes = buffer_.data() + skip;
  span->available = valid_ - skip;
  span->ends_file = endsFile_;
  return 0;
}

int IoWindow::Refill(std::uint64_t offset) {
  if (int error = WriteBack()) return error;
  // A failed read may leave the buffer half overwritten, so it must not count as loaded.
  loaded_ = false;
  std::size_t got = 0;
  if (int error = file_->ReadAt(offset, buffer_.data(), buffer_.size(), &got)) return error;
  start_ = offset;
  valid_ = std::min(got, buffer_.size());
  // A file ending exactly at the buffer's end leaves this false; a later fetch there reads zero
  // bytes and sets it.
  endsFile_ = valid_ < buffer_.size();
  if (endsFile_) buffer_[valid_] = kEndOfFileMark;
  loaded_ = true;
  return 0;
}

int IoWindow::Write(std::uint64_t offset, const std::uint8_t* bytes, std::size_t length) {
  if (length == 0) return 0;
  // An offset equal to the valid end appends; one beyond it would leave a gap of stale bytes.
  const bool fits = buffering_ && loaded_ && offset >= start_ && offset - start_ <= valid_ &&
                    offset - start_ + length <= buffer_.size();
  if (fits) {
    const std::size_t at = static_cast<std::size_t>(offset - start_);
    std::memcpy(buffer_.data() + at, bytes, length);
    if (at + length > valid_) {
      valid_ = at + length;
      // The window only grows past its old end where the file ended.
      if (valid_ < buffer_.size()) buffer_[valid_] = kEndOfFileMark;
      endsFile_ = valid_ < buffer_.size();
    }
    changed_ = true;
    return 0;
  }
  // Anything cached may now be stale.
  if (int error = Drop()) return error;
  std::size_t put = 0;
  if (int error = file_->WriteAt(offset, bytes, length, &put)) return error;
  return put == length ? 0 : driver::error::kAccessDenied;
}

int IoWindow::WriteBack() {
  if (!changed_) return 0;
  std::size_t put = 0;
  if (int error = file_->WriteAt(start_, buffer_.data(), valid_, &put)) return error;
  if (put != valid_) return driver::error::kAccessDenied;
  // Cleared only after a complete write, so a failed one can be tried again.
  changed_ = false;
  return 0;
}

int IoWindow::Truncate(std::uint64_t size) {
  if (int error = Drop()) return error;
  return file_->Truncate(size);
}

int IoWindow::Sync() {
  if (int error = WriteBack()) return error;
  return file_->Sync();
}

int IoWindow::Drop() {
  if (int error = WriteBack()) return error;
  loaded_ = false;
  valid_ = 0;
  endsFile_ = false;
  return 0;
}

}  // namespace songloft::text
