// A page file that its user may read but not write: every command answers
// as it does for a user who may write, or refuses with a message, and none
// hangs. Run as root, the commands run as the user "nobody" on a file and a
// directory that root owns; otherwise the file and its directory lose their
// write permission for the test.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/RunTool.h"

namespace songloft::tools {
namespace {

using testing::ReadFile;
using testing::RunOptions;
using testing::RunPagefile;
using testing::ToolRun;
using testing::WorkDirectory;
using testing::WriteFile;

constexpr uid_t kNobody = 65534;
// A command still running after this long is taken to hang.
constexpr int kWatchdogSeconds = 20;

constexpr const char* kSchema = R"({
  "fields": [
    {"name": "PEO:ID", "type": "INT16"},
    {"name": "PEO:NAME", "type": "STRING", "length": 10}
  ],
  "memos": [{"name": "PEO:NOTES", "size": 20}],
  "keys": [{"name": "PEO:BYNAME", "components": ["PEO:NAME"], "duplicates": true}]
})";

class ReadOnlyFile : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile("schema.json", kSchema);
    ASSERT_EQ(RunPagefile({"create", "people.PGF", "--schema", "schema.json"}).exit_code, 0);
    WriteFile("rows.csv", "PEO:ID,PEO:NAME,PEO:NOTES\n1,Ann,first\n2,Bob,\n3,Cy,third\n");
    WriteFile("more.csv", "PEO:ID,PEO:NAME\n4,Di\n");
    ASSERT_EQ(RunPagefile({"import", "people.PGF", "--from", "rows.csv"}).exit_code, 0);
    if (::geteuid() == 0) {
      options_.user = kNobody;
    } else {
      ::chmod("people.PGF", 0444);
      ::chmod(directory_.path().c_str(), 0555);
    }
    options_.watchdog_seconds = kWatchdogSeconds;
  }
  void TearDown() override {
    ::chmod(directory_.path().c_str(), 0755);
    ::chmod("people.PGF", 0644);
  }

  WorkDirectory directory_;
  RunOptions options_;
};

TEST_F(ReadOnlyFile, EveryCommandAnswersOrRefusesAndNoneHangs) {
  struct Case {
    std::vector<std::string> arguments;
    bool answers;  // as for a user who may write; otherwise refused
  };
  const Case cases[] = {
      {{"tables", "people.PGF"}, true},
      {{"tables", "people.PGF", "--json"}, true},
      {{"schema", "people.PGF"}, true},
      {{"dump", "people.PGF"}, true},
      {{"dump", "people.PGF", "--key", "PEO:BYNAME", "--format", "json"}, true},
      {{"check", "people.PGF"}, true},
      {{"stats", "people.PGF"}, true},
      {{"create", "people.PGF", "--schema", "schema.json", "--replace"}, false},
      {{"import", "people.PGF", "--from", "more.csv"}, false},
      {{"rebuild", "people.PGF"}, false},
      {{"rebuild", "people.PGF", "--all"}, false},
  };
  const std::string before = ReadFile("people.PGF");
  double slowest = 0;
  for (const Case& c : cases) {
    std::string command;
    for (const std::string& word : c.arguments) command += word + " ";
    SCOPED_TRACE(command);
    const ToolRun run = RunPagefile(c.arguments, options_);
    ASSERT_FALSE(run.hung);
    ASSERT_EQ(run.signal, 0);
    ASSERT_NE(run.exit_code, 126) << "could not become the reading user";
    slowest = std::max(slowest, run.seconds);
    if (c.answers) {
      const ToolRun writer = RunPagefile(c.arguments);
      EXPECT_EQ(run.exit_code, 0) << run.errors;
      EXPECT_EQ(run.output, writer.output);
    } else {
      EXPECT_NE(run.exit_code, 0);
      EXPECT_NE(run.errors.find("pagefile " + c.arguments[0] + ": "), std::string::npos)
          << run.errors;
      EXPECT_EQ(run.output, "");
    }
    EXPECT_EQ(ReadFile("people.PGF"), before) << "a reader changed nothing";
  }
  std::printf("read-only file: the slowest command took %.3f s\n", slowest);
}

}  // namespace
}  // namespace songloft::tools
