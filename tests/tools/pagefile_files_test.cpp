// Which files the pagefile tool takes for page files, and what it says of
// damaged ones: only an empty file (or one whose header was never written)
// is an empty page file; a cut or damaged file is an error for every
// command; a definition of many blocks and a stored declaration an open
// refuses are told right; a tree that hides an item stops a rebuild with an
// internal error instead of a loop; a full disk is named.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileDamage.h"
#include "driver/FileControlBlock.h"
#include "storage/PageFile.h"
#include "support/RunTool.h"

namespace songloft::tools {
namespace {

using testing::ReadFile;
using testing::RunOptions;
using testing::RunPagefile;
using testing::WorkDirectory;
using testing::WriteFile;

// Feeds the tool whole, cut, damaged and foreign files and checks its exit code, its words and the
// bytes it leaves on disk. SetUp builds one table of 2000 rows through the tool itself and keeps
// the file's bytes in image_; the tests then cut that image, change the file through the damage
// helpers, or put sound bytes back between cases. Exit 1 goes with damage found or a request that
// failed, exit 2 with a file that is no page file or cannot be read, and with an internal error.
// Where a command must not write, the bytes are compared afterwards.
constexpr uint32_t kTable = damage::kFirstTable;
constexpr int kRows = 2000;

constexpr const char* kSchema = R"({
  "table": "PEOPLE",
  "fields": [{"name": "PEO:ID", "type": "INT32"}, {"name": "PEO:NAME", "type": "STRING", "length": 12}],
  "keys": [{"name": "PEO:BYID", "components": ["PEO:ID"]}]
})";

class PagefileFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile("schema.json", kSchema);
    ASSERT_EQ(RunPagefile({"create", "people.PGF", "--schema", "schema.json"}).exit_code, 0);
    std::string csv = "PEO:ID,PEO:NAME\n";
    for (int i = 1; i <= kRows; ++i) csv += std::to_string(i) + ",n" + std::to_string(i) + "\n";
    WriteFile("people.csv", csv);
    ASSERT_EQ(RunPagefile({"import", "people.PGF\\!PEOPLE", "--from", "people.csv"}).exit_code, 0);
    // Taken after the import, this is the reference for a file that must stay unchanged and the
    // sound copy that damaged ones are made from.
    image_ = ReadFile("people.PGF");
  }

  std::string Path(const std::string& name) const { return (directory_.path() / name).string(); }

  WorkDirectory directory_;
  std::string image_;
};

TEST_F(PagefileFiles, OnlyAFileThatHoldsNothingIsAnEmptyPageFile) {
  struct Case {
    const char* what;
    std::string bytes;
    int create_exit, tables_exit, check_exit;
    const char* says;  // in the refusals of create and tables
  };
  // Exit 2 means the file is no page file; the 100-byte cut keeps enough of the header to be known
  // as one, so it counts as damage, exit 1. The second case has 512 zero bytes where the header
  // goes and 700 other bytes after them: data behind an unwritten header does not make the file
  // damaged.
  const Case cases[] = {
      {"an empty file", "", 0, 0, 0, ""},
      {"a create stopped before its first header", std::string(512, '\0') + std::string(700, 'p'),
       0, 0, 0, ""},
      {"a short text", "hello notes\n", 2, 2, 2, "not a page file"},
      {"a longer text", std::string(1000, 'n'), 2, 2, 2, "not a page file"},
      {"a page file cut inside its header", image_.substr(0, 100), 1, 1, 1,
       "the file is 100 bytes long, shorter than its 512-byte header: it is cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("file.PGF", c.bytes);
    // tables runs before create, which writes a table into a file it accepts; check then sees that
    // new table, or the refused bytes.
    const auto tables = RunPagefile({"tables", "file.PGF"});
    EXPECT_EQ(tables.exit_code, c.tables_exit) << tables.output << tables.errors;
    EXPECT_NE(tables.errors.find(c.says), std::string::npos) << tables.errors;
    const auto create = RunPagefile({"create", "file.PGF", "--schema", "schema.json"});
    EXPECT_EQ(create.exit_code, c.create_exit) << create.errors;
    EXPECT_NE(create.errors.find(c.says), std::string::npos) << create.errors;
    if (c.create_exit != 0) {
      EXPECT_TRUE(ReadFile("file.PGF") == c.bytes);
    }
    const auto check = RunPagefile({"check", "file.PGF"});
    EXPECT_EQ(check.exit_code, c.check_exit) << check.output;
    EXPECT_NE(check.output.find(c.says), std::string::npos) << check.output;
  }
}

TEST_F(PagefileFiles, ACutFileIsAnErrorForEveryCommand) {
  WriteFile("people.PGF", image_.substr(0, image_.size() / 2));
  const std::vector<std::vector<std::string>> commands = {
      {"tables", "people.PGF"},
      {"schema", "people.PGF"},
      {"dump", "people.PGF\\!PEOPLE"},
      {"import", "people.PGF\\!PEOPLE", "--from", "people.csv"},
      {"rebuild", "people.PGF\\!PEOPLE", "--all"},
      {"create", "people.PGF\\!OTHER", "--schema", "schema.json"},
      {"stats", "people.PGF"},
      {"check", "people.PGF"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0]);
    const auto run = RunPagefile(command);
    EXPECT_EQ(run.exit_code, 1) << run.output << run.errors;
    EXPECT_NE((run.output + run.errors).find("cut short"), std::string::npos)
        << run.output << run.errors;
  }
  // The file is not restored between commands, so this one comparison covers import, rebuild and
  // create as well.
  EXPECT_TRUE(ReadFile("people.PGF") == image_.substr(0, image_.size() / 2));
}

