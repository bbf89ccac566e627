// Shared pieces of the fuzz targets.
#include "fuzz/FuzzSupport.h"

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "storage/PageFile.h"

namespace songloft::fuzz {

namespace type = driver::field_type;

namespace {

// Gives fuzz targets a place to write, one fixed table to declare and a way to turn a wrong result
// into a crash. ScratchDirectory stores the directory's name here on first use and registers
// RemoveDirectory to run at exit. The string is constructed before that registration, so it is
// destroyed after the handler has used it.
std::string& DirectoryName() {
  static std::string name;
  return name;
}

void RemoveDirectory() {
  // Failures land in the error code, because an exception leaving an exit handler would terminate
  // the process.
  std::error_code ignored;
  std::filesystem::remove_all(DirectoryName(), ignored);
}

}  // namespace

const std::string& ScratchDirectory() {
  std::string& name = DirectoryName();
  if (name.empty()) {
    std::error_code absent;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", absent)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    name = (base / ("songloft-fuzz-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(name);
    std::atexit(RemoveDirectory);
  }
  return name;
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // An empty input skips fwrite, so data may be null when size is 0.
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  // Closing comes first in the expression so that the file is closed even after a short write;
  // fclose also reports bytes that failed to flush.
  return std::fclose(file) == 0 && written;
}

void DeclareAlbums(driver::FileControlBlock& block, AlbumRecord& record, const std::string& name) {
  block.dispatch = storage::PageFileDispatch;
  block.name = name;
  // The block points into the caller's record, which must therefore outlive it.
  block.record = reinterpret_cast<uint8_t*>(&record);
  block.record_length = sizeof(AlbumRecord);
  block.flags = driver::kDeclaredCreatable;
  driver::FieldEntry group;
  group.type = type::kGroup;
  group.name = "ALB:RECORD";
  group.element_size = sizeof(AlbumRecord);
  group.member_count = 3;
  driver::FieldEntry id;
  id.type = type::kLong;
  id.name = "ALB:ID";
  id.offset = offsetof(AlbumRecord, id);
  id.element_size = 4;
  driver::FieldEntry title;
  title.type = type::kString;
  title.name = "ALB:TITLE";
  title.offset = offsetof(AlbumRecord, title);
  title.element_size = sizeof record.title;
  title.string_length = sizeof record.title;
  title.picture = "@s28";
  driver::FieldEntry check;
  check.type = type::kUnsignedLong;
  check.name = "ALB:CHECK";
  check.offset = offsetof(AlbumRecord, check);
  check.element_size = 4;
  // The group takes index 0, so the key components 1 and 2 below mean ID and TITLE. Reordering
  // this list would change the keys.
  block.fields = {group, id, title, check};
  block.keys = {
      driver::KeyBlock{"ALB:BYID", "", 0, {1}},
      driver::KeyBlock{"ALB:BYTITLE", "", driver::kKeyDuplicates | driver::kKeyNoCase, {2}},
  };
  block.memos = {driver::MemoBlock{"ALB:NOTES", "", 300, 0, {}}};
}

void Fault(const std::string& what) {
  // Aborting gives the fuzzer a crash to record, and it skips the exit handlers, so the scratch
  // directory stays behind.
  std::fprintf(stderr, "fault found: %s\n", what.c_str());
  std::abort();
}

}  // namespace songloft::fuzz
