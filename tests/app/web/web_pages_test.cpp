// The web pages' writer: every text escaped, the Windows character set
// written as UTF-8, page names made of reference numbers alone, and a folder
// that appears only once every page is in it.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <tuple>

#include "app/exchange/ExchangeFields.h"
#include "app/web/WebPages.h"
#include "support/ExchangeFixture.h"

namespace songloft::app::web {
namespace {

namespace fs = std::filesystem;
using exchange::ExchangeRecording;
using exchange::testing::ReadWhole;
using exchange::testing::WriteWhole;

// Starts from a blank recording, so that what a test does not set stays blank. The title is in the
// record's one-byte Windows character set: a test passes "\xE9" for é, not its UTF-8 bytes.
ExchangeRecording Recording(int32_t number, std::string_view title) {
  ExchangeRecording recording = exchange::BlankRecording();
  recording.record.reference_number = number;
  AssignText(recording.record.title, title);
  return recording;
}

// The five characters HTML gives a meaning, short enough for the narrowest
// field that holds them, and how the page must write them.
constexpr std::string_view kMarkup = "<&\"'>";
// In the order of kMarkup, character by character. The raw run cannot occur inside this text, so a
// page that escapes properly holds none of kMarkup.
constexpr std::string_view kEscaped = "&lt;&amp;&quot;&#39;&gt;";

TEST(WebPages, EscapesTheFiveCharactersInEveryFieldOfBothPages) {
  ExchangeRecording recording = Recording(7, kMarkup);
  RecordingsRecord& record = recording.record;
  // The spans point into the recording's own record, so filling them changes what the pages are
  // made from. Spans let fields of different lengths share one loop.
  for (std::span<char> field : {std::span<char>(record.artist), std::span<char>(record.label),
                                std::span<char>(record.recording_number),
                                std::span<char>(record.format), std::span<char>(record.category),
                                std::span<char>(record.speed), std::span<char>(record.tape_type)}) {
    AssignText(field, kMarkup);
  }
  // Notes are strings beside the fixed record, so the loop over its fields does not reach them;
  // the performer and the track below have notes of their own too.
  recording.notes = std::string(kMarkup);
  exchange::ExchangePerformer performer = exchange::BlankPerformer();
  AssignText(performer.record.performersDetails, kMarkup);
  performer.notes = std::string(kMarkup);
  recording.performers.push_back(performer);
  exchange::ExchangeTrack track = exchange::BlankTrack();
  AssignText(track.record.title, kMarkup);
  track.notes = std::string(kMarkup);
  recording.tracks.push_back(track);

  // Counts occurrences, moving on one character after each hit. kEscaped cannot overlap itself, so
  // each escaped field counts once.
  auto count = [](const std::string& html, std::string_view what) {
    size_t n = 0;
    for (size_t at = html.find(what); at != std::string::npos; at = html.find(what, at + 1)) ++n;
    return n;
  };
  // The exact count catches more than a missing escape: text escaped twice would begin "&amp;lt;"
  // and no longer match. The sum is 2 for the title and heading, 1 for the artists, 6 details, 1
  // for the notes, 2 for the performer and 2 for the track, 14 in all.
  const std::string page = RecordingPage(recording);
  EXPECT_EQ(count(page, kMarkup), 0u);
  // <title>, <h1>, the artists, six details, the notes, the performer and
  // its notes, the track and its notes.
  EXPECT_EQ(count(page, kEscaped), 14u) << page;
  // The index is handed the page names with the recordings and does not number the pages itself.
  const std::string index = IndexPage({recording}, {PageName(7)});
  EXPECT_EQ(count(index, kMarkup), 0u);
  EXPECT_EQ(count(index, kEscaped), 4u) << index;  // title, artists, category, format
}

TEST(WebPages, WritesTheWindowsCharacterSetAsUtf8AndLeavesOutControlCharacters) {
  // \x80 is the euro sign, U+20AC, and so becomes the three bytes E2 82 AC, while \xE9 is U+00E9
  // and becomes C3 A9. \x81 has no character in the Windows set, so nothing may stand between ß
  // and the closing tag.
  const std::string page = RecordingPage(Recording(1, "Caf\xE9 \x80 \x93Na\xEFve\x94 \xDF\x81"));
  EXPECT_NE(
      page.find("<h1>Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9CNa\xC3\xAFve\xE2\x80\x9D \xC3\x9F</h1>"),
      std::string::npos)
      << page;
  const std::string index = IndexPage({Recording(1, "\xC6sop")}, {PageName(1)});
  EXPECT_NE(index.find(">\xC3\x86sop</a>"), std::string::npos);

  // Escaped is given UTF-8 here, where the C1 controls are two bytes, C2 80 to C2 9F; the no-break
  // space, C2 A0, comes just after them and must stay. Tab, carriage return and line feed are the
  // controls that are kept. The first input is written in pieces because "\x01b" would be read as
  // one longer hex escape.
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"a\x01"
       "b\x1F"
       "c\x7F",
       "abc"},
      {"tab\tline\r\nend", "tab\tline\r\nend"},
      {"\xC2\x81x\xC2\x9F", "x"},                // C1 controls
      {"\xC2\xA0\xC3\xA9", "\xC2\xA0\xC3\xA9"},  // no-break space and é stay
  };
  for (const auto& c : cases) EXPECT_EQ(Escaped(c.in), c.out) << c.in;
}

