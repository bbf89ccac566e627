// The pagefile tool end to end: a table created from a schema, 10,000 rows
// imported, dumped back exactly, through CSV and through JSON, and checked.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/RunTool.h"
#include "values/Csv.h"

namespace songloft::tools {
namespace {

using testing::ReadFile;
using testing::RunPagefile;
using testing::WorkDirectory;
using testing::WriteFile;

// Sends generated rows through the tool's create, import and dump and compares the text that comes
// back with the text that went in, cell by cell. RowOf makes the rows and DumpedRows takes the
// record numbers off a dump, so that both sides have the same columns. The first test goes through
// CSV into one file and then through JSON into a second; the other checks the order of a dump with
// and without a key. Because text is compared, RowOf has to write each value just as dump prints
// it.
constexpr int kRows = 10000;

// Every kind of column the tool writes: integers of each width, strings
// with commas, quotes and letters beyond ASCII, packed decimals with their
// places, reals, a memo with a line break.
constexpr const char* kSchema = R"({
  "table": "SONGS",
  "fields": [
    {"name": "SON:ID", "type": "INT32"},
    {"name": "SON:TRACK", "type": "INT16"},
    {"name": "SON:PLAYS", "type": "UINT16"},
    {"name": "SON:RATING", "type": "UINT8"},
    {"name": "SON:TITLE", "type": "STRING", "length": 40},
    {"name": "SON:PRICE", "type": "DECIMAL", "size": 4, "places": 2},
    {"name": "SON:GAIN", "type": "REAL64"},
    {"name": "SON:CODE", "type": "ZERO_STRING", "length": 8}
  ],
  "memos": [{"name": "SON:NOTES", "size": 300}],
  "keys": [
    {"name": "SON:BYID", "components": ["SON:ID"]},
    {"name": "SON:BYTITLE", "duplicates": true, "case_insensitive": true,
     "components": ["SON:TITLE", "SON:ID"]}
  ]
})";

// Serves as the header of the imported CSV and as the first expected row of the dump, so its order
// must match both RowOf and the order in which dump writes the columns: the fields of the schema,
// then the memo.
const std::vector<std::string> kHeader = {"SON:ID",     "SON:TRACK", "SON:PLAYS",
                                          "SON:RATING", "SON:TITLE", "SON:PRICE",
                                          "SON:GAIN",   "SON:CODE",  "SON:NOTES"};

// For i = 15 the row is -4955, -32753, 90, 15, "Blue, in Green 15", -105.25, -1.5e-07, C15 and a
// two-line note ending in 15. The divisors differ from column to column, so the special values
// meet in many combinations.
std::vector<std::string> RowOf(int i) {
  const char* titles[] = {"Blue, in Green", "So \"What\"", "Café Noir", "naïve", "A"};
  // Four bytes of packed decimal hold seven digits, here five and two places. The whole part
  // reaches 69993 at most and the fraction runs from 10 to 99, so it has two digits every time and
  // comes back without a zero added or lost.
  std::string price = std::to_string((i * 7) % 100000) + "." + std::to_string(10 + i % 90);
  if (i % 5 == 0) price = "-" + price;
  std::string notes;
  if (i % 3 == 0) notes = "line one\nline two " + std::to_string(i);
  // Comes second on purpose: a multiple of both 3 and 11, such as 33, gets the long note. 280
  // characters stay within the memo's 300; rows that match neither rule have an empty note.
  if (i % 11 == 0) notes = std::string(280, 'x');
  // The ID grows by 3 with each row, from -5000 to 24997, so it never repeats. That is needed
  // because SON:BYID does not allow duplicates.
  return {std::to_string(i * 3 - 5000),
          std::to_string(i % 65536 - 32768),
          std::to_string(i * 6 % 65536),
          std::to_string(i % 256),
          std::string(titles[i % 5]) + " " + std::to_string(i % 977),
          price,
          i % 4 == 0 ? "0.125" : "-1.5e-07",
          "C" + std::to_string(i % 1000),
          notes};
}

// The rows of a CSV dump without their record numbers.
std::vector<std::vector<std::string>> DumpedRows(const std::string& csv) {
  std::vector<std::vector<std::string>> rows;
  std::string problem;
  EXPECT_TRUE(values::ParseCsv(csv, &rows, &problem)) << problem;
  for (auto& row : rows) {
    // EXPECT does not stop the function, so the test on the next line is still needed: erasing the
    // first cell of an empty row would be undefined behaviour.
    EXPECT_FALSE(row.empty());
    // The header row loses its first cell too, the title of the record number column, and can then
    // be compared with kHeader.
    if (!row.empty()) row.erase(row.begin());
  }
  return rows;
}

