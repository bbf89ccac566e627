// engine_vs_sqlite: the same catalogue of recordings built and used in the
// PAGEFILE engine and in SQLite, side by side, printed as one table of
// median times (engine, SQLite, engine / SQLite), with SQLite a second time
// reading through a memory map as the engine does, file sizes and the peak
// memory around the large scan.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <numeric>
#include <string>
#include <vector>

#include "bench/engine_vs_sqlite/CatalogueGenerator.h"
#include "bench/engine_vs_sqlite/EngineCatalogue.h"
#include "bench/engine_vs_sqlite/FlushCost.h"
#include "bench/engine_vs_sqlite/Measurements.h"
#include "bench/engine_vs_sqlite/SqliteCatalogue.h"
#include "os/FileSystem.h"
#include "storage/PageFile.h"

namespace fs = std::filesystem;
using namespace songloft::bench;

namespace {

// Parses the options, builds one seeded catalogue in each of three stores and times numbered
// workloads on them. Run prepares the sides and the shared inputs, then hands each workload to
// Compare, which measures side by side and adds a row to figures_. Workload 1 leaves the base
// catalogue that most later workloads read in place or copy, so it, or the build that stands in
// for it, has to come first. File sizes, commit costs and memory gather in extras_ along the way,
// and Print or PrintJson shows everything at the end.
constexpr uint64_t kSeed = 0x50A61F7;
// Recordings per transaction when a catalogue is built outside the timings.
constexpr int64_t kBuildBatch = 10000;

// The defaults are the full sizes. ParseOptions changes them in the order of the arguments, so a
// later option wins over an earlier one.
struct Options {
  int64_t adds = 100000;        // 1: adds in one transaction; also the size of the catalogue
  int64_t singleAdds = 2000;    // 2: adds each committed on its own
  int64_t lookups = 100000;     // 4
  int64_t changes = 10000;      // 5
  int64_t deletes = 10000;      // 6
  int64_t largeScan = 1000000;  // 7
  int64_t cacheMiB = -1;        // the engine's page cache budget; -1 keeps its default
  int runs = 3;
  bool json = false;
  bool keep = false;
  bool reuseLarge = false;  // a large catalogue kept in the folder by --keep is used again
  fs::path folder;
  std::vector<std::string> only;  // workload numbers to run; empty for all
};

void Usage() {
  std::fprintf(stderr,
               "usage: engine_vs_sqlite [--quick] [--json] [--runs N] [--adds N]\n"
               "       [--single-adds N] [--lookups N] [--changes N] [--deletes N]\n"
               "       [--large-scan N] [--only 1,2,...] [--dir FOLDER] [--keep]\n"
               "       [--cache-mib N] [--reuse-large]\n"
               "Sizes default to 100000 adds, 2000 single adds, 100000 look-ups,\n"
               "10000 changes, 10000 deletes and a 1000000-record scan; --quick\n"
               "runs sizes that finish within a minute; --cache-mib sets the\n"
               "engine's page cache budget per file (default 32); --reuse-large\n"
               "scans the large catalogue a --keep run left in --dir again.\n");
}

// Takes a whole decimal number from zero up: "250" gives 250, while "", "12x" and "-1" are refused
// and leave value as it was.
bool ParseCount(const char* text, int64_t& value) {
  char* end = nullptr;
  const long long parsed = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || parsed < 0) return false;
  value = parsed;
  return true;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool hasValue = i + 1 < argc;
    int64_t value = 0;
    // Reads the argument after the option and moves i past it, so the loop does not take the
    // number for an option. The target keeps its default when the number is missing or malformed.
    auto count = [&](int64_t& target) {
      if (!hasValue || !ParseCount(argv[++i], value)) return false;
      target = value;
      return true;
    };
    // Sets six sizes at once, so it belongs before the sizes meant to differ: "--quick --adds 500"
    // gives 500 adds, the other order gives 10,000.
    if (argument == "--quick") {
      options.adds = 10000;
      options.singleAdds = 100;
      options.lookups = 20000;
      options.changes = 1000;
      options.deletes = 1000;
      options.largeScan = 50000;
    } else if (argument == "--json") {
      options.json = true;
    } else if (argument == "--keep") {
      options.keep = true;
    } else if (argument == "--reuse-large") {
      options.reuseLarge = true;
    } else if (argument == "--runs") {
      int64_t runs = 0;
      if (!count(runs) || runs < 1 || runs > 99) return false;
      options.runs = static_cast<int>(runs);
    } else if (argument == "--adds") {
      // At least one recording is needed, because the look-ups draw their reference numbers from 1
      // to this count.
      if (!count(options.adds) || options.adds < 1) return false;
    } else if (argument == "--single-adds") {
      if (!count(options.singleAdds)) return false;
    } else if (argument == "--lookups") {
      if (!count(options.lookups)) return false;
    } else if (argument == "--changes") {
      if (!count(options.changes)) return false;
    } else if (argument == "--deletes") {
      if (!count(options.deletes)) return false;
    } else if (argument == "--large-scan") {
      if (!count(options.largeScan)) return false;
    } else if (argument == "--cache-mib") {
      if (!count(options.cacheMiB) || options.cacheMiB > 65536) return false;
    } else if (argument == "--only" && hasValue) {
      std::string list = argv[++i];
      std::size_t start = 0;
      // Splits at the commas, with the end of the text standing in for a last comma: "1,3a" gives
      // "1" from 0 to 1 and "3a" from 2 to 4, then start is 5 and the loop ends. A trailing comma
      // adds an empty entry, which matches no workload.
      while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        options.only.push_back(list.substr(start, comma - start));
        start = comma + 1;
      }
    } else if (argument == "--dir" && hasValue) {
      options.folder = argv[++i];
    } else {
      return false;
    }
  }
  // Changes and deletes pick distinct recordings of the catalogue.
  options.changes = std::min(options.changes, options.adds);
  // The deletes index the shuffled reference numbers from the front, so a larger count would run
  // past their end.
  options.deletes = std::min(options.deletes, options.adds);
  return true;
}

