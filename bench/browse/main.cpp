// The recordings browse over catalogues of 1,000 to 1,000,000 recordings:
// the time of a step past the page's edge, a page turn, a jump to each end,
// a thumb released and an order changed, each the median of --runs, and the
// process's resident memory after each size, whole and its own. The browse
// holds one page whatever the size, so every figure but the whole resident
// set, which counts the pages of the file's map it touched, should stay
// flat.
//
//   browse [--sizes 1000,10000,...] [--runs N] [--dir FOLDER] [--keep] [--reuse]
//   browse --make FOLDER --count N   (a data folder to try the program on)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/browse/BrowseRecordings.h"
#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/OpenSharedFile.h"
#include "bench/engine_vs_sqlite/CatalogueGenerator.h"
#include "bench/support/Figures.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "platform/Events.h"
#include "platform/TestDriver.h"
#include "platform/Window.h"
#include "storage/PageFile.h"

namespace songloft::bench {
namespace {

namespace op = driver::op;
namespace field = app::browse_recordings;
namespace Event = platform::Event;

struct Options : SizedOptions {
  Options() {
    sizes = {1000, 10000, 100000, 1000000};
    runs = 25;
  }
  bool reuse = false;  // catalogues a --keep run left in --dir are browsed again
  std::filesystem::path make;
  int count = 2000;
};

// Writes `count` generated recordings into folder/RECORDINGS.PGF.
bool MakeCatalogue(const std::filesystem::path& folder, int count) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  std::filesystem::remove("RECORDINGS.PGF");
  app::RecordingsFile file(app::kRecordingsDeclaration);
  bool ok = driver::Perform(file.block, op::kCreate).ok() &&
            driver::Perform(file.block, op::kOpen, {app::kSharedOpenMode}).ok();
  CatalogueGenerator generator(20261220);
  constexpr int kBatch = 10000;
  // One transaction per batch: a stream would commit every 40 changed
  // pages, four flushes each time.
  for (int number = 1; ok && number <= count; number += kBatch) {
    ok = driver::Perform(file.block, op::kLogout).ok();
    for (int n = number; ok && n < number + kBatch && n <= count; ++n) {
      FillRecord(generator.Recording(n), file.record, {file.Notes().data(), file.Notes().size()});
      ok = driver::Perform(file.block, op::kAdd).ok();
    }
    ok = ok && driver::Perform(file.block, op::kCommit).ok();
  }
  if (!ok)
    std::fprintf(stderr, "making the catalogue failed: %s\n", driver::LastErrorText().c_str());
  driver::Perform(file.block, op::kClose);
  std::filesystem::current_path(previous);
  return ok;
}

// A field of /proc/self/status in KiB: VmRSS the whole resident set, which
// counts the pages of the catalogue's map the browse touched (the kernel's
// page cache, shared and given back when needed), RssAnon the memory of the
// process's own.
long StatusKib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  }
  return -1;
}

struct Row {
  int size = 0;
  double step = 0, page = 0, end = 0, start = 0, thumb = 0, order = 0;
  long resident_kib = 0;
  long own_kib = 0;
};

