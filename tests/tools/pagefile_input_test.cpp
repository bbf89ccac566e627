// What the pagefile tool reads: input files that cannot be read are refused
// in words with exit 2 and within a bound; the rows of an import are held to
// their fields (no field named twice, no zero byte in a text, dates and
// times on their scales); what dump writes imports back; a schema printed
// for a whole file creates its table.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/catalogue/CatalogueFiles.h"
#include "support/ProgramFiles.h"
#include "support/RunTool.h"

namespace songloft::tools {
namespace {

using testing::CreateLikeTheProgram;
using testing::ReadFile;
using testing::RunPagefile;
using testing::WorkDirectory;
using testing::WriteFile;

// The three text kinds, STRING, ZERO_STRING and memo, each have a zero-byte case below, and the
// header that a dump must print follows this order of fields, so a field added here changes that
// expected line too. No table name is given, which is why the last test looks for UNNAMED.
constexpr const char* kSchema = R"({
  "fields": [{"name": "PEO:ID", "type": "INT32"},
             {"name": "PEO:NAME", "type": "STRING", "length": 12},
             {"name": "PEO:NICK", "type": "ZERO_STRING", "length": 8}],
  "memos": [{"name": "PEO:NOTES", "size": 40}],
  "keys": [{"name": "PEO:BYID", "components": ["PEO:ID"]}]
})";

class PagefileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile("schema.json", kSchema);
    // A fatal failure here keeps the test body from running, so every test can count on an empty
    // people.PGF.
    ASSERT_EQ(RunPagefile({"create", "people.PGF", "--schema", "schema.json"}).exit_code, 0);
  }

  WorkDirectory directory_;
};

// Exit 2 stands for input that could not be read, apart from the exit 1 that later tests expect
// for rows or schemas that were read and then refused.
TEST_F(PagefileInput, InputThatCannotBeReadIsRefusedInWords) {
  std::filesystem::create_directory("folder.csv");
  struct Case {
    std::vector<std::string> command;
    const char* says;
  };
  // The folder and /dev/zero appear under both import and create because the two have different
  // bounds, 64 MiB for rows and 16 MiB for a schema. /proc/self/mem opens like a file, but reading
  // it from the start fails as nothing is mapped there, so it gives a fault after a successful
  // open.
  const Case cases[] = {
      {{"import", "people.PGF", "--from", "folder.csv"}, "it is a folder"},
      {{"import", "people.PGF", "--from", "missing.csv"}, "File Not Found"},
      // A device that never ends is read only up to the bound.
      {{"import", "people.PGF", "--from", "/dev/zero"}, "longer than 64 MiB"},
      {{"import", "people.PGF", "--from", "/proc/self/mem"}, "Read Fault"},
      {{"create", "new.PGF", "--schema", "folder.csv"}, "it is a folder"},
      {{"create", "new.PGF", "--schema", "/dev/zero"}, "longer than 16 MiB"},
      {{"check", "/proc/self/mem"}, "Read Fault"},
      {{"stats", "/proc/self/mem"}, "Read Fault"},
  };
  const std::string before = ReadFile("people.PGF");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command[0] + " " + c.command.back());
    const auto run = RunPagefile(c.command);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_code, 2) << run.output << run.errors;
    // The words may come on either stream, so both are searched.
    EXPECT_NE((run.output + run.errors).find(c.says), std::string::npos)
        << run.output << run.errors;
  }
  // Compared once after the loop: none of the refused commands may have touched the table, and a
  // refused create may not leave a new file behind.
  EXPECT_TRUE(ReadFile("people.PGF") == before);
  EXPECT_FALSE(std::filesystem::exists("new.PGF"));
}

