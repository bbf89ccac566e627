// The display pictures of the catalogue's own files. A stored definition
// keeps pictures for strings only, so a catalogue file would show its dates
// and times as bare serials; when a table's definition is exactly one of the
// program's declarations, the pictures that declaration gives are used.
#pragma once

#include <string>
#include <vector>

#include "storage/DefinitionStream.h"

namespace songloft::tools {

// One picture per field index (the record group first, always empty); an
// empty list when the definition is none of the catalogue's.
std::vector<std::string> CataloguePictures(const storage::TableDefinition& definition);

}  // namespace songloft::tools