TEST_F(PagefileFiles, StatsAndImportDoNotPassOverDamage) {
  // Removes the entry of record 1 from key 0 and nothing else, so a row remains that the key does
  // not lead to.
  ASSERT_EQ(damage::DeleteKeyEntries(Path("people.PGF"), kTable, 0, 1, 1), 1);
  const std::string damaged = ReadFile("people.PGF");
  ASSERT_EQ(RunPagefile({"check", "people.PGF"}).exit_code, 1);
  const auto stats = RunPagefile({"stats", "people.PGF"});
  EXPECT_EQ(stats.exit_code, 1);
  EXPECT_NE(stats.output.find("findings"), std::string::npos) << stats.output;
  WriteFile("more.csv", "PEO:ID,PEO:NAME\n5000,late\n");
  const auto import = RunPagefile({"import", "people.PGF\\!PEOPLE", "--from", "more.csv"});
  EXPECT_EQ(import.exit_code, 1);
  EXPECT_NE(import.errors.find("is damaged"), std::string::npos) << import.errors;
  EXPECT_TRUE(ReadFile("people.PGF") == damaged);
}

TEST_F(PagefileFiles, DumpByAnIncompleteKeySaysSo) {
  // As an append leaves it: the entries from the limit on are missing.
  constexpr uint32_t kLimit = 150;
  const int lost = damage::DeleteKeyEntries(Path("people.PGF"), kTable, 0, kLimit, kRows);
  ASSERT_GT(lost, 0);
  // The stored count has to fit the entries that are left, so it is worked out from the number
  // deleted: if all of 150 to 2000 went, that is 1851, leaving 149. The key is then incomplete
  // without being at odds with its own count.
  ASSERT_TRUE(damage::SetKeyCount(Path("people.PGF"), kTable, 0, kRows - lost, kLimit));
  const auto cut = RunPagefile({"dump", "people.PGF\\!PEOPLE", "--key", "PEO:BYID"});
  EXPECT_EQ(cut.exit_code, 1);
  EXPECT_NE(cut.errors.find("incomplete from record 150"), std::string::npos) << cut.errors;
  EXPECT_EQ(cut.output, "");
  const auto rebuilt = RunPagefile({"rebuild", "people.PGF\\!PEOPLE", "--all"});
  ASSERT_EQ(rebuilt.exit_code, 0) << rebuilt.errors;
  const auto whole = RunPagefile({"dump", "people.PGF\\!PEOPLE", "--key", "PEO:BYID"});
  EXPECT_EQ(whole.exit_code, 0) << whole.errors;
  EXPECT_NE(whole.output.find("2000,n2000"), std::string::npos);
}

// Block numbers of a definition are little-endian, so block 256 sorts
// before block 1 among the items.
TEST_F(PagefileFiles, ADefinitionOfMoreThan255BlocksIsSound) {
  std::string schema = R"({"fields": [)";
  constexpr int kFields = 2000;  // about 74 bytes each in the definition
  for (int i = 0; i < kFields; ++i) {
    if (i > 0) schema += ",";
    schema += R"({"name": "F:)" + std::string(50, 'x') + std::to_string(100000 + i) +
              R"(", "type": "UINT8"})";
  }
  schema += "]}";
  WriteFile("wide.json", schema);
  ASSERT_EQ(RunPagefile({"create", "wide.PGF", "--schema", "wide.json"}).exit_code, 0);
  // Makes sure the definition does reach block 256, whose lowest byte is 00 and so sorts before
  // the 01 of block 1; with fewer blocks the test would pass without trying that order.
  EXPECT_TRUE(damage::HasDefinitionBlock(Path("wide.PGF"), kTable, 256));
  const auto check = RunPagefile({"check", "wide.PGF"});
  EXPECT_EQ(check.exit_code, 0) << check.output;
  EXPECT_NE(check.output.find("sound"), std::string::npos);
  EXPECT_EQ(RunPagefile({"tables", "wide.PGF"}).exit_code, 0);
}

TEST_F(PagefileFiles, CheckReportsAStoredDeclarationAnOpenRefuses) {
  struct Case {
    const char* what;
    size_t field;
    uint8_t type;
    const char* says;
  };
  const Case cases[] = {
      {"no record group first", 0, driver::field_type::kLong, "(75)"},
      {"an overlay-only type that overlays nothing", 1, driver::field_type::kDate, "(79)"},
  };
  const std::string sound = image_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the sound bytes, or the second would carry the first one's changed
    // field as well.
    WriteFile("people.PGF", sound);
    ASSERT_TRUE(damage::ChangeFieldType(Path("people.PGF"), kTable, c.field, c.type));
    const auto check = RunPagefile({"check", "people.PGF"});
    EXPECT_EQ(check.exit_code, 1) << check.output;
    EXPECT_NE(check.output.find("refuses its stored declaration"), std::string::npos)
        << check.output;
    EXPECT_NE(check.output.find(c.says), std::string::npos) << check.output;
    EXPECT_EQ(RunPagefile({"dump", "people.PGF\\!PEOPLE"}).exit_code, 1);
  }
}