TEST_F(PagefileInput, RowsAreHeldToTheirFields) {
  struct Case {
    const char* what;
    const char* file;  // .csv or .json
    // A std::string, since one case carries a real zero byte at which a C string would end.
    std::string text;
    const char* refusal;  // nullptr: accepted
  };
  const Case cases[] = {
      {"a byte-order mark before the header", "rows.csv", "\xEF\xBB\xBFPEO:ID,PEO:NAME\n1,Ann\n",
       nullptr},
      {"a byte-order mark before JSON", "rows.json",
       "\xEF\xBB\xBF[{\"PEO:ID\": 1, \"PEO:NAME\": \"Ann\"}]", nullptr},
      {"a header naming a field twice", "rows.csv", "PEO:ID,PEO:NAME,PEO:ID\n1,Ann,2\n",
       "names the field PEO:ID twice"},
      {"an object naming a field twice", "rows.json",
       R"([{"PEO:ID": 1}, {"PEO:ID": 2, "PEO:NAME": "Bo", "PEO:NAME": "Cy"}])",
       "record 2 names the field PEO:NAME twice"},
      {"a zero byte in a string", "rows.csv", std::string("PEO:ID,PEO:NAME\n1,A") + '\0' + "n\n",
       "PEO:NAME: a zero byte inside the text"},
      {"a zero byte in a zero-ended string", "rows.json",
       R"([{"PEO:ID": 1, "PEO:NICK": "a\u0000b"}])", "PEO:NICK: a zero byte inside the text"},
      {"a zero byte in a memo", "rows.json", R"([{"PEO:ID": 1, "PEO:NOTES": "x\u0000"}])",
       "PEO:NOTES: a zero byte inside the text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty table. Both accepted cases import ID 1, and a refused case
    // expects a dump with no rows, so rows left from an earlier case would spoil either.
    ASSERT_EQ(
        RunPagefile({"create", "people.PGF", "--schema", "schema.json", "--replace"}).exit_code, 0);
    WriteFile(c.file, c.text);
    const auto run = RunPagefile({"import", "people.PGF", "--from", c.file});
    const std::string dump = RunPagefile({"dump", "people.PGF"}).output;
    if (c.refusal == nullptr) {
      EXPECT_EQ(run.exit_code, 0) << run.errors;
      EXPECT_NE(dump.find("1,Ann"), std::string::npos) << dump;
    } else {
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_NE(run.errors.find(c.refusal), std::string::npos) << run.errors;
      // The header alone means that nothing of the refused file stayed, not even a good record
      // ahead of the bad one, such as ID 1 in the object case.
      EXPECT_EQ(dump, "#,PEO:ID,PEO:NAME,PEO:NICK,PEO:NOTES\n");
    }
  }
}

TEST_F(PagefileInput, DatesAndTimesStayOnTheirScales) {
  CreateLikeTheProgram(app::kRecordingsDeclaration);
  struct Case {
    const char* length;
    const char* date;
    const char* refusal;  // nullptr: accepted
  };
  // The dates sit on both sides of each limit: 4 and 109211 are the first and last accepted, 3 and
  // 109212 the nearest refused. 0 is below the range yet accepted, as it means no date.
  const Case cases[] = {
      {"48", "4", nullptr},            // 0:00:48; 1 January 1801
      {"0:00:48", "109211", nullptr},  // as dump writes it; 31 December 2099
      {"", "0", nullptr},              // no time, no date
      {"1", "-5", "REC:PURCHASE_DATE: not a date serial"},
      {"1", "3", "REC:PURCHASE_DATE: not a date serial"},
      {"1", "109212", "REC:PURCHASE_DATE: not a date serial"},
      {"-7", "4", "REC:LENGTH: not a time value"},
  };
  // The table is not emptied between these cases, so every row takes a fresh number, and a refusal
  // cannot come from a duplicate key.
  int reference = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.length) + " " + c.date);
    WriteFile("rows.csv", "REC:REFERENCE_NUMBER,REC:LENGTH,REC:PURCHASE_DATE\n" +
                              std::to_string(++reference) + "," + c.length + "," + c.date + "\n");
    const auto run = RunPagefile({"import", "RECORDINGS.PGF", "--from", "rows.csv"});
    if (c.refusal == nullptr) {
      EXPECT_EQ(run.exit_code, 0) << run.errors;
    } else {
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_NE(run.errors.find(c.refusal), std::string::npos) << run.errors;
    }
  }
}

// A recording's number that no performer or track could link to is given
// a new one above the others, as the program's import gives it; a taken
// one is still refused.
TEST_F(PagefileInput, RecordingNumbersChildrenCannotLinkToGetNewOnes) {
  CreateLikeTheProgram(app::kRecordingsDeclaration);
  // The highest number that fits is 3, and it comes last in the file. The new numbers must
  // therefore be chosen with all rows in view: top gets 4 and high gets 5. Counting up from only
  // the rows already passed would give top 2 and high 3, which collides with the last row.
  WriteFile("rows.csv",
            "REC:REFERENCE_NUMBER,REC:TITLE\n1,one\n2147483647,top\n40000,high\n3,three\n");
  const auto run = RunPagefile({"import", "RECORDINGS.PGF", "--from", "rows.csv"});
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_NE(run.output.find("2 recordings have new reference numbers, as their own do not fit the "
                            "link of performers and tracks"),
            std::string::npos)
      << run.output;
  const std::string dump = RunPagefile({"dump", "RECORDINGS.PGF", "--raw"}).output;
  // The leading comma closes the record number column, so ",4,top" cannot match the tail of a
  // longer number such as 14.
  for (const char* row : {",1,one", ",4,top", ",5,high", ",3,three"})
    EXPECT_NE(dump.find(row), std::string::npos) << row << "\n" << dump;
  // 4 now belongs to top. It fits the link, so it is not renumbered but meets the key as it
  // stands.
  WriteFile("taken.csv", "REC:REFERENCE_NUMBER,REC:TITLE\n4,again\n");
  const auto taken = RunPagefile({"import", "RECORDINGS.PGF", "--from", "taken.csv"});
  EXPECT_EQ(taken.exit_code, 1);
  EXPECT_NE(taken.errors.find("Creates Duplicate Key"), std::string::npos) << taken.errors;
}

