/*
 * Gives a test a path that holds the process number, so test processes running at once do not
 * share a folder.
 */
#include "support/FreshFolder.h"

#include <unistd.h>

#include <string>

namespace songloft::app::testing {

std::filesystem::path FreshFolder(const char* name) {
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 (std::string("songloft-") + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  return folder;
}

}  // namespace songloft::app::testing
