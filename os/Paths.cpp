// Canonical path resolution.
#include "os/Paths.h"

#include <filesystem>
#include <system_error>

namespace songloft::os {

// Falls back to a purely lexical absolute path when the file system cannot resolve links, and to
// the unchanged input if that fails too.
std::string CanonicalPath(const std::string& path) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  if (error) {
    resolved = std::filesystem::absolute(path, error).lexically_normal();
    if (error) return path;
  }
  return resolved.string();
}

}  // namespace songloft::os
