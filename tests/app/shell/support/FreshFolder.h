// A folder under the temporary folder named for this test process, removed
// first if an earlier run left it; not made.
#pragma once

#include <filesystem>

namespace songloft::app::testing {

std::filesystem::path FreshFolder(const char* name);

}  // namespace songloft::app::testing
