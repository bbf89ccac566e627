// A page file that its user may read but not write: every command answers
// as it does for a user who may write, or refuses with a message, and none
// hangs. Run as root, the commands run as the user "nobody" on a file and a
// directory that root owns; otherwise the file and its directory lose their
// write permission for the test. The user "nobody" runs a copy of the
// program in the temporary folder, as the build may lie in a folder only
// root can reach (such as a clone under /root).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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
      options_.program = ReachableCopy();
      if (options_.program.empty()) GTEST_SKIP() << skip_reason_;
    } else {
      ::chmod("people.PGF", 0444);
      ::chmod(directory_.path().c_str(), 0555);
    }
    options_.watchdog_seconds = kWatchdogSeconds;
  }
  void TearDown() override {
    ::chmod(directory_.path().c_str(), 0755);
    ::chmod("people.PGF", 0644);
    std::error_code ignored;
    if (!copy_folder_.empty()) std::filesystem::remove_all(copy_folder_, ignored);
  }

  // Copies the program into a folder of its own beside the work directory
  // and returns its path once the reading user can start it there; empty,
  // with the reason kept, when that user cannot.
  std::string ReachableCopy() {
    namespace fs = std::filesystem;
    copy_folder_ = directory_.path().string() + "-program";
    const fs::path copy = copy_folder_ / "pagefile";
    std::error_code error;
    fs::create_directories(copy_folder_, error);
    if (!error) fs::copy_file(PAGEFILE_PROGRAM, copy, fs::copy_options::overwrite_existing, error);
    if (error) {
      skip_reason_ = "cannot copy the program to " + copy.string() + ": " + error.message();
      return {};
    }
    ::chmod(copy_folder_.c_str(), 0755);
    ::chmod(copy.c_str(), 0755);
    RunOptions probe = options_;
    probe.program = copy.string();
    if (RunPagefile({"--help"}, probe).exit_code != 0) {
      skip_reason_ = "the user nobody cannot run the program in " + copy_folder_.string() +
                     " (a folder on the way is closed to it), so the test cannot run as that user";
      std::fprintf(stderr, "%s\n", skip_reason_.c_str());
      return {};
    }
    return copy.string();
  }

  WorkDirectory directory_;
  RunOptions options_;
  std::filesystem::path copy_folder_;
  std::string skip_reason_;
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
