// Fixtures for the dispatcher's tests: a small declared table, a temporary
// directory made the current one, and short calls into the PAGEFILE driver.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "driver/FileControlBlock.h"
#include "driver/Runtime.h"

namespace songloft::storage::testing {

// PEOPLE, 24 bytes: ID long at 0 (field 1), NAME string 20 at 4 (field 2).
// Keys: 1 PEO:ID unique (0x00), 2 PEO:NAME duplicates and case-insensitive
// (0x05). Memo: PEO:NOTES, 100 bytes.
struct PeopleRecord {
  int32_t id;
  char name[20];
};

class PeopleTable {
 public:
  explicit PeopleTable(std::string name = "PEOPLE", bool with_keys = true, bool with_memo = true);
  PeopleTable(const PeopleTable&) = delete;
  PeopleTable& operator=(const PeopleTable&) = delete;
  ~PeopleTable();

  void Set(int32_t id, const std::string& name);
  std::string Name() const;  // trailing blanks removed

  int32_t Call(int32_t code, driver::Arguments arguments = {});
  int32_t CallWithText(int32_t code, const std::string& text, driver::Arguments arguments = {});
  // Calls a code with a text result and returns the text.
  std::string CallForText(int32_t code, driver::Arguments arguments = {});

  int32_t Create();  // create, 0 or the error
  int32_t Open(int32_t mode = 0x42);
  int32_t Close();
  // Adds a record, returns its record number (0 after a failure).
  uint32_t Add(int32_t id, const std::string& name);

  PeopleRecord record{};
  driver::FileControlBlock block;
};

// Makes a fresh temporary directory the current directory for a test.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// Every record of the table in record order: id -> name. Leaves no error.
std::map<int32_t, std::string> RecordsById(PeopleTable& table);

// A whole file's bytes, and writing them back in place of its contents.
std::string FileBytes(const std::filesystem::path& path);
void PutFileBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace songloft::storage::testing
