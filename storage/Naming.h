// Naming: how a block's name becomes a file name and a table name. A name
// "FILE\!TABLE" names a table inside a file; without the "\!" part the table
// is called "UNNAMED". File names keep their case (the file system is case
// sensitive); table names are upper-cased.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace songloft::storage {

inline constexpr std::string_view kTableSeparator = "\\!";
inline constexpr std::string_view kUnnamedTable = "UNNAMED";
inline constexpr std::string_view kDefaultExtension = ".PGF";
inline constexpr size_t kMaximumFileNameLength = 143;

struct ResolvedName {
  int32_t error = 0;  // 45 for an empty or overlong file name
  std::string file;   // absolute file name
  std::string table;  // upper case
  bool has_table_part = false;
};

// Resolves a block's name against the current directory. With
// add_extension, a last component without an extension gets ".PGF".
ResolvedName ResolveName(std::string_view name, bool add_extension = true);

// Only the file part of a name, resolved the same way.
ResolvedName ResolveFileName(std::string_view file, bool add_extension = true);

}  // namespace songloft::storage