// Every picture the tool writes reads back: the dump of a file, imported
// into a new one, dumps the same.
TEST_F(PagefileInput, WhatDumpWritesImportsBack) {
  CreateLikeTheProgram(app::kRecordingsDeclaration);
  std::string csv = "REC:REFERENCE_NUMBER,REC:TITLE,REC:LENGTH,REC:PURCHASE_DATE,REC:PRICE\n";
  // The values reach the edges of the pictures: 3599 is the last second before an hour, 32767 is
  // 9:06:07, and 0 stands for no time.
  const char* lengths[] = {"48", "1", "3599", "32767", "60", "0"};  // seconds
  const char* dates[] = {"4", "36528", "109211", "72687", "0", "40000"};
  for (int i = 0; i < 6; ++i)
    csv += std::to_string(i + 1) + ",title " + std::to_string(i) + "," + lengths[i] + "," +
           dates[i] + ",1" + std::to_string(i) + ".25\n";
  WriteFile("rows.csv", csv);
  ASSERT_EQ(RunPagefile({"import", "RECORDINGS.PGF", "--from", "rows.csv"}).exit_code, 0);
  for (const char* format : {"csv", "json"}) {
    SCOPED_TRACE(format);
    const auto dump = RunPagefile({"dump", "RECORDINGS.PGF", "--format", format});
    ASSERT_EQ(dump.exit_code, 0) << dump.errors;
    // Shows that the dump holds pictures and not plain seconds; otherwise the import below would
    // not be reading pictures at all.
    EXPECT_NE(dump.output.find("0:00:48"), std::string::npos) << dump.output;
    const std::string file = std::string("dumped.") + format;
    WriteFile(file, dump.output);
    // The csv pass leaves this file behind for the json pass. On the first pass there is nothing
    // to remove, which is no error.
    std::filesystem::remove("AGAIN.PGF");
    // The new table is made from the tool's own schema output, so a field that the schema printed
    // wrongly would also show in the comparison of dumps.
    WriteFile("recordings.json", RunPagefile({"schema", "RECORDINGS.PGF", "--json"}).output);
    ASSERT_EQ(RunPagefile({"create", "AGAIN.PGF", "--schema", "recordings.json"}).exit_code, 0);
    const auto again = RunPagefile({"import", "AGAIN.PGF", "--from", file});
    ASSERT_EQ(again.exit_code, 0) << again.errors;
    // The dumps are compared whole, so record numbers and row order must survive as well as the
    // values.
    EXPECT_EQ(RunPagefile({"dump", "AGAIN.PGF", "--format", format}).output, dump.output);
  }
}

TEST_F(PagefileInput, SchemaOfAWholeFileCreatesItsTable) {
  const auto one = RunPagefile({"schema", "people.PGF", "--json"});
  ASSERT_EQ(one.exit_code, 0);
  ASSERT_EQ(one.output.front(), '[');  // a list, though the file holds one table
  WriteFile("one.json", one.output);
  // A list of one table needs no name on the command line.
  const auto created = RunPagefile({"create", "copy.PGF", "--schema", "one.json"});
  EXPECT_EQ(created.exit_code, 0) << created.errors;
  EXPECT_NE(RunPagefile({"tables", "copy.PGF"}).output.find("UNNAMED"), std::string::npos);

  // Of a list of two, the one named is taken; none named is refused.
  ASSERT_EQ(RunPagefile({"create", "people.PGF\\!OTHERS", "--schema", "schema.json"}).exit_code, 0);
  // The file now holds two tables, the unnamed one from SetUp and OTHERS, so the printed list has
  // two entries.
  WriteFile("two.json", RunPagefile({"schema", "people.PGF", "--json"}).output);
  const auto unnamed = RunPagefile({"create", "two.PGF", "--schema", "two.json"});
  EXPECT_EQ(unnamed.exit_code, 1);
  EXPECT_NE(unnamed.errors.find("lists 2 tables"), std::string::npos) << unnamed.errors;
  // The name after the "\!" does two things: it picks the entry from the list and names the table
  // in the new file.
  const auto named = RunPagefile({"create", "two.PGF\\!OTHERS", "--schema", "two.json"});
  EXPECT_EQ(named.exit_code, 0) << named.errors;
  EXPECT_NE(RunPagefile({"tables", "two.PGF"}).output.find("OTHERS"), std::string::npos);
}

}  // namespace
}  // namespace songloft::tools