TEST_F(PagefileFiles, ATreeThatHidesAnEntryStopsWithAnInternalError) {
  const std::string damaged = damage::HideAKeyEntry(image_, kTable, 0);
  // The helper returns no bytes when it finds no leaf to change; the test then stops instead of
  // running on an unusable file.
  ASSERT_FALSE(damaged.empty()) << "the fixture has no leaf of key entries after the first";
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"rebuild", "people.PGF\\!PEOPLE", "--all"},
        {"create", "people.PGF\\!PEOPLE", "--schema", "schema.json", "--replace"}}) {
    SCOPED_TRACE(command[0]);
    WriteFile("people.PGF", damaged);
    EXPECT_EQ(RunPagefile({"check", "people.PGF"}).exit_code, 1);
    // A loop that finds the hidden entry for ever is ended, and fails.
    RunOptions bounded;
    bounded.watchdog_seconds = 120;
    const auto run = RunPagefile(command, bounded);
    EXPECT_FALSE(run.hung);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_code, 2) << run.output << run.errors;
    EXPECT_NE(run.errors.find("internal error 145"), std::string::npos) << run.errors;
  }
}

TEST_F(PagefileFiles, AFullDiskIsNamed) {
  std::string csv = "PEO:ID,PEO:NAME\n";
  for (int i = kRows + 1; i <= 4 * kRows; ++i) csv += std::to_string(i) + ",m\n";
  WriteFile("more.csv", csv);
  RunOptions full_disk;
  // Growth of 4096 bytes is less than one byte for each of the 6000 new rows, 2001 to 8000, so the
  // import cannot finish.
  full_disk.file_size_limit = image_.size() + 4096;
  const auto run = RunPagefile({"import", "people.PGF\\!PEOPLE", "--from", "more.csv"}, full_disk);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, 1) << run.errors;
  EXPECT_NE(run.errors.find("Disk Full (39)"), std::string::npos) << run.errors;
  EXPECT_EQ(RunPagefile({"check", "people.PGF"}).exit_code, 0);
  const auto dump = RunPagefile({"dump", "people.PGF\\!PEOPLE"});
  // Each row starts with its record number, so the id has a comma before it. The absence of 2001,
  // the first new row, shows that the failed import kept nothing from its start, while row 2000 is
  // still there.
  EXPECT_EQ(dump.output.find("," + std::to_string(kRows + 1) + ",m"), std::string::npos);
  EXPECT_NE(dump.output.find(std::to_string(kRows) + ",n"), std::string::npos);
}

// The verifier reads as any reader does: a program that holds the file for
// itself alone keeps it out, at once; once it lets go, the file is checked.
TEST_F(PagefileFiles, CheckIsKeptOutByAProgramThatHoldsTheFileAlone) {
  {
    // The hold lasts as long as this pointer, and the inner braces end it before the check below,
    // which would otherwise be refused as well.
    std::shared_ptr<void> hold;
    ASSERT_EQ(storage::HoldPageFileAlone(Path("people.PGF"), &hold), 0);
    for (const char* command : {"check", "stats"}) {
      SCOPED_TRACE(command);
      const auto run = RunPagefile({command, "people.PGF"});
      // Exit 2, not 1: the file was not read, so nothing is said of its state.
      EXPECT_EQ(run.exit_code, 2) << run.output << run.errors;
      EXPECT_NE((run.output + run.errors).find("denies reading it"), std::string::npos)
          << run.output << run.errors;
    }
  }
  const auto check = RunPagefile({"check", "people.PGF"});
  EXPECT_EQ(check.exit_code, 0) << check.output;
  EXPECT_TRUE(ReadFile("people.PGF") == image_);
}

TEST_F(PagefileFiles, AFailedImportLeavesNoCopyBehind) {
  // The first row is good and the second has a name of 19 characters for a field of 12, so the
  // import meets its error only after a row it could take.
  WriteFile("bad.csv", "PEO:ID,PEO:NAME\n9000,ok\n9001,far too long a name\n");
  EXPECT_EQ(RunPagefile({"import", "people.PGF\\!PEOPLE", "--from", "bad.csv"}).exit_code, 1);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory_.path()))
    names.push_back(entry.path().filename().string());
  // directory_iterator gives entries in no set order, so the names are sorted before the
  // comparison; a leftover copy would be a fifth name.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"bad.csv", "people.PGF", "people.csv", "schema.json"}));
  // Row 9000 was good but is not kept either: the row that fails takes the one before it down too.
  EXPECT_TRUE(ReadFile("people.PGF") == image_);
}

}  // namespace
}  // namespace songloft::tools
