// The demo catalogue: what the seed gives, and the files written from it as
// the engine and its checker read them back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "app/catalogue/OpenSharedFile.h"
#include "app/demo/DemoCatalogue.h"
#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "values/Dates.h"

namespace songloft::app::demo {
namespace {

namespace fs = std::filesystem;

// Checks the demo catalogue first in memory and then on disk. The generator is called again
// wherever expected values are needed, which works because the same seed gives the same bytes. The
// disk tests run in a folder of their own, since the catalogue files are named relative to the
// current directory. There the files are judged twice, by the separate checker program and by
// reading each recording back through the engine.
TEST(DemoCatalogue, TheSeedGivesEveryChoiceAndWholeRecordings) {
  const std::vector<DemoRecording> catalogue = GenerateDemoCatalogue();
  ASSERT_EQ(catalogue.size(), static_cast<size_t>(kDemoRecordings));
  std::set<std::string> formats;
  std::set<std::string> categories;
  std::set<std::string> titles;
  int32_t expected_number = 0;
  for (const DemoRecording& demo : catalogue) {
    const RecordingsRecord& record = demo.record;
    // Packed fields are copied out: the checks take their arguments by reference.
    const int32_t number = record.reference_number;
    const int32_t purchase_date = record.purchase_date;
    const int32_t length = record.length;
    // The numbers run from 1 without a gap, in the order of the vector. The read-back test relies
    // on this when it turns a number into an index.
    EXPECT_EQ(number, ++expected_number);
    formats.emplace(FieldText(record.format));
    categories.emplace(FieldText(record.category));
    titles.emplace(FieldText(record.title));
    EXPECT_FALSE(FieldText(record.title).empty());
    EXPECT_FALSE(FieldText(record.artist).empty());
    EXPECT_GT(values::Year(purchase_date), 1974) << number;
    EXPECT_NE(std::memcmp(record.price, "\0\0\0\0", 4), 0);
    EXPECT_GE(demo.performers.size(), 1u);
    EXPECT_GE(demo.tracks.size(), 2u);
    int32_t seconds = 0;
    for (const DemoTrack& track : demo.tracks) seconds += track.seconds;
    EXPECT_EQ(length, seconds) << number;
  }
  // Equal sets mean that every choice occurs at least once and that nothing outside the choices
  // does.
  EXPECT_EQ(formats, std::set<std::string>(std::begin(kFormatChoices), std::end(kFormatChoices)));
  EXPECT_EQ(categories,
            std::set<std::string>(std::begin(kCategoryChoices), std::end(kCategoryChoices)));
  EXPECT_GT(titles.size(), 200u);  // made up from many words, few repeats

  // The same seed, the same bytes; another seed, another catalogue.
  const std::vector<DemoRecording> again = GenerateDemoCatalogue();
  const std::vector<DemoRecording> other = GenerateDemoCatalogue(kDemoSeed + 1);
  size_t same = 0;
  size_t same_as_other = 0;
  for (size_t i = 0; i < catalogue.size(); ++i) {
    // The notes are held outside the record, so the byte comparison does not cover them. Each
    // match adds 1 to the sum.
    same += std::memcmp(&catalogue[i].record, &again[i].record, sizeof(RecordingsRecord)) == 0 &&
            catalogue[i].notes == again[i].notes;
    same_as_other +=
        std::memcmp(&catalogue[i].record, &other[i].record, sizeof(RecordingsRecord)) == 0;
  }
  EXPECT_EQ(same, catalogue.size());
  // Not one record may be the same under the other seed, although the reference numbers may well
  // agree.
  EXPECT_EQ(same_as_other, 0u);
}

class DemoFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = fs::current_path();
    folder_ = fs::temp_directory_path() / ("songloft-demo-test-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::current_path(folder_);
  }
  void TearDown() override {
    fs::current_path(before_);
    fs::remove_all(folder_);
  }

