// The harnesses' table: a small catalogue-like record whose last field is a
// check value over the others and the memo, so that a reader can tell a
// whole record from one mixed out of two writes. Also the scratch directory,
// reading a table's whole contents in record and key order, and the files'
// verification.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "driver/FileControlBlock.h"
#include "driver/Runtime.h"
#include "fuzz/FuzzSupport.h"

namespace songloft::reliability {

// ALBUMS, 36 bytes: the table the fuzz targets declare too (ID, TITLE,
// CHECK; keys ID unique and TITLE case-insensitive with duplicates; memo
// NOTES of 300 bytes).
using fuzz::AlbumRecord;

inline constexpr int32_t kKeyById = 1;
inline constexpr int32_t kKeyByTitle = 2;
inline constexpr uint32_t kMemoSize = 300;
inline constexpr int32_t kSharedReadWrite = 0x42;

// What one record holds, as the model of a test keeps it.
struct StoredAlbum {
  std::string title;
  std::string memo;
  bool operator==(const StoredAlbum&) const = default;
};
using AlbumContents = std::map<int32_t, StoredAlbum>;

std::string Describe(const AlbumContents& contents);

class AlbumTable {
 public:
  // `name` is the block name: a file, optionally followed by "\!" and a table.
  explicit AlbumTable(std::string name);
  AlbumTable(const AlbumTable&) = delete;
  AlbumTable& operator=(const AlbumTable&) = delete;
  ~AlbumTable();

  // The operation's result; the error is driver::LastError().
  int32_t Call(int32_t code, driver::Arguments arguments = {});
  int32_t CallWithText(int32_t code, const std::string& text, driver::Arguments arguments = {});

  // These return the error posted (0 for success).
  int32_t Create();
  int32_t Open(int32_t mode = kSharedReadWrite);
  int32_t Close();
  int32_t Add(int32_t id, const StoredAlbum& album);
  // Reads by the ID key (with a hold first when `hold`).
  int32_t GetById(int32_t id, bool hold = false);
  int32_t PutCurrent(const StoredAlbum& album);
  int32_t DeleteById(int32_t id);

  // Fills the buffer and the memo, with the matching check value.
  void Set(int32_t id, const StoredAlbum& album);
  StoredAlbum Current() const;
  // Whether the buffer's check value matches what it holds.
  bool Whole() const;

  AlbumRecord record{};
  driver::FileControlBlock block;
};

// Reads the table in record order and in both key orders. Returns "" and
// fills `contents`, or says what was wrong: an error, a torn record, key
// orders that disagree with record order or are out of order.
std::string ReadContents(AlbumTable& table, AlbumContents* contents);

// Opens the table with mode 0x42 (recovering an unfinished commit), reads
// it, closes it. "" or the problem.
std::string ReopenAndRead(const std::string& name, AlbumContents* contents);

// The verifier's findings on the file at `path`; "" when sound.
std::string VerifyFile(const std::string& path);

// A fresh scratch directory made the current one for the object's life.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(const std::string& purpose);
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// How much longer than the CI form to run: SONGLOFT_RELIABILITY_SCALE, 1 by
// default (the short form).
int ReliabilityScale();

}  // namespace songloft::reliability
