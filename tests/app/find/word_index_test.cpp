// The word index on real files: the search it answers gives what the full
// read gives, the record operations and a form's insert keep it current, and
// one that is stale or damaged is built again before it answers.
#include "app/catalogue/WordIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/catalogue/CatalogueFileId.h"
#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/RecordOperations.h"
#include "app/catalogue/UsageCounts.h"
#include "app/demo/DemoCatalogue.h"
#include "app/exchange/CatalogueStore.h"
#include "app/find/CatalogueSearch.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "support/CatalogueFixture.h"

namespace songloft::app {
namespace {

namespace op = driver::op;
// Gives back only the error of the operation, 0 when it succeeded, so a test can compare it in one
// line.
int32_t Operate(driver::FileControlBlock& block, int32_t code, driver::Arguments arguments = {}) {
  return driver::Perform(block, code, arguments).error;
}

using Row = std::tuple<int32_t, std::string, std::string, std::string>;

// What one search gave, in a form that two searches can be compared by, whichever way each was
// answered.
struct Outcome {
  bool indexed = false;
  std::vector<Row> rows;  // by reference number
};

// Runs a search to its end and gathers its matches. A search that finds no usable index reads the
// files in full and leaves a new index behind, which the tests below use to get one answer of each
// kind from two calls.
Outcome Search(const std::string& words) {
  CatalogueSearch search(words);
  std::vector<FindMatch> found;
  // Step adds to found itself and returns false once nothing is left, so the loop needs no body.
  while (search.Step(500, found)) {
  }
  EXPECT_EQ(search.Error(), 0) << words;
  Outcome outcome{search.Indexed(), {}};
  for (const FindMatch& match : found)
    outcome.rows.emplace_back(match.reference_number, match.title, match.artist, match.found);
  // Sorted by the whole row, number first, because the index and the full read need not give their
  // matches in the same order.
  std::sort(outcome.rows.begin(), outcome.rows.end());
  return outcome;
}

std::vector<int32_t> Numbers(const Outcome& outcome) {
  std::vector<int32_t> numbers;
  for (const Row& row : outcome.rows) numbers.push_back(std::get<0>(row));
  return numbers;
}

// Starts from a generated recording, so the fields not set here hold what the demo gives them, and
// replaces the texts, performers and tracks with known ones. The tracks are taken by value because
// their titles are moved out.
demo::DemoRecording Recording(int32_t number, const std::string& title, const std::string& notes,
                              std::vector<std::string> tracks) {
  demo::DemoRecording recording = demo::GenerateDemoCatalogue(7, 1).front();
  recording.record.reference_number = number;
  AssignText(recording.record.title, title);
  AssignText(recording.record.artist, "Various");
  AssignText(recording.record.label, "Own");
  AssignText(recording.record.recording_number, "");
  recording.notes = notes;
  recording.performers = {{"Bj\xF6rk Gu\xF0mundsd\xF3ttir", "voice"}};
  recording.tracks.clear();
  for (std::string& title_of_track : tracks) {
    demo::DemoTrack track;
    track.title = std::move(title_of_track);
    track.seconds = 200;
    recording.tracks.push_back(std::move(track));
  }
  return recording;
}

class WordIndexTest : public testing::ProcedureTest {
 protected:
  // The demo's recordings 1 to 150 and a few of the test's own: a word
  // longer than an index entry, accents, and a recording numbered beyond
  // what a child's link can hold, whose low 16 bits are another's.
  void WriteCatalogue() {
    std::vector<demo::DemoRecording> catalogue = demo::GenerateDemoCatalogue(11, 150);
    catalogue.push_back(
        Recording(4464, "Blue Moon Sessions",
                  "Recorded at Abbey Road with the supercalifragilisticexpialidociousness ensemble",
                  {"Blue Moon", "Caf\xE9 Society"}));
    // 70000 is 65536 + 4464, so cut to 16 bits it becomes the number of the recording above.
    demo::DemoRecording high = Recording(70000, "Night Music", "Nothing else", {});
    // The helper gives its recordings a performer. This one must go without, as no child's link
    // can hold 70000.
    high.performers.clear();
    catalogue.push_back(high);
    // A negative number, which a link does hold: the track step of the upkeep test reaches this
    // recording's tracks through it.
    catalogue.push_back(Recording(-3, "\xC6olian Harp",
                                  "STRA\xDF"
                                  "E und Stra\xDF"
                                  "e",
                                  {"Tab\tseparated", "Quiet"}));
    std::string error;
    ASSERT_TRUE(demo::WriteDemoCatalogue(catalogue, error)) << error;
  }

