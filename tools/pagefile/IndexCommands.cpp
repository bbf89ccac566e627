// pagefile reindex: builds a catalogue folder's word index anew.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/catalogue/CatalogueFileId.h"
#include "app/catalogue/OpenSharedFile.h"
#include "app/catalogue/WordIndex.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "tools/pagefile/Commands.h"
#include "tools/pagefile/StoredTable.h"

namespace songloft::tools {
namespace {

// Back to the folder the command started in, on every way out.
struct FolderChange {
  // The starting folder is saved before the body moves away from it. If the move throws, the
  // destructor does not run, and nothing needs undoing.
  explicit FolderChange(const std::filesystem::path& to) : from(std::filesystem::current_path()) {
    std::filesystem::current_path(to);
  }
  ~FolderChange() {
    std::error_code ignored;
    // The form with an error code is used because a destructor must not throw.
    std::filesystem::current_path(from, ignored);
  }
  FolderChange(const FolderChange&) = delete;
  FolderChange& operator=(const FolderChange&) = delete;
  std::filesystem::path from;
};

int Fail(const std::string& problem, int code) {
  std::fprintf(stderr, "pagefile reindex: %s\n", problem.c_str());
  return code;
}

}  // namespace

int RunReindex(const CommandLine& line) {
  // The caller must have made sure that there is an operand.
  const std::filesystem::path folder = line.operands[0];
  std::error_code failure;
  if (!std::filesystem::is_directory(folder, failure))
    return Fail(folder.string() + " is not a folder", kExitRefused);
  // All three files are looked for before anything is held or opened, so a wrong folder is refused
  // untouched.
  for (app::CatalogueFileId file : app::kCatalogueFileIds) {
    const std::string name = std::string(app::DeclarationOf(file).label) + ".PGF";
    if (!std::filesystem::is_regular_file(folder / name, failure))
      return Fail("no " + name + " in " + folder.string() + ": not a catalogue folder",
                  kExitRefused);
  }
  // From here on bare file names mean files in that folder. This object is declared before the
  // holds, so they are released first and the starting folder comes back last.
  FolderChange change(folder);
  // The three files held alone: no program keeps the catalogue, or its
  // index, meanwhile.
  std::shared_ptr<void> held[app::kCatalogueFileCount];
  for (app::CatalogueFileId file : app::kCatalogueFileIds) {
    const std::string name = std::string(app::DeclarationOf(file).label) + ".PGF";
    // The name is set before each step, so that an internal error is reported against the file
    // being worked on.
    SetCurrentFile(ResolvedFile(name));
    if (const int32_t result = HoldAlone(name, &held[app::IndexOf(file)]); result != 0)
      return Fail(ResolvedFile(name) + ": " + ErrorText(result), ExitCodeOfOpenError(result));
  }
  for (app::CatalogueFileId file : app::kCatalogueFileIds) {
    driver::FileControlBlock& block = app::ThreadBlock(file);
    SetCurrentFile(ResolvedFile(block.name + ".PGF"));
    if (const int32_t result =
            driver::Perform(block, driver::op::kOpen, {app::kSharedOpenMode}).error;
        result != 0) {
      return Fail(CurrentFile() + ": " + ErrorText(result), ExitCodeOfOpenError(result));
    }
  }
  SetCurrentFile(ResolvedFile(std::string(app::kWordIndexFileName)));
  std::size_t words = 0;
  int64_t recordings = 0;
  // RebuildWordIndex is handed only its two counters, so the tables are opened beforehand.
  const int32_t result = app::RebuildWordIndex(&words, &recordings);
  // The tables are closed whether or not the rebuild worked. Its result is already saved, so
  // neither the closes nor ClearError can change what is reported.
  for (app::CatalogueFileId file : app::kCatalogueFileIds) {
    driver::Perform(app::ThreadBlock(file), driver::op::kClose);
    app::ForgetOpenFile(app::ThreadBlock(file));
  }
  driver::ClearError();
  if (result != 0) return Fail(CurrentFile() + ": " + ErrorText(result), kExitUnreadable);
  // The cast matches %lld on platforms where int64_t is a plain long.
  std::printf("%s: %zu words of %lld recordings\n", CurrentFile().c_str(), words,
              static_cast<long long>(recordings));
  return kExitSuccess;
}

}  // namespace songloft::tools
