// FileMapping: a read-only map of a file's first bytes, shared with the
// file, so that reading it sees every write made through any handle, in
// this process or another, as a read of the file would.
//
// Touching a page of the map that lies beyond the file's end (another
// program may cut the file at any time) raises SIGBUS. Every read therefore
// goes through Read, which turns that signal into kReadFault for the reading
// thread: the caller then reads the file as usual, which reports the cut.
#pragma once

#include <cstddef>
#include <cstdint>

namespace songloft::os {

class FileMapping {
 public:
  // Takes over a map made by mmap of `length` bytes.
  FileMapping(const uint8_t* base, uint64_t length);
  ~FileMapping();
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  uint64_t Length() const { return length_; }

  // Calls consume(the bytes at offset, length, context) on this thread and
  // returns kSuccess, or kReadFault when a byte it touched lay beyond the
  // file's end, or when [offset, offset + length) is not inside the map.
  // `consume` may be left halfway, so it must only compute: no allocation,
  // no lock, no exception.
  using Consumer = void (*)(const uint8_t* bytes, size_t length, void* context);
  int Read(uint64_t offset, size_t length, Consumer consume, void* context) const;
  // Read that copies the bytes to `out`.
  int Copy(uint64_t offset, size_t length, void* out) const;

 private:
  const uint8_t* base_;
  uint64_t length_;
};

}  // namespace songloft::os
