// For the programs that have no declaration of their own (the pagefile tool,
// the verifier): a declaration rebuilt from a table's stored definition
// stream (the field entries with their group member counts, the key and
// memo blocks), and a file's tables and their definitions read by name. The
// stream keeps no member counts, so a field belongs to the innermost open
// group whose bytes hold it.
#pragma once

#include "storage/tables/Layer.h"

#include <cstdint>
#include <memory>
#include <string>

#include "driver/FileControlBlock.h"
#include "storage/PageFile.h"
#include "storage/pager/PhysicalFile.h"
#include "storage/tables/DefinitionStream.h"

namespace songloft::storage {

// Open modes of these programs: read only sharing with everyone, to look;
// read and write denying everyone, to change.
inline constexpr int32_t kModeLook = 0x40;
inline constexpr int32_t kModeChangeAlone = 0x12;

// Opens the page file `file`, a name resolved as a block's file part, in
// `mode`: 0, kFileCutShort, or the open's error.
int32_t OpenStoredFile(const std::string& file, int32_t mode,
                       std::shared_ptr<PhysicalFile>* physical);

// The table's number from its TableNameItem; false when it has none.
bool FindStoredTable(PhysicalFile& physical, const std::string& table, uint32_t* number);

// DeclareStoredDefinition, which fills a block's declaration from a stored
// definition, is public (PageFile.h).

// Whether an open would accept the declaration rebuilt from `definition`:
// 0, or the error it would refuse it with (47, 75, 79).
int32_t CheckStoredDefinition(const TableDefinition& definition);

}  // namespace songloft::storage
