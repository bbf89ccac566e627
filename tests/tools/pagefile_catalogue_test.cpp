// The catalogue's three files as the program creates them (its declarations
// through the PAGEFILE dispatcher) show those declarations through
// `pagefile schema`, pictures included, and a schema printed as JSON
// creates a table the program opens again.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/catalogue/CatalogueFiles.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "storage/PageFile.h"
#include "support/ProgramFiles.h"
#include "support/RunTool.h"
#include "values/Dates.h"

namespace songloft::tools {
namespace {

using testing::CreateLikeTheProgram;
using testing::RunPagefile;
using testing::WorkDirectory;
using testing::WriteFile;

// Compares what the pagefile tool prints, creates and imports with the program's own declarations,
// through files on disk. CreateLikeTheProgram, the dispatcher or the tool writes a file,
// RunPagefile runs the tool on it, and the output is checked against the declaration or against
// values worked out in the test. A test that opens a file itself closes the block and unregisters
// it before the tool dumps that file or the block is declared again. Where pictures matter, dumps
// are read both as shown and with --raw, which tells a wrong stored value from a wrong display.
class PagefileCatalogue : public ::testing::Test {
 protected:
  WorkDirectory directory_;
};

TEST_F(PagefileCatalogue, SchemaShowsEachFileAsTheProgramDeclaresIt) {
  for (const app::FileDeclaration* declaration :
       {&app::kRecordingsDeclaration, &app::kPerformersDeclaration, &app::kTracksDeclaration}) {
    SCOPED_TRACE(std::string(declaration->label));
    CreateLikeTheProgram(*declaration);
    const std::string file = std::string(declaration->label) + ".PGF";
    const auto run = RunPagefile({"schema", file + "\\!UNNAMED", "--json"});
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    const auto schema = nlohmann::json::parse(run.output);
    EXPECT_EQ(schema["record_length"], declaration->record_length);

    const auto& fields = schema["fields"];
    // The sizes are asserted before the loops because indexing a const JSON array past its end is
    // undefined. The shown list is one longer, so declared field i stands at i + 1.
    ASSERT_EQ(fields.size(), declaration->fields.size() + 1);  // the record group first
    EXPECT_EQ(fields[0]["type"], "GROUP");
    EXPECT_EQ(fields[0]["members"], declaration->fields.size());
    for (size_t i = 0; i < declaration->fields.size(); ++i) {
      const app::FieldDeclaration& declared = declaration->fields[i];
      const auto& shown = fields[i + 1];
      EXPECT_EQ(shown["name"], std::string(declared.name));
      EXPECT_EQ(shown["type_code"], declared.type);
      EXPECT_EQ(shown["offset"], declared.offset);
      EXPECT_EQ(shown["size"], declared.size);
      // value() copes with a field printed without a picture entry, where [] on a const object may
      // not be used for a missing key.
      EXPECT_EQ(shown.value("picture", ""), std::string(declared.picture)) << declared.name;
      if (declared.type == driver::field_type::kDecimal) {
        EXPECT_EQ(shown["places"], declared.places);
      }
    }

    ASSERT_EQ(schema["memos"].size(), 1u);
    EXPECT_EQ(schema["memos"][0]["name"], std::string(declaration->memo.name));
    EXPECT_EQ(schema["memos"][0]["size"], declaration->memo.maximum_size);

    const auto& keys = schema["keys"];
    ASSERT_EQ(keys.size(), declaration->keys.size());
    for (size_t k = 0; k < declaration->keys.size(); ++k) {
      const app::KeyDeclaration& declared = declaration->keys[k];
      EXPECT_EQ(keys[k]["name"], std::string(declared.name));
      EXPECT_EQ(keys[k]["flags"], declared.flags);
      ASSERT_EQ(keys[k]["components"].size(), declared.components.size());
      for (size_t c = 0; c < declared.components.size(); ++c) {
        EXPECT_EQ(keys[k]["components"][c]["number"], declared.components[c]);
        // Component numbers count the declared fields from 1: component 1 is fields[0] of the
        // declaration, hence the - 1. In the shown list the same field is at index 1, after the
        // group.
        EXPECT_EQ(keys[k]["components"][c]["field"],
                  std::string(declaration->fields[declared.components[c] - 1].name));
      }
    }

    const auto text = RunPagefile({"schema", file});
    EXPECT_EQ(text.exit_code, 0);
    for (const app::KeyDeclaration& declared : declaration->keys)
      EXPECT_NE(text.output.find(std::string(declared.name)), std::string::npos);
  }
  const auto recordings = RunPagefile({"schema", "RECORDINGS.PGF"});
  EXPECT_NE(recordings.output.find("REC:PURCHASE_DATE"), std::string::npos);
  EXPECT_NE(recordings.output.find("picture D5"), std::string::npos);
  const auto tables = RunPagefile({"tables", "TRACKS.PGF", "--json"});
  EXPECT_EQ(nlohmann::json::parse(tables.output)[0]["keys"], 2);
}

TEST_F(PagefileCatalogue, PrintedSchemaCreatesATableTheProgramOpens) {
  CreateLikeTheProgram(app::kRecordingsDeclaration);
  const auto printed = RunPagefile({"schema", "RECORDINGS.PGF\\!UNNAMED", "--json"});
  ASSERT_EQ(printed.exit_code, 0);
  WriteFile("recordings.json", printed.output);
  ASSERT_EQ(RunPagefile({"create", "COPY.PGF\\!UNNAMED", "--schema", "recordings.json"}).exit_code,
            0);
  // The program's own declaration opens the new table: every number agrees.
  std::vector<uint8_t> record(app::kRecordingsDeclaration.record_length);
  driver::FileControlBlock block;
  // The block works on this buffer, so record has to outlive the calls made through the block. The
  // name is replaced after Declare, to open the copy under the original's declaration.
  app::Declare(app::kRecordingsDeclaration, record.data(), block);
  block.name = "COPY.PGF";
  storage::PageFileDispatch(driver::op::kOpen, block, {0x42});
  EXPECT_EQ(driver::LastError(), 0);
  storage::PageFileDispatch(driver::op::kClose, block, {});
  driver::UnregisterOpenFile(&block);

  // A recording added by the program dumps with its date and price shown.
  app::Declare(app::kRecordingsDeclaration, record.data(), block);
  block.name = "COPY.PGF";
  storage::PageFileDispatch(driver::op::kOpen, block, {0x42});
  ASSERT_EQ(driver::LastError(), 0);
  app::RecordingsRecord recording{};
  // Blanks give the text fields their padding but would leave a four-byte number at 0x20202020, or
  // 538976288, so the numbers are set one by one afterwards.
  std::memset(&recording, ' ', sizeof recording);
  recording.reference_number = 7;
  app::AssignText(recording.title, "Kind of Blue");
  recording.length = 12345;                                 // seconds: 3:25:45
  recording.purchase_date = 80000;                          // 9 January 2020
  // Packed decimal, two digits to a byte: 00 01 99 50 reads 00019950, which with two decimal
  // places is 199.50.
  const unsigned char price[4] = {0x00, 0x01, 0x99, 0x50};  // 199.50
  std::memcpy(recording.price, price, sizeof price);
  std::memcpy(record.data(), &recording, sizeof recording);
  storage::PageFileDispatch(driver::op::kAdd, block, {});
  ASSERT_EQ(driver::LastError(), 0);
  storage::PageFileDispatch(driver::op::kClose, block, {});
  driver::UnregisterOpenFile(&block);
  const auto dumped = RunPagefile({"dump", "COPY.PGF", "--format", "json"});
  ASSERT_EQ(dumped.exit_code, 0) << dumped.errors;
  // Plain auto copies the row out; a reference would be left pointing into the parsed document,
  // which dies at the end of the statement.
  const auto row = nlohmann::json::parse(dumped.output)["records"][0];
  EXPECT_EQ(row["REC:TITLE"], "Kind of Blue");
  EXPECT_EQ(row["REC:PRICE"], "199.50");
  EXPECT_EQ(row["REC:REFERENCE_NUMBER"], 7);
  // Through the declared pictures "D5", with the year in full, and "T4", or
  // as stored with --raw.
  EXPECT_EQ(row["REC:PURCHASE_DATE"], "9/01/2020");
  EXPECT_EQ(row["REC:LENGTH"], "3:25:45");
  const auto raw = RunPagefile({"dump", "COPY.PGF", "--format", "json", "--raw"});
  const auto raw_row = nlohmann::json::parse(raw.output)["records"][0];
  EXPECT_EQ(raw_row["REC:PURCHASE_DATE"], 80000);
  EXPECT_EQ(raw_row["REC:LENGTH"], 12345);
}

TEST_F(PagefileCatalogue, TrackTimesImportAndDumpAsTheWholeSecondsTheyHold) {
  CreateLikeTheProgram(app::kTracksDeclaration);
  // The times are hours, minutes and seconds: 0:03:25 is 3 * 60 + 25 = 205 and 0:45:44 is 45 * 60
  // + 44 = 2744. The middle one, 9 * 3600 + 6 * 60 + 7 = 32767, is the most a signed 16-bit number
  // holds.
  WriteFile("tracks.csv",
            "TRA:REFERENCE_NUMBER,TRA:TRACK_NUMBER,TRA:TRACK_TIME,TRA:TITLE\n"
            "1,1,0:03:25,So What\n1,2,9:06:07,Long\n1,4,0:45:44,Side\n");
  const auto imported = RunPagefile({"import", "TRACKS.PGF", "--from", "tracks.csv"});
  ASSERT_EQ(imported.exit_code, 0) << imported.errors;
  const auto raw = nlohmann::json::parse(
      RunPagefile({"dump", "TRACKS.PGF", "--format", "json", "--raw"}).output)["records"];
  ASSERT_EQ(raw.size(), 3u);
  EXPECT_EQ(raw[0]["TRA:TRACK_TIME"], 205);
  EXPECT_EQ(raw[1]["TRA:TRACK_TIME"], 32767);
  EXPECT_EQ(raw[2]["TRA:TRACK_TIME"], 2744);
  const auto shown = nlohmann::json::parse(
      RunPagefile({"dump", "TRACKS.PGF", "--format", "json"}).output)["records"];
  EXPECT_EQ(shown[0]["TRA:TRACK_TIME"], "0:03:25");
  EXPECT_EQ(shown[1]["TRA:TRACK_TIME"], "9:06:07");
  EXPECT_EQ(shown[2]["TRA:TRACK_TIME"], "0:45:44");

  // Nothing longer than the field holds is stored wrapped.
  for (const char* time : {"9:06:08", "25:00:00"}) {
    SCOPED_TRACE(time);
    // Track number 3 is not among the rows imported above, so a refusal cannot be put down to a
    // repeated key.
    WriteFile("long.csv", std::string("TRA:REFERENCE_NUMBER,TRA:TRACK_NUMBER,TRA:TRACK_TIME\n") +
                              "1,3," + time + "\n");
    const auto refused = RunPagefile({"import", "TRACKS.PGF", "--from", "long.csv"});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.errors.find("TRA:TRACK_TIME"), std::string::npos) << refused.errors;
  }
  // Still three rows: neither refused import left its row behind.
  EXPECT_EQ(nlohmann::json::parse(
                RunPagefile({"dump", "TRACKS.PGF", "--format", "json"}).output)["records"]
                .size(),
            3u);
}

// A text the program shows up to a zero byte inside it dumps so, in CSV
// and JSON alike, and the dump says once which record and field held one
// with characters after it (a text of zero bytes alone is empty, not cut).
TEST_F(PagefileCatalogue, ATextHoldingAZeroByteDumpsUpToItAndIsToldOnce) {
  CreateLikeTheProgram(app::kRecordingsDeclaration);
  std::vector<uint8_t> record(app::kRecordingsDeclaration.record_length);
  driver::FileControlBlock block;
  app::Declare(app::kRecordingsDeclaration, record.data(), block);
  storage::PageFileDispatch(driver::op::kOpen, block, {0x42});
  ASSERT_EQ(driver::LastError(), 0);
  // The lengths are given because a string built from a bare literal would stop at its first zero:
  // Blue, the zero and Note make 4 + 1 + 4 = 9.
  const struct {
    int32_t number;
    std::string title;
    std::string label;
  } stored[] = {{1, std::string("Kind\0of Blue", 13), "Columbia"},
                {2, "Blue Train", std::string("Blue\0Note", 9)},
                {3, std::string("\0", 1), "Impulse"}};
  for (const auto& each : stored) {
    app::RecordingsRecord recording{};
    std::memset(&recording, ' ', sizeof recording);
    recording.reference_number = each.number;
    app::AssignText(recording.title, each.title);
    app::AssignText(recording.label, each.label);
    recording.length = 0;
    recording.purchase_date = 0;
    std::memset(recording.price, 0, sizeof recording.price);
    std::memcpy(record.data(), &recording, sizeof recording);
    storage::PageFileDispatch(driver::op::kAdd, block, {});
    ASSERT_EQ(driver::LastError(), 0);
  }
  storage::PageFileDispatch(driver::op::kClose, block, {});
  driver::UnregisterOpenFile(&block);

  // The records were added in the order of their reference numbers, so this dump by key and the
  // JSON dump without one begin with the same record and must give the same message.
  const auto csv = RunPagefile({"dump", "RECORDINGS.PGF", "--key", "REC:REFERENCE"});
  ASSERT_EQ(csv.exit_code, 0) << csv.errors;
  // Named by the record number its row starts with.
  const std::size_t first_row = csv.output.find('\n') + 1;
  const std::string told =
      "pagefile dump: record " +
      csv.output.substr(first_row, csv.output.find(',', first_row) - first_row) +
      " field REC:TITLE held a zero byte; written up to it (1 more field so)\n";
  EXPECT_EQ(csv.output.find('\0'), std::string::npos);
  EXPECT_NE(csv.output.find(",Kind,,Columbia,"), std::string::npos) << csv.output;
  EXPECT_NE(csv.output.find(",Blue Train,,Blue,"), std::string::npos) << csv.output;
  EXPECT_NE(csv.output.find(",,,Impulse,"), std::string::npos) << csv.output;
  EXPECT_EQ(csv.errors, told);

  const auto dumped = RunPagefile({"dump", "RECORDINGS.PGF", "--format", "json"});
  ASSERT_EQ(dumped.exit_code, 0) << dumped.errors;
  const auto rows = nlohmann::json::parse(dumped.output)["records"];
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["REC:TITLE"], "Kind");
  EXPECT_EQ(rows[1]["REC:LABEL"], "Blue");
  EXPECT_EQ(rows[2]["REC:TITLE"], "");
  EXPECT_EQ(dumped.errors, told);
}

