// What the pagefile tool refuses: imports with a row that does not fit
// (stopped with the row and the reason, the file left as it was), files
// that are missing or are no page files, misuse of the command line.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/RunTool.h"

namespace songloft::tools {
namespace {

using testing::ReadFile;
using testing::RunPagefile;
using testing::WorkDirectory;
using testing::WriteFile;

// Starts each test from a people.PGF that the tool itself has made and filled with two rows, then
// gives the tool something it must refuse and checks the exit code and the words of the error.
// Exit code 1 stands for refused input or a misused command line, 2 for a file that cannot be read
// as a page file. The fixture's work directory is current before SetUp runs and the tool inherits
// it, so every file name here is relative. The tests on existing data also check that Ann's row or
// the whole file is still as it was.
constexpr const char* kSchema = R"({
  "fields": [
    {"name": "PEO:ID", "type": "INT16"},
    {"name": "PEO:NAME", "type": "STRING", "length": 10},
    {"name": "PEO:PRICE", "type": "DECIMAL", "size": 3, "places": 2}
  ],
  "memos": [{"name": "PEO:NOTES", "size": 20}],
  "keys": [{"name": "PEO:BYID", "components": ["PEO:ID"]}]
})";

class PagefileRefusals : public ::testing::Test {
 protected:
  // The ASSERTs matter here: a fatal failure in SetUp keeps the test body from running against a
  // half-made file. good.csv names only two of the four columns, so it also relies on import
  // accepting a header that leaves fields out.
  void SetUp() override {
    WriteFile("schema.json", kSchema);
    ASSERT_EQ(RunPagefile({"create", "people.PGF", "--schema", "schema.json"}).exit_code, 0);
    WriteFile("good.csv", "PEO:ID,PEO:NAME\n1,Ann\n2,Bob\n");
    ASSERT_EQ(RunPagefile({"import", "people.PGF", "--from", "good.csv"}).exit_code, 0);
  }

  // Constructed with the fixture, so before SetUp, and destroyed after the test, when it goes back
  // to the former directory and removes everything the test wrote.
  WorkDirectory directory_;
};

TEST_F(PagefileRefusals, ARowThatDoesNotFitStopsTheWholeImport) {
  struct Case {
    const char* rows;  // after the header PEO:ID,PEO:NAME,PEO:PRICE,PEO:NOTES
    const char* reason;
  };
  // Rows are counted from 1 after the header. The limits come from kSchema: "Much too long" has 13
  // characters for a length of 10, 40000 is above the INT16 maximum of 32767, the memo text has 22
  // characters for a size of 20. Three bytes of packed decimal hold five digits, two of them
  // places, so 999.99 fits and 1000.00 does not. The duplicate in row 4 is ID 2, which Bob already
  // has from SetUp.
  const Case cases[] = {
      {"3,Cy,1.00,\n4,Much too long,1.00,\n", "row 2, PEO:NAME: too long"},
      {"3,Cy,1.00,\n4,Di,12x,\n", "row 2, PEO:PRICE: not a number"},
      {"3,Cy,1.00,\n4,Di,1000.00,\n", "row 2, PEO:PRICE: too many digits"},
      {"3,Cy,abc,\n", "row 1, PEO:PRICE: not a number"},
      {"x3,Cy,1.00,\n", "row 1, PEO:ID: not a number"},
      {"3,Cy,1.00,\n40000,Di,1.00,\n", "row 2, PEO:ID: out of range"},
      {"3,Cy,1.00,\n4,Di,1.00,\n5,Ed,1.00,\n2,Fay,1.00,\n", "row 4: Creates Duplicate Key"},
      {"3,Cy,1.00,twenty-one characters!\n", "row 1, PEO:NOTES: too long"},
      {"3,Cy\n", "row 1: 2 fields where the header has 4"},
  };
  // Taken once, before the loop, because no case may change the file. Most cases have good rows
  // ahead of the bad one; if a row such as 3,Cy stayed behind, both comparisons would fail and the
  // next case would meet ID 3 as a duplicate in row 1.
  const std::string before = ReadFile("people.PGF");
  const std::string dump_before = RunPagefile({"dump", "people.PGF"}).output;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    WriteFile("bad.csv", std::string("PEO:ID,PEO:NAME,PEO:PRICE,PEO:NOTES\n") + c.rows);
    const auto run = RunPagefile({"import", "people.PGF", "--from", "bad.csv"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.errors.find(c.reason), std::string::npos) << run.errors;
    EXPECT_EQ(ReadFile("people.PGF"), before);
    EXPECT_EQ(RunPagefile({"dump", "people.PGF"}).output, dump_before);
  }
  EXPECT_EQ(RunPagefile({"check", "people.PGF"}).exit_code, 0);
}

