// Naming: how a block's name becomes a file name and a table name. A name
// "FILE\!TABLE" names a table inside a file; without the "\!" part the table
// is called "UNNAMED". File names keep their case (the file system is case
// sensitive); table names are upper-cased. ResolveName and ResolveFileName
// are declared in PageFile.h; these are the rules they apply.
#pragma once

#include "storage/tables/Layer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/PageFile.h"

namespace songloft::storage {

inline constexpr std::string_view kUnnamedTable = "UNNAMED";
inline constexpr std::string_view kDefaultExtension = ".PGF";
inline constexpr size_t kMaximumFileNameLength = 143;

}  // namespace songloft::storage
