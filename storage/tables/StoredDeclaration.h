// A declaration rebuilt from a table's stored definition stream, for the
// programs that have no declaration of their own (the pagefile tool, the
// verifier): the field entries with their group member counts, the key and
// memo blocks. The stream keeps no member counts, so a field belongs to the
// innermost open group whose bytes hold it.
#pragma once

#include "storage/tables/Layer.h"

#include <cstdint>

#include "driver/FileControlBlock.h"
#include "storage/PageFile.h"
#include "storage/tables/DefinitionStream.h"

namespace songloft::storage {

// DeclareStoredDefinition, which fills a block's declaration from a stored
// definition, is public (PageFile.h).

// Whether an open would accept the declaration rebuilt from `definition`:
// 0, or the error it would refuse it with (47, 75, 79).
int32_t CheckStoredDefinition(const TableDefinition& definition);

}  // namespace songloft::storage
