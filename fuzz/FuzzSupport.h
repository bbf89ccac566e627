// Shared pieces of the fuzz targets: a scratch directory per process, files
// written from fuzz input, and the album table both the page-file target
// and its seed maker declare.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/FileControlBlock.h"

namespace songloft::fuzz {

// A directory of this process's own, memory-backed where possible, made on
// first use and removed at exit.
const std::string& ScratchDirectory();

// Replaces the file at `path` with the bytes.
bool WriteWholeFile(const std::string& path, const void* data, size_t size);

// ALBUMS: ID long (field 1), TITLE string 28 (field 2), CHECK unsigned long
// (field 3); keys ID unique and TITLE with duplicates, case-insensitive;
// memo NOTES of 300 bytes.
struct AlbumRecord {
  int32_t id;
  char title[28];
  uint32_t check;
};
void DeclareAlbums(driver::FileControlBlock& block, AlbumRecord& record, const std::string& name);

// Stops the fuzzer with a message: a fault found.
[[noreturn]] void Fault(const std::string& what);

}  // namespace songloft::fuzz