  // The records `pagefile check` counts in a file; -1 when it is not sound.
  static int64_t CheckedRecords(const std::string& file) {
    // The file name is relative and is found because the command inherits the current directory.
    // Error output is joined in, so that a failure message shows all the checker said.
    const std::string command = std::string(PAGEFILE_PROGRAM) + " check " + file + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    std::string said;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) said += buffer;
    const int status = pclose(pipe);
    const std::string marker = ": sound (1 tables, ";
    const size_t at = said.find(marker);
    // Both the exit status and the wording must agree before a count is believed.
    if (status != 0 || at == std::string::npos) {
      ADD_FAILURE() << file << ": " << said;
      return -1;
    }
    // stoll stops at the first character that is no digit, so the text after the count does no
    // harm.
    return std::stoll(said.substr(at + marker.size()));
  }

  fs::path before_;
  fs::path folder_;
};

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST_F(DemoFolder, TheWrittenFilesAreSoundAndHoldTheGeneratedCounts) {
  EXPECT_FALSE(CatalogueFilesIn("."));
  std::string error;
  ASSERT_TRUE(PrepareDemoCatalogue(error)) << error;
  EXPECT_TRUE(CatalogueFilesIn("."));
  const DemoCounts expected = CountsOf(GenerateDemoCatalogue());
  // A file that is not sound gives -1 here, which cannot equal a generated count.
  const DemoCounts checked{CheckedRecords("RECORDINGS.PGF"), CheckedRecords("PERFORMERS.PGF"),
                           CheckedRecords("TRACKS.PGF")};
  EXPECT_EQ(checked, expected);
  EXPECT_EQ(checked.recordings, kDemoRecordings);

  // Read back through the engine in title order: the records and notes as
  // generated.
  const std::vector<DemoRecording> catalogue = GenerateDemoCatalogue();
  RecordingsFile recordings(kRecordingsDeclaration);
  ASSERT_EQ(driver::Perform(recordings.block, driver::op::kOpen, {kSharedOpenMode}).error,
            driver::error::kNone)
      << driver::LastErrorText();
  driver::Perform(recordings.block, driver::op::kSetKey, {kRecordingsByTitle});
  int64_t read = 0;
  std::string previous_title;
  for (;;) {
    if (!driver::Perform(recordings.block, driver::op::kNext).ok()) break;
    ++read;
    const int32_t number = recordings.record.reference_number;
    // These two are asserted because the number is used as an index below: number 1 is element 0.
    ASSERT_GE(number, 1);
    ASSERT_LE(number, kDemoRecordings);
    const DemoRecording& demo = catalogue[static_cast<size_t>(number - 1)];
    EXPECT_EQ(std::memcmp(&recordings.record, &demo.record, sizeof(RecordingsRecord)), 0) << number;
    const std::string notes = recordings.Notes();
    // The memo can come back padded with blanks, which are cut before comparing. For a memo of
    // blanks alone nothing is found, and npos + 1 wraps to 0, which leaves the empty string.
    EXPECT_EQ(notes.substr(0, notes.find_last_not_of(' ') + 1), demo.notes) << number;
  }
  // The loop ends at any error, so this tells the end of the file from a read that failed.
  EXPECT_EQ(driver::LastError(), driver::error::kRecordNotAvailable);
  driver::ClearError();
  EXPECT_EQ(read, kDemoRecordings);
  driver::Perform(recordings.block, driver::op::kClose);

  // A catalogue already there is left as it is.
  const std::string written = Bytes("RECORDINGS.PGF");
  ASSERT_TRUE(PrepareDemoCatalogue(error)) << error;
  EXPECT_EQ(Bytes("RECORDINGS.PGF"), written);
}

TEST_F(DemoFolder, AnyCatalogueFileThereCountsAsACatalogue) {
  for (const char* name : {"RECORDINGS.PGF", "PERFORMERS.PGF", "TRACKS.PGF"}) {
    // One byte is no valid catalogue file, so its presence alone must count. Each file is removed
    // again, so that the next name is tested by itself.
    std::ofstream(name) << "x";
    EXPECT_TRUE(CatalogueFilesIn(".")) << name;
    fs::remove(name);
  }
  std::ofstream("OTHER.PGF") << "x";
  EXPECT_FALSE(CatalogueFilesIn("."));
}

}  // namespace
}  // namespace songloft::app::demo