// Puts a comma where the digits left are a multiple of three: 1234567 has six left at the 2 and
// three left at the 5, giving 1,234,567. The test for the sign keeps -123456 from becoming
// -,123,456.
std::string Thousands(int64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-') grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// Four decimals, so times show down to a tenth of a millisecond; a side without a result shows
// n/a.
std::string Seconds(const std::optional<double>& seconds) {
  if (!seconds) return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", *seconds);
  return text;
}

// One row of the table.
struct Figure {
  std::string number;
  std::string workload;
  // Median seconds for each side, empty when it failed or could not run the workload; the reason
  // then stands in note.
  std::optional<double> engine;
  std::optional<double> sqlite;
  std::optional<double> sqliteMapped;
  std::string note;
};

// A side of the comparison: a store and its folders.
struct Side {
  // Names the side's folder and its entries in the output, and tells Compare which column to fill.
  // Compare and NotePagePool test for these exact words, so a rename has to reach them too.
  std::string name;
  std::unique_ptr<CatalogueStore> store;
  fs::path base;  // the catalogue built by workload 1, reused by the others
  fs::path work;  // scratch copies
  fs::path large;
  // Set once this run has built the base in full. The workloads that need the base give a note
  // instead of a time while it is false.
  bool baseReady = false;
  // A side that keeps its catalogue in the same files as this one, whose
  // large catalogue is copied rather than built again.
  Side* sameFiles = nullptr;
};

class Benchmark {
 public:
  explicit Benchmark(Options options) : options_(std::move(options)), generator_(kSeed) {}

  int Run();

 private:
  // Compares the whole number, so the two scans are chosen as 3a and 3b; a plain 3 chooses
  // neither.
  bool Wanted(const char* number) const {
    return options_.only.empty() ||
           std::find(options_.only.begin(), options_.only.end(), number) != options_.only.end();
  }
  // Runs timed once per run and gives the median, or the first failure in
  // note. prepare is not timed.
  std::optional<double> Measure(Side& side, const std::function<bool()>& prepare,
                                const std::function<bool()>& timed,
                                const std::function<bool()>& finish, std::string& note);
  bool Build(Side& side, const fs::path& folder, int64_t count, std::string& note);
  bool CopyCatalogue(Side& side, const fs::path& from, const fs::path& to);
  // The engine's page pool after a workload, its files still open: the
  // memory taken from the system against the blocks in use in it.
  void NotePagePool(const Side& side, const char* number);
  void Compare(const char* number, const std::string& workload,
               const std::function<std::optional<double>(Side&, std::string&)>& measure);
  void Print() const;
  void PrintJson() const;

  Options options_;
  CatalogueGenerator generator_;
  // Generated before the first timing, so that workload 1 measures the stores and not the making
  // of titles and notes. Workload 8 takes its start titles from here as well.
  std::vector<GeneratedRecording> catalogue_;  // the recordings of workload 1
  // Side::sameFiles points into this vector, so it must not grow once that pointer is set.
  std::vector<Side> sides_;
  std::vector<Figure> figures_;
  std::vector<std::string> notes_;
  // Figures beside the times, under file_bytes, commit, page_pool and memory. A group is there
  // only when its workload ran and had something to report, so readers test for it first.
  nlohmann::json extras_ = nlohmann::json::object();
};

// Either prepare or finish may be null and is then left out. The first failure of a step ends the
// measurement and drops the times already taken, so a median stands for the full number of runs.
std::optional<double> Benchmark::Measure(Side& side, const std::function<bool()>& prepare,
                                         const std::function<bool()>& timed,
                                         const std::function<bool()>& finish, std::string& note) {
  std::vector<double> seconds;
  for (int run = 0; run < options_.runs; ++run) {
    if (prepare && !prepare()) {
      note = side.name + ": " + side.store->LastError();
      return std::nullopt;
    }
    const Clock::time_point start = Clock::now();
    const bool worked = timed();
    const double elapsed = SecondsSince(start);
    if (!worked) {
      note = side.name + ": " + side.store->LastError();
      // finish does not run after a failed workload, so the store is closed here for the next user
      // of the side. The error text is taken first, because closing may replace it.
      side.store->Close();
      return std::nullopt;
    }
    if (finish && !finish()) {
      note = side.name + ": " + side.store->LastError();
      return std::nullopt;
    }
    seconds.push_back(elapsed);
  }
  // There is at least one time here, as ParseOptions refuses fewer than one run.
  return Median(seconds);
}

// Starts its own generator from the common seed, so recording n is the same one that catalogue_
// holds and the same on each side. A count of zero leaves an empty catalogue. The store is closed
// again on success, so that its files can be copied or measured.
bool Benchmark::Build(Side& side, const fs::path& folder, int64_t count, std::string& note) {
  CatalogueStore& store = *side.store;
  fs::create_directories(folder);
  if (!store.Create(folder)) {
    note = side.name + ": " + store.LastError();
    return false;
  }
  // Loaded in batches, as a collector importing a large catalogue would:
  // one transaction per batch keeps the work of each commit bounded.
  const bool transaction = !store.TransactionUnavailable();
  CatalogueGenerator generator(kSeed);
  for (int64_t n = 1; n <= count; ++n) {
    // With 25,000 recordings the batches start at 1, 10,001 and 20,001 and end at 10,000, 20,000
    // and 25,000; the test against count commits the short last one.
    const bool batchStarts = (n - 1) % kBuildBatch == 0;
    const bool batchEnds = n % kBuildBatch == 0 || n == count;
    // The order of the tests matters: Begin runs before the first add of a batch and Commit after
    // its last, and a failure in one stops the rest. A store without transactions takes the adds
    // alone.
    if ((transaction && batchStarts && !store.Begin()) ||
        !store.Add(generator.Recording(static_cast<int32_t>(n))) ||
        (transaction && batchEnds && !store.Commit())) {
      note = side.name + ": " + store.LastError();
      store.Close();
      return false;
    }
  }
  if (!store.Close()) {
    note = side.name + ": " + store.LastError();
    return false;
  }
  return true;
}

// Replaces the files of an earlier copy, so that a run does not see the changes of the one before
// it. The store should be closed on both folders, or the copy may miss what it has not written
// yet.
bool Benchmark::CopyCatalogue(Side& side, const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::create_directories(to, error);
  for (const fs::path& file : side.store->Files(from)) {
    // Files lists what a store may have, not what is there at the moment, so an absent file is
    // passed over.
    if (!fs::exists(file)) continue;
    fs::copy_file(file, to / file.filename(), fs::copy_options::overwrite_existing, error);
    if (error) return false;
  }
  return true;
}

void Benchmark::NotePagePool(const Side& side, const char* number) {
  // The figures come from the engine's own page cache, so they would say nothing about the SQLite
  // sides.
  if (side.name != "engine") return;
  const songloft::storage::PageCacheMemory use = songloft::storage::CurrentPageCacheMemory();
  // With nothing committed there is no share in use to report, and the entry is left out.
  if (use.committed_bytes == 0) return;
  extras_["page_pool"][number] = {{"committed_kib", use.committed_bytes / 1024},
                                  {"held_kib", use.held_bytes / 1024}};
}

void Benchmark::Compare(const char* number, const std::string& workload,
                        const std::function<std::optional<double>(Side&, std::string&)>& measure) {
  // Leaves before measuring, so an unwanted workload also costs no copying or building and gets no
  // row.
  if (!Wanted(number)) return;
  Figure figure{number, workload, std::nullopt, std::nullopt, std::nullopt, ""};
  // The sides run in the order of sides_, which workload 7 relies on to find the plain SQLite
  // files before the mapped side wants them.
  for (Side& side : sides_) {
    std::string note;
    std::optional<double> seconds = measure(side, note);
    (side.name == "engine"   ? figure.engine
     : side.name == "sqlite" ? figure.sqlite
                             : figure.sqliteMapped) = seconds;
    // One row has one note for all the sides, so the parts are joined with semicolons; the callers
    // put the side's name in front of their own.
    if (!note.empty()) figure.note += (figure.note.empty() ? "" : "; ") + note;
  }
  // Progress on stderr, so that a long run that is stopped still tells.
  std::fprintf(stderr, "  %-3s %-46s engine %s s, sqlite %s s, mapped %s s%s%s\n", number,
               workload.c_str(), Seconds(figure.engine).c_str(), Seconds(figure.sqlite).c_str(),
               Seconds(figure.sqliteMapped).c_str(), figure.note.empty() ? "" : "; ",
               figure.note.c_str());
  // Added last, so that figures_.back() is this row as soon as Compare returns; the commit figures
  // after workload 2 read it there.
  figures_.push_back(std::move(figure));
}

// Inputs shared by the sides, such as look-up numbers, shuffled references and new titles, are
// drawn once and before their timings, so that the stores get identical work. Failures in the
// workloads become notes and the run goes on.
int Benchmark::Run() {
  if (options_.folder.empty()) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal. The folder is made in the current directory.
    char pattern[] = "engine_vs_sqlite.XXXXXX";
    if (!mkdtemp(pattern)) {
      std::perror("mkdtemp");
      return 1;
    }
    options_.folder = fs::absolute(pattern);
  } else {
    options_.folder = fs::absolute(options_.folder);
  }
  sides_.push_back({"engine", MakeEngineCatalogue(), {}, {}, {}});
  sides_.push_back({"sqlite", std::make_unique<SqliteCatalogue>(), {}, {}, {}});
  sides_.push_back({"sqlite-mmap", std::make_unique<SqliteCatalogue>(true), {}, {}, {}});
  // Set after the last push_back: growing the vector moves its elements and would leave the
  // pointer dangling.
  sides_[2].sameFiles = &sides_[1];
  for (Side& side : sides_) {
    side.base = options_.folder / side.name / "base";
    side.work = options_.folder / side.name / "work";
    side.large = options_.folder / side.name / "large";
    // The large folder is not made here, because Build and CopyCatalogue create it when workload 7
    // needs it.
    fs::create_directories(side.base);
    fs::create_directories(side.work);
  }
  CatalogueGenerator generator(kSeed);
  for (int64_t n = 1; n <= options_.adds; ++n) {
    catalogue_.push_back(generator.Recording(static_cast<int32_t>(n)));
  }
  const int32_t size = static_cast<int32_t>(options_.adds);

  // 1. Adds inside one transaction; the last run's catalogue is the base of
  // the workloads that follow.
  Compare("1", Thousands(options_.adds) + " adds in one transaction",
          [&](Side& side, std::string& note) -> std::optional<double> {
            CatalogueStore& store = *side.store;
            // The engine can answer this only after a Begin has failed, so on its first turn it
            // goes on to Measure.
            if (auto reason = store.TransactionUnavailable()) {
              note = side.name + ": " + *reason;
              side.baseReady = Build(side, side.base, options_.adds, note);
              return std::nullopt;
            }
            // Each run creates the catalogue anew, untimed, so the adds start from an empty file
            // and the last run leaves the base behind. The close is outside the time, the commit
            // inside it.
            auto result = Measure(
                side, [&] { return store.Create(side.base); },
                [&] {
                  if (!store.Begin()) return false;
                  for (const GeneratedRecording& r : catalogue_) {
                    if (!store.Add(r)) return false;
                  }
                  return store.Commit();
                },
                [&] { return store.Close(); }, note);
            // A failed run may leave half a catalogue, so it is not taken as the base; the loop
            // below builds it again.
            side.baseReady = result.has_value();
            if (result && note.empty()) note = store.TransactionNote();
            return result;
          });
  for (Side& side : sides_) {
    // Reached when workload 1 was not asked for or gave no base. If the engine found in workload 1
    // that it has no bracket to offer, TransactionUnavailable now says so and this build adds
    // without one.
    if (!side.baseReady) {
      std::string note;
      side.baseReady = Build(side, side.base, options_.adds, note);
      if (!side.baseReady) notes_.push_back("building the catalogue failed: " + note);
    }
    if (side.baseReady) {
      extras_["file_bytes"][side.name][std::to_string(options_.adds)] =
          FileBytes(side.store->Files(side.base));
    }
  }
  // Keeps a workload from opening a catalogue that was not built, and puts the reason in the row.
  auto onBase = [&](Side& side, std::string& note, auto&& work) -> std::optional<double> {
    if (!side.baseReady) {
      note = side.name + ": no catalogue";
      return std::nullopt;
    }
    return work();
  };

  // 2. Adds each committed on its own, onto a copy of the catalogue.
  auto singleAdds = [&](Side& side, std::string& note) {
    return onBase(side, note, [&] {
      CatalogueStore& store = *side.store;
      // Another seed gives recordings that do not repeat the catalogue's. It starts afresh on each
      // call, so the sides, and the engine's second pass without flushes, add the same ones.
      CatalogueGenerator extra(kSeed + 1);
      // There is no Begin, so each add stands as a commit of its own. The files are copied anew
      // before each run, since the same reference numbers are added again.
      return Measure(
          side, [&] { return CopyCatalogue(side, side.base, side.work) && store.Open(side.work); },
          [&] {
            for (int64_t n = 1; n <= options_.singleAdds; ++n) {
              // The base holds 1 to size, so numbering goes on from size + 1 and does not meet a
              // reference number already in use.
              if (!store.Add(extra.Recording(static_cast<int32_t>(size + n)))) return false;
            }
            return true;
          },
          [&] { return store.Close(); }, note);
    });
  };
  Compare("2", Thousands(options_.singleAdds) + " adds, each committed", singleAdds);
  // The engine's commit against its four flushes: the flushes alone, and
  // the same adds with flushes that do nothing.
  if (Wanted("2") && options_.singleAdds > 0 && !figures_.empty() && figures_.back().engine) {
    Side& engine = sides_[0];
    std::string note;
    std::optional<double> withoutFlushes;
    {
      NoFlushFileSystem noFlushes;
      // Lives only in this block: the flushes timed after it have to reach the disk, or they would
      // seem to cost nothing.
      songloft::os::ScopedFileSystem installed(noFlushes);
      withoutFlushes = singleAdds(engine, note);
    }
    // Gives the time of a group of four, to set beside one commit. At most 200 groups are timed,
    // so a large number of adds does not stretch this step.
    const auto flushes = SecondsPerFlushes(
        engine.work, 4, static_cast<int>(std::min<int64_t>(options_.singleAdds, 200)));
    const double adds = static_cast<double>(options_.singleAdds);
    nlohmann::json commit;
    // The time per add in milliseconds: 10 seconds for 2,000 adds gives 5.
    commit["commit_ms"] = *figures_.back().engine / adds * 1000;
    commit["four_flushes_ms"] = flushes ? nlohmann::json(*flushes * 1000) : nlohmann::json();
    commit["without_flushes_ms"] =
        withoutFlushes ? nlohmann::json(*withoutFlushes / adds * 1000) : nlohmann::json();
    extras_["commit"] = commit;
  }

  // 3. Scans of the catalogue, in REC:TITLES order and in record order.
  auto scan = [&](Side& side, std::string& note, int64_t (CatalogueStore::*read)()) {
    return onBase(side, note, [&]() -> std::optional<double> {
      CatalogueStore& store = *side.store;
      // Opened once for all the runs and outside the time. Scans change nothing, so they read the
      // base itself and need no copy.
      if (!store.Open(side.base)) {
        note = side.name + ": " + store.LastError();
        return std::nullopt;
      }
      auto result = Measure(
          side, nullptr,
          [&] {
            const int64_t seen = (store.*read)();
            if (seen >= 0 && seen != options_.adds) {
              note = side.name + ": scan read " + std::to_string(seen) + " records";
            }
            // Only a scan that saw every recording counts; a short one would look fast for the
            // wrong reason.
            return seen == options_.adds;
          },
          nullptr, note);
      // Has to come before the close, while the engine still holds the pages the scan read.
      if (read == &CatalogueStore::ScanByTitle) NotePagePool(side, "3a");
      store.Close();
      return result;
    });
  };
  Compare("3a", "scan of " + Thousands(options_.adds) + " in REC:TITLES order",
          [&](Side& side, std::string& note) {
            return scan(side, note, &CatalogueStore::ScanByTitle);
          });
  Compare("3b", "scan of " + Thousands(options_.adds) + " in record order",
          [&](Side& side, std::string& note) {
            return scan(side, note, &CatalogueStore::ScanInRecordOrder);
          });

  // 4. Random look-ups by reference number.
  std::vector<int32_t> lookups;
  // A seed of its own keeps these draws apart from the catalogue's. The shuffle below goes on with
  // the same generator, so the number of look-ups also decides which recordings are changed and
  // deleted.
  SeededRandom random(kSeed + 2);
  for (int64_t i = 0; i < options_.lookups; ++i) {
    // Below gives 0 to size - 1 and the one added makes it 1 to size, the numbers in the base. A
    // number may come up more than once.
    lookups.push_back(static_cast<int32_t>(1 + random.Below(static_cast<uint32_t>(size))));
  }
  Compare("4", Thousands(options_.lookups) + " look-ups by REC:REFERENCE",
          [&](Side& side, std::string& note) {
            return onBase(side, note, [&]() -> std::optional<double> {
              CatalogueStore& store = *side.store;
              if (!store.Open(side.base)) {
                note = side.name + ": " + store.LastError();
                return std::nullopt;
              }
              auto result = Measure(
                  side, nullptr,
                  [&] {
                    for (int32_t reference : lookups) {
                      // A missing recording fails the workload, since each number drawn is in the
                      // base.
                      if (!store.Lookup(reference)) return false;
                    }
                    return true;
                  },
                  nullptr, note);
              store.Close();
              return result;
            });
          });

  // 5 and 6. Changes and deletes of distinct recordings inside one
  // transaction, each run on a fresh copy of the catalogue.
  std::vector<int32_t> shuffled(static_cast<std::size_t>(size));
  std::iota(shuffled.begin(), shuffled.end(), 1);
  // A Fisher-Yates shuffle, going down from the end: slot i - 1 is swapped with one of the first
  // i. Its first entries are then distinct random references, as many as wanted. It is written out
  // because std::shuffle may give another order with another library.
  for (std::size_t i = shuffled.size(); i > 1; --i) {
    std::swap(shuffled[i - 1], shuffled[random.Below(static_cast<uint32_t>(i))]);
  }
  std::vector<std::string> newTitles;
  for (int64_t i = 0; i < options_.changes; ++i) newTitles.push_back(generator.Title());
  // Shared by the changes and the deletes; step does the i-th of them. A failed step returns
  // without a commit and Measure closes the store.
  auto inTransaction = [&](Side& side, std::string& note, int64_t count,
                           const std::function<bool(CatalogueStore&, int64_t)>& step) {
    return onBase(side, note, [&]() -> std::optional<double> {
      CatalogueStore& store = *side.store;
      if (auto reason = store.TransactionUnavailable()) {
        note = side.name + ": " + *reason;
        return std::nullopt;
      }
      auto result = Measure(
          side, [&] { return CopyCatalogue(side, side.base, side.work) && store.Open(side.work); },
          [&] {
            if (!store.Begin()) return false;
            for (int64_t i = 0; i < count; ++i) {
              if (!step(store, i)) return false;
            }
            return store.Commit();
          },
          [&] { return store.Close(); }, note);
      if (result && note.empty()) note = store.TransactionNote();
      return result;
    });
  };
  Compare("5", Thousands(options_.changes) + " title changes in one transaction",
          [&](Side& side, std::string& note) {
            return inTransaction(side, note, options_.changes,
                                 [&](CatalogueStore& store, int64_t i) {
                                   // Changes and deletes walk the same front part of shuffled.
                                   // Each run has its own copy of the base, so the deletes still
                                   // find what the changes touched.
                                   return store.ChangeTitle(shuffled[static_cast<std::size_t>(i)],
                                                            newTitles[static_cast<std::size_t>(i)]);
                                 });
          });
  Compare("6", Thousands(options_.deletes) + " deletes in one transaction",
          [&](Side& side, std::string& note) {
            return inTransaction(side, note, options_.deletes,
                                 [&](CatalogueStore& store, int64_t i) {
                                   return store.Delete(shuffled[static_cast<std::size_t>(i)]);
                                 });
          });

  // 7. A scan of a large catalogue in key order, with the engine's memory
  // watched around it.
  Compare("7", "scan of " + Thousands(options_.largeScan) + " in REC:TITLES order",
          [&](Side& side, std::string& note) -> std::optional<double> {
            CatalogueStore& store = *side.store;
            // Looks only for the files, not for how many recordings they hold. The count after the
            // scan decides, so a kept catalogue has to be used with the --large-scan it was built
            // with.
            const auto built = [&](const Side& of) {
              for (const fs::path& file : of.store->Files(of.large)) {
                if (!fs::exists(file)) return false;
              }
              return true;
            };
            if (options_.reuseLarge && built(side)) {
              // kept by an earlier run
            } else if (side.sameFiles != nullptr && built(*side.sameFiles)) {
              // The plain SQLite side has had its turn by now, so its large files can be copied,
              // which spares building them twice.
              if (!CopyCatalogue(side, side.sameFiles->large, side.large)) {
                note = side.name + ": copying the large catalogue failed";
                return std::nullopt;
              }
            } else if (!Build(side, side.large, options_.largeScan, note)) {
              return std::nullopt;
            }
            extras_["file_bytes"][side.name][std::to_string(options_.largeScan)] =
                FileBytes(store.Files(side.large));
            if (!store.Open(side.large)) {
              note = side.name + ": " + store.LastError();
              return std::nullopt;
            }
            // Memory the builds freed goes back first, so that the figures
            // show what the scan itself holds.
            malloc_trim(0);
            const auto before = ResidentKib();
            // Without this the high-water mark would include the builds. When the kernel refuses,
            // the answer is kept and Print says that the peak is the whole process's.
            const bool reset = ResetPeakResident();
            // Starts sampling here and stops after the runs, so the building and opening are left
            // out of it.
            OwnMemoryPeak ownPeak;
            auto result = Measure(
                side, nullptr,
                [&] {
                  const int64_t seen = store.ScanByTitle();
                  if (seen >= 0 && seen != options_.largeScan) {
                    note = side.name + ": scan read " + std::to_string(seen) + " records";
                  }
                  return seen == options_.largeScan;
                },
                nullptr, note);
            // These readings and the page pool's are taken before the store closes, because they
            // are to show what the scan holds.
            const auto peak = PeakResidentKib();
            const auto peakOwn = ownPeak.Stop();
            const auto anonymous = AnonymousResidentKib();
            const auto mapped = FileResidentKib();
            NotePagePool(side, "7");
            store.Close();
            nlohmann::json memory;
            // A reading the kernel did not give becomes a JSON null, which Print shows as unknown,
            // so it is not mistaken for zero.
            memory["resident_before_kib"] = before ? nlohmann::json(*before) : nlohmann::json();
            memory["peak_resident_kib"] = peak ? nlohmann::json(*peak) : nlohmann::json();
            memory["peak_reset_before_scan"] = reset;
            memory["peak_own_kib"] = peakOwn ? nlohmann::json(*peakOwn) : nlohmann::json();
            memory["anonymous_after_kib"] =
                anonymous ? nlohmann::json(*anonymous) : nlohmann::json();
            memory["file_after_kib"] = mapped ? nlohmann::json(*mapped) : nlohmann::json();
            extras_["memory"][side.name] = memory;
            return result;
          });

  // 8. What a browse page reads: 20 rows in REC:TITLES order without notes,
  // from 1,000 places spread over the catalogue.
  constexpr int kBrowsePages = 1000;
  constexpr int kBrowseRows = 20;
  std::vector<std::string> pageStarts;
  for (int page = 0; page < kBrowsePages && !catalogue_.empty(); ++page) {
    // Spreads the pages evenly: page 7 of 1,000 starts at recording 700 of 100,000. Multiplying
    // first keeps small catalogues spread as well; with fewer than 1,000 recordings some starts
    // repeat.
    const std::size_t at = static_cast<std::size_t>(page) * catalogue_.size() / kBrowsePages;
    pageStarts.push_back(catalogue_[at].title);
  }
  Compare("8",
          Thousands(kBrowsePages) + " browse pages of " + std::to_string(kBrowseRows) +
              " in REC:TITLES order, no notes",
          [&](Side& side, std::string& note) {
            return onBase(side, note, [&]() -> std::optional<double> {
              CatalogueStore& store = *side.store;
              if (!store.Open(side.base)) {
                note = side.name + ": " + store.LastError();
                return std::nullopt;
              }
              auto result = Measure(
                  side, nullptr,
                  [&] {
                    const int64_t read = store.BrowsePages(pageStarts, kBrowseRows);
                    if (read < 0) note = side.name + ": " + store.LastError();
                    // Asks only for some rows, not for the full 20,000, since a page that starts
                    // near the last title may come out short.
                    return read > 0;
                  },
                  nullptr, note);
              NotePagePool(side, "8");
              store.Close();
              return result;
            });
          });

  if (options_.json) {
    PrintJson();
  } else {
    Print();
  }
  // Stores are closed before their files go. The whole folder is removed, one named with --dir
  // included, so --keep is needed to have the large catalogue for --reuse-large.
  if (!options_.keep) {
    for (Side& side : sides_) side.store->Close();
    std::error_code ignored;
    fs::remove_all(options_.folder, ignored);
  }
  return 0;
}

