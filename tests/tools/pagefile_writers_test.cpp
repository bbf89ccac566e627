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

TEST(PagefileWriters, EveryWritingCommandIsRefusedWhileAProgramHasTheFileOpen) {
  WorkDirectory directory;
  CreateLikeTheProgram(app::kRecordingsDeclaration);
  WriteFile("rows.csv", "REC:REFERENCE_NUMBER,REC:TITLE\n1,Kind of Blue\n2,Blue Train\n");
  ASSERT_EQ(RunPagefile({"import", "RECORDINGS.PGF", "--from", "rows.csv"}).exit_code, 0);
  WriteFile("more.csv", "REC:REFERENCE_NUMBER,REC:TITLE\n3,Giant Steps\n");
  WriteFile("recordings.json", RunPagefile({"schema", "RECORDINGS.PGF", "--json"}).output);
  const std::vector<std::vector<std::string>> writers = {
      {"create", "RECORDINGS.PGF", "--schema", "recordings.json", "--replace"},
      {"import", "RECORDINGS.PGF", "--from", "more.csv"},
      {"rebuild", "RECORDINGS.PGF"},
      {"rebuild", "RECORDINGS.PGF", "--all"},
  };
  const std::string before = ReadFile("RECORDINGS.PGF");
  {
    OpenLikeTheProgram program(app::kRecordingsDeclaration);
    for (const auto& writer : writers) {
      SCOPED_TRACE(writer[0] + (writer.size() > 3 ? " " + writer[3] : std::string()));
      const auto run = RunPagefile(writer);
      EXPECT_NE(run.exit_code, 0) << run.output;
      EXPECT_EQ(run.signal, 0);
      EXPECT_NE(run.errors.find("another program has the file open"), std::string::npos)
          << run.errors;
      EXPECT_TRUE(ReadFile("RECORDINGS.PGF") == before) << "the file changed";
    }
  }
  // Once the program has let go, every one of them works.
  for (const auto& writer : writers) {
    SCOPED_TRACE(writer[0]);
    const auto run = RunPagefile(writer);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
  }
  EXPECT_NE(RunPagefile({"dump", "RECORDINGS.PGF"}).output.find("Giant Steps"), std::string::npos);
}

}  // namespace
}  // namespace songloft::tools
