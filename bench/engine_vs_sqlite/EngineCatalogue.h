// The recordings kept in the PAGEFILE engine through its dispatcher, as the
// program keeps them: the RECORDINGS declaration, its keys and its notes memo.
#pragma once

#include <memory>

#include "bench/engine_vs_sqlite/CatalogueStore.h"

namespace songloft::bench {

std::unique_ptr<CatalogueStore> MakeEngineCatalogue();

}  // namespace songloft::bench
