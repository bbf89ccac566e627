// The catalogue's JSON document and its three CSV files, without the engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/exchange/CsvCatalogue.h"
#include "app/exchange/ExchangeFiles.h"
#include "app/exchange/JsonCatalogue.h"
#include "support/ExchangeFixture.h"
#include "values/Csv.h"
#include "values/Dates.h"
#include "values/PackedDecimal.h"

namespace songloft::app::exchange {
namespace {

using testing::DemoExchange;

// One recording with every kind of value, some at their edges.
ExchangeRecording KnownRecording() {
  // The values are picked for what they put to the test: characters outside ASCII, quotes and a
  // comma inside a text, a line break in the notes, and a price with decimals. Number 42 must stay
  // clear of the numbers of the demo recordings it is joined with, since the CSV reader refuses a
  // number an earlier recording has.
  ExchangeRecording recording = BlankRecording();
  RecordingsRecord& record = recording.record;
  record.reference_number = 42;
  // The bytes are Windows-1252, one to a character, as the record holds its texts. The writers
  // turn them into UTF-8, so E9 is expected as C3 A9 and the euro's 80 as E2 82 AC.
  AssignText(record.title, "Caf\xE9 \"Live\", Vol. 2");  // Windows text: é
  AssignText(record.artist, "Trio \x80");                // the euro sign
  AssignText(record.format, "CD");
  AssignText(record.stereo, "1");
  // Times are whole seconds: 2712 is 45 * 60 + 12, written as 0:45:12, and the track's 205 is 3 *
  // 60 + 25, written as 0:03:25.
  record.length = 2712;
  record.purchase_date = values::Date(2, 5, 1999);
  values::WritePackedDecimal(values::DecimalFromText("12.99"), record.price, 4, 2,
                             values::SignKind::Leading);
  // In a CSV file this line break falls inside a quoted field, so one record spans two lines of
  // the file.
  recording.notes = "Line one\nline two";
  ExchangePerformer performer = BlankPerformer();
  AssignText(performer.record.performersDetails, "Ada Marlow (piano)");
  recording.performers.push_back(performer);
  ExchangeTrack track = BlankTrack();
  track.record.track_number = 1;
  track.record.track_time = 205;
  AssignText(track.record.title, "Opening");
  track.notes = "Best";
  recording.tracks.push_back(track);
  return recording;
}

TEST(JsonCatalogue, EveryFieldIsWrittenByNameInItsForm) {
  // An ordered_json keeps the members in the order of the text. The plain json type sorts them by
  // name, and the comparison of the names below could then not see the order they were written in.
  const nlohmann::ordered_json document =
      nlohmann::ordered_json::parse(WriteJsonCatalogue({KnownRecording(), BlankRecording()}));
  EXPECT_EQ(document["CATALOGUE"], "SONGLOFT");
  EXPECT_EQ(document["VERSION"], 1);
  const auto& recording = document["RECORDINGS"][0];
  // Comparing the whole list of names fails on a member that is missing, added, renamed or moved.
  std::vector<std::string> names;
  for (const auto& [name, value] : recording.items()) names.push_back(name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"REFERENCE_NUMBER", "TITLE", "ARTIST", "LABEL",
                                      "RECORDING_NUMBER", "FORMAT", "CATEGORY", "LENGTH", "SPEED",
                                      "TAPE_TYPE", "DOLBY", "STEREO", "CD_RECORDING_TYPE",
                                      "PURCHASE_DATE", "PRICE", "NOTES", "PERFORMERS", "TRACKS"}));
  EXPECT_EQ(recording["REFERENCE_NUMBER"], 42);
  EXPECT_EQ(recording["TITLE"], "Caf\xC3\xA9 \"Live\", Vol. 2");
  EXPECT_EQ(recording["ARTIST"], "Trio \xE2\x82\xAC");
  EXPECT_EQ(recording["LENGTH"], "0:45:12");
  EXPECT_EQ(recording["PURCHASE_DATE"], "1999-02-05");
  EXPECT_EQ(recording["PRICE"], "12.99");
  EXPECT_EQ(recording["STEREO"], "1");
  // The label was never assigned: an empty text is still written, as "" and neither as null nor by
  // leaving the member out.
  EXPECT_EQ(recording["LABEL"], "");
  EXPECT_EQ(recording["NOTES"], "Line one\nline two");
  // The performer and the track are compared as whole objects, so an unexpected extra member fails
  // here too.
  EXPECT_EQ(recording["PERFORMERS"][0],
            (nlohmann::ordered_json{{"PERFORMERS_DETAILS", "Ada Marlow (piano)"}, {"NOTES", ""}}));
  EXPECT_EQ(recording["TRACKS"][0], (nlohmann::ordered_json{{"TRACK_NUMBER", 1},
                                                            {"TRACK_TIME", "0:03:25"},
                                                            {"TITLE", "Opening"},
                                                            {"NOTES", "Best"}}));
  const auto& blank = document["RECORDINGS"][1];
  // A blank recording shows how empty values differ by kind: a date that is not there becomes
  // null, while a zero length and a zero price are still written in their usual form.
  EXPECT_TRUE(blank["PURCHASE_DATE"].is_null());
  EXPECT_EQ(blank["LENGTH"], "0:00:00");
  EXPECT_EQ(blank["PRICE"], "0.00");
}

