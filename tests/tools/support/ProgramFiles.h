// Catalogue files made the way the program makes them, for the tool tests.
#pragma once

#include "app/catalogue/CatalogueFiles.h"

namespace songloft::tools::testing {

// Creates one catalogue file in the current directory through its
// declaration and the PAGEFILE dispatcher, and closes it.
void CreateLikeTheProgram(const app::FileDeclaration& declaration);

}  // namespace songloft::tools::testing
