// The find window's search over catalogues of 1,000 to 100,000 recordings
// with ten tracks and two performers each, every figure the median of
// --runs: the search for words found often, for a word found once and for
// one found nowhere, against a plain read of the three files in record
// order (with their notes), measured in the same run; and beside them
// SQLite on the same rows through its memory map: a LIKE pass over the
// same fields and an FTS5 index of each recording's words; then the
// search through the catalogue's own word index, in all and until the
// first screenful, against FTS5 ("idx/fts5").
//
//   find [--sizes 1000,10000,100000] [--runs N] [--dir FOLDER] [--keep]
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/OpenSharedFile.h"
#include "app/catalogue/UsageCounts.h"
#include "app/catalogue/WordIndex.h"
#include "app/demo/DemoCatalogue.h"
#include "app/find/CatalogueSearch.h"
#include "app/find/FindWindow.h"
#include "bench/find/SqliteFind.h"
#include "bench/support/Figures.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "platform/FileView.h"
#include "storage/PageFile.h"

namespace songloft::bench {
namespace {

namespace op = driver::op;

// Rows a find window shows at first.
constexpr std::size_t kScreenful = 20;

// The shared options start with no sizes and a single run, so the defaults are set here, before
// main lets the arguments overwrite them through the base type.
struct Options : SizedOptions {
  Options() {
    sizes = {1000, 10000, 100000};
    runs = 3;
  }
};

// Fills the memo to its whole fixed size: with a size of 5, "ab" becomes "ab" and three blanks,
// and a text longer than the size is cut there.
void SetNotes(std::string& memo, std::size_t size, const std::string& text) {
  memo.assign(size, ' ');
  std::copy_n(text.begin(), std::min(text.size(), size), memo.begin());
}

// The demo's made-up recordings, each given exactly two performers and ten
// tracks; written in brackets of a few thousand adds.
bool MakeCatalogue(const std::filesystem::path& folder, int count) {
  std::filesystem::create_directories(folder);
  // The files are made in the current folder, so the process moves there for the while; failures
  // below only clear `ok`, so control still reaches the line that goes back.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  app::RecordingsFile recordings(app::kRecordingsDeclaration);
  app::PerformersFile performers(app::kPerformersDeclaration);
  app::TracksFile tracks(app::kTracksDeclaration);
  // Once this is false the && chains and loop conditions skip the remaining driver calls, down to
  // the error message and the closes.
  bool ok = true;
  for (driver::FileControlBlock* block : {&recordings.block, &performers.block, &tracks.block}) {
    ok = ok && driver::Perform(*block, op::kCreate).ok() &&
         driver::Perform(*block, op::kOpen, {app::kSharedOpenMode}).ok();
  }
  constexpr int kBatch = 2000;
  // Reference numbers run from 1 without gaps across batches: a count of 10000 gives 1 to 2000,
  // 2001 to 4000 and so on to 8001 to 10000. The seed is moved on by the batch's first number, so
  // no two batches share one.
  for (int first = 1; ok && first <= count; first += kBatch) {
    const int last = std::min(count, first + kBatch - 1);
    std::vector<app::demo::DemoRecording> batch = app::demo::GenerateDemoCatalogue(
        20261220u + static_cast<unsigned>(first), last - first + 1);
    for (driver::FileControlBlock* block : {&recordings.block, &performers.block, &tracks.block})
      ok = ok && driver::Perform(*block, op::kStream).ok();
    int number = first;
    for (app::demo::DemoRecording& demo : batch) {
      demo.record.reference_number = number++;
      recordings.record = demo.record;
      SetNotes(recordings.Notes(), app::kRecordingNotesSize, demo.notes);
      ok = ok && driver::Perform(recordings.block, op::kAdd).ok();
      const auto link = static_cast<int16_t>(demo.record.reference_number);
      for (int performer = 0; ok && performer < 2; ++performer) {
        // One arm of the conditional is a temporary, so the result is a temporary as well; binding
        // it to a const reference keeps it alive to the end of this pass. The remainder repeats
        // performers where there are too few: a lone one is added twice.
        const app::demo::DemoPerformer& shown =
            demo.performers.empty()
                ? app::demo::DemoPerformer{"Session player", ""}
                : demo.performers[static_cast<std::size_t>(performer) % demo.performers.size()];
        performers.record.reference_number = link;
        app::AssignText(performers.record.performersDetails, shown.details);
        SetNotes(performers.Notes(), app::kPerformerNotesSize, shown.notes);
        ok = driver::Perform(performers.block, op::kAdd).ok();
      }
      for (int track = 0; ok && track < 10; ++track) {
        // Tracks are taken round in turn until there are ten: with three of them the picks are 0,
        // 1, 2, 0, 1, 2, 0, 1, 2, 0, while the track numbers still run from 1 to 10.
        const app::demo::DemoTrack& shown =
            demo.tracks[static_cast<std::size_t>(track) % demo.tracks.size()];
        tracks.record.reference_number = link;
        tracks.record.track_number = static_cast<int16_t>(track + 1);
        tracks.record.track_time = shown.seconds;
        app::AssignText(tracks.record.title, shown.title);
        SetNotes(tracks.Notes(), app::kTrackNotesSize, shown.notes);
        ok = driver::Perform(tracks.block, op::kAdd).ok();
      }
    }
    for (driver::FileControlBlock* block : {&recordings.block, &performers.block, &tracks.block})
      ok = ok && driver::Perform(*block, op::kFlush).ok();
  }
  if (!ok)
    std::fprintf(stderr, "making the catalogue failed: %s\n", driver::LastErrorText().c_str());
  // Runs after a failure too, and only once the error text has been printed, so that these calls
  // cannot change what is reported.
  for (driver::FileControlBlock* block : {&recordings.block, &performers.block, &tracks.block})
    driver::Perform(*block, op::kClose);
  std::filesystem::current_path(previous);
  return ok;
}

// Time wants an action that reports success and gives microseconds; the wrapper always reports
// success and divides, so 2,500,000 becomes 2.5.
template <typename Work>
double Seconds(const Work& work) {
  return Time([&] {
           work();
           return true;
         }) /
         1e6;
}

// Every record of the three files in record order, notes and all: what
// the search cannot do without.
int64_t PlainRead() {
  int64_t records = 0;
  // The count over all three files is the figure the full search's own record count is checked
  // against in Run.
  for (app::CatalogueFileId file :
       {app::CatalogueFileId::kTracks, app::CatalogueFileId::kPerformers,
        app::CatalogueFileId::kRecordings}) {
    platform::FileView view(app::ThreadBlock(file));
    view.SetOrderAtStart(platform::kRecordOrder);
    view.Open();
    while (view.Next() == 0) ++records;
    view.Close();
    // Each file is read until Next gives something other than 0, and the error state is cleared so
    // that nothing from that ending is carried into the next file or the searches.
    driver::ClearError();
  }
  return records;
}

// What one search gives back to Run: matches are compared between the two methods, records with
// the plain read, and `indexed` tells whether the word index served the search.
struct Searched {
  std::size_t matches = 0;
  int64_t records = 0;
  bool indexed = false;
};

// The search in steps as the window takes them, until it ends or has found
// `enough` (the first screenful).
Searched Search(const std::string& words, app::SearchMethod method,
                std::size_t enough = std::numeric_limits<std::size_t>::max()) {
  app::CatalogueSearch search(words, method);
  std::vector<app::FindMatch> found;
  // The count is checked between steps, so a step that finds several may end above `enough`. With
  // the default limit only Step returning false ends the loop.
  while (found.size() < enough && search.Step(app::kFindRecordsPerTick, found)) {
  }
  return {found.size(), search.RecordsRead(), search.Indexed()};
}

// Gives an empty string where the file cannot be read, so the heading is still printed.
std::string MachineLoad() {
  std::string load;
  std::getline(std::ifstream("/proc/loadavg"), load);
  return load;
}

int Run(const Options& options) {
  std::filesystem::path dir = options.dir;
  if (dir.empty()) {
    // mkdtemp writes over the six X's in place, so it needs a modifiable buffer; the length stays
    // the same and the string can be used as the path afterwards.
    std::string pattern = (std::filesystem::current_path() / "find-bench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    dir = pattern;
  }
  // "arbou" sits inside a word: the LIKE pass can find it there, but IndexSearch matches only the
  // starts of words. SQLite's counts are therefore not compared with the catalogue's.
  const std::vector<std::string> queries = {"silver harbour", "harb", "arbou", "zzqx", "e"};
  std::printf("find over recordings with 10 tracks and 2 performers each, median of %d runs\n",
              options.runs);
  std::printf("load average at the start: %s\n\n", MachineLoad().c_str());
  std::printf("%10s %10s %8s %8s %7s %-16s %8s %9s %10s %8s %9s %9s %8s\n", "recordings", "records",
              "read s", "like s", "/ like", "words", "matches", "search s", "fts5 ms", "/ fts5",
              "index ms", "page ms", "idx/fts5");
  for (int size : options.sizes) {
    const std::filesystem::path folder = dir / std::to_string(size);
    if (!MakeCatalogue(folder, size)) return 1;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    storage::SetTransactionFilePath((folder / "pagefile.tcf").string());
    {
      // These and the database object last until the inner block closes, which comes before the
      // old folder is restored and this size's folder is removed.
      app::FileUse recordings(app::CatalogueFileId::kRecordings);
      app::FileUse performers(app::CatalogueFileId::kPerformers);
      app::FileUse tracks(app::CatalogueFileId::kTracks);
      SqliteFind sqlite;
      if (!sqlite.Build(std::filesystem::current_path() / "find.sqlite")) {
        std::fprintf(stderr, "building the SQLite copy failed: %s\n", sqlite.Error().c_str());
        return 1;
      }
      int64_t records = 0;
      PlainRead();  // the page cache warmed alike for both
      std::vector<double> reads;
      for (int run = 0; run < options.runs; ++run)
        reads.push_back(Seconds([&] { records = PlainRead(); }));
      const double read = Median(reads);
      std::size_t index_words = 0;
      // Built once, not as a median, and before any kBest search below, so that those have a fresh
      // index to use.
      const double built = Seconds([&] { app::RebuildWordIndex(&index_words); });
      std::error_code failure;
      const auto index_bytes = std::filesystem::file_size(app::kWordIndexFileName, failure);
      for (const std::string& words : queries) {
        // SQLite gets the query already split and folded by the search's own rules, while
        // CatalogueSearch takes the text as typed.
        const std::vector<std::string> split = app::SearchFolding().Words(words);
        std::vector<double> searches, likes, indexed, ours, pages;
        Searched full, best;
        // The five measurements take turns within each run, so a slow change in the machine's load
        // falls on all of them and not on one column.
        for (int run = 0; run < options.runs; ++run) {
          searches.push_back(Seconds([&] { full = Search(words, app::SearchMethod::kFullRead); }));
          ours.push_back(Seconds([&] { best = Search(words, app::SearchMethod::kBest); }));
          pages.push_back(Seconds([&] { Search(words, app::SearchMethod::kBest, kScreenful); }));
          likes.push_back(Seconds([&] { sqlite.LikePass(split); }));
          constexpr int kIndexRepeats = 20;
          // One index search may be too short to time well, so twenty are timed together and
          // shared out: 0.010 s for the lot is 0.5 ms each.
          indexed.push_back(Seconds([&] {
                              for (int i = 0; i < kIndexRepeats; ++i) sqlite.IndexSearch(split);
                            }) /
                            kIndexRepeats);
        }
        const double search = Median(searches);
        const double like = Median(likes);
        const double index = Median(indexed);
        const double our = Median(ours);
        // The ratios divide seconds by seconds; only the printed times are turned into
        // milliseconds. In "/ like" and "/ fts5" a figure above 1 means SQLite was quicker, but in
        // "idx/fts5" it is one below 1 that favours the catalogue's index: 1 ms against 2 ms
        // prints 0.50.
        std::printf(
            "%10d %10lld %8.3f %8.3f %7.2f %-16s %8zu %9.3f %10.3f %8.0f %9.3f %9.3f %8.2f\n", size,
            static_cast<long long>(records), read, like, read / like, ("\"" + words + "\"").c_str(),
            full.matches, search, index * 1e3, search / index, our * 1e3, Median(pages) * 1e3,
            our / index);
        if (full.records != records)
          std::printf("  (the full search read %lld records)\n",
                      static_cast<long long>(full.records));
        // Both methods must find the same matches, so a difference here means the index times
        // belong to a wrong answer.
        if (best.matches != full.matches)
          std::printf("  (THE INDEXED SEARCH FOUND %zu)\n", best.matches);
        if (!best.indexed) std::printf("  (the index named too many: read in full)\n");
        std::fflush(stdout);
      }
      std::printf("  word index: built in %.2f s, %zu words, %.1f MB\n", built, index_words,
                  static_cast<double>(index_bytes) / 1e6);
    }
    std::filesystem::current_path(previous);
    // Done after each size, so that without --keep the disk holds one catalogue at a time.
    if (!options.keep) std::filesystem::remove_all(folder);
  }
  // The outer folder goes only if it was made here; one named with --dir stays, though its
  // subfolders for the sizes are removed above.
  if (!options.keep && options.dir.empty()) std::filesystem::remove_all(dir);
  return 0;
}

}  // namespace
}  // namespace songloft::bench

int main(int argc, char** argv) {
  songloft::bench::Options options;
  for (int i = 1; i < argc; ++i) {
    // The index is passed by address so that an option's value is skipped with it. An option that
    // lacks its value is refused like an unknown one.
    if (!songloft::bench::TakeSizedOption(argc, argv, &i, &options)) {
      std::fprintf(stderr, "usage: find [--sizes N,...] [--runs N] [--dir FOLDER] [--keep]\n");
      return 2;
    }
  }
  return songloft::bench::Run(options);
}