TEST(JsonCatalogue, WhatIsReadBackIsWrittenAgainByteForByte) {
  // The demo recordings bring variety and the known one brings the edges. It is added last, so
  // that back() finds it on both sides.
  ExchangeCatalogue catalogue = DemoExchange(40);
  catalogue.push_back(KnownRecording());
  const std::string written = WriteJsonCatalogue(catalogue);
  const ImportDocument read = ReadJsonCatalogue(written);
  ASSERT_EQ(read.error, "");
  EXPECT_TRUE(read.unread.empty());
  ASSERT_EQ(read.catalogue.size(), catalogue.size());
  // Comparing the two texts covers all that the document holds at once, with the order of
  // recordings, performers and tracks.
  EXPECT_EQ(WriteJsonCatalogue(read.catalogue), written);
  const ExchangeRecording& known = read.catalogue.back();
  // This compares the bytes of the record and not its values: the filling after a short text and
  // the packed form of the price must come back the same too.
  EXPECT_EQ(std::memcmp(&known.record, &catalogue.back().record, sizeof known.record), 0);
  EXPECT_EQ(known.tracks.size(), 1u);
  EXPECT_EQ(known.tracks[0].notes, "Best");
}

TEST(JsonCatalogue, RecordingsThatCannotBeReadAreListedByTheirPlace) {
  // Starting from a valid document and spoiling one value in each of four recordings ties each
  // reason to one cause. The first recording is left as it is and is the one that must be read.
  nlohmann::ordered_json document =
      nlohmann::ordered_json::parse(WriteJsonCatalogue(DemoExchange(5)));
  auto& recordings = document["RECORDINGS"];
  // The form is right but February has no day 30, so the reader must check the calendar and not
  // just the digits and dashes.
  recordings[1]["PURCHASE_DATE"] = "2023-02-30";
  // The reason counts tracks from 1, so index 1 is "track 2". The third demo recording needs two
  // tracks for this: indexing a JSON array past its end adds nulls to it, and the reason would be
  // another.
  recordings[2]["TRACKS"][1]["TRACK_TIME"] = "ten";
  // A number is not turned into the text "7": the recording is refused.
  recordings[3]["TITLE"] = 7;
  recordings[4]["COLOUR"] = "red";
  // The indent puts each recording on lines of its own. Written without it, the document would be
  // a single line and the check of the line numbers below would prove nothing.
  const std::string text = document.dump(2);
  const ImportDocument read = ReadJsonCatalogue(text);
  ASSERT_EQ(read.error, "");
  ASSERT_EQ(read.catalogue.size(), 1u);
  // Places count from 1 and include the recordings that were read, so recordings[1] is place 2
  // although it is the first one refused.
  const std::vector<std::pair<size_t, std::string>> expected = {
      {2, "PURCHASE_DATE is no date (YYYY-MM-DD) between 1801 and 2099"},
      {3, "track 2: TRACK_TIME is no time (h:mm:ss)"},
      {4, "TITLE is not text"},
      {5, "has the unknown member COLOUR"}};
  ASSERT_EQ(read.unread.size(), expected.size());
  const std::vector<size_t> lines = RecordingLines(text);
  ASSERT_EQ(lines.size(), 5u);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(read.unread[i].place, expected[i].first);
    // RecordingLines has an entry for each recording, read or not, so place 3 is looked up as
    // lines[2].
    EXPECT_EQ(read.unread[i].line, lines[expected[i].first - 1]);
    EXPECT_EQ(read.unread[i].reason, expected[i].second);
  }
}