TEST(WebPages, DetailsLeaveOutBlankFieldsAndShowTimesDatesAndPrices) {
  ExchangeRecording recording = Recording(3, "Kind of Blue");
  // The fields are picked by their position in the declaration: 7 is the length, 13 the purchase
  // date and 14 the price. A field put in before them moves these numbers.
  ASSERT_EQ(exchange::StoreFieldText(kRecordingsDeclaration.fields[7], "0:45:44",
                                     reinterpret_cast<uint8_t*>(&recording.record)),
            "");
  ASSERT_EQ(exchange::StoreFieldText(kRecordingsDeclaration.fields[13], "1999-02-05",
                                     reinterpret_cast<uint8_t*>(&recording.record)),
            "");
  ASSERT_EQ(exchange::StoreFieldText(kRecordingsDeclaration.fields[14], "12.99",
                                     reinterpret_cast<uint8_t*>(&recording.record)),
            "");
  exchange::ExchangeTrack track = exchange::BlankTrack();
  track.record.track_number = 2;
  // Track times are in seconds: 565 is 9 * 60 + 25, shown as 9:25 without hours, while the
  // recording's length keeps them, as in 0:45:44.
  track.record.track_time = 565;
  AssignText(track.record.title, "Freddie Freeloader");
  recording.tracks.push_back(track);
  const std::string page = RecordingPage(recording);
  // Each string spans a whole label and value, or a whole table row, so a value shown under the
  // wrong label or in the wrong column fails too.
  for (const char* shown :
       {"<dt>Length</dt><dd>0:45:44</dd>", "<dt>Purchase date</dt><dd>1999-02-05</dd>",
        "<dt>Price</dt><dd>12.99</dd>",
        "<tr><td>2</td><td>Freddie Freeloader</td><td>9:25</td></tr>"}) {
    EXPECT_NE(page.find(shown), std::string::npos) << shown;
  }
  // The label, speed and notes were not set above, so their labels must be missing too, not shown
  // with an empty value. With no performers there must be no list under that heading.
  for (const char* left_out :
       {"<dt>Label</dt>", "<dt>Speed</dt>", "<dt>Notes</dt>", "Performers</h2>\n<ul>"}) {
    EXPECT_EQ(page.find(left_out), std::string::npos) << left_out;
  }
}

TEST(WebPages, PagesAreNamedByReferenceNumberAlone) {
  EXPECT_EQ(PageName(12), "12.html");
  EXPECT_EQ(PageName(-3), "-3.html");
  // The second argument is how many pages already have this number, and the suffix is one more: 1
  // gives "-2". The first page of a number has no suffix.
  EXPECT_EQ(PageName(12, 1), "12-2.html");
}

// Gives each test a new folder of its own, so tests can check its whole content, and runs exports
// into it.
class WebExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be an array that can be changed,
    // not a pointer to a literal.
    char name[] = "/tmp/songloft-web-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Everything below the folder, directories included, as paths relative to it. A set, because
  // directory iteration has no fixed order.
  std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
      names.insert(fs::relative(entry.path(), folder).string());
    }
    return names;
  }

  // The folder's own entries, not those below them.
  std::set<std::string> Top(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // Runs an export in the order it needs: Begin, one Write for each recording, then Finish with
  // the same catalogue for the index. On an early return `pages` is destroyed unfinished, which
  // removes the partial folder.
  bool Export(const exchange::ExchangeCatalogue& catalogue, const fs::path& target,
              std::string& error) {
    WebExport pages;
    if (!pages.Begin(target, error)) return false;
    for (const ExchangeRecording& recording : catalogue) {
      if (!pages.Write(recording, error)) return false;
    }
    return pages.Finish(catalogue, error);
  }

  fs::path folder_;
};

