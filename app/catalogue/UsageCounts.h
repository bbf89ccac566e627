// The usage counts of the catalogue files: how many procedures, on any
// thread, are using each file. A procedure uses a file at its start and
// releases it at its end; the file is open exactly while its count is
// above zero. Each thread works on its own copy of a file's control block,
// so a thread opens its copy on its first use and closes it on its last
// release; the copies share the engine's physical file. Counting and the
// open or close that goes with it are one step for all threads.
#pragma once

#include "app/catalogue/CatalogueFileId.h"

namespace songloft::app {

// Counts one more user of file, opening this thread's copy through
// OpenSharedFile when the thread has no use of it yet (and making the
// file's fields known by name). True when the copy is open; false only when
// the open failed and a test's process exit returned (nothing is counted).
bool UseFile(CatalogueFileId file);

// Counts one user less; this thread's copy is closed when the thread has no
// use of it left. A release without a use on this thread does nothing.
void ReleaseFile(CatalogueFileId file);

// A use for the length of a scope: released on every path out of it.
class FileUse {
 public:
  explicit FileUse(CatalogueFileId file) : file_(file), used_(UseFile(file)) {}
  ~FileUse() {
    if (used_) ReleaseFile(file_);
  }
  FileUse(const FileUse&) = delete;
  FileUse& operator=(const FileUse&) = delete;
  // Whether the file is open for this thread.
  bool Used() const { return used_; }

 private:
  CatalogueFileId file_;
  bool used_;
};

// The number of users on every thread.
int UsageCount(CatalogueFileId file);
// The number of users on this thread.
int ThreadUsageCount(CatalogueFileId file);

}  // namespace songloft::app
