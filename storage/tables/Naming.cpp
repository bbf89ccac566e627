// Resolving block names into file and table names.
#include "storage/tables/Naming.h"

#include <filesystem>
#include <system_error>

#include "driver/ErrorCodes.h"
#include "values/CharacterTables.h"

namespace songloft::storage {
namespace {

// A colon anywhere but as the second character marks a name the system
// passes on as it stands (a device or an explicit location).
bool TakenUnchanged(std::string_view file) {
  // Only the first colon counts: "C:DATA" has it at index 1 and is resolved as a path, while
  // "LPT1:" is passed on.
  const size_t colon = file.find(':');
  return colon != std::string_view::npos && colon != 1;
}

bool HasExtension(const std::string& path) {
  // Looks only behind the last slash, so the dot in "/data.v1/orders" does not count as an
  // extension.
  const size_t slash = path.find_last_of('/');
  const size_t last = slash == std::string::npos ? 0 : slash + 1;
  return path.find('.', last) != std::string::npos;
}

}  // namespace

ResolvedName ResolveFileName(std::string_view file, bool add_extension) {
  ResolvedName resolved;
  if (file.empty()) {
    resolved.error = driver::error::kInvalidFilename;
    return resolved;
  }
  if (TakenUnchanged(file)) {
    resolved.file = std::string(file);
    return resolved;
  }
  // Measures the name as given, before the current directory or the default extension is added, so
  // the resolved name may be longer.
  if (file.size() > kMaximumFileNameLength) {
    resolved.error = driver::error::kInvalidFilename;
    return resolved;
  }
  std::filesystem::path path{std::string(file)};
  if (path.is_relative()) {
    std::error_code failure;
    const std::filesystem::path current = std::filesystem::current_path(failure);
    if (failure) {
      resolved.error = driver::error::kPathNotFound;
      return resolved;
    }
    path = current / path;
  }
  // Folds "." and ".." by text alone, so the file need not exist: "/a/b/../c" becomes "/a/c".
  resolved.file = path.lexically_normal().string();
  if (add_extension && !HasExtension(resolved.file)) resolved.file += kDefaultExtension;
  return resolved;
}

ResolvedName ResolveName(std::string_view name, bool add_extension) {
  std::string_view file = name;
  std::string table(kUnnamedTable);
  bool has_table_part = false;
  // Splits at the first separator: "Orders\!Items" gives file "Orders" and table "ITEMS". With
  // nothing behind the separator the table name is empty, not "UNNAMED".
  const size_t separator = name.find(kTableSeparator);
  if (separator != std::string_view::npos) {
    file = name.substr(0, separator);
    table =
        values::CurrentCharacterTables().ToUpper(name.substr(separator + kTableSeparator.size()));
    has_table_part = true;
  }
  ResolvedName resolved = ResolveFileName(file, add_extension);
  // Set even when the file name failed to resolve, so callers must look at error first.
  resolved.table = std::move(table);
  resolved.has_table_part = has_table_part;
  return resolved;
}

}  // namespace songloft::storage
