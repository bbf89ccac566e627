// The name of a text file as the driver opens it: the declared name made
// absolute, with no extension added.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace songloft::text {

// Names longer than this (as the program gives them) are refused.
inline constexpr std::size_t kMaxFileNameLength = 143;

// Trailing blanks of the declared name are dropped, as the file system of
// the program's home platform does. A name with a colon anywhere but as its
// second character is taken as it stands; any other relative name is made
// absolute against the current directory. 0, or 45 for an empty or too long
// name.
int32_t ResolveTextFileName(std::string_view declared, std::string* resolved);

// The last component of a path.
std::string FileNamePart(const std::string& path);
// Whether the last component of a path has an extension.
bool HasExtension(const std::string& path);

}  // namespace songloft::text
