// A byte file held in memory, for driving the I/O window and the line
// reader without the operating system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/ByteFile.h"

namespace songloft::text::testing {

class MemoryByteFile : public ByteFile {
 public:
  explicit MemoryByteFile(std::string contents = {}) : bytes_(contents.begin(), contents.end()) {}

  int ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length,
             std::size_t* got) override;
  int WriteAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t length,
              std::size_t* put) override;
  int Size(std::uint64_t* size) override;
  int Truncate(std::uint64_t size) override;
  int Sync() override;

  std::string contents() const { return std::string(bytes_.begin(), bytes_.end()); }
  int reads() const { return reads_; }
  int syncs() const { return syncs_; }

 private:
  std::vector<std::uint8_t> bytes_;
  int reads_ = 0;
  int syncs_ = 0;
};

}  // namespace songloft::text::testing