TEST_F(WebExportTest, TitlesThatLookLikePathsMakeNoFilesOfTheirOwn) {
  // The titles would lead elsewhere if used as file names: from web/recordings, "../../escape" is
  // a file beside web. Two recordings share the number 2, so the later one needs a name of its
  // own.
  const exchange::ExchangeCatalogue catalogue = {
      Recording(1, "../../escape"), Recording(2, "/etc/passwd"), Recording(3, "a\\b:c*?.html"),
      Recording(2, "Two again"), Recording(40, "")};
  std::string error;
  ASSERT_TRUE(Export(catalogue, folder_ / "web", error)) << error;
  // Shows both that no title reached this folder and that the partial folder is gone after Finish.
  EXPECT_EQ(Top(folder_), (std::set<std::string>{"web"}));
  EXPECT_EQ(Names(folder_ / "web"),
            (std::set<std::string>{"index.html", "style.css", "recordings", "recordings/1.html",
                                   "recordings/2.html", "recordings/3.html", "recordings/2-2.html",
                                   "recordings/40.html"}));
  const std::string index = ReadWhole(folder_ / "web" / "index.html");
  // The index must link to the suffixed name, or both recordings numbered 2 would lead to the
  // first one's page.
  EXPECT_NE(index.find("href=\"recordings/2-2.html\">Two again</a>"), std::string::npos);
  EXPECT_NE(index.find("href=\"recordings/40.html\">(untitled)</a>"), std::string::npos);
  EXPECT_NE(ReadWhole(folder_ / "web" / "recordings" / "2-2.html").find("<h1>Two again</h1>"),
            std::string::npos);
}

TEST_F(WebExportTest, CoversOfTheDataFolderGoBesideThePagesThatShowThem) {
  // The data folder is the current directory; its covers are not read as
  // images on the way.
  const fs::path data = folder_ / "data";
  fs::create_directories(data / "covers");
  // One cover is a .png and the other a .jpg, so the copy must keep the suffix of the file it
  // finds. Each temporary stream closes at the end of its statement, so the file is complete
  // before the export reads it.
  std::ofstream(data / "covers" / "1.png") << "cover of one";
  std::ofstream(data / "covers" / "2.jpg") << "cover of two";
  const fs::path previous = fs::current_path();
  fs::current_path(data);
  const exchange::ExchangeCatalogue catalogue = {Recording(1, "One <1>"), Recording(2, "Two"),
                                                 Recording(2, "Two again"), Recording(3, "Three")};
  std::string error;
  const bool exported = Export(catalogue, folder_ / "web", error);
  // The current directory belongs to the whole process. It is put back before the first ASSERT,
  // which would return from the test and leave later tests in a folder that TearDown removes.
  fs::current_path(previous);
  ASSERT_TRUE(exported) << error;
  const fs::path web = folder_ / "web";
  // Both recordings numbered 2 show the same cover file, yet each page gets a copy named after the
  // page. The image path begins with "../" because the pages lie in recordings/ and the covers
  // beside it.
  for (const auto& [page, cover, content] :
       {std::tuple{"1.html", "covers/1.png", "cover of one"},
        std::tuple{"2.html", "covers/2.jpg", "cover of two"},
        std::tuple{"2-2.html", "covers/2-2.jpg", "cover of two"}}) {
    SCOPED_TRACE(page);
    EXPECT_EQ(ReadWhole(web / cover), content);
    EXPECT_NE(ReadWhole(web / "recordings" / page)
                  .find("<figure class=\"cover\"><img src=\"../" + std::string(cover) + "\""),
              std::string::npos);
  }
  // The title goes into an attribute here, where it must be escaped as in the page's text.
  EXPECT_NE(ReadWhole(web / "recordings" / "1.html").find("alt=\"Cover of One &lt;1&gt;\""),
            std::string::npos);
  // Recording 3 has no cover file, so its page must have no figure rather than a broken image.
  EXPECT_EQ(ReadWhole(web / "recordings" / "3.html").find("<figure"), std::string::npos);
  EXPECT_FALSE(fs::exists(web / "covers" / "3.png"));
}

TEST_F(WebExportTest, AnAbandonedExportLeavesNothingBehind) {
  // An export can end unfinished in two ways: by a call to Abandon, or by the object going out of
  // scope. Both must clean up.
  for (const bool destroyed : {false, true}) {
    SCOPED_TRACE(destroyed ? "destroyed" : "abandoned");
    {
      WebExport pages;
      std::string error;
      ASSERT_TRUE(pages.Begin(folder_ / "web", error)) << error;
      ASSERT_TRUE(pages.Write(Recording(1, "One"), error)) << error;
      // The partial folder lies beside the target, not inside it, and the target's name does not
      // exist until Finish.
      EXPECT_EQ(Names(folder_).size(), 3u);  // the partial folder, its recordings/ and 1.html
      EXPECT_FALSE(fs::exists(folder_ / "web"));
      if (!destroyed) pages.Abandon();
    }
    EXPECT_TRUE(Names(folder_).empty());
  }
}