  // Forces the next search to read in full. Removing a file that is not there is no error, so this
  // may be called at any time.
  void RemoveIndex() { std::filesystem::remove(kWordIndexFileName); }

  // Runs body on a procedure thread with the three files in use.
  void WithFiles(const std::function<void()>& body) {
    // The uses last until body returns. If a file can't be used, the assertion leaves this lambda
    // and body is not run, but the test function itself goes on after the call.
    RunProcedure([&] {
      FileUse recordings(CatalogueFileId::kRecordings);
      FileUse performers(CatalogueFileId::kPerformers);
      FileUse tracks(CatalogueFileId::kTracks);
      ASSERT_TRUE(recordings.Used() && performers.Used() && tracks.Used());
      body();
    });
  }

  bool Current() {
    // The use ends with this call, so asking does not keep the index in use during the search that
    // follows. Whether it is current is asked only of a usable one.
    WordIndexUse use;
    return use.Usable() && WordIndexCurrent();
  }
};

TEST_F(WordIndexTest, AnswersEveryQueryAsTheFullReadDoes) {
  WriteCatalogue();
  struct Query {
    const char* words;
    bool indexed;  // whether the index answers it (it names few enough)
  };
  const Query queries[] = {
      {"blue moon", true},
      {"BLUE", true},
      {"moo", true},                   // a prefix
      {"oon", true},                   // inside a word
      {"bjork", true},                 // accents folded
      {"gudmundsdottir voice", true},  // a performer's details and notes
      {"cafe society", true},          // a track's title
      {"strasse", true},               // a sharp s folds to two letters
      {"aeolian", true},               // a ligature
      {"separated tab", true},         // a tab inside a title separates
      {"expialidociousness", true},    // inside a word longer than an entry
      {"supercalifragilisticexpialidociousness", true},
      {"califragilisticexpialidocious", true},
      {"abbey supercali night", true},  // no recording holds all three
      {"zzqx", true},                   // nowhere
      {"e", false},                     // nearly everywhere
      {"the", false},
  };
  WithFiles([&] {
    for (const Query& query : queries) {
      // Without an index the first search has to read in full, and it builds the index that the
      // second search finds.
      RemoveIndex();
      const Outcome full = Search(query.words);
      EXPECT_FALSE(full.indexed) << query.words;
      EXPECT_TRUE(Current()) << "the full read built the index again: " << query.words;
      const Outcome indexed = Search(query.words);
      // For "e" and "the" the index is current and still not used: the second search reads in full
      // as well, and its rows must be the same.
      EXPECT_EQ(indexed.indexed, query.indexed) << query.words;
      EXPECT_EQ(indexed.rows, full.rows) << query.words;
    }
    // Recording 70000 owns no children: the tracks of 4464, which carry the
    // same 16 bits, are not its.
    EXPECT_EQ(Numbers(Search("blue moon")), std::vector<int32_t>{4464});
    // Asked again without the index, as the full read must also keep the tracks of 4464 away from
    // 70000.
    RemoveIndex();
    EXPECT_EQ(Numbers(Search("blue moon")), std::vector<int32_t>{4464});
    // The notes hold the word with a sharp s in capitals and in small letters; both fold to
    // STRASSE and give one match.
    EXPECT_EQ(Numbers(Search("strasse")), std::vector<int32_t>{-3});
  });
}

// Sets the record in the buffer's title (a recording's or a track's).
template <typename Record>
void Retitle(Record& record, const char* title) {
  AssignText(record.title, title);
}

// The steps share one catalogue and build on each other: the recording renumbered is the one
// retitled before, and the one deleted owns the track changed in the third step. They can't be
// reordered or run alone.
TEST_F(WordIndexTest, RecordOperationsImportsAndInsertsKeepItCurrent) {
  WriteCatalogue();
  WithFiles([&] {
    // The demo catalogue is written with its index.
    ASSERT_TRUE(Current());
    RecordingsFile& recordings = Recordings();
    auto read_recording = [&](int32_t number) {
      // The key is looked up from the buffer, so the number goes in first. A failed read leaves
      // only this lambda, not the step that called it.
      recordings.record.reference_number = number;
      ASSERT_EQ(Operate(recordings.block, op::kGetByKey, {kRecordingsByReference}), 0);
    };
    struct Step {
      const char* what;
      std::function<void()> change;
      const char* words;
      std::vector<int32_t> numbers;
    };
    const Step steps[] = {
        {"a recording's title changed",
         [&] {
           read_recording(4464);
           Retitle(recordings.record, "Zeppelinesque Moon");
           ASSERT_EQ(UpdateRecording(4464), 0);
         },
         "zeppelin",
         {4464}},
        {"a recording renumbered, its tracks with it",
         [&] {
           read_recording(4464);
           // The buffer holds the new number while UpdateRecording is given the old one, from
           // which the children to be renumbered can be found.
           recordings.record.reference_number = 4465;
           ASSERT_EQ(UpdateRecording(4464), 0);
         },
         "cafe society",
         {4465}},
        {"a track changed",
         [&] {
           TracksFile& tracks = Tracks();
           tracks.record.reference_number = LinkFromReference(-3);
           ASSERT_EQ(Operate(tracks.block, op::kSetKeyValue, {kTracksByReference}), 0);
           // Setting the key only places the file; this reads the first track from there into the
           // buffer, the one UpdateTrack then writes.
           ASSERT_EQ(Operate(tracks.block, op::kNext), 0);
           Retitle(tracks.record, "Quixotic");
           ASSERT_EQ(UpdateTrack(), 0);
         },
         "quixotic",
         {-3}},
        {"a track inserted as its form inserts",
         [&] {
           TracksFile& tracks = Tracks();
           // Cleared so that nothing of the track read in the step before is carried into the new
           // one.
           ClearThreadRecord(CatalogueFileId::kTracks);
           tracks.record.reference_number = LinkFromReference(5);
           tracks.record.track_number = 99;
           Retitle(tracks.record, "Halcyon Days");
           // Made before the add and told of the record after it. A failed add leaves the lambda
           // first, so the index never hears of a track that was not stored.
           WordIndexUpkeep words;
           ASSERT_EQ(Operate(tracks.block, op::kAdd), 0);
           words.WrittenAlone(CatalogueFileId::kTracks, ThreadRecord(CatalogueFileId::kTracks),
                              tracks.Notes());
         },
         "halcyon",
         {5}},
        {"a catalogue imported",
         [&] {
           exchange::ExchangeRecording recording;
           recording.record = demo::GenerateDemoCatalogue(3, 1).front().record;
           recording.record.reference_number = 1;  // taken: numbered anew
           AssignText(recording.record.title, "Imported");
           exchange::ExchangeTrack track;
           AssignText(track.record.title, "Marzipan Waltz");
           recording.tracks.push_back(track);
           exchange::ImportCounts counts;
           std::string problem;
           ASSERT_TRUE(exchange::AddToCatalogue({recording}, {}, counts, problem)) << problem;
           // The new number is one above 4465, the recording renumbered earlier, although 70000 is
           // in the file too: numbers beyond a link's reach do not count.
           ASSERT_EQ(counts.numbers, std::vector<int32_t>{4466});
         },
         "marzipan",
         {4466}},
        {"a recording deleted with its tracks",
         [&] {
           read_recording(-3);
           ASSERT_EQ(DeleteRecording(), 0);
         },
         "quixotic",
         {}},
    };
    for (const Step& step : steps) {
      step.change();
      // Checked before the search, since a search over a stale index would build it again and hide
      // that the step had not kept it.
      EXPECT_TRUE(Current()) << step.what;
      const Outcome outcome = Search(step.words);
      // Holds for the last step too, where the index itself must answer that nothing is found.
      EXPECT_TRUE(outcome.indexed) << step.what;
      EXPECT_EQ(Numbers(outcome), step.numbers) << step.what;
    }
    // What the kept index answers is what a new one answers.
    for (const char* words : {"zeppelin moon", "cafe", "halcyon", "bjork", "quixotic"}) {
      const Outcome kept = Search(words);
      RemoveIndex();
      EXPECT_EQ(Search(words).rows, kept.rows) << words;
    }
  });
}

TEST_F(WordIndexTest, AStaleOrDamagedIndexIsBuiltAgainRatherThanTrusted) {
  WriteCatalogue();
  WithFiles([&] {
    Search("anything");
    ASSERT_TRUE(Current());
    // A change the upkeep does not see, as another program's or a tool's.
    const std::optional<CatalogueStamp> before = CurrentCatalogueStamp();
    RecordingsFile& recordings = Recordings();
    recordings.record.reference_number = 4464;
    ASSERT_EQ(Operate(recordings.block, op::kGetByKey, {kRecordingsByReference}), 0);
    AssignText(recordings.record.title, "Ultramarine");
    // Written straight through the driver and not by UpdateRecording, so nothing tells the index
    // of it.
    ASSERT_EQ(Operate(recordings.block, op::kPut), 0);
    const std::optional<CatalogueStamp> after = CurrentCatalogueStamp();
    ASSERT_TRUE(before && after);
    // One put raises the count of its own file by one and leaves that of the tracks alone, which
    // is how the stale index is noticed.
    EXPECT_EQ(after->recordings, before->recordings + 1);
    EXPECT_EQ(after->tracks, before->tracks);
    EXPECT_FALSE(Current());
    Outcome outcome = Search("ultramarine");
    // The first search must not answer from the stale index; it reads in full and builds a new
    // one, which the second search uses.
    EXPECT_FALSE(outcome.indexed);
    EXPECT_EQ(Numbers(outcome), std::vector<int32_t>{4464});
    EXPECT_TRUE(Current());
    outcome = Search("ultramarine");
    EXPECT_TRUE(outcome.indexed);
    EXPECT_EQ(Numbers(outcome), std::vector<int32_t>{4464});

    // Bytes overwritten in the middle of the file, and a file cut short.
    for (const bool cut : {false, true}) {
      // Asked anew in each round, because the searches of the round before have built the file
      // again.
      const auto size = std::filesystem::file_size(kWordIndexFileName);
      if (cut) {
        // A file of 20000 bytes, for example, keeps its first 10007.
        std::filesystem::resize_file(kWordIndexFileName, size / 2 + 7);
      } else {
        // Opened for reading as well as writing, since opening for output alone would empty the
        // file. The stream closes at the end of this block, so the bytes are written before the
        // search.
        std::fstream file(std::string(kWordIndexFileName),
                          std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(size / 2));
        const std::string garbage(4096, '\x5A');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
      }
      outcome = Search("ultramarine");
      EXPECT_FALSE(outcome.indexed) << cut;
      EXPECT_EQ(Numbers(outcome), std::vector<int32_t>{4464}) << cut;
      outcome = Search("ultramarine");
      EXPECT_TRUE(outcome.indexed) << cut;
      EXPECT_EQ(Numbers(outcome), std::vector<int32_t>{4464}) << cut;
    }
  });
}

TEST_F(WordIndexTest, RebuildMakesTheIndexAnewFromTheFiles) {
  WriteCatalogue();
  WithFiles([&] {
    std::size_t words = 0;
    int64_t recordings = 0;
    ASSERT_EQ(RebuildWordIndex(&words, &recordings), 0);
    // The 150 recordings of the demo and the test's own three, the one without children included.
    EXPECT_EQ(recordings, 153);
    EXPECT_GT(words, 100u);
    EXPECT_TRUE(Current());
    const Outcome indexed = Search("blue moon");
    EXPECT_TRUE(indexed.indexed);
    RemoveIndex();
    // The index made by the rebuild must give the same rows as a full read without it.
    EXPECT_EQ(Search("blue moon").rows, indexed.rows);
  });
}

}  // namespace
}  // namespace songloft::app
