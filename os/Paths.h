// Canonical paths: the key under which several opens of one file in the
// process find the same physical file.
#pragma once

#include <string>

namespace songloft::os {

// The absolute path with ".", ".." and symbolic links resolved. A file that
// does not exist yet is resolved through its directory, so that the name is
// the same before and after it is created.
std::string CanonicalPath(const std::string& path);

}  // namespace songloft::os
