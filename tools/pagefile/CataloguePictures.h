// The display pictures of the catalogue's own files. A stored definition
// keeps pictures for strings only, so a catalogue file would show its dates
// and times as bare serials; when a table's definition is exactly one of the
// program's declarations, the pictures that declaration gives are used, and
// its time fields are read as the whole seconds they hold.
#pragma once

#include <string>
#include <vector>

#include "storage/PageFile.h"
#include "tools/pagefile/FieldText.h"

namespace songloft::tools {

// One picture per field index (the record group first, always empty); an
// empty list when the definition is none of the catalogue's.
std::vector<std::string> CataloguePictures(const storage::TableDefinition& definition);

// Whether the definition is exactly the program's RECORDINGS declaration.
bool IsCatalogueRecordings(const storage::TableDefinition& definition);

// Marks the columns of a catalogue definition's time fields, which hold
// whole seconds, so that they show and read through their time picture.
void MarkStoredSeconds(const storage::TableDefinition& definition, std::vector<Column>& columns);

}  // namespace songloft::tools