TEST_F(PagefileRefusals, ColumnsAndTablesTheFileLacksAreRefused) {
  // PEO:AGE is not in kSchema; PEO:ID beside it is, so the error has to name the one column that
  // is at fault.
  WriteFile("other.csv", "PEO:ID,PEO:AGE\n5,40\n");
  const auto column = RunPagefile({"import", "people.PGF", "--from", "other.csv"});
  EXPECT_EQ(column.exit_code, 1);
  EXPECT_NE(column.errors.find("no field PEO:AGE"), std::string::npos);
  // The argument the tool receives is people.PGF\!NOSUCH: the part after \! names a table inside
  // the file.
  const auto table = RunPagefile({"dump", "people.PGF\\!NOSUCH"});
  EXPECT_EQ(table.exit_code, 1);
  EXPECT_NE(table.errors.find("no table NOSUCH"), std::string::npos);
  // Without --replace, create must not touch a file that is there; the dump at the end shows that
  // Ann's row survived it.
  const auto again = RunPagefile({"create", "people.PGF", "--schema", "schema.json"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.errors.find("already exists"), std::string::npos);
  EXPECT_EQ(RunPagefile({"dump", "people.PGF"}).output.find("Ann") != std::string::npos, true);
}

TEST_F(PagefileRefusals, BadSchemasAreRefusedWithTheirReason) {
  struct Case {
    const char* schema;
    const char* reason;
  };
  // Each reason is only a part of the message, enough to tell the cases apart. The last one gives
  // a size that contradicts its type: an INT32 is 4 bytes whatever the schema says. The key case
  // names component B while the only field is A.
  const Case cases[] = {
      {"not json", "is not JSON"},
      {R"({"fields": []})", "list of \"fields\""},
      {R"({"fields": [{"name": "A", "type": "WIDE"}]})", "unknown type"},
      {R"({"fields": [{"name": "A", "type": "STRING"}]})", "needs its \"length\""},
      {R"({"fields": [{"name": "A", "type": "INT32"}],
           "keys": [{"name": "K", "components": ["B"]}]})",
       "no field B"},
      {R"({"fields": [{"name": "A", "type": "INT32", "size": 2}]})", "is 4 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schema);
    WriteFile("bad.json", c.schema);
    const auto run = RunPagefile({"create", "new.PGF", "--schema", "bad.json"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.errors.find(c.reason), std::string::npos) << run.errors;
  }
}

TEST_F(PagefileRefusals, FilesThatCannotBeReadExitWithTwo) {
  // Exists and can be opened, but its 2000 equal letters are no page file, which sets it apart
  // from the missing file and from the links.
  WriteFile("notes.txt", std::string(2000, 'n'));
  // Links that lead round to each other: the system answers "too many
  // levels of links" to every look.
  std::filesystem::create_symlink("loop-b.PGF", "loop-a.PGF");
  std::filesystem::create_symlink("loop-a.PGF", "loop-b.PGF");
  // The file name is left out here and put in below. good.csv and schema.json come from SetUp and
  // are valid, so the page file is the only thing wrong with each command.
  const std::vector<std::vector<std::string>> commands = {
      {"tables"},
      {"schema"},
      {"dump"},
      {"check"},
      {"stats"},
      {"rebuild"},
      {"rebuild", "--all"},
      {"import", "--from", "good.csv"},
      {"create", "--schema", "schema.json"},
      {"create", "--schema", "schema.json", "--replace"}};
  for (const auto& command : commands) {
    for (const char* file : {"missing.PGF", "notes.txt", "loop-a.PGF"}) {
      SCOPED_TRACE(command[0] + " " + file);
      // create makes a missing file: that one is no failure.
      if (command[0] == "create" && std::string(file) == "missing.PGF") continue;
      std::vector<std::string> arguments = command;
      // Works on a copy, so the command is clean for the next file. The name goes right after the
      // command word: import --from good.csv becomes import missing.PGF --from good.csv.
      arguments.insert(arguments.begin() + 1, file);
      const auto run = RunPagefile(arguments);
      // A crash would leave the exit code at -1 and set the signal; checking both tells a crash
      // from a wrong exit code.
      EXPECT_EQ(run.signal, 0);
      EXPECT_EQ(run.exit_code, 2) << run.output << run.errors;
      // The message may come on either stream, but the tool must not fail in silence.
      EXPECT_FALSE(run.errors.empty() && run.output.empty());
    }
  }
}

TEST_F(PagefileRefusals, EveryCommandHasHelpAndRefusesUnknownOptions) {
  // people.PGF is a good file here, so the exit code 1 below can only come from the unknown
  // option, not from the file.
  for (const char* command :
       {"tables", "schema", "dump", "create", "import", "check", "rebuild", "stats"}) {
    SCOPED_TRACE(command);
    const auto help = RunPagefile({command, "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.output.find(std::string("pagefile ") + command), std::string::npos);
    EXPECT_EQ(RunPagefile({command, "people.PGF", "--bogus"}).exit_code, 1);
  }
  // An unknown command, no command at all, and a command without its file are all misuse and so
  // give 1, not the 2 of an unreadable file.
  EXPECT_EQ(RunPagefile({"frobnicate", "people.PGF"}).exit_code, 1);
  EXPECT_EQ(RunPagefile({}).exit_code, 1);
  EXPECT_EQ(RunPagefile({"dump"}).exit_code, 1);
}

}  // namespace
}  // namespace songloft::tools
