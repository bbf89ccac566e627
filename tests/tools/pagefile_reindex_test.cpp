// pagefile reindex: a catalogue folder's word index made anew, current for
// the files, and the inputs it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/catalogue/CatalogueFileId.h"
#include "app/catalogue/OpenSharedFile.h"
#include "app/catalogue/WordIndex.h"
#include "app/demo/DemoCatalogue.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "support/RunTool.h"

namespace songloft::tools {
namespace {

using testing::RunPagefile;
using testing::WorkDirectory;

// The demo's first twenty recordings in folder `catalogue`.
void WriteCatalogue() {
  std::filesystem::create_directory("catalogue");
  // WriteDemoCatalogue is given no folder, so the files go to the current directory; the test
  // steps into the folder for the call and back out after it.
  std::filesystem::current_path("catalogue");
  std::string error;
  ASSERT_TRUE(app::demo::WriteDemoCatalogue(app::demo::GenerateDemoCatalogue(5, 20), error))
      << error;
  // Without this the tests could not tell an index made by the tool from one that was there
  // before, and the later check that a refused run leaves no index would mean nothing.
  std::filesystem::remove(app::kWordIndexFileName);
  std::filesystem::current_path("..");
}

TEST(PagefileReindex, MakesAnIndexCurrentForTheCatalogue) {
  WorkDirectory directory;
  WriteCatalogue();
  // Run from the parent folder, because the argument is the catalogue's folder and not one of its
  // files.
  const auto run = RunPagefile({"reindex", "catalogue"});
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_NE(run.output.find("WORDINDEX.PGF: "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(" words of 20 recordings"), std::string::npos) << run.output;

  std::filesystem::current_path("catalogue");
  // The index is judged in this process against the open catalogue files. They are opened from
  // inside the folder, in the shared mode, and each open must report error 0 before the checks go
  // on.
  for (app::CatalogueFileId file : app::kCatalogueFileIds)
    ASSERT_EQ(
        driver::Perform(app::ThreadBlock(file), driver::op::kOpen, {app::kSharedOpenMode}).error,
        0);
  {
    // Lives in its own block so that it is gone before the catalogue files are closed below.
    app::WordIndexUse use;
    ASSERT_TRUE(use.Usable());
    EXPECT_TRUE(app::WordIndexCurrent());
    // Every recording holds the words of its own title.
    const std::vector<app::demo::DemoRecording> catalogue = app::demo::GenerateDemoCatalogue(5, 20);
    const app::SearchFolding folding;
    // The same arguments, 5 and 20, as in WriteCatalogue give the list to compare with. Other
    // recordings may share the title's words, so the test asks only that the recording's own
    // number is among those found.
    for (const app::demo::DemoRecording& recording : catalogue) {
      // The title is split and folded by SearchFolding before the lookup, so the test compares
      // folded words and not the raw text of the field.
      const std::vector<std::string> words = folding.Words(app::FieldText(recording.record.title));
      const auto numbers = app::LookUpWords(words);
      ASSERT_TRUE(numbers.has_value());
      EXPECT_NE(std::find(numbers->begin(), numbers->end(), recording.record.reference_number),
                numbers->end())
          << app::FieldText(recording.record.title);
    }
  }
  // Must come before the WorkDirectory is destroyed, since that removes the folder the files are
  // in.
  for (app::CatalogueFileId file : app::kCatalogueFileIds) {
    driver::Perform(app::ThreadBlock(file), driver::op::kClose);
    app::ForgetOpenFile(app::ThreadBlock(file));
  }
  std::filesystem::current_path("..");
}

TEST(PagefileReindex, RefusesWhatIsNoCatalogueAndACatalogueInUse) {
  WorkDirectory directory;
  WriteCatalogue();
  std::filesystem::create_directory("empty");
  struct Case {
    std::vector<std::string> arguments;
    const char* says;
  };
  // Three different refusals: a path that does not exist, a folder that exists but lacks
  // RECORDINGS.PGF, and no folder argument at all. All of them exit with 1.
  const Case cases[] = {
      {{"reindex", "nowhere"}, "nowhere is not a folder"},
      {{"reindex", "empty"}, "no RECORDINGS.PGF in empty"},
      {{"reindex"}, "usage: pagefile reindex FOLDER"},
  };
  for (const Case& c : cases) {
    const auto run = RunPagefile(c.arguments);
    EXPECT_EQ(run.exit_code, 1) << c.says;
    EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
  }
  // Another program with the tracks open.
  std::filesystem::current_path("catalogue");
  // The tool runs as a separate process, so a file held open by the test process counts for it as
  // open in another program. The block stays open until after the last check.
  app::TracksFile tracks(app::kTracksDeclaration);
  ASSERT_EQ(driver::Perform(tracks.block, driver::op::kOpen, {app::kSharedOpenMode}).error, 0);
  std::filesystem::current_path("..");
  const auto run = RunPagefile({"reindex", "catalogue"});
  EXPECT_NE(run.exit_code, 0);
  EXPECT_NE(run.errors.find("TRACKS.PGF"), std::string::npos) << run.errors;
  // WriteCatalogue removed the index, so a file of that name could only come from the refused run.
  EXPECT_FALSE(std::filesystem::exists("catalogue/WORDINDEX.PGF"));
  driver::Perform(tracks.block, driver::op::kClose);
}

TEST(PagefileReindex, HelpSaysWhatItDoes) {
  const auto run = RunPagefile({"reindex", "--help"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("Builds the word index of the catalogue in FOLDER"), std::string::npos)
      << run.output;
  // The general help, asked for without a command, must list reindex too.
  EXPECT_NE(RunPagefile({"--help"}).output.find("pagefile reindex FOLDER"), std::string::npos);
}

}  // namespace
}  // namespace songloft::tools
