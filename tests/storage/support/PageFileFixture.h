// Test support for the page engine: a scratch directory, a handler that
// turns internal errors into exceptions, and helpers to open physical files.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "storage/pager/PageCache.h"
#include "storage/pager/PhysicalFile.h"

namespace songloft::storage::testing {

// Internal errors throw InternalErrorStop while the fixture lives.
class PageFileTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A path inside this test's scratch directory.
  std::string PathOf(const std::string& name) const;
  // Opens for reading and writing, deny none, creating the file.
  std::shared_ptr<PhysicalFile> OpenWritable(const std::string& path);
  std::shared_ptr<PhysicalFile> OpenReadOnly(const std::string& path);
  // Writes items in write mode and commits.
  static void InsertAndCommit(PhysicalFile& file, const std::string& key, const std::string& data);
  // Every item after the EmptyItem, read in order with FindNext.
  static std::map<std::string, std::string> ReadAllItems(PhysicalFile& file);
  static std::string ReadFileBytes(const std::string& path);
  static void WriteFileBytes(const std::string& path, const std::string& bytes);

  std::string directory_;
};

// Bytes without runs of equal bytes, so that pages are stored unpacked.
inline std::string Varied(size_t length, int seed) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
  return bytes;
}

// The open mode of the catalogue: read and write, deny none.
inline constexpr uint32_t kReadWriteShared = 0x42;
inline constexpr uint32_t kReadOnlyShared = 0x40;

// Sets the process's page cache budget for one test.
class ScopedCacheBudget {
 public:
  explicit ScopedCacheBudget(size_t bytes) : saved_(PageCacheBudget()) {
    SetPageCacheBudget(bytes);
  }
  ~ScopedCacheBudget() { SetPageCacheBudget(saved_); }
  ScopedCacheBudget(const ScopedCacheBudget&) = delete;
  ScopedCacheBudget& operator=(const ScopedCacheBudget&) = delete;

 private:
  size_t saved_;
};

}  // namespace songloft::storage::testing