// A zero byte would end the text wherever the record is read: it is
// refused in a field and in the notes, as the tool's import refuses it.
TEST(JsonCatalogue, AZeroByteInATextIsRefusedWithItsPlace) {
  nlohmann::ordered_json document =
      nlohmann::ordered_json::parse(WriteJsonCatalogue(DemoExchange(4)));
  auto& recordings = document["RECORDINGS"];
  // The length must be given, here 4 + 1 + 5 = 10: built from the literal alone, the string would
  // end at the zero byte and hold just "Blue". The three texts have the zero in the middle, at the
  // end, and as their whole content.
  recordings[0]["TITLE"] = std::string("Blue\0Train", 10);
  recordings[1]["NOTES"] = std::string("a\0", 2);
  recordings[2]["TRACKS"][0]["TITLE"] = std::string("\0", 1);
  const std::string text = document.dump(2);
  // This makes sure that the zero byte got into the document, as an escape. A raw one inside a
  // string would be no valid JSON and would end in an error for the whole document instead.
  ASSERT_NE(text.find("\\u0000"), std::string::npos);
  const ImportDocument read = ReadJsonCatalogue(text);
  ASSERT_EQ(read.error, "");
  EXPECT_EQ(read.catalogue.size(), 1u);
  const std::vector<std::pair<size_t, std::string>> expected = {
      {1, "TITLE holds a zero byte"},
      {2, "NOTES holds a zero byte"},
      {3, "track 1: TITLE holds a zero byte"}};
  ASSERT_EQ(read.unread.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(read.unread[i].place, expected[i].first);
    EXPECT_EQ(read.unread[i].reason, expected[i].second);
  }
}

TEST(JsonCatalogue, EachRecordingIsFoundOnTheLineItStartsOn) {
  // The text is full of traps for a scan that counts brackets: brackets and an escaped quote
  // inside strings, a RECORDINGS list nested in another member, a string that is one escaped
  // backslash, an empty line and a list after the right one.
  const std::string text =
      "{\"TITLE\": \"[RECORDINGS] {\\\"\",\n"
      " \"OTHER\": [[1], {\"RECORDINGS\": [9]}],\n"
      " \"RECORDINGS\": [\n"
      "  {\"TITLE\": \"a ], b\", \"TRACKS\": [{}, {}]},\n"
      "\n"
      "  {\"TITLE\": \"\\\\\"}, 7,\n"
      "  \"text\"],\n"
      " \"LATER\": [{}]}";
  EXPECT_EQ(RecordingLines(text), (std::vector<size_t>{4, 6, 6, 7}));
}

