// The performer tree over catalogues of 1,000 to 100,000 recordings: the
// time of a whole rebuild (as on regaining the focus) and of expanding a
// recording with three performers, each the median of --runs, beside the
// time of a plain scan of RECORDINGS in record order with one look-up in
// PERFORMERS for each recording, the least any rebuild must read. A rebuild
// should cost per recording no more than twice the scan, at every size.
// Then the same tree in the Qt view (offscreen): the time from starting the
// procedure until every recording is drawn, the heap it took per node, the
// time of expanding and of collapsing the recording there, and of one
// click on a row as the runtime takes it, and of a key on the tree until the
// program has taken the highlight it moved.
//
//   trees [--sizes 10,1000,10000,100000] [--runs N] [--dir FOLDER] [--keep]
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/OpenSharedFile.h"
#include "app/catalogue/RecordOperations.h"
#include "app/trees/TreeWindows.h"
#include "bench/engine_vs_sqlite/CatalogueGenerator.h"
#include "bench/support/Figures.h"
#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "platform/TestDriver.h"
#include "platform/Window.h"
#include "storage/PageFile.h"
#include "ui/qt/QtView.h"

namespace songloft::bench {
namespace {

namespace op = driver::op;
namespace field = app::performer_tree;

struct Options : SizedOptions {
  Options() {
    sizes = {10, 1000, 10000, 100000};
    runs = 5;
  }
};

bool Create(driver::FileControlBlock& block) {
  return driver::Perform(block, op::kCreate).error == 0 &&
         driver::Perform(block, op::kOpen, {app::kSharedOpenMode}).error == 0;
}

// The performers recording n has: 0 to 3, while its number fits a link.
int PerformersOf(int number) {
  // Recording 3 gets three performers, 4 none and 7 three again, so each four recordings in a row
  // share six: 1,000 recordings give 1,500 performers while the numbers stay linkable.
  return number <= app::kHighestLinkableReference ? number % 4 : 0;
}

// Writes `count` generated recordings and their performers into folder.
bool MakeCatalogue(const std::filesystem::path& folder, int count) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  app::RecordingsFile recordings(app::kRecordingsDeclaration);
  app::PerformersFile performers(app::kPerformersDeclaration);
  bool ok = Create(recordings.block) && Create(performers.block);
  CatalogueGenerator generator(20261220);
  constexpr int kBatch = 10000;
  for (int number = 1; ok && number <= count; number += kBatch) {
    ok = driver::Perform(recordings.block, op::kStream).error == 0 &&
         driver::Perform(performers.block, op::kStream).error == 0;
    for (int n = number; ok && n < number + kBatch && n <= count; ++n) {
      const GeneratedRecording recording = generator.Recording(n);
      FillRecord(recording, recordings.record,
                 {recordings.Notes().data(), recordings.Notes().size()});
      ok = driver::Perform(recordings.block, op::kAdd).error == 0;
      for (int p = 0; ok && p < PerformersOf(n); ++p) {
        performers.record.reference_number = app::LinkFromReference(n);
        app::AssignText(performers.record.performersDetails,
                        recording.artist + " (" + std::to_string(p + 1) + ")");
        std::fill(performers.Notes().begin(), performers.Notes().end(), ' ');
        ok = driver::Perform(performers.block, op::kAdd).error == 0;
      }
    }
    ok = ok && driver::Perform(recordings.block, op::kFlush).error == 0 &&
         driver::Perform(performers.block, op::kFlush).error == 0;
  }
  if (!ok)
    std::fprintf(stderr, "making the catalogue failed: %s\n", driver::LastErrorText().c_str());
  driver::Perform(recordings.block, op::kClose);
  driver::Perform(performers.block, op::kClose);
  app::ForgetOpenFile(recordings.block);
  app::ForgetOpenFile(performers.block);
  std::filesystem::current_path(previous);
  return ok;
}

// What every rebuild reads at least: each recording in record order, and
// one performer read at its number. Counts the recordings.
bool PlainScan(app::RecordingsFile& recordings, app::PerformersFile& performers, int* count) {
  *count = 0;
  if (driver::Perform(recordings.block, op::kSetFile).error != 0) return false;
  for (;;) {
    driver::Perform(recordings.block, op::kNoMemo);
    const int32_t result = driver::Perform(recordings.block, op::kNext).error;
    if (result == driver::error::kRecordNotAvailable) return true;
    if (result != 0) return false;
    ++*count;
    performers.record.reference_number = app::LinkFromReference(recordings.record.reference_number);
    if (driver::Perform(performers.block, op::kSetKeyValue, {app::kPerformersByReference}).error !=
        0)
      return false;
    driver::Perform(performers.block, op::kNoMemo);
    const int32_t child = driver::Perform(performers.block, op::kNext).error;
    if (child != 0 && child != driver::error::kRecordNotAvailable) return false;
  }
}

// The three times are medians in microseconds: scan and rebuild for the whole catalogue, expand
// for a single node.
struct Row {
  int size = 0;
  double scan = 0, rebuild = 0, expand = 0;
};

Row Measure(const std::filesystem::path& folder, int size, int runs) {
  Row row;
  row.size = size;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  storage::SetTransactionFilePath((folder / "pagefile.tcf").string());
  {
    platform::TestDriver driver;
    platform::StartProcedure([] { app::BrowsePerformerTree(); }, 25000);
    driver.WaitUntilIdle();
    const platform::WindowId window = driver.FindWindow(app::kPerformerTreeLabel);
    driver.Activate(window);  // the activation of opening is no regain of the focus
    // The node to expand: recording 3, with three performers (the
    // recordings stand in their numbers' order).
    constexpr int node = 3;
    if (driver.Read(window).Control(field::List)->rows.at(node - 1).level >= 0) {
      std::fprintf(stderr, "recording 3 shows no performers\n");
    }

    app::RecordingsFile recordings(app::kRecordingsDeclaration);
    app::PerformersFile performers(app::kPerformersDeclaration);
    driver::Perform(recordings.block, op::kOpen, {app::kSharedOpenMode});
    driver::Perform(performers.block, op::kOpen, {app::kSharedOpenMode});
    std::vector<double> scans, rebuilds, expands;
    for (int i = 0; i < runs; ++i) {
      int counted = 0;
      scans.push_back(
          Time([&] { return PlainScan(recordings, performers, &counted) && counted == size; }));
      rebuilds.push_back(Time([&] { return driver.Activate(window); }));
      expands.push_back(Time([&] { return driver.ToggleNode(window, field::List, node); }));
      driver.ToggleNode(window, field::List, node);  // collapsed again: the next expand reads
    }
    driver::Perform(recordings.block, op::kClose);
    driver::Perform(performers.block, op::kClose);
    app::ForgetOpenFile(recordings.block);
    app::ForgetOpenFile(performers.block);
    row.scan = Median(scans);
    row.rebuild = Median(rebuilds);
    row.expand = Median(expands);
    driver.PressButton(window, field::Finish);
    platform::Runtime::Current().WaitUntilNoProcedures(platform::TestDriver::StuckAfterMs);
  }
  std::filesystem::current_path(previous);
  return row;
}

// Heap bytes in use, taken or mapped.
double HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// Runs the view's events until `done`, for at most two minutes.
bool ViewUntil(const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

struct ViewRow {
  double open = 0, bytes_per_node = 0, expand = 0, collapse = 0, click = 0, key = 0;
};

ViewRow MeasureView(const std::filesystem::path& folder, int size, int runs) {
  ViewRow row;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  platform::Runtime& runtime = platform::Runtime::Current();
  runtime.Reset();
  {
    ui::QtView view(runtime);
    runtime.Install(&view, platform::TimerMode::Manual);
    const double heap_before = HeapInUse();
    platform::WindowId window = 0;
    QTreeView* tree = nullptr;
    row.open = Time([&] {
      platform::StartProcedure([] { app::BrowsePerformerTree(); }, 25000);
      return ViewUntil([&] {
        window = runtime.FindOpenWindow(app::kPerformerTreeLabel);
        tree = window == 0 ? nullptr
                           : qobject_cast<QTreeView*>(view.ControlWidget(window, field::List));
        return tree != nullptr && tree->model()->rowCount() == size && runtime.Idle();
      });
    });
    row.bytes_per_node = (HeapInUse() - heap_before) / size;
    std::vector<double> expands, collapses, clicks, keys;
    const auto highlighted = [&] {
      return platform::AsInteger(runtime.Get(window, field::List, platform::Property::Selected));
    };
    for (int i = 0; tree != nullptr && i < runs; ++i) {
      const auto node = [tree] { return tree->model()->index(2, 0); };  // recording 3
      expands.push_back(Time([&] {
        tree->expand(node());
        return ViewUntil([&] { return tree->model()->rowCount(node()) == 3 && runtime.Idle(); });
      }));
      collapses.push_back(Time([&] {
        tree->collapse(node());
        return ViewUntil([&] { return tree->model()->rowCount(node()) == 0 && runtime.Idle(); });
      }));
      for (int click = 0; click < 100; ++click) {
        clicks.push_back(Time([&] {
          runtime.ListRowChosen(window, field::List, 1 + click % 10, platform::MouseKey::Left);
          return true;
        }));
      }
      // Up and down between rows 9 and 10, each until the program has
      // taken the highlight the key moved.
      for (int press = 0; press < 20; ++press) {
        const bool up = press % 2 == 0;
        // The view shows the program's highlight before the key moves it.
        ViewUntil([&] {
          return runtime.Idle() && tree->currentIndex().row() == (up ? 9 : 8) &&
                 highlighted() == (up ? 10 : 9);
        });
        // A redraw still queued would put the old highlight back under the key.
        QCoreApplication::sendPostedEvents();
        keys.push_back(Time([&] {
          QKeyEvent key(QEvent::KeyPress, up ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier);
          QApplication::sendEvent(tree, &key);
          return ViewUntil([&] { return highlighted() == (up ? 9 : 10) && runtime.Idle(); });
        }));
      }
    }
    row.expand = Median(expands);
    row.collapse = Median(collapses);
    row.click = Median(clicks);
    row.key = Median(keys);
    runtime.PressControl(window, field::Finish);
    ViewUntil([&] { return runtime.LiveProcedures() == 0; });
    runtime.Reset();
  }
  std::filesystem::current_path(previous);
  return row;
}

int Run(const Options& options) {
  std::filesystem::path dir = options.dir;
  if (dir.empty()) {
    std::string pattern = (std::filesystem::current_path() / "trees-bench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    dir = pattern;
  }
  std::printf(
      "performer tree, median of %d runs; scan: RECORDINGS in record order with one\n"
      "PERFORMERS look-up each\n\n",
      options.runs);
  std::printf("%10s %11s %11s %9s %12s %12s %11s\n", "records", "scan ms", "rebuild ms", "ratio",
              "scan us/rec", "rebuild us/rec", "expand us");
  std::vector<Row> rows;
  std::vector<ViewRow> views;
  for (int size : options.sizes) {
    const std::filesystem::path folder = dir / std::to_string(size);
    if (!MakeCatalogue(folder, size)) return 1;
    const Row row = Measure(folder, size, options.runs);
    rows.push_back(row);
    views.push_back(MeasureView(folder, size, options.runs));
    std::printf("%10d %11.1f %11.1f %9.2f %12.2f %14.2f %11.0f\n", row.size, row.scan / 1000,
                row.rebuild / 1000, row.rebuild / row.scan, row.scan / row.size,
                row.rebuild / row.size, row.expand);
    std::fflush(stdout);
    if (!options.keep) std::filesystem::remove_all(folder);
  }
  // A tree of 10 recordings is too small to be timed per recording.
  const auto first_large =
      std::find_if(rows.begin(), rows.end(), [](const Row& row) { return row.size >= 1000; });
  if (first_large != rows.end() && first_large != rows.end() - 1) {
    const Row& small = *first_large;
    const Row& large = rows.back();
    std::printf("\nper recording, largest / smallest: scan %.2f, rebuild %.2f; expand %.2f\n",
                (large.scan / large.size) / (small.scan / small.size),
                (large.rebuild / large.size) / (small.rebuild / small.size),
                large.expand / small.expand);
  }
  std::printf(
      "\nin the Qt view (offscreen): opening until every recording is drawn, the heap\n"
      "taken per node, expanding and collapsing recording 3 until drawn, one click\n"
      "as the runtime takes it, and a key (up or down) on the tree until the\n"
      "program has taken the highlight it moved\n\n");
  std::printf("%10s %11s %14s %11s %12s %10s %10s\n", "records", "open ms", "bytes/node",
              "expand us", "collapse us", "click us", "key us");
  for (std::size_t i = 0; i < views.size(); ++i) {
    std::printf("%10d %11.1f %14.0f %11.0f %12.0f %10.1f %10.0f\n", rows[i].size,
                views[i].open / 1000, views[i].bytes_per_node, views[i].expand, views[i].collapse,
                views[i].click, views[i].key);
  }
  if (!options.keep && options.dir.empty()) std::filesystem::remove_all(dir);
  return 0;
}

}  // namespace
}  // namespace songloft::bench

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  songloft::bench::Options options;
  for (int i = 1; i < argc; ++i) {
    if (!songloft::bench::TakeSizedOption(argc, argv, &i, &options)) {
      std::fprintf(
          stderr,
          "usage: trees [--sizes 10,1000,10000,100000] [--runs N] [--dir FOLDER] [--keep]\n");
      return 2;
    }
  }
  return songloft::bench::Run(options);
}