Row Measure(const std::filesystem::path& folder, int size, int runs) {
  Row row;
  row.size = size;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  storage::SetTransactionFilePath((folder / "pagefile.tcf").string());
  {
    platform::TestDriver driver;
    platform::StartProcedure([] { app::BrowseRecordings(); }, 50000);
    driver.WaitUntilIdle();
    const platform::WindowId window = driver.FindWindow(app::kBrowseRecordingsLabel);
    const platform::WindowSnapshot snapshot = driver.Read(window);
    const int shown = static_cast<int>(
        platform::AsInteger(snapshot.Control(field::List)->Get(platform::Property::RowsShown)));
    auto scroll = [&](int event) { return driver.ScrollList(window, field::List, event); };
    std::vector<double> steps, pages, ends, starts, thumbs, orders;
    driver.ChooseRow(window, field::List, shown);
    for (int i = 0; i < runs; ++i) steps.push_back(Time([&] { return scroll(Event::ScrollDown); }));
    for (int i = 0; i < runs; ++i) pages.push_back(Time([&] { return scroll(Event::PageDown); }));
    for (int i = 0; i < runs; ++i) {
      ends.push_back(Time([&] { return scroll(Event::ScrollBottom); }));
      starts.push_back(Time([&] { return scroll(Event::ScrollTop); }));
    }
    for (int i = 0; i < runs; ++i) {
      const int position = 5 + (i * 37) % 90;
      thumbs.push_back(Time([&] { return driver.ReleaseThumb(window, field::List, position); }));
    }
    for (int i = 0; i < runs; ++i) {
      const int tab = 1 + (i + 1) % 5;
      orders.push_back(Time([&] { return driver.ChooseTab(window, field::Sheet, tab); }));
    }
    row.step = Median(steps);
    row.page = Median(pages);
    row.end = Median(ends);
    row.start = Median(starts);
    row.thumb = Median(thumbs);
    row.order = Median(orders);
    row.resident_kib = StatusKib("VmRSS");
    row.own_kib = StatusKib("RssAnon");
    driver.CloseWindow(window);
  }
  std::filesystem::current_path(previous);
  return row;
}

int Run(const Options& options) {
  if (!options.make.empty()) {
    if (!MakeCatalogue(options.make, options.count)) return 1;
    std::printf("%d recordings in %s\n", options.count, options.make.c_str());
    return 0;
  }
  std::filesystem::path dir = options.dir;
  if (dir.empty()) {
    std::string pattern = (std::filesystem::current_path() / "browse-bench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    dir = pattern;
  }
  std::printf("recordings browse, median of %d runs, microseconds\n\n", options.runs);
  std::printf("%10s %9s %9s %9s %9s %9s %9s %12s %12s\n", "records", "step", "page", "to end",
              "to start", "thumb", "order", "resident KiB", "own KiB");
  std::vector<Row> rows;
  for (int size : options.sizes) {
    const std::filesystem::path folder = dir / std::to_string(size);
    const bool kept = options.reuse && std::filesystem::exists(folder / "RECORDINGS.PGF");
    if (!kept && !MakeCatalogue(folder, size)) return 1;
    const Row row = Measure(folder, size, options.runs);
    rows.push_back(row);
    std::printf("%10d %9.0f %9.0f %9.0f %9.0f %9.0f %9.0f %12ld %12ld\n", row.size, row.step,
                row.page, row.end, row.start, row.thumb, row.order, row.resident_kib, row.own_kib);
    std::fflush(stdout);
    if (!options.keep) std::filesystem::remove_all(folder);
  }
  if (rows.size() >= 2) {
    const Row& small = rows.front();
    const Row& large = rows.back();
    std::printf(
        "\nlargest / smallest: step %.2f, page %.2f, to end %.2f, to start %.2f, "
        "thumb %.2f, order %.2f\n",
        large.step / small.step, large.page / small.page, large.end / small.end,
        large.start / small.start, large.thumb / small.thumb, large.order / small.order);
  }
  if (!options.keep && options.dir.empty()) std::filesystem::remove_all(dir);
  return 0;
}

}  // namespace
}  // namespace songloft::bench

int main(int argc, char** argv) {
  songloft::bench::Options options;
  for (int i = 1; i < argc; ++i) {
    if (songloft::bench::TakeSizedOption(argc, argv, &i, &options)) continue;
    const std::string argument = argv[i];
    const bool has_value = i + 1 < argc;
    if (argument == "--reuse") {
      options.reuse = true;
    } else if (argument == "--make" && has_value) {
      options.make = argv[++i];
    } else if (argument == "--count" && has_value) {
      options.count = std::max(0, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr,
                   "usage: browse [--sizes 1000,10000,...] [--runs N] [--dir FOLDER] [--keep]\n"
                   "       [--reuse]\n"
                   "       browse --make FOLDER [--count N]\n");
      return 2;
    }
  }
  return songloft::bench::Run(options);
}