TEST_F(WebExportTest, ReplacesAnEarlierExportOrAnEmptyFolderAndRefusesAnyOther) {
  std::string error;
  ASSERT_TRUE(Export({Recording(1, "One"), Recording(2, "Two")}, folder_ / "web", error)) << error;
  // The second export replaces the first as a whole: pages 1 and 2 must be gone, not mixed with
  // page 5.
  ASSERT_TRUE(Export({Recording(5, "Five")}, folder_ / "web", error)) << error;
  EXPECT_EQ(Names(folder_ / "web"),
            (std::set<std::string>{"index.html", "style.css", "recordings", "recordings/5.html"}));
  EXPECT_EQ(Top(folder_), (std::set<std::string>{"web"}));  // nothing beside it

  fs::create_directory(folder_ / "empty");
  EXPECT_TRUE(Export({Recording(5, "Five")}, folder_ / "empty", error)) << error;
  EXPECT_TRUE(fs::exists(folder_ / "empty" / "recordings" / "5.html"));

  fs::create_directory(folder_ / "mine");
  WriteWhole(folder_ / "mine" / "letter.txt", "keep me");
  WriteWhole(folder_ / "file", "keep me too");
  // A folder with something else in it and a plain file are both refused, and their content must
  // survive.
  for (const char* taken : {"mine", "file"}) {
    // Cleared so that the message checked is from this pass and not the one before.
    error.clear();
    EXPECT_FALSE(Export({Recording(5, "Five")}, folder_ / taken, error));
    EXPECT_NE(error.find("exists already"), std::string::npos) << error;
  }
  EXPECT_EQ(ReadWhole(folder_ / "mine" / "letter.txt"), "keep me");
  EXPECT_EQ(ReadWhole(folder_ / "file"), "keep me too");
  // No partial folder is left beside them.
  EXPECT_EQ(Top(folder_), (std::set<std::string>{"web", "empty", "mine", "file"}));
}

TEST_F(WebExportTest, WhatAnExportThatDiedLeftIsClearedAndAnEarlierExportPutBack) {
  std::string error;
  ASSERT_TRUE(Export({Recording(1, "One")}, folder_ / "web", error)) << error;
  // Died while writing: a partial folder beside the export.
  fs::create_directories(folder_ / ".web.partial-dead01" / "recordings");
  // Died between its two renames: the earlier export moved aside, the place
  // empty; its partial folder has the new pages.
  fs::create_directories(folder_ / ".old.partial-dead02" / "recordings");
  // The name ties the folder to its target: "old" stands between the leading dot and ".partial-",
  // and "-earlier" marks the pages moved aside. The finished export of web plays that part here.
  fs::rename(folder_ / "web", folder_ / ".old.partial-dead02-earlier");
  // Each target is exported once more; afterwards none of the three leftover folders may remain.
  ASSERT_TRUE(Export({Recording(2, "Two")}, folder_ / "web", error)) << error;
  ASSERT_TRUE(Export({Recording(3, "Three")}, folder_ / "old", error)) << error;
  EXPECT_EQ(Top(folder_), (std::set<std::string>{"web", "old"}));
  EXPECT_TRUE(fs::exists(folder_ / "old" / "recordings" / "3.html"));

  // Put back where the place is empty, before the new export replaces it.
  fs::rename(folder_ / "old", folder_ / ".back.partial-dead03-earlier");
  WebExport pages;
  // Begin alone puts the earlier export back, before a page is written, so the place is not left
  // empty while the new one is made.
  ASSERT_TRUE(pages.Begin(folder_ / "back", error)) << error;
  EXPECT_TRUE(fs::exists(folder_ / "back" / "recordings" / "3.html"));

  // An export still being written, here or in another program, is left alone.
  WebExport other;
  // A second export to the same target begins while the first is unfinished. It must not take the
  // first one's partial folder for a leftover, or the Write and Finish below would fail.
  ASSERT_TRUE(other.Begin(folder_ / "back", error)) << error;
  EXPECT_EQ(Top(folder_).size(), 4u);  // web, back and the two partial folders
  ASSERT_TRUE(pages.Write(Recording(5, "Five"), error)) << error;
  ASSERT_TRUE(pages.Finish({Recording(5, "Five")}, error)) << error;
  EXPECT_TRUE(fs::exists(folder_ / "back" / "recordings" / "5.html"));
}

}  // namespace
}  // namespace songloft::app::web
