// A table as its file declares it: the tool has no declaration of its own,
// so it asks the engine for the table names and the stored definition,
// turns the definition back into a control block, and from
// then on works only through the PAGEFILE dispatcher like the program does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/FileControlBlock.h"
#include "storage/PageFile.h"

namespace songloft::tools {

// "FILE\!TABLE" split the way the engine splits it; the table upper-cased,
// "UNNAMED" when the argument names none.
struct TableArgument {
  std::string file;
  std::string table;
  bool names_table = false;
};
TableArgument ParseTableArgument(const std::string& argument);

// The file name the engine opens for the command line's FILE (a missing
// extension gets ".PGF", as in the program).
std::string ResolvedFile(const std::string& file);

using TableListing = storage::StoredTable;
using storage::kComponentDescending;

// ListTables' and ReadDefinition's answer when the file ends before the
// pages its header counts.
using storage::kFileCutShort;

// 0, or the engine's error number (2 no such file, 36 not a page file, an
// operating-system error), or kFileCutShort.
inline int32_t ListTables(const std::string& file, std::vector<TableListing>* tables) {
  return storage::ListStoredTables(file, tables);
}

// Open modes of the tool: read only sharing with everyone, to look; read and
// write denying everyone, to change.
inline constexpr int32_t kModeLook = 0x40;
inline constexpr int32_t kModeChangeAlone = 0x12;

// ReadDefinition's answer when the file has no table of that name.
inline constexpr int32_t kNoSuchTable = storage::kNoStoredTable;

// The decoded definition of `table`: 0, kNoSuchTable, 47 when its
// definition is missing or does not decode, or the file's open error.
inline int32_t ReadDefinition(const std::string& file, const std::string& table,
                              storage::TableDefinition* definition) {
  return storage::ReadStoredDefinition(file, table, definition);
}

using storage::ForgetKeyEntries;

// The build limit of key `key` (0-based) of `table`: 0 when the key is
// complete, else the first record whose entry may be missing. 0 or an open
// error; kNoSuchTable when the table or its count is missing.
inline int32_t ReadKeyLimit(const std::string& file, const std::string& table, size_t key,
                            uint32_t* limit) {
  return storage::ReadKeyBuildLimit(file, table, key, limit);
}

// Opens `file` for reading and writing, denying every other program, for as
// long as `*held` lives; the tool's other opens of it in the meantime share
// this one; `create` makes a missing file. 0 or the open's error.
inline int32_t HoldAlone(const std::string& file, std::shared_ptr<void>* held,
                         bool create = false) {
  return storage::HoldPageFileAlone(file, held, create);
}

// A control block declared from a definition, with its own record buffer.
// Never copied or moved: the block holds the buffer's address.
struct DeclaredTable {
  DeclaredTable() = default;
  DeclaredTable(const DeclaredTable&) = delete;
  DeclaredTable& operator=(const DeclaredTable&) = delete;
  ~DeclaredTable();

  driver::Outcome Call(int32_t code, std::initializer_list<int32_t> arguments = {});
  bool IsOpen() const;

  storage::TableDefinition definition;
  std::vector<uint8_t> record;
  driver::FileControlBlock block;
};

// Fills `table` for the table `name` of `file`; empty text, or why the
// definition cannot be declared (the engine would refuse the rebuilt
// declaration).
std::string Declare(const storage::TableDefinition& definition, const std::string& file,
                    const std::string& name, DeclaredTable* table);

// Opens the table in `file` declared from its stored definition: 0 or the
// engine's error; `problem` says what went wrong in words.
int32_t OpenStoredTable(const TableArgument& argument, int32_t mode, DeclaredTable* table,
                        std::string* problem);

// The error text the runtime shows for a number.
std::string ErrorText(int32_t number);

}  // namespace songloft::tools
