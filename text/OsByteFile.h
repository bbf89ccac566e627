// The byte file of an open text file: an operating-system file handle.
#pragma once

#include <memory>

#include "os/FileSystem.h"
#include "text/ByteFile.h"

namespace songloft::text {

// Forwards byte-level calls to the os::File it owns and passes its error numbers through
// unchanged. The methods use the pointer without checking it, so it must not be null.
class OsByteFile : public ByteFile {
 public:
  explicit OsByteFile(std::unique_ptr<os::File> file) : file_(std::move(file)) {}

  int ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length,
             std::size_t* got) override {
    return file_->Read(offset, buffer, length, got);
  }
  int WriteAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t length,
              std::size_t* put) override {
    // This write reports no count, so the count is derived from the error: all or nothing.
    const int error = file_->Write(offset, bytes, length);
    *put = error == 0 ? length : 0;
    return error;
  }
  int Size(std::uint64_t* size) override { return file_->Size(size); }
  int Truncate(std::uint64_t size) override { return file_->SetEnd(size); }
  int Sync() override { return file_->Sync(); }

  // The reference is valid only while this object lives.
  os::File& handle() { return *file_; }

 private:
  std::unique_ptr<os::File> file_;
};

}  // namespace songloft::text
