// Test support for the page engine.
#include "support/PageFileFixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "storage/pager/InternalError.h"

namespace songloft::storage::testing {

// Gives each page engine test a scratch directory and routes internal errors to a throwing handler
// between SetUp and TearDown. The open helpers check the error themselves and return the shared
// file. Items are written by InsertAndCommit and read back by ReadAllItems, both of which finish
// with EndOperation.
void PageFileTest::SetUp() {
  SetInternalErrorHandler(&ThrowingInternalErrorHandler);
  // mkdtemp replaces the X characters in place, so the pattern must be a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "pgtree-XXXXXX").string();
  char* made = ::mkdtemp(pattern.data());
  ASSERT_NE(made, nullptr);
  directory_ = made;
}

// Resets the handler first, so that it does not stay in force for later tests.
void PageFileTest::TearDown() {
  SetInternalErrorHandler(nullptr);
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

std::string PageFileTest::PathOf(const std::string& name) const {
  return directory_ + "/" + name;
}

std::shared_ptr<PhysicalFile> PageFileTest::OpenWritable(const std::string& path) {
  std::shared_ptr<PhysicalFile> file;
  int error = PhysicalFile::Open(path, kReadWriteShared | kModeCreate, &file);
  EXPECT_EQ(error, 0) << path;
  return file;
}

std::shared_ptr<PhysicalFile> PageFileTest::OpenReadOnly(const std::string& path) {
  std::shared_ptr<PhysicalFile> file;
  int error = PhysicalFile::Open(path, kReadOnlyShared, &file);
  EXPECT_EQ(error, 0) << path;
  return file;
}

// The order matters: write mode before the insert, EndOperation to commit, and only then back to
// read mode.
void PageFileTest::InsertAndCommit(PhysicalFile& file, const std::string& key,
                                   const std::string& data) {
  file.EnterWriteMode();
  file.Insert(key, data);
  EXPECT_EQ(file.EndOperation(), 0);
  file.ReturnToReadMode();
}

// Starts at the empty key and continues from the last key found, so each call has to move on for
// the loop to end.
std::map<std::string, std::string> PageFileTest::ReadAllItems(PhysicalFile& file) {
  std::map<std::string, std::string> items;
  Item item;
  std::string key;
  while (file.FindNext(key, &item)) {
    items[item.key] = item.data;
    key = item.key;
  }
  file.EndOperation();
  return items;
}

std::string PageFileTest::ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void PageFileTest::WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace songloft::storage::testing
