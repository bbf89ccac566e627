// File maps: reads see the file's bytes and later writes, a cut file gives
// kReadFault instead of SIGBUS, and the fault-injecting file system maps
// nothing, so that every read passes through it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "os/Errors.h"
#include "os/FaultInjectingFileSystem.h"
#include "os/FileSystem.h"

namespace songloft::os {
namespace {

// Maps a file and reads it through FileMapping::Copy, which answers with an error number where a
// plain read of the memory would end the process. The fixture makes a file of three 4096-byte
// blocks filled with 'a', so any other byte seen comes from a later write. The tests then write,
// cut the file through a second handle, or open it through the fault-injecting file system.
class OsFileMapping : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "map-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    path_ = directory_ + "/mapped";
    ASSERT_EQ(DefaultFileSystem().Open(path_, OpenMode{true, true}, &file_), kSuccess);
    ASSERT_EQ(file_->Write(0, std::string(3 * 4096, 'a').data(), 3 * 4096), kSuccess);
  }
  void TearDown() override {
    // Closed before the directory and the file in it are removed.
    file_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  std::string directory_;
  std::string path_;
  std::unique_ptr<File> file_;
};

// The map may be longer than the file: four blocks over three. The 9 bytes from 4999 hold one 'a',
// the 7 written bytes and another 'a'. The last copy starts 4 bytes before the end of the map and
// asks for 8, so it is refused.
TEST_F(OsFileMapping, ReadsSeeTheFileAndWritesMadeAfterTheMap) {
  std::unique_ptr<FileMapping> mapping;
  ASSERT_EQ(file_->Map(4 * 4096, &mapping), kSuccess);
  EXPECT_EQ(mapping->Length(), 4u * 4096);
  ASSERT_EQ(file_->Write(5000, "written", 7), kSuccess);
  std::string bytes(9, '\0');
  ASSERT_EQ(mapping->Copy(4999, 9, bytes.data()), kSuccess);
  EXPECT_EQ(bytes, "awrittena");
  EXPECT_EQ(mapping->Copy(4 * 4096 - 4, 8, bytes.data()), kReadFault) << "beyond the map";
}

// After the cut only bytes 0 to 4095 exist, so 4095 still reads and 4096, the first byte of the
// next block, does not. The map itself was made before the cut and keeps its length.
TEST_F(OsFileMapping, APageBeyondAFileCutSinceIsAReadFaultNotASignal) {
  std::unique_ptr<FileMapping> mapping;
  ASSERT_EQ(file_->Map(3 * 4096, &mapping), kSuccess);
  std::unique_ptr<File> other;
  ASSERT_EQ(DefaultFileSystem().Open(path_, OpenMode{true, false}, &other), kSuccess);
  ASSERT_EQ(other->SetEnd(4096), kSuccess);
  char byte = 0;
  EXPECT_EQ(mapping->Copy(2 * 4096 + 10, 1, &byte), kReadFault);
  EXPECT_EQ(mapping->Copy(4095, 1, &byte), kSuccess);
  EXPECT_EQ(byte, 'a');
  // The guard is ready again for the next read.
  EXPECT_EQ(mapping->Copy(4096, 1, &byte), kReadFault);
}

// A caller has to take this failure as a reason to use Read, not as a broken file.
TEST_F(OsFileMapping, TheFaultInjectingFileSystemMapsNothing) {
  FaultInjectingFileSystem faults;
  std::unique_ptr<File> file;
  ASSERT_EQ(faults.Open(path_, OpenMode{false, false}, &file), kSuccess);
  std::unique_ptr<FileMapping> mapping;
  EXPECT_EQ(file->Map(4096, &mapping), kGeneralFailure);
  EXPECT_EQ(mapping, nullptr);
}

}  // namespace
}  // namespace songloft::os