TEST(JsonCatalogue, ADocumentThatIsNoCatalogueIsRefusedWhole) {
  // The second document lacks both the mark and the version, and the mark's message wins: the one
  // about the version is for a file that has the mark.
  const std::pair<const char*, const char*> cases[] = {
      {"{\"RECORDINGS\": [", "The file is no JSON document."},
      {"{\"RECORDINGS\": []}", "The file is no catalogue exported by this program."},
      {"{\"CATALOGUE\": \"SONGLOFT\", \"VERSION\": 2, \"RECORDINGS\": []}",
       "The catalogue was written by another version of this program."},
      {"[1, 2]",
       "The file is neither a catalogue exported by this program nor a Discogs "
       "collection."}};
  for (const auto& [text, error] : cases) EXPECT_EQ(ReadImportDocument(text).error, error) << text;
}

// A document is read from its file as it is parsed: whatever the order and
// the repetition of its members, the file gives what its text gives, as a
// whole document read at once gave it.
TEST(JsonCatalogue, AFileIsReadAsItIsParsedWithTheSameRowsAsItsText) {
  // A recording with nothing but a title is enough: members may be left out, while unknown ones
  // are refused.
  const std::string good = "{\"TITLE\": \"A\"}";
  const std::string mark = "\"CATALOGUE\": \"SONGLOFT\", \"VERSION\": 1";
  // Here `read` is how many recordings must be read and `unread` holds the places, from 1, of
  // those refused. In the list named twice, the first list would refuse place 1 and the second
  // refuses place 2, so the place tells which of the two counted.
  const struct {
    const char* name;
    std::string text;
    std::string error;
    size_t read;
    std::vector<std::pair<size_t, std::string>> unread;  // place, reason
  } cases[] = {
      {"the list before the mark and the version",
       "{\"RECORDINGS\": [" + good + ",\n 7,\n" + good +
           "],\n\"VERSION\": 1.0, \"CATALOGUE\": "
           "\"SONGLOFT\"}",
       "",
       2,
       {{2, "is not a JSON object"}}},
      {"a list named twice: the last counts",
       "{" + mark + ", \"RECORDINGS\": [7, " + good + "],\n\"RECORDINGS\": [" + good + ", \"x\"]}",
       "",
       1,
       {{2, "is not a JSON object"}}},
      {"lists inside other members are not the catalogue's",
       "{" + mark + ", \"OTHER\": {\"RECORDINGS\": [1, 2]}, \"RECORDINGS\": [[" + good + "]]}",
       "",
       0,
       {{1, "is not a JSON object"}}},
      {"RECORDINGS that is no list",
       "{" + mark + ", \"RECORDINGS\": {\"A\": [" + good + "]}}",
       "The file is no catalogue exported by this program.",
       0,
       {}},
      {"a list then RECORDINGS again as a number",
       "{" + mark + ", \"RECORDINGS\": [" + good + "], \"RECORDINGS\": 3}",
       "The file is no catalogue exported by this program.",
       0,
       {}},
      {"the mark as an object",
       "{\"CATALOGUE\": {\"A\": 1}, \"VERSION\": 1, \"RECORDINGS\": []}",
       "The file is no catalogue exported by this program.",
       0,
       {}},
      {"the mark named twice",
       "{\"CATALOGUE\": \"X\", " + mark + ", \"RECORDINGS\": []}",
       "",
       0,
       {}},
      {"the version as a text",
       "{\"CATALOGUE\": \"SONGLOFT\", \"VERSION\": \"1\", \"RECORDINGS\": []}",
       "The catalogue was written by another version of this program.",
       0,
       {}},
      {"more after the document",
       "{" + mark + ", \"RECORDINGS\": []} {}",
       "The file is no JSON document.",
       0,
       {}},
      {"cut short inside a recording",
       "{" + mark + ", \"RECORDINGS\": [" + good + ", {\"TITLE\":",
       "The file is no JSON document.",
       0,
       {}},
  };
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / "songloft-json-catalogue-test.json";
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    {
      // Binary mode keeps each \n as one byte on Windows, so the file holds exactly the text. The
      // block around it closes the stream, and so writes out what it buffers, before the file is
      // read.
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << test.text;
    }
    const ImportDocument from_text = ReadJsonCatalogue(test.text);
    const ImportDocument from_file = ReadImportFile(file);
    const std::vector<size_t> lines = RecordingLines(test.text);
    // Both ways of reading are held to the same expectations, so a difference between them shows
    // as a failure of one.
    for (const ImportDocument* read : {&from_text, &from_file}) {
      EXPECT_EQ(read->error, test.error);
      EXPECT_EQ(read->catalogue.size(), test.read);
      ASSERT_EQ(read->unread.size(), test.unread.size());
      for (size_t i = 0; i < test.unread.size(); ++i) {
        EXPECT_EQ(read->unread[i].place, test.unread[i].first);
        EXPECT_EQ(read->unread[i].reason, test.unread[i].second);
        // The place is checked against the number of lines before it is used as an index.
        ASSERT_LT(test.unread[i].first - 1, lines.size());
        EXPECT_EQ(read->unread[i].line, lines[test.unread[i].first - 1]);
      }
    }
    // A wrong count above does not end the test, so the loop stops at the shorter of the two
    // catalogues. Writing each pair out again compares the recordings with all their fields.
    for (size_t i = 0; i < from_text.catalogue.size() && i < from_file.catalogue.size(); ++i)
      EXPECT_EQ(WriteJsonCatalogue({from_text.catalogue[i]}),
                WriteJsonCatalogue({from_file.catalogue[i]}));
  }
  std::filesystem::remove(file);
}