// Below one the engine was faster: 1.5 s against 3 s gives 0.50. A missing time, or one of zero to
// divide by, gives n/a.
std::string Ratio(const std::optional<double>& engine, const std::optional<double>& other) {
  if (!engine || !other || *other <= 0) return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", *engine / *other);
  return text;
}

// Prints the rows first, then the notes under their workload numbers, then whichever groups of
// extras_ were filled.
void Benchmark::Print() const {
  std::printf(
      "engine_vs_sqlite: median of %d runs; seconds; ratio = engine / SQLite;\n"
      "mapped = SQLite reading through a memory map (PRAGMA mmap_size), map ratio = engine / "
      "it\n\n",
      options_.runs);
  std::printf("%-3s %-46s %10s %10s %7s %10s %7s\n", "#", "workload", "engine s", "sqlite s",
              "ratio", "mapped s", "map r.");
  for (const Figure& figure : figures_) {
    std::printf("%-3s %-46s %10s %10s %7s %10s %7s\n", figure.number.c_str(),
                figure.workload.c_str(), Seconds(figure.engine).c_str(),
                Seconds(figure.sqlite).c_str(), Ratio(figure.engine, figure.sqlite).c_str(),
                Seconds(figure.sqliteMapped).c_str(),
                Ratio(figure.engine, figure.sqliteMapped).c_str());
  }
  std::printf("\n");
  for (const Figure& figure : figures_) {
    if (!figure.note.empty())
      std::printf("note %s: %s\n", figure.number.c_str(), figure.note.c_str());
  }
  for (const std::string& note : notes_) std::printf("note: %s\n", note.c_str());
  // extras_ is const here, and reading a missing key of a const JSON object is undefined, so each
  // group is tested before it is used.
  if (extras_.contains("file_bytes")) {
    for (const auto& [side, sizes] : extras_["file_bytes"].items()) {
      // The key is the number of recordings as text, turned back into a number so that it can be
      // grouped.
      for (const auto& [records, bytes] : sizes.items()) {
        std::printf("file size, %s, %s records: %s bytes\n", side.c_str(),
                    Thousands(std::stoll(records)).c_str(),
                    Thousands(bytes.get<int64_t>()).c_str());
      }
    }
  }
  if (extras_.contains("commit")) {
    const nlohmann::json& commit = extras_["commit"];
    auto ms = [&](const char* key) {
      // Null stands for a measurement that failed, and asking it for a double would throw.
      if (commit[key].is_null()) return std::string("unknown");
      char text[32];
      std::snprintf(text, sizeof text, "%.3f ms", commit[key].get<double>());
      return std::string(text);
    };
    std::printf(
        "commit of one add, engine: %s; its four flushes alone %s; the same adds with flushes "
        "that do nothing %s\n",
        ms("commit_ms").c_str(), ms("four_flushes_ms").c_str(), ms("without_flushes_ms").c_str());
  }
  if (extras_.contains("page_pool")) {
    for (const auto& [number, pool] : extras_["page_pool"].items()) {
      const auto committed = pool["committed_kib"].get<int64_t>();
      const auto held = pool["held_kib"].get<int64_t>();
      // The unused share is what was taken but is not in blocks: 4,096 KiB taken with 3,072 in use
      // gives 25.0 %.
      std::printf(
          "page pool, engine, after %s: %s KiB taken from the system, %s KiB of it in blocks "
          "in use (%.1f %% unused)\n",
          number.c_str(), Thousands(committed).c_str(), Thousands(held).c_str(),
          committed > 0
              ? 100.0 * static_cast<double>(committed - held) / static_cast<double>(committed)
              : 0.0);
    }
  }
  if (extras_.contains("memory")) {
    for (const auto& [side, memory] : extras_["memory"].items()) {
      auto kib = [&](const char* key) {
        return memory[key].is_null() ? std::string("unknown")
                                     : Thousands(memory[key].get<int64_t>()) + " KiB";
      };
      std::printf(
          "memory, %s, large scan: resident before %s, peak during %s%s, of it the "
          "process's own at most %s; after it %s of its own and %s of mapped files\n",
          side.c_str(), kib("resident_before_kib").c_str(), kib("peak_resident_kib").c_str(),
          memory["peak_reset_before_scan"].get<bool>()
              ? ""
              : " (peak of the whole process: the kernel refused a reset)",
          kib("peak_own_kib").c_str(), kib("anonymous_after_kib").c_str(),
          kib("file_after_kib").c_str());
    }
  }
}