// Dates and lengths as a person writes them, leading zeros or not; a
// two-digit year is the one within 80 years before to 19 after this year.
TEST_F(PagefileCatalogue, DatesAndLengthsImportAsAPersonWritesThem) {
  CreateLikeTheProgram(app::kRecordingsDeclaration);
  // The expected year moves with the clock: were this year 2030, the span would be 1950 to 2049
  // and 24 would mean 2024. With a fixed year instead, the first two rows would fail once the span
  // had moved past it.
  const int32_t this_year = values::Year(values::Today());
  const int32_t year_24 = values::YearOfTwoDigits(24, this_year);
  // The slashed dates put the day first, while values::Date takes the month first, so 05/01/24 is
  // Date(1, 5, year_24). A length of two parts is minutes and seconds: 47:03 is 47 * 60 + 3 =
  // 2823. With three parts, 1:02:03 is 3600 + 120 + 3 = 3723.
  const struct {
    const char* date;
    const char* length;
    int32_t serial;
    int32_t seconds;
  } rows[] = {
      {"05/01/24", "0:47:03", values::Date(1, 5, year_24), 2823},
      {"5/01/24", "47:03", values::Date(1, 5, year_24), 2823},
      {"05/01/2024", "3:25", values::Date(1, 5, 2024), 205},
      {"15/03/1994", " 0:03:25", values::Date(3, 15, 1994), 205},
      {"1994-03-15", "1:02:03", values::Date(3, 15, 1994), 3723},
      {"29/02/2024", "0:4:12", values::Date(2, 29, 2024), 252},
      {"1/1/1930", "9:06:07", values::Date(1, 1, 1930), 32767},
      {"31/12/2060", "", values::Date(12, 31, 2060), 0},
  };
  std::string csv = "REC:REFERENCE_NUMBER,REC:PURCHASE_DATE,REC:LENGTH\n";
  int number = 1;
  for (const auto& row : rows)
    csv += std::to_string(number++) + "," + row.date + "," + row.length + "\n";
  WriteFile("dates.csv", csv);
  const auto imported = RunPagefile({"import", "RECORDINGS.PGF", "--from", "dates.csv"});
  ASSERT_EQ(imported.exit_code, 0) << imported.errors;
  const auto raw = nlohmann::json::parse(
      RunPagefile({"dump", "RECORDINGS.PGF", "--format", "json", "--raw"}).output)["records"];
  ASSERT_EQ(raw.size(), std::size(rows));
  for (size_t index = 0; index < std::size(rows); ++index) {
    SCOPED_TRACE(rows[index].date);
    EXPECT_EQ(raw[index]["REC:PURCHASE_DATE"], rows[index].serial);
    EXPECT_EQ(raw[index]["REC:LENGTH"], rows[index].seconds);
  }

  // What dump writes names the century, so it imports as the same dates.
  const auto shown = RunPagefile({"dump", "RECORDINGS.PGF"});
  ASSERT_EQ(shown.exit_code, 0) << shown.errors;
  // 1930 shows why the century matters: with only two digits, 30 would come back as 2030 in any
  // year from 2011 to 2110.
  EXPECT_NE(shown.output.find(",1/01/1930,"), std::string::npos) << shown.output;
  WriteFile("shown.csv", shown.output);
  // The second import starts from a new file, so what is compared at the end comes from it alone
  // and not from rows left by the first.
  std::filesystem::remove("RECORDINGS.PGF");
  CreateLikeTheProgram(app::kRecordingsDeclaration);
  const auto again = RunPagefile({"import", "RECORDINGS.PGF", "--from", "shown.csv"});
  ASSERT_EQ(again.exit_code, 0) << again.errors;
  EXPECT_EQ(
      nlohmann::json::parse(
          RunPagefile({"dump", "RECORDINGS.PGF", "--format", "json", "--raw"}).output)["records"],
      raw);

  // An impossible day or month is refused in words, never carried.
  for (const char* date : {"31/02/59", "12/25/94"}) {
    SCOPED_TRACE(date);
    WriteFile("bad.csv", std::string("REC:REFERENCE_NUMBER,REC:PURCHASE_DATE\n99,") + date + "\n");
    const auto refused = RunPagefile({"import", "RECORDINGS.PGF", "--from", "bad.csv"});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.errors.find("is no date"), std::string::npos) << refused.errors;
  }
}

}  // namespace
}  // namespace songloft::tools
