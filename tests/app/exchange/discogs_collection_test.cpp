// Reading a collection exported from Discogs.
#include <gtest/gtest.h>

#include "app/exchange/DiscogsCollection.h"
#include "values/Dates.h"
#include "values/Utf8.h"

namespace songloft::app::exchange {
namespace {

// Feeds small CSV texts to ReadDiscogsCollection and checks the ImportDocument that comes back:
// `error` for a file refused as a whole, `catalogue` for the rows that became recordings, `unread`
// for rows left out, with line and reason. The tests of single rows put them under this header, so
// a row needs 14 cells to get past the column count. NearestFormat and WithoutNamesakeNumbers,
// which work on the text of one cell, are tested directly on tables of input and expected output.
constexpr const char* kHeader =
    "Catalog#,Artist,Title,Label,Format,Rating,Released,release_id,CollectionFolder,Date Added,"
    "Collection Media Condition,Collection Sleeve Condition,Collection Notes,Signed\r\n";

// The words after the medium count too: "CD, Single" and "CD, Maxi" part from "CD, Album", while
// "CDr" is a plain CD and "CDi" has a choice of its own. A count in front, as in 2×LP, does not
// hide the medium. A format without a near choice, like an empty one, gives an empty text.
TEST(DiscogsCollection, FormatsGoToTheNearestChoiceOfTheForm) {
  const std::pair<const char*, const char*> cases[] = {{"LP, Album", "ALBUM"},
                                                       {"2\xC3\x97LP, Album, RE", "ALBUM"},
                                                       {"Vinyl, 7\", 45 RPM", "ALBUM"},
                                                       {"CD, Album", "CD"},
                                                       {"CD, Single", "CD SINGLE"},
                                                       {"CD, Maxi", "CD SINGLE"},
                                                       {"CDr, Album", "CD"},
                                                       {"Cass, Album", "CASSETTE"},
                                                       {"Minidisc, Album", "MINI DISC"},
                                                       {"Laserdisc, 12\"", "LASER DISC"},
                                                       {"Reel-To-Reel", "REEL"},
                                                       {"Reel, 7\"", "REEL"},
                                                       {"DCC, Album", "DCC"},
                                                       {"CDi", "CDI"},
                                                       {"File, MP3", ""},
                                                       {"", ""}};
  for (const auto& [format, choice] : cases) EXPECT_EQ(NearestFormat(format), choice) << format;
}

// A number in parentheses is dropped only where it ends a name, at a comma or at the end of the
// text, and only if something stands before it. So "(2)" alone stays, as does the one inside
// "Kings (2) Queens".
TEST(DiscogsCollection, NamesakeNumbersAreDroppedFromEachName) {
  const std::pair<const char*, const char*> cases[] = {{"Nirvana (2)", "Nirvana"},
                                                       {"Nirvana (2), Foo (12)", "Nirvana, Foo"},
                                                       {"The The", "The The"},
                                                       {"Prince (Live)", "Prince (Live)"},
                                                       {"Boards Of Canada", "Boards Of Canada"},
                                                       {"(2)", "(2)"},
                                                       {"Kings (2) Queens", "Kings (2) Queens"}};
  for (const auto& [name, without] : cases) EXPECT_EQ(WithoutNamesakeNumbers(name), without);
}

// A zone is accepted only after the form with a T, and an offset needs its colon: "+05:30" is
// read, "+0530" is not. A time, where there is one, must have its seconds and a possible hour.
TEST(DiscogsCollection, DateAddedMayBeWrittenTheIsoWayAndOnlyItsDateIsKept) {
  const std::pair<const char*, bool> cases[] = {
      {"2023-04-12 12:24:52", true},       {"2023-04-12T12:24:52", true},
      {"2023-04-12T12:24:52Z", true},      {"2023-04-12T12:24:52-07:00", true},
      {"2023-04-12T12:24:52+05:30", true}, {"2023-04-12", true},
      {"2023-04-12 12:24:52Z", false},     {"2023-04-12T12:24", false},
      {"2023-04-12T12:24:52+0530", false}, {"2023-04-12T25:00:00", false},
      {"2023-04-12X12:24:52", false}};
  for (const auto& [added, good] : cases) {
    // Date Added is the tenth column: nine cells stand before it and four empty ones follow, which
    // makes the 14 of the header.
    const std::string text =
        std::string(kHeader) + "X1,Someone,Dated,Label,CD,,0,1,Jazz," + added + ",,,,\r\n";
    const ImportDocument document = ReadDiscogsCollection(text);
    // A bad date costs only its own row, so the document as a whole has no error either way.
    ASSERT_EQ(document.error, "") << added;
    ASSERT_EQ(document.catalogue.size(), good ? 1u : 0u) << added;
    if (good) {
      const int32_t purchased = document.catalogue[0].record.purchase_date;
      EXPECT_EQ(purchased, values::Date(4, 12, 2023)) << added;
    }
  }
}

TEST(DiscogsCollection, RowsBecomeRecordingsAndBadRowsAreListedWithTheirLine) {
  const std::string text = std::string("\xEF\xBB\xBF") + kHeader +
                           // line 2: quotes, commas and accents
                           "\"SHM, 2-3\",Bj\xC3\xB6rk (2),\"Debut, \"\"Live\"\"\",One Little "
                           "Indian,\"LP, Album\",4,1993,123,Pop,2023-04-12 12:24:52,"
                           "Near Mint (NM or M-),Very Good Plus (VG+),\"First press,\nsigned\","
                           "yes\r\n"
                           // line 4: an empty row
                           ",,,,,,,,,,,,,\r\n"
                           // line 5: a bad date
                           "X1,Someone,Broken Date,Label (3),CD,,0,456,Uncategorized,"
                           "2023-02-30 10:00:00,,,,\r\n"
                           // line 6: no title
                           "X2,Someone,,Label,CD,,0,789,Uncategorized,,,,,\r\n"
                           // line 7: too few columns
                           "X3,Someone,Short\r\n"
                           // line 8: released unknown, no date, a Japanese name
                           "X4,\xE5\xAE\x87\xE5\xA4\x9A\xE7\x94\xB0,Late,Label,\"Cass, Album\",,0,"
                           "999,Jazz,,,,,\r\n";
  const ImportDocument document = ReadDiscogsCollection(text);
  ASSERT_EQ(document.error, "");
  ASSERT_EQ(document.catalogue.size(), 2u);
  ASSERT_EQ(document.unread.size(), 3u);
  EXPECT_EQ(document.unread[0].line, 5u);
  EXPECT_EQ(document.unread[0].reason,
            "Date Added \"2023-02-30 10:00:00\" is no date and time (YYYY-MM-DD hh:mm:ss)");
  EXPECT_EQ(document.unread[1].line, 6u);
  EXPECT_EQ(document.unread[1].reason, "the recording has no Title");
  EXPECT_EQ(document.unread[2].line, 7u);
  EXPECT_EQ(document.unread[2].reason, "the row has 3 columns where the header has 14");

  const RecordingsRecord& first = document.catalogue[0].record;
  // Copied into locals because EXPECT_EQ takes its arguments by reference and would otherwise bind
  // to the members of the record itself.
  const int32_t number = first.reference_number;
  const int32_t purchased = first.purchase_date;
  // The collection brings no reference number, so the record holds 0 until an import gives it one.
  EXPECT_EQ(number, 0);
  EXPECT_EQ(purchased, values::Date(4, 12, 2023));
  EXPECT_EQ(values::WindowsToUtf8(FieldText(first.title)), "Debut, \"Live\"");
  EXPECT_EQ(values::WindowsToUtf8(FieldText(first.artist)), "Bj\xC3\xB6rk");
  EXPECT_EQ(FieldText(first.label), "One Little Indian");
  EXPECT_EQ(FieldText(first.recording_number), "SHM, 2-3");
  EXPECT_EQ(FieldText(first.format), "ALBUM");
  EXPECT_EQ(FieldText(first.category), "POP");
  // Columns without a field of their own are kept here as "name: value" lines in the order of the
  // header. Format is among them although it has a field, since the field keeps only the nearest
  // choice.
  EXPECT_EQ(document.catalogue[0].notes,
            "Format: LP, Album\nRating: 4\nReleased: 1993\nrelease_id: 123\n"
            "Collection Media Condition: Near Mint (NM or M-)\n"
            "Collection Sleeve Condition: Very Good Plus (VG+)\n"
            "Collection Notes: First press,\nsigned\nSigned: yes");

  const ExchangeRecording& last = document.catalogue[1];
  const int32_t no_date = last.record.purchase_date;
  EXPECT_EQ(no_date, values::kNoDate);
  // Nine UTF-8 bytes make three characters, none of them in the Windows character set, and each
  // becomes one question mark.
  EXPECT_EQ(FieldText(last.record.artist), "???");
  EXPECT_EQ(FieldText(last.record.format), "CASSETTE");
  EXPECT_EQ(FieldText(last.record.category), "JAZZ");
  EXPECT_EQ(last.notes, "Format: Cass, Album\nrelease_id: 999");  // Released 0 is unknown
}

// The lengths 46 and 43 are given because a string made from a plain literal would end at its
// first zero byte. They count the whole row with its zero byte and line end, and must change with
// the text.
TEST(DiscogsCollection, AZeroByteInACellIsRefusedWithItsLine) {
  const std::string text = std::string(kHeader) +
                           std::string("X1,Someone,Nul\0Title,Label,CD,,0,1,Jazz,,,,,\r\n", 46) +
                           "X2,Someone,Good,Label,CD,,0,2,Jazz,,,,,\r\n" +
                           std::string("X3,Someone,Other,Label,CD,,0,3,Jazz,,,,,\0\r\n", 43);
  const ImportDocument document = ReadDiscogsCollection(text);
  ASSERT_EQ(document.error, "");
  EXPECT_EQ(document.catalogue.size(), 1u);
  ASSERT_EQ(document.unread.size(), 2u);
  EXPECT_EQ(document.unread[0].line, 2u);
  EXPECT_EQ(document.unread[0].reason, "Title holds a zero byte");
  EXPECT_EQ(document.unread[1].line, 4u);
  // Signed is a column of the user's own with no field behind it, hence the other wording. The
  // good row between the two is still read.
  EXPECT_EQ(document.unread[1].reason, "the column Signed holds a zero byte");
}

TEST(DiscogsCollection, LongTextsAreCutAndKeptWholeInTheNotes) {
  const std::string title(60, 't');
  // The title of 60 characters is cut to the 50 the field holds, while a "Title:" line in the
  // notes carries all 60. The row ends in a bare line feed under a header that ends in CR LF, and
  // both are taken.
  const ImportDocument document = ReadDiscogsCollection(std::string(kHeader) + "C,A," + title +
                                                        ",L,CD,,,1,Uncategorized,,,,,\n");
  ASSERT_EQ(document.catalogue.size(), 1u);
  EXPECT_EQ(FieldText(document.catalogue[0].record.title), title.substr(0, 50));
  EXPECT_NE(document.catalogue[0].notes.find("Title: " + title), std::string::npos);
}

// Each of these sets `error` instead of listing a row: a required column is missing, a quote is
// still open at the end of the text, or there is no text at all.
TEST(DiscogsCollection, AFileWithoutTheColumnsOrNotCsvIsRefusedWhole) {
  EXPECT_EQ(ReadDiscogsCollection("Catalog#,Artist\nA,B\n").error,
            "The file is no Discogs collection: it has no column Title.");
  EXPECT_EQ(ReadDiscogsCollection(std::string(kHeader) + "\"open").error,
            "The file cannot be read as CSV: a quoted field opened on line 2 does not end.");
  EXPECT_EQ(ReadDiscogsCollection("").error, "The file is empty.");
}

}  // namespace
}  // namespace songloft::app::exchange
