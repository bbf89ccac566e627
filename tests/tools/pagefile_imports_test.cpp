// Imports beside other programs: the file is held for one import alone
// from its first look, so an import that meets another is refused at once,
// and an import that fails leaves what others committed.
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "storage/PageFile.h"
#include "support/RunTool.h"

namespace songloft::tools {
namespace {

using testing::ReadFile;
using testing::RunPagefile;
using testing::ToolRun;
using testing::WorkDirectory;
using testing::WriteFile;

// Enough rows that one import is still adding when the other one looks.
constexpr int kRows = 40000;

constexpr const char* kSchema = R"({
  "fields": [{"name": "PEO:ID", "type": "INT32"}, {"name": "PEO:NAME", "type": "STRING", "length": 12}],
  "keys": [{"name": "PEO:BYID", "components": ["PEO:ID"]}]
})";

// Rows with IDs first .. first + count - 1; `bad_last` makes the last name
// too long for its field.
std::string Rows(int first, int count, bool bad_last = false) {
  std::string csv = "PEO:ID,PEO:NAME\n";
  for (int id = first; id < first + count; ++id)
    csv += std::to_string(id) + "," +
           (bad_last && id == first + count - 1 ? "far too long a name" : "n") + "\n";
  return csv;
}

// The IDs the file holds, from its dump.
std::set<int> Ids() {
  const ToolRun dump = RunPagefile({"dump", "people.PGF", "--raw"});
  EXPECT_EQ(dump.exit_code, 0) << dump.errors;
  std::set<int> ids;
  size_t at = dump.output.find('\n');
  while (at != std::string::npos && at + 1 < dump.output.size()) {
    const size_t comma = dump.output.find(',', at + 1);
    ids.insert(std::stoi(dump.output.substr(comma + 1)));
    at = dump.output.find('\n', at + 1);
  }
  return ids;
}

std::set<int> Range(int first, int count) {
  std::set<int> ids;
  for (int id = first; id < first + count; ++id) ids.insert(id);
  return ids;
}

// Runs both imports started together.
std::pair<ToolRun, ToolRun> ImportTogether(const std::string& first, const std::string& second) {
  ToolRun a, b;
  std::thread one([&] { a = RunPagefile({"import", "people.PGF", "--from", first}); });
  std::thread two([&] { b = RunPagefile({"import", "people.PGF", "--from", second}); });
  one.join();
  two.join();
  return {a, b};
}

bool RefusedForTheOther(const ToolRun& run) {
  return run.exit_code != 0 && run.signal == 0 &&
         run.errors.find("another program has the file open") != std::string::npos;
}

class PagefileImports : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile("schema.json", kSchema);
    ASSERT_EQ(RunPagefile({"create", "people.PGF", "--schema", "schema.json"}).exit_code, 0);
  }

  WorkDirectory directory_;
};

// The test holds the file as a running import holds it (read and write,
// denying everyone), so the second import meets the first for certain.
TEST_F(PagefileImports, TwoImportsAtOnce) {
  WriteFile("a.csv", Rows(1, kRows));
  WriteFile("b.csv", Rows(kRows + 1, kRows));
  {
    std::shared_ptr<void> import_running;
    ASSERT_EQ(storage::HoldPageFileAlone("people.PGF", &import_running), 0);
    const std::string before = ReadFile("people.PGF");
    const ToolRun refused = RunPagefile({"import", "people.PGF", "--from", "b.csv"});
    EXPECT_TRUE(RefusedForTheOther(refused)) << refused.exit_code << refused.errors;
    EXPECT_TRUE(ReadFile("people.PGF") == before) << "the refused import changed the file";
  }
  const ToolRun first = RunPagefile({"import", "people.PGF", "--from", "a.csv"});
  ASSERT_EQ(first.exit_code, 0) << first.errors;
  EXPECT_EQ(Ids(), Range(1, kRows));
  EXPECT_EQ(RunPagefile({"check", "people.PGF"}).exit_code, 0);
}

TEST_F(PagefileImports, AFailingImportBesideASucceedingOneLeavesTheOthersRows) {
  WriteFile("good.csv", Rows(1, kRows));
  WriteFile("bad.csv", Rows(kRows + 1, kRows, true));
  const auto [good, bad] = ImportTogether("good.csv", "bad.csv");
  EXPECT_NE(bad.exit_code, 0);
  EXPECT_EQ(bad.signal, 0);
  if (good.exit_code != 0) {
    EXPECT_TRUE(RefusedForTheOther(good)) << good.errors;
  }
  EXPECT_EQ(Ids(), good.exit_code == 0 ? Range(1, kRows) : std::set<int>{});
  EXPECT_EQ(RunPagefile({"check", "people.PGF"}).exit_code, 0);
  // Once the failing import is done, the file is the good one's alone.
  const std::string after = ReadFile("people.PGF");
  EXPECT_NE(RunPagefile({"import", "people.PGF", "--from", "bad.csv"}).exit_code, 0);
  EXPECT_TRUE(ReadFile("people.PGF") == after);
}

}  // namespace
}  // namespace songloft::tools
