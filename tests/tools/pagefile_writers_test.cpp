// Every command that writes holds the file alone from its first look, so
// it is refused at once while a program has the file open, and leaves the
// file as the program has it.
#include <string>

#include <gtest/gtest.h>

#include "support/ProgramFiles.h"
#include "support/RunTool.h"

namespace songloft::tools {
namespace {

using testing::CreateLikeTheProgram;
using testing::OpenLikeTheProgram;
using testing::ReadFile;
using testing::RunPagefile;
using testing::WorkDirectory;
using testing::WriteFile;

// Plays the tool against a catalogue file that the test process itself holds open through
// OpenLikeTheProgram, which is another program from the tool's point of view. Writing commands
// must fail at once and leave the bytes alone, then work as soon as the holder is gone. Reading
// commands meet an unfinished transaction instead, and must wait no longer than --wait allows.
TEST(PagefileWriters, EveryWritingCommandIsRefusedWhileAProgramHasTheFileOpen) {
  WorkDirectory directory;
  CreateLikeTheProgram(app::kRecordingsDeclaration);
  WriteFile("rows.csv", "REC:REFERENCE_NUMBER,REC:TITLE\n1,Kind of Blue\n2,Blue Train\n");
  ASSERT_EQ(RunPagefile({"import", "RECORDINGS.PGF", "--from", "rows.csv"}).exit_code, 0);
  WriteFile("more.csv", "REC:REFERENCE_NUMBER,REC:TITLE\n3,Giant Steps\n");
  // The schema is taken from the file itself, so the create commands below make tables with the
  // same declaration.
  WriteFile("recordings.json", RunPagefile({"schema", "RECORDINGS.PGF", "--json"}).output);
  // The order counts in the second loop, where all of them succeed: create --replace comes first
  // and starts the file afresh, then the import adds Giant Steps. The other way round, the row
  // checked at the end would be lost.
  const std::vector<std::vector<std::string>> writers = {
      {"create", "RECORDINGS.PGF", "--schema", "recordings.json", "--replace"},
      {"create", "RECORDINGS.PGF\\!OTHER", "--schema", "recordings.json"},
      {"import", "RECORDINGS.PGF", "--from", "more.csv"},
      {"rebuild", "RECORDINGS.PGF"},
      {"rebuild", "RECORDINGS.PGF", "--all"},
  };
  const std::string before = ReadFile("RECORDINGS.PGF");
  {
    // Closed by its destructor at the end of this block, which is what lets the second loop
    // succeed.
    OpenLikeTheProgram program(app::kRecordingsDeclaration);
    for (const auto& writer : writers) {
      SCOPED_TRACE(writer[0] + (writer.size() > 3 ? " " + writer[3] : std::string()));
      const auto run = RunPagefile(writer);
      EXPECT_NE(run.exit_code, 0) << run.output;
      EXPECT_EQ(run.signal, 0);
      EXPECT_NE(run.errors.find("another program has the file open"), std::string::npos)
          << run.errors;
      // Compared inside EXPECT_TRUE because EXPECT_EQ would print both binary files on a failure.
      EXPECT_TRUE(ReadFile("RECORDINGS.PGF") == before) << "the file changed";
    }
  }
  // Once the program has let go, every one of them works.
  for (const auto& writer : writers) {
    SCOPED_TRACE(writer[0]);
    const auto run = RunPagefile(writer);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
  }
  // Also shows that the rebuilds after the import kept its row.
  EXPECT_NE(RunPagefile({"dump", "RECORDINGS.PGF"}).output.find("Giant Steps"), std::string::npos);
}

// A reader that meets another program's change waits without spinning,
// says so once, and gives up after --wait seconds with an error.
TEST(PagefileWriters, AReaderWaitsForAnotherProgramsChangeSaysSoAndGivesUpAfterItsBound) {
  WorkDirectory directory;
  CreateLikeTheProgram(app::kRecordingsDeclaration);
  WriteFile("rows.csv", "REC:REFERENCE_NUMBER,REC:TITLE\n1,Kind of Blue\n");
  ASSERT_EQ(RunPagefile({"import", "RECORDINGS.PGF", "--from", "rows.csv"}).exit_code, 0);
  OpenLikeTheProgram program(app::kRecordingsDeclaration);
  program.BeginAChange();
  testing::RunOptions bounded;
  // Far above the 2 seconds the tool is told to wait: a tool that ignores its bound is killed and
  // reported as hung, and does not block the test run.
  bounded.watchdog_seconds = 60;
  // Covers both ways to write the option, --wait 2 and --wait=2.
  for (const std::vector<std::string>& reader :
       {std::vector<std::string>{"dump", "RECORDINGS.PGF", "--wait", "2"},
        {"check", "RECORDINGS.PGF", "--wait=2"}}) {
    SCOPED_TRACE(reader[0]);
    const auto run = RunPagefile(reader, bounded);
    EXPECT_FALSE(run.hung);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_code, 2) << run.output << run.errors;
    const std::string waiting = ": waiting for another program to finish with ";
    const size_t said = run.errors.find(waiting);
    EXPECT_NE(said, std::string::npos) << run.errors;
    // Searches on from just past the first notice, so a second one would be found. This is the
    // check that the tool says it once and not at every new try.
    EXPECT_EQ(run.errors.find(waiting, said + 1), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("gave up after 2 s"), std::string::npos) << run.errors;
  }
  // The same dump with the same bound now succeeds, so the open file alone does not stop a reader;
  // the unfinished change did.
  program.EndTheChange();
  const auto after = RunPagefile({"dump", "RECORDINGS.PGF", "--wait", "2"});
  EXPECT_EQ(after.exit_code, 0) << after.errors;
  EXPECT_NE(after.output.find("Kind of Blue"), std::string::npos);
  // A wait that is no number is misuse of the command line and gives 1, whereas giving up gives 2.
  EXPECT_EQ(RunPagefile({"dump", "RECORDINGS.PGF", "--wait", "soon"}).exit_code, 1);
}

}  // namespace
}  // namespace songloft::tools