TEST(CsvCatalogue, ThreeFilesWithAHeaderRowAndTheOwnersNumber) {
  const CsvCatalogue files = WriteCsvCatalogue({KnownRecording()});
  std::vector<std::vector<std::string>> rows;
  std::string problem;
  ASSERT_TRUE(values::ParseCsv(files.recordings, &rows, &problem)) << problem;
  // The header and one record make two rows, though the notes hold a line break: the quotes keep
  // it inside its field.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].front(), "REFERENCE_NUMBER");
  EXPECT_EQ(rows[0].back(), "NOTES");
  // Columns stand in the order of the JSON members, with TITLE at 1 and PURCHASE_DATE at 13.
  // Performers and tracks have files of their own, so NOTES comes last here.
  EXPECT_EQ(rows[1][1], "Caf\xC3\xA9 \"Live\", Vol. 2");
  EXPECT_EQ(rows[1][13], "1999-02-05");
  EXPECT_EQ(rows[1].back(), "Line one\nline two");
  ASSERT_TRUE(values::ParseCsv(files.tracks, &rows, &problem)) << problem;
  // The rows of the recordings are still in `rows` before this parse, so the comparison also needs
  // ParseCsv to replace them and not to add to them. The leading 42 is what ties a track to its
  // recording.
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                      {"REFERENCE_NUMBER", "TRACK_NUMBER", "TRACK_TIME", "TITLE", "NOTES"},
                      {"42", "1", "0:03:25", "Opening", "Best"}}));
  ASSERT_TRUE(values::ParseCsv(files.performers, &rows, &problem)) << problem;
  EXPECT_EQ(rows[1], (std::vector<std::string>{"42", "Ada Marlow (piano)", ""}));
}

TEST(CsvCatalogue, WhatIsReadBackIsWrittenAgainByteForByte) {
  ExchangeCatalogue catalogue = DemoExchange(40);
  catalogue.push_back(KnownRecording());
  const CsvCatalogue written = WriteCsvCatalogue(catalogue);
  // The three names are the ones the messages use for the files, in the order recordings,
  // performers, tracks. The content comes from `written`.
  const ImportDocument read = ReadCsvCatalogue(written, {"R.csv", "P.csv", "T.csv"});
  ASSERT_EQ(read.error, "");
  EXPECT_TRUE(read.unread.empty());
  EXPECT_EQ(read.kind, "CSV catalogue");
  ASSERT_EQ(read.catalogue.size(), catalogue.size());
  // The JSON document holds every field of every record and its nesting.
  EXPECT_EQ(WriteJsonCatalogue(read.catalogue), WriteJsonCatalogue(catalogue));
}

