// Resolving text file names.
#include "text/TextFileName.h"

#include <filesystem>
#include <system_error>

#include "driver/ErrorCodes.h"

namespace songloft::text {

// Turns the name a program declares into the path that gets opened, and answers two questions
// about a path's last component; the result string is written only when the return is 0.
int32_t ResolveTextFileName(std::string_view declared, std::string* resolved) {
  std::string_view name = declared;
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.empty() || name.size() > kMaxFileNameLength) return driver::error::kInvalidFilename;
  const std::size_t colon = name.find(':');
  // A colon at index 1, as in "C:A.TXT", still goes on to be made absolute; "AB:X" is copied with
  // only its trailing blanks dropped.
  if (colon != std::string_view::npos && colon != 1) {
    *resolved = std::string(name);
    return driver::error::kNone;
  }
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(name), error);
  if (error) return driver::error::kInvalidFilename;
  *resolved = absolute.lexically_normal().string();
  return driver::error::kNone;
}

std::string FileNamePart(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

bool HasExtension(const std::string& path) {
  return std::filesystem::path(path).has_extension();
}

}  // namespace songloft::text
