// Export and import of a whole catalogue: a demo catalogue of the given size
// is written, exported as JSON and as CSV, the JSON read back and imported
// into an empty data folder in one transaction, and exported again; the
// times of each step are printed, and whether the second export has the
// same bytes as the first; and the peak memory of reading and importing the
// JSON document against the document's size, with the page cache's budget
// (which a long transaction keeps to) and the machine's load.
//
//   exchange [--recordings 10000] [--cache-mib 32] [--dir DIR] [--keep]
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/demo/DemoCatalogue.h"
#include "app/exchange/CatalogueStore.h"
#include "app/exchange/ExchangeFiles.h"
#include "bench/support/Memory.h"
#include "storage/PageFile.h"

namespace {

using namespace songloft;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The steady clock is not moved by changes to the system time, so a step's duration cannot jump or
// turn negative.
double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Deletes whatever the folder held and leaves the process standing in it, with the transaction
// file there too. The path must be absolute: after the change of folder a relative one would be
// resolved against the new current folder.
void UseFolder(const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::current_path(folder);
  storage::SetTransactionFilePath((folder / "pagefile.tcf").string());
}

// Read in binary mode, so that no newline translation can hide or add a difference when main
// compares the two exports.
std::string Whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Exits with status 1 at once, so the removal at the end of main is not reached and the working
// folder stays, with or without --keep.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "exchange: %s\n", what.c_str());
  std::exit(1);
}

void Row(const char* step, double seconds, const std::string& note = "") {
  std::printf("%-34s %9.3f s  %s\n", step, seconds, note.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  int32_t recordings = 10000;
  fs::path dir;
  bool keep = false;
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    if (argument == "--recordings" && index + 1 < argc) {
      recordings = std::atoi(argv[++index]);
    } else if (argument == "--dir" && index + 1 < argc) {
      dir = argv[++index];
    } else if (argument == "--keep") {
      keep = true;
    } else if (argument == "--cache-mib" && index + 1 < argc) {
      storage::SetPageCacheBudget(static_cast<size_t>(std::atoll(argv[++index])) << 20);
    } else {
      std::fprintf(stderr,
                   "usage: exchange [--recordings 10000] [--cache-mib 32] [--dir DIR] [--keep]\n");
      return 2;
    }
  }
  // Child links are 16 bits wide: numbers above 32767 can own no children.
  if (recordings < 1 || recordings > 32767) Fail("--recordings is 1 to 32767");
  if (dir.empty()) dir = fs::current_path() / "exchange-bench";
  dir = fs::absolute(dir);
  storage::RegisterPageFileDriver();

  std::string error;
  UseFolder(dir / "source");
  Clock::time_point start = Clock::now();
  {  // the generated catalogue is let go before the import is measured
    const std::vector<app::demo::DemoRecording> demo =
        app::demo::GenerateDemoCatalogue(app::demo::kDemoSeed, recordings);
    const app::demo::DemoCounts counts = app::demo::CountsOf(demo);
    if (!app::demo::WriteDemoCatalogue(demo, error)) Fail(error);
    std::printf("catalogue: %lld recordings, %lld performers, %lld tracks\n\n",
                static_cast<long long>(counts.recordings),
                static_cast<long long>(counts.performers), static_cast<long long>(counts.tracks));
  }
  Row("write the catalogue (engine)", Seconds(start));

  const fs::path first = dir / "first.json";
  start = Clock::now();
  if (!app::exchange::ExportCatalogue(first, app::exchange::ExportFormat::kJson, error))
    Fail(error);
  Row("export as JSON", Seconds(start), std::to_string(fs::file_size(first) / 1024) + " KiB");
  start = Clock::now();
  if (!app::exchange::ExportCatalogue(dir / "catalogue.csv", app::exchange::ExportFormat::kCsv,
                                      error))
    Fail(error);
  Row("export as three CSV files", Seconds(start));

  UseFolder(dir / "imported");
  malloc_trim(0);  // what the steps before freed goes back first
  const long resident_before = bench::StatusKib("VmRSS");
  const bool reset = bench::ResetPeakResident();
  start = Clock::now();
  const app::exchange::ImportDocument document = app::exchange::ReadImportFile(first);
  if (!document.error.empty()) Fail(document.error);
  const long read_peak = bench::StatusKib("VmHWM");
  Row("read the JSON document", Seconds(start),
      std::to_string(document.catalogue.size()) + " recordings, " +
          std::to_string(document.unread.size()) + " unread");
  start = Clock::now();
  app::exchange::ImportCounts added;
  if (!app::exchange::AddToCatalogue(document.catalogue, nullptr, added, error)) Fail(error);
  Row("import in one transaction", Seconds(start),
      std::to_string(added.recordings) + " recordings, " + std::to_string(added.tracks) +
          " tracks");
  const long peak = bench::StatusKib("VmHWM");
  const double file_mib = static_cast<double>(fs::file_size(first)) / (1 << 20);
  std::printf("\nthe JSON document: %.1f MiB; memory before reading it: %.1f MiB%s\n", file_mib,
              bench::Mib(resident_before), reset ? "" : " (peak not reset)");
  const auto above = [&](long kib) { return bench::Mib(kib) - bench::Mib(resident_before); };
  std::printf("peak while reading it: %.1f MiB, %.2f times its size above that\n",
              bench::Mib(read_peak), above(read_peak) / file_mib);
  std::printf("peak while importing it too: %.1f MiB, %.2f times its size above that\n",
              bench::Mib(peak), above(peak) / file_mib);
  std::string load;
  std::getline(std::ifstream("/proc/loadavg"), load);
  std::printf("page cache budget %zu MiB a file; load average %s\n\n",
              storage::PageCacheBudget() >> 20, load.substr(0, load.find(' ')).c_str());
  const fs::path again = dir / "again.json";
  start = Clock::now();
  if (!app::exchange::ExportCatalogue(again, app::exchange::ExportFormat::kJson, error))
    Fail(error);
  Row("export the import again", Seconds(start));
  const bool same = Whole(first) == Whole(again);
  std::printf("\nsecond export has the same bytes as the first: %s\n", same ? "yes" : "NO");

  fs::current_path(dir.parent_path());
  if (!keep) fs::remove_all(dir);
  return same ? 0 : 1;
}
