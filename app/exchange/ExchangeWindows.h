// The two procedures the frame's File menu starts for the exchanges, each on
// a thread of its own: EXPORTCATALOGUE asks where to write and in which form
// and writes the whole catalogue; IMPORTCATALOGUE asks for a file, reads it,
// lists the rows it cannot read and lets the person import the rest or
// nothing, and adds the recordings in one transaction with a progress bar.
// The recordings the catalogue holds already are listed and left out unless
// the person ticks them (a double-click or Space on the row).
#pragma once

#include "platform/WindowDefinition.h"

namespace songloft::app {

inline constexpr const char* kExportCaption = "Export Catalogue";
inline constexpr const char* kImportCaption = "Import Catalogue";
inline constexpr const char* kImportLabel = "IMPORTCATALOGUE";

// The save dialog's filters, in the order of exchange::ExportFormat.
inline constexpr const char* kJsonFilter = "JSON document (*.json)";
inline constexpr const char* kCsvFilter = "Three CSV files (*.csv)";
inline constexpr const char* kImportFilter = "Catalogues and Discogs collections (*.json *.csv)";
inline constexpr const char* kAnyFileFilter = "All files (*)";

// The import window's controls by field number.
namespace import_window {
inline constexpr int File = 1;
inline constexpr int Summary = 2;
inline constexpr int Unread = 3;
inline constexpr int Bar = 4;
inline constexpr int Line = 5;
inline constexpr int Import = 6;
inline constexpr int Cancel = 7;
inline constexpr int Renumbered = 8;
inline constexpr int Close = 9;  // in place of the other two once the import has run
inline constexpr int StoredPrompt = 10;
inline constexpr int Stored = 11;  // recordings the catalogue holds already, each ticked or not
}  // namespace import_window

platform::WindowDefinition ImportDefinition();

void ExportCatalogueWindow();
void ImportCatalogueWindow();

}  // namespace songloft::app