TEST(CsvCatalogue, RowsThatCannotBeReadAreListedWithTheirFileAndLine) {
  CsvCatalogue files;
  files.recordings =
      "NOTES,TITLE,REFERENCE_NUMBER\n"  // columns in any order, some left out
      "first,Nevermind,1\n"
      "second,In Utero,1\n"
      ",\"" +
      std::string(51, 'x') +
      "\",3\n"
      ",Bleach,4\n";
  files.performers =
      "REFERENCE_NUMBER,PERFORMERS_DETAILS\n1,Kurt Cobain\n3,Dave Grohl\n4,Chad Channing\n";
  // A bad track costs just its own row: recording 4 keeps "Blew" although "School" is refused.
  files.tracks = "TITLE,TRACK_NUMBER,REFERENCE_NUMBER\nBlew,1,4\nSchool,x,4\nLithium,5,40000\n";
  const ImportDocument read = ReadCsvCatalogue(files, {"R.csv", "P.csv", "T.csv"});
  ASSERT_EQ(read.error, "");
  ASSERT_EQ(read.catalogue.size(), 2u);
  EXPECT_EQ(FieldText(read.catalogue[0].record.title), "Nevermind");
  EXPECT_EQ(read.catalogue[0].notes, "first");
  ASSERT_EQ(read.catalogue[0].performers.size(), 1u);
  // The index counts the recordings that were read, so catalogue[1] is number 4.
  ASSERT_EQ(read.catalogue[1].performers.size(), 1u);
  EXPECT_EQ(FieldText(read.catalogue[1].performers[0].record.performersDetails), "Chad Channing");
  ASSERT_EQ(read.catalogue[1].tracks.size(), 1u);
  EXPECT_EQ(read.catalogue[1].tracks[0].record.track_number, 1);
  std::vector<std::string> unread;
  for (const UnreadRow& row : read.unread) {
    unread.push_back(std::to_string(row.line) + ": " + row.reason);
  }
  // The refused rows come file by file, recordings then performers then tracks, and by line within
  // each file.
  EXPECT_EQ(unread, (std::vector<std::string>{
                        "3: in R.csv, REFERENCE_NUMBER 1 is an earlier recording's too",
                        "4: in R.csv, TITLE is longer than 50 characters",
                        "3: in P.csv, REFERENCE_NUMBER 3 is no recording imported",
                        "3: in T.csv, TRACK_NUMBER is no whole number that fits",
                        "4: in T.csv, REFERENCE_NUMBER 40000 is no recording imported"}));
}

TEST(CsvCatalogue, AFileThatIsNoSuchTableIsRefusedWhole) {
  const CsvCatalogue written = WriteCsvCatalogue({KnownRecording()});
  // Each case spoils one of the three files and takes the other two from a good export, so the
  // message must name the right one. The tracks table here has a header and no rows: the header is
  // judged by itself.
  const struct {
    CsvCatalogue files;
    const char* error;
  } cases[] = {
      {{"REFERENCE_NUMBER,NAME\n1,x\n", written.performers, written.tracks},
       "R.csv is no RECORDINGS table of this program: its column \"NAME\" names no field."},
      {{written.recordings, "PERFORMERS_DETAILS\nx\n", written.tracks},
       "P.csv has no REFERENCE_NUMBER column."},
      {{written.recordings, written.performers, "TITLE,TITLE,REFERENCE_NUMBER\n"},
       "T.csv is no TRACKS table of this program: its column \"TITLE\" comes twice."},
      {{"", written.performers, written.tracks}, "R.csv has no header row."},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.error);
    const ImportDocument read = ReadCsvCatalogue(test.files, {"R.csv", "P.csv", "T.csv"});
    EXPECT_EQ(read.error, test.error);
    // Nothing is kept, even where the recordings file itself is good.
    EXPECT_TRUE(read.catalogue.empty());
  }
}

}  // namespace
}  // namespace songloft::app::exchange