// Gives the times as full numbers, not rounded as in the table, and null where a side has none, so
// each row has the same fields except for an optional note.
void Benchmark::PrintJson() const {
  nlohmann::json output;
  output["runs"] = options_.runs;
  output["workloads"] = nlohmann::json::array();
  for (const Figure& figure : figures_) {
    nlohmann::json row;
    row["number"] = figure.number;
    row["workload"] = figure.workload;
    row["engine_s"] = figure.engine ? nlohmann::json(*figure.engine) : nlohmann::json();
    row["sqlite_s"] = figure.sqlite ? nlohmann::json(*figure.sqlite) : nlohmann::json();
    row["ratio"] = figure.engine && figure.sqlite && *figure.sqlite > 0
                       ? nlohmann::json(*figure.engine / *figure.sqlite)
                       : nlohmann::json();
    row["sqlite_mmap_s"] =
        figure.sqliteMapped ? nlohmann::json(*figure.sqliteMapped) : nlohmann::json();
    row["mmap_ratio"] = figure.engine && figure.sqliteMapped && *figure.sqliteMapped > 0
                            ? nlohmann::json(*figure.engine / *figure.sqliteMapped)
                            : nlohmann::json();
    if (!figure.note.empty()) row["note"] = figure.note;
    output["workloads"].push_back(row);
  }
  // Each group becomes a field beside runs and workloads, so a new group must not take one of
  // those names or notes.
  for (const auto& [key, value] : extras_.items()) output[key] = value;
  if (!notes_.empty()) output["notes"] = notes_;
  std::cout << output.dump(2) << "\n";
}

}  // namespace

// Ends with 2 for arguments it cannot read, 1 when no folder could be made, and 0 once the results
// are printed, even if some workloads failed.
int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    Usage();
    return 2;
  }
  // Set before Run opens the first file, so that the whole benchmark works under one budget; -1
  // means the option was not given.
  if (options.cacheMiB >= 0) {
    // Mebibytes to bytes: 32 becomes 33,554,432. The limit of 65,536 in ParseOptions keeps the
    // result at 2 to the 36th or below, which a 64-bit size holds.
    songloft::storage::SetPageCacheBudget(static_cast<size_t>(options.cacheMiB) << 20);
  }
  return Benchmark(std::move(options)).Run();
}
