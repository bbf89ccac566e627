// A table as its file declares it: the tool has no declaration of its own,
// so it reads the table names and the stored definition stream through the
// engine's tree, turns the definition back into a control block, and from
// then on works only through the PAGEFILE dispatcher like the program does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/FileControlBlock.h"
#include "storage/DefinitionStream.h"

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

struct TableListing {
  std::string name;
  uint32_t number = 0;
};

// 0, or the engine's error number (2 no such file, 36 not a page file, an
// operating-system error).
int32_t ListTables(const std::string& file, std::vector<TableListing>* tables);

// A key component's flags word in a definition: 1 when it is descending.
inline constexpr uint16_t kComponentDescending = 1;

// Open modes of the tool: read only sharing with everyone, to look; read and
// write denying everyone, to change.
inline constexpr int32_t kModeLook = 0x40;
inline constexpr int32_t kModeChangeAlone = 0x12;

// ReadDefinition's answer when the file has no table of that name.
inline constexpr int32_t kNoSuchTable = -1;

// The decoded definition of `table`: 0, kNoSuchTable, 47 when its
// definition is missing or does not decode, or the file's open error.
int32_t ReadDefinition(const std::string& file, const std::string& table,
                       storage::TableDefinition* definition);

// Drops every entry of the keys a build makes (neither index nor dynamic)
// and marks them incomplete from the first record, so that the next build
// makes them anew from the records: a build alone leaves a complete key as
// it is, wrong entries included. 0 or the engine's error.
int32_t ForgetKeyEntries(const std::string& file, const std::string& table,
                         const storage::TableDefinition& definition);

// A control block declared from a definition, with its own record buffer.
// Never copied or moved: the block holds the buffer's address.
struct DeclaredTable {
  DeclaredTable() = default;
  DeclaredTable(const DeclaredTable&) = delete;
  DeclaredTable& operator=(const DeclaredTable&) = delete;
  ~DeclaredTable();

  int32_t Call(int32_t code, std::initializer_list<int32_t> arguments = {});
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
