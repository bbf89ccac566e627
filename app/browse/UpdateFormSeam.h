// Where the lists find the windows they call on their own thread: the
// update forms, by the file each updates, and the other called windows
// (the performer and track browses, the help window), by procedure name.
// The program registers them at start, before any list runs; a list asks
// whether a window is there (its buttons are offered only then) and calls
// it on its own thread, having set the global request and left the record
// in the file's record buffer. The called window sets the global response
// before it returns.
#pragma once

#include <string_view>

#include "app/catalogue/CatalogueFileId.h"

namespace songloft::app {

using UpdateFormProcedure = void (*)();

// Registers (or, with nullptr, withdraws) the form of file. Safe from any
// thread.
void RegisterUpdateForm(CatalogueFileId file, UpdateFormProcedure procedure);
bool HasUpdateForm(CatalogueFileId file);

// Runs the form of file on the calling thread and waits until it returns.
// REQUIRES: the caller has set the global request. False, with nothing
// run, the global request cleared and the global response cancelled, when
// file has no form.
bool RunUpdateForm(CatalogueFileId file);

// The other called windows, by procedure name ("BROWSEPER:REFERENCE",
// "BROWSETRA:REFERENCE", "MAINHELPFORM"); the same rules.
void RegisterCalledProcedure(std::string_view name, UpdateFormProcedure procedure);
bool HasCalledProcedure(std::string_view name);
bool RunCalledProcedure(std::string_view name);

}  // namespace songloft::app
