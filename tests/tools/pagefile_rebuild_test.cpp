// pagefile rebuild: a key left incomplete is completed from its records;
// with --all, keys holding wrong or missing entries are made anew.
#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "FileDamage.h"
#include "support/RunTool.h"

namespace songloft::tools {
namespace {

using testing::RunPagefile;
using testing::WorkDirectory;
using testing::WriteFile;

constexpr uint32_t kTable = damage::kFirstTable;
constexpr uint8_t kByName = 1;  // the second key
constexpr int kRows = 300;

constexpr const char* kSchema = R"({
  "table": "PEOPLE",
  "fields": [{"name": "PEO:ID", "type": "INT32"}, {"name": "PEO:NAME", "type": "STRING", "length": 12}],
  "keys": [{"name": "PEO:BYID", "components": ["PEO:ID"]},
           {"name": "PEO:BYNAME", "duplicates": true, "components": ["PEO:NAME"]}]
})";

class PagefileRebuild : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile("schema.json", kSchema);
    ASSERT_EQ(RunPagefile({"create", "people.PGF", "--schema", "schema.json"}).exit_code, 0);
    std::string csv = "PEO:ID,PEO:NAME\n";
    for (int i = 1; i <= kRows; ++i)
      csv += std::to_string(i) + ",n" + std::to_string(i % 17) + "\n";
    WriteFile("people.csv", csv);
    ASSERT_EQ(RunPagefile({"import", "people.PGF\\!PEOPLE", "--from", "people.csv"}).exit_code, 0);
  }

  std::string Path() const { return (directory_.path() / "people.PGF").string(); }

  WorkDirectory directory_;
};

TEST_F(PagefileRebuild, IncompleteKeyIsCompletedFromItsLimit) {
  // The name key loses its entries from record 150 on and says so in its
  // build limit, as an append leaves it.
  constexpr uint32_t kLimit = 150;
  const int lost = damage::DeleteKeyEntries(Path(), kTable, kByName, kLimit, kRows);
  ASSERT_GT(lost, 100);
  ASSERT_TRUE(damage::SetKeyCount(Path(), kTable, kByName, kRows - lost, kLimit));
  const auto before = RunPagefile({"check", "people.PGF"});
  EXPECT_EQ(before.exit_code, 0) << before.output;  // incomplete is not damaged
  EXPECT_NE(before.output.find("incomplete from record 150"), std::string::npos);
  EXPECT_EQ(RunPagefile({"rebuild", "people.PGF\\!PEOPLE"}).exit_code, 0);
  const auto after = RunPagefile({"check", "people.PGF"});
  EXPECT_EQ(after.exit_code, 0);
  EXPECT_EQ(after.output.find("incomplete"), std::string::npos) << after.output;
  const auto dumped = RunPagefile({"dump", "people.PGF\\!PEOPLE", "--key", "PEO:BYNAME"});
  EXPECT_EQ(std::count(dumped.output.begin(), dumped.output.end(), '\n'), kRows + 1);
}

TEST_F(PagefileRebuild, AllMakesDamagedKeysAnew) {
  // One entry gone, and one record whose ID no longer matches its entry.
  ASSERT_EQ(damage::DeleteKeyEntries(Path(), kTable, kByName, 1, 1), 1);
  ASSERT_TRUE(damage::ChangeRecordByte(Path(), kTable, 10, 1, 0x10));  // ID 9 becomes 4105
  const auto damaged = RunPagefile({"check", "people.PGF"});
  EXPECT_EQ(damaged.exit_code, 1);
  EXPECT_NE(damaged.output.find("PEO:BYNAME"), std::string::npos);
  EXPECT_NE(damaged.output.find("PEO:BYID"), std::string::npos);

  const auto rebuilt = RunPagefile({"rebuild", "people.PGF\\!PEOPLE", "--all"});
  EXPECT_EQ(rebuilt.exit_code, 0) << rebuilt.errors;
  const auto mended = RunPagefile({"check", "people.PGF"});
  EXPECT_EQ(mended.exit_code, 0) << mended.output;
  EXPECT_NE(RunPagefile({"dump", "people.PGF\\!PEOPLE", "--key", "PEO:BYID"})
                .output.find("\n10,4105,n9\n"),
            std::string::npos);
}

// Entries lost while the key still claims to be complete: a plain rebuild,
// which completes from the build limit, does not say it mended them.
TEST_F(PagefileRebuild, APlainRebuildThatLeavesEntriesMissingFailsAndSaysWhatWill) {
  ASSERT_GT(damage::DeleteKeyEntries(Path(), kTable, kByName, 1, 25), 0);
  const auto damaged = RunPagefile({"check", "people.PGF"});
  ASSERT_EQ(damaged.exit_code, 1) << damaged.output;
  const auto plain = RunPagefile({"rebuild", "people.PGF\\!PEOPLE"});
  EXPECT_EQ(plain.exit_code, 1) << plain.output;
  EXPECT_EQ(plain.output.find("rebuilt the keys"), std::string::npos) << plain.output;
  EXPECT_NE(plain.errors.find("rebuild --all"), std::string::npos) << plain.errors;
  const auto all = RunPagefile({"rebuild", "people.PGF\\!PEOPLE", "--all"});
  EXPECT_EQ(all.exit_code, 0) << all.errors;
  EXPECT_EQ(RunPagefile({"check", "people.PGF"}).exit_code, 0);
}

}  // namespace
}  // namespace songloft::tools