TEST(PagefileRoundTrip, TenThousandRowsComeBackExactlyAndTheFileIsSound) {
  WorkDirectory directory;
  WriteFile("schema.json", kSchema);
  // No table is named here; the name SONGS in the schema is what lets the import below address
  // music.PGF\!SONGS.
  ASSERT_EQ(RunPagefile({"create", "music.PGF", "--schema", "schema.json"}).exit_code, 0);

  std::string csv = values::CsvRow(kHeader);
  std::vector<std::vector<std::string>> expected{kHeader};
  for (int i = 0; i < kRows; ++i) {
    expected.push_back(RowOf(i));
    csv += values::CsvRow(expected.back());
  }
  WriteFile("songs.csv", csv);
  const auto imported = RunPagefile({"import", "music.PGF\\!SONGS", "--from", "songs.csv"});
  ASSERT_EQ(imported.exit_code, 0) << imported.errors;
  EXPECT_NE(imported.output.find("10000"), std::string::npos);

  // Without --key the rows come in the order they were imported, so they can be compared by
  // position.
  const auto dumped = RunPagefile({"dump", "music.PGF\\!SONGS"});
  ASSERT_EQ(dumped.exit_code, 0) << dumped.errors;
  std::vector<std::vector<std::string>> rows = DumpedRows(dumped.output);
  // Has to be fatal: the loop below indexes expected by the rows of the dump. Both sides count the
  // header, so the size is 10001.
  ASSERT_EQ(rows.size(), expected.size());
  // The price of the dump carries its places; the input gave them all.
  for (size_t r = 0; r < rows.size(); ++r) ASSERT_EQ(rows[r], expected[r]) << "row " << r;

  const auto checked = RunPagefile({"check", "music.PGF"});
  EXPECT_EQ(checked.exit_code, 0) << checked.output;
  EXPECT_NE(checked.output.find("sound"), std::string::npos);

  // The JSON that dump writes imports into a second table of the same
  // declaration and dumps back the same.
  const auto as_json = RunPagefile({"dump", "music.PGF\\!SONGS", "--format", "json"});
  ASSERT_EQ(as_json.exit_code, 0);
  const auto document = nlohmann::json::parse(as_json.output);
  ASSERT_EQ(document["records"].size(), static_cast<size_t>(kRows));
  WriteFile("songs.json", as_json.output);
  ASSERT_EQ(RunPagefile({"create", "copy.PGF\\!SONGS", "--schema", "schema.json"}).exit_code, 0);
  const auto from_json = RunPagefile({"import", "copy.PGF\\!SONGS", "--from", "songs.json"});
  ASSERT_EQ(from_json.exit_code, 0) << from_json.errors;
  // rows has already been shown equal to the input, so this closes the circle from CSV through the
  // first file and JSON to the second file.
  EXPECT_EQ(DumpedRows(RunPagefile({"dump", "copy.PGF\\!SONGS"}).output), rows);
}

TEST(PagefileRoundTrip, KeyOrderDumpFollowsTheKey) {
  WorkDirectory directory;
  WriteFile("schema.json", kSchema);
  ASSERT_EQ(RunPagefile({"create", "music.PGF", "--schema", "schema.json"}).exit_code, 0);
  // Only two of the nine columns are given; the title is the first data column after the ID that
  // the BYTITLE key sorts on.
  std::string csv = values::CsvRow({"SON:ID", "SON:TITLE"});
  for (const char* row : {"3,banana", "1,Cherry", "2,apple", "4,Apple"})
    csv += row + std::string("\n");
  WriteFile("few.csv", csv);
  ASSERT_EQ(RunPagefile({"import", "music.PGF\\!SONGS", "--from", "few.csv"}).exit_code, 0);

  struct Order {
    const char* key;
    std::vector<std::string> ids;
  };
  // An empty key means the import order. The key name son:bytitle is in lower case to show that
  // case does not matter in it. SON:BYTITLE ignores case, so apple (2) and Apple (4) tie and the
  // ID decides, then come banana (3) and Cherry (1); plain byte order would give 4, 1, 2, 3.
  for (const Order& order :
       {Order{"", {"3", "1", "2", "4"}}, Order{"SON:BYID", {"1", "2", "3", "4"}},
        Order{"son:bytitle", {"2", "4", "3", "1"}}}) {
    std::vector<std::string> arguments{"dump", "music.PGF\\!SONGS"};
    if (*order.key) arguments.insert(arguments.end(), {"--key", order.key});
    const auto dumped = RunPagefile(arguments);
    ASSERT_EQ(dumped.exit_code, 0) << dumped.errors;
    std::vector<std::string> ids;
    auto rows = DumpedRows(dumped.output);
    // Starts at 1 to pass over the header. Cell 0 is SON:ID, because DumpedRows has removed the
    // record number.
    for (size_t r = 1; r < rows.size(); ++r) ids.push_back(rows[r][0]);
    EXPECT_EQ(ids, order.ids) << "key " << order.key;
  }
  const auto unknown = RunPagefile({"dump", "music.PGF\\!SONGS", "--key", "SON:NONE"});
  EXPECT_EQ(unknown.exit_code, 1);
  // The error for an unknown key has to name a key the table does have.
  EXPECT_NE(unknown.errors.find("SON:BYTITLE"), std::string::npos);
}

}  // namespace
}  // namespace songloft::tools
