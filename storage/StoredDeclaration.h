// A declaration rebuilt from a table's stored definition stream, for the
// programs that have no declaration of their own (the pagefile tool, the
// verifier): the field entries with their group member counts, the key and
// memo blocks. The stream keeps no member counts, so a field belongs to the
// innermost open group whose bytes hold it.
#pragma once

#include <cstdint>

#include "driver/FileControlBlock.h"
#include "storage/DefinitionStream.h"

namespace songloft::storage {

// Fills the declaration of `block` (record length, flags, fields, keys,
// memos; not its name or record buffer) from `definition`. 0, or 75
// ("Invalid Field Type Descriptor") when the definition does not begin with
// the record group.
int32_t DeclareStoredDefinition(const TableDefinition& definition, driver::FileControlBlock* block);

// Whether an open would accept the declaration rebuilt from `definition`:
// 0, or the error it would refuse it with (47, 75, 79).
int32_t CheckStoredDefinition(const TableDefinition& definition);

}  // namespace songloft::storage
