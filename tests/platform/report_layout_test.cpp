// The report layout engine: bands onto pages, page breaks, headers and
// footers, group breaks, fields through pictures, text areas, check boxes, the
// page store and printing at close.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/Report.h"
#include "values/TypeCodes.h"

namespace songloft::platform {
namespace {

// Each test builds a ReportDefinition, binds its controls to plain C++ variables and checks the
// draw operations that end up on the pages. Descriptors hold pointers, so a test changes the
// variable and then calls PrintBand, which reads the value of that moment. The order is Open, any
// number of PrintBand calls, EndPage to finish the last page, a look at Pages, and Close where
// printing matters. Positions add up: a control's place counts from its band, and bands are
// stacked downwards in the report's area.
values::ValueDescriptor Long(int32_t* variable) {
  return {values::kTypeLong, values::kLongWidth, 0, variable};
}
values::ValueDescriptor Short(int16_t* variable) {
  return {values::kTypeShort, values::kShortWidth, 0, variable};
}
values::ValueDescriptor Real(double* variable) {
  return {values::kTypeReal, values::kRealWidth, 0, variable};
}
// N comes from the array itself, so the width is the whole buffer: 50 for a title, 1 for the
// stereo flag.
template <size_t N>
values::ValueDescriptor String(char (&variable)[N]) {
  return {values::kTypeString, static_cast<uint32_t>(N), 0, variable};
}
// Fills the variable the way a fixed-length string is kept: padded with blanks and without a
// terminator. "ABBEY ROAD" in 20 characters is followed by 10 blanks, and text longer than N is
// cut.
template <size_t N>
void Put(char (&variable)[N], const std::string& text) {
  std::memset(variable, ' ', N);
  std::memcpy(variable, text.data(), std::min(N, text.size()));
}

// A width or height left out becomes kReportDefault, which leaves that size to the layout.
ReportRect At(int32_t x, int32_t y, int32_t width = kReportDefault,
              int32_t height = kReportDefault) {
  return {x, y, width, height};
}

const ReportFont kLabelFont{"Arial", 10, true, true, false};
const ReportFont kTitleFont{"Arial", 12, true, true, true};

// The character arrays start uninitialised, so a test has to Put something into each before a band
// that shows them is printed.
struct Recording {
  int32_t reference = 0;
  char title[50];
  char stereo[1];
  char notes[400];
};

// The shape of the recording listings: a page header with the title and the
// page number, a detail band closed by a line at 2385, a notes band of 31.
ReportDefinition RecordingListing(Recording& record, bool bind_notes) {
  ReportDefinition report;
  report.label = "PRINTREC:REFERENCE$REPORT";
  // The area runs from y 2000 to 10479. Page header and footer have rectangles of their own and do
  // not take room from the records in the page count.
  report.area = At(1000, 2000, 6000, 8479);
  report.font = {"Arial", 10};
  report.page_header.at = At(1000, 1000, 6000, 1000);
  report.page_header.controls = {
      ReportControl::String(At(73, 271), "MASTER LIST OF RECORDINGS IN TITLE ORDER")
          .WithFont(kTitleFont),
      ReportControl::String(At(4760, 656), "PAGE:"),
      ReportControl::PageNumber(At(5302, 656, 396, 208), "s4"),
  };
  report.page_footer.at = At(1000, 9000, 6000, 1000);
  report.page_footer.controls = {ReportControl::String(At(0, 100), "END OF PAGE")};
  ReportBand detail;
  detail.name = "DETAIL";
  // The band has no height of its own, so its lowest control decides: the line at 2385, since the
  // check box above it ends at 1906 + 208 = 2114.
  detail.controls = {
      ReportControl::String(At(208, 31, 1604, 208), "RECORDING NUMBER :").WithFont(kLabelFont),
      ReportControl::Field(At(1948, 31), Long(&record.reference), "n_6"),
      ReportControl::String(At(208, 240), "TITLE:").WithFont(kLabelFont),
      ReportControl::Field(At(1948, 240, 3927, 208), String(record.title), "s50"),
      ReportControl::Check(At(1948, 1906, 1198, 208), "STEREO", String(record.stereo))
          .WithFont(kLabelFont),
      ReportControl::Line(At(198, 2385, 5531, 0)),
  };
  ReportBand notes;
  notes.name = "NOTES";
  // 31 is the height of the band while its text area is empty; wrapped text makes it taller.
  notes.at = At(kReportDefault, kReportDefault, 6000, 31);
  // A text area without a variable is a valid control that draws nothing.
  notes.controls = {bind_notes
                        ? ReportControl::TextArea(At(15, 15, 5750, 4000), String(record.notes))
                        : ReportControl::TextArea(At(15, 15, 5750, 4000))};
  report.details = {detail, notes};
  return report;
}

// The pointers lead into the page's own operations, so the caller has to keep the page for as long
// as it uses them. Only an exact match of the whole text counts.
std::vector<const DrawOperation*> TextsAt(const PagePicture& page, const std::string& text) {
  std::vector<const DrawOperation*> found;
  for (const DrawOperation& operation : page.operations)
    if (operation.kind == DrawKind::Text && operation.text == text) found.push_back(&operation);
  return found;
}

TEST(ReportLayout, BandsBreakPagesWithHeaderAndFooterOnEveryPage) {
  Recording record;
  Put(record.title, "");
  Put(record.stereo, "");
  Put(record.notes, "");
  Report report(RecordingListing(record, false));
  PageList list;
  report.Open();
  // Joined after Open and before the first band, the list receives an entry for each of the pages.
  report.SetPreviewList(&list);
  for (int32_t number = 1; number <= 7; ++number) {
    record.reference = number;
    Put(record.title, "TITLE " + std::to_string(number));
    ASSERT_TRUE(report.PrintBand("DETAIL"));
    ASSERT_TRUE(report.PrintBand("NOTES"));
  }
  // Finishes the third page, which holds only record 7.
  report.EndPage();

  // A record takes 2385 + 31 of the 8479 of the area: three to a page.
  ASSERT_EQ(report.Pages().size(), 3u);
  ASSERT_EQ(list.Count(), 3u);
  const int32_t area_bottom = 2000 + 8479;
  for (size_t index = 0; index < 3; ++index) {
    // This copy stays in scope while page and the pointers found by TextsAt are in use.
    const PagePointer stored = report.Pages()[index];
    const PagePicture& page = *stored;
    EXPECT_EQ(page.number, static_cast<int32_t>(index + 1));
    // The list counts its pages from 1, the vector from 0.
    ASSERT_NE(list.Page(index + 1), nullptr);
    EXPECT_EQ(*list.Page(index + 1), page);
    auto title = TextsAt(page, "MASTER LIST OF RECORDINGS IN TITLE ORDER");
    ASSERT_EQ(title.size(), 1u);
    // The header band's 1000 plus the control's 73; the next check adds 271 to 1000 in the same
    // way.
    EXPECT_EQ(title[0]->x, 1073);
    EXPECT_EQ(title[0]->y, 1271);
    EXPECT_EQ(title[0]->font, kTitleFont);
    // Finds only the page number. The record number goes through "n_6", which pads it with blanks,
    // so record 1 is drawn as "     1" and does not match "1".
    auto number = TextsAt(page, std::to_string(index + 1));
    ASSERT_EQ(number.size(), 1u);
    EXPECT_EQ(number[0]->x, 6302);
    EXPECT_EQ(number[0]->y, 1656);
    auto footer = TextsAt(page, "END OF PAGE");
    ASSERT_EQ(footer.size(), 1u);
    EXPECT_EQ(footer[0]->y, 9100);
    // The records of this page, in order, each inside the area.
    std::vector<std::string> titles;
    for (const DrawOperation& operation : page.operations) {
      if (operation.text.rfind("TITLE ", 0) == 0) titles.push_back(operation.text);
      // Leaves out the header's texts, at 1271 and 1656, and the footer's at 9100.
      if (operation.y >= 2000 && operation.y < 9000) {
        EXPECT_LE(operation.y + operation.height, area_bottom) << operation.text;
      }
    }
    std::vector<std::string> expected;
    // Page index 1 gives rows 4 to 6. For index 2 the range would be 7 to 9, and the minimum cuts
    // it at 7.
    for (size_t row = index * 3 + 1; row <= std::min<size_t>(7, index * 3 + 3); ++row)
      expected.push_back("TITLE " + std::to_string(row));
    EXPECT_EQ(titles, expected);
  }
  // The second record of a page starts one record below the first.
  const PagePointer first = report.Pages()[0];
  auto labels = TextsAt(*first, "RECORDING NUMBER :");
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_EQ(labels[0]->y, 2000 + 31);
  // Both labels sit 31 below the top of their band, so their distance is one record: 2385 + 31 =
  // 2416.
  EXPECT_EQ(labels[1]->y - labels[0]->y, 2385 + 31);
}

TEST(ReportLayout, PageNumberWiderThanItsPictureIsPrintedWhole) {
  // One band to a page, numbered through "s4" as the listings are.
  ReportDefinition definition;
  definition.area = At(1000, 2000, 6000, 1000);
  definition.page_header.at = At(1000, 1000, 6000, 1000);
  definition.page_header.controls = {ReportControl::PageNumber(At(5302, 656, 396, 208), "s4")};
  ReportBand detail;
  detail.name = "DETAIL";
  // Band and area are both 1000 high, so every row fills a page and row n lands on page n.
  detail.at = At(kReportDefault, kReportDefault, 6000, 1000);
  detail.controls = {ReportControl::String(At(0, 0), "ROW")};
  definition.details = {detail};
  Report report(definition);
  report.Open();
  for (int row = 0; row < 10001; ++row) ASSERT_TRUE(report.PrintBand("DETAIL"));
  report.EndPage();
  ASSERT_EQ(report.Pages().size(), 10001u);
  // Pages 1 and 9999 fit the four characters of "s4". 10000 and 10001 need five and must come out
  // whole, neither cut nor left blank.
  for (const int32_t number : {1, 9999, 10000, 10001}) {
    const PagePointer page = report.Pages()[static_cast<size_t>(number - 1)];
    EXPECT_EQ(TextsAt(*page, std::to_string(number)).size(), 1u) << number;
  }
}

TEST(ReportLayout, FieldsAreShownThroughTheirPictures) {
  int32_t integer = 0;
  double real = 0;
  char text[20];
  struct Case {
    const char* name;
    values::ValueDescriptor variable;
    // Run just before printing: rows share the same few variables, so a value set while the table
    // is built would be overwritten by the other rows.
    std::function<void()> set;
    const char* picture;
    const char* expected;  // nullptr: nothing drawn
  } cases[] = {
      {"number", Long(&integer), [&] { integer = 42; }, "n_6", "    42"},
      {"string", String(text), [&] { Put(text, "ABBEY ROAD"); }, "s10", "ABBEY ROAD"},
      {"string cut", String(text), [&] { Put(text, "ABBEY ROAD"); }, "@s5", "ABBEY"},
      {"time", Long(&integer), [&] { integer = 9 * 360000 + 5 * 6000 + 7 * 100 + 1; }, "T4",
       " 9:05:07"},
      {"date", Long(&integer), [&] { integer = 72357; }, "D5", " 5/02/99"},
      {"price", Real(&real), [&] { real = 12.5; }, "n-10.2", "     12.50"},
      {"blank string", String(text), [&] { Put(text, ""); }, "s20", nullptr},
      {"invalid picture", Long(&integer), [&] { integer = 42; }, "Q9", nullptr},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    test.set();
    ReportDefinition definition;
    definition.area = At(1000, 2000, 6000, 8000);
    ReportBand band;
    band.controls = {ReportControl::Field(At(100, 50, 2000, 208), test.variable, test.picture)};
    definition.details = {band};
    Report report(definition);
    report.Open();
    // The size_t selects the band by its index; this band has no name.
    ASSERT_TRUE(report.PrintBand(size_t{0}));
    report.EndPage();
    // There is a page even when the field draws nothing, as with the blank string and the invalid
    // picture.
    ASSERT_EQ(report.Pages().size(), 1u);
    const auto texts = report.Pages()[0]->Texts();
    if (test.expected == nullptr) {
      EXPECT_TRUE(texts.empty());
    } else {
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0], test.expected);
      const DrawOperation operation = report.Pages()[0]->operations[0];
      // Area 1000 plus control 100 across, and 2000 plus 50 down.
      EXPECT_EQ(operation.x, 1100);
      EXPECT_EQ(operation.y, 2050);
      EXPECT_TRUE(operation.clip);
    }
  }
}

struct Track {
  int16_t reference = 0;
  int16_t number = 0;
  char recording[50];
};

// The shape of the track listing: a group per recording with a header of
// 1000, tracks of 250, a footer line in a band of 219.
ReportDefinition TrackListing(Track& track, int32_t area_height) {
  ReportDefinition report;
  report.area = At(1000, 2000, 6000, area_height);
  report.page_header.at = At(1000, 1000, 6000, 1000);
  report.page_header.controls = {
      ReportControl::String(At(208, 208), "MASTER TRACK LISTING"),
      ReportControl::Box(At(5000, 104, 729, 417)),
      ReportControl::PageNumber(At(5208, 208), "s4"),
  };
  // The footer starts where the area ends, whatever height the test asks for.
  report.page_footer.at = At(1000, 2000 + area_height, 6000, 188);
  ReportBreak group;
  // The group follows this variable: a band printed after its value has changed first closes the
  // open group with its footer and then starts a new one with its header.
  group.variable = Short(&track.reference);
  group.header.at = At(kReportDefault, kReportDefault, kReportDefault, 1000);
  group.header.controls = {
      ReportControl::String(At(208, 0, 833, 208), "RECORDING:"),
      ReportControl::Field(At(1250, 0, 3854, 208), String(track.recording), "s50"),
  };
  group.footer.at = At(kReportDefault, kReportDefault, kReportDefault, 219);
  // The only line in this report, which lets Script read any line as a group footer.
  group.footer.controls = {ReportControl::Line(At(104, 104, 5625, 0))};
  report.breaks = {group};
  ReportBand detail;
  detail.name = "DETAIL";
  detail.at = At(kReportDefault, kReportDefault, kReportDefault, 250);
  detail.controls = {ReportControl::Field(At(208, 0), Short(&track.number), "n_3")};
  report.details = {detail};
  return report;
}

// Each page as a script: "H<recording>" a group header, the track numbers,
// "F" a group footer line.
std::vector<std::string> Script(const Report& report) {
  std::vector<std::string> pages;
  for (const PagePointer& page : report.Pages()) {
    std::string script;
    for (const DrawOperation& operation : page->operations) {
      if (operation.kind == DrawKind::Line) script += "F ";
      if (operation.kind != DrawKind::Text) continue;
      // "REC 5" becomes "H5". The blank in the prefix keeps out the fixed label "RECORDING:".
      if (operation.text.rfind("REC ", 0) == 0) script += "H" + operation.text.substr(4) + " ";
      // Takes texts of digits and blanks only, without their leading blanks. The first condition
      // rules out an all-blank text, for which the second would hold too and substr would throw on
      // a start of npos.
      if (operation.text.find_first_not_of(' ') != std::string::npos &&
          operation.text.find_first_not_of(" 0123456789") == std::string::npos)
        script += operation.text.substr(operation.text.find_first_not_of(' ')) + " ";
    }
    pages.push_back(script);
  }
  return pages;
}

void PrintTracks(Report& report, Track& track,
                 const std::vector<std::pair<int16_t, int16_t>>& tracks) {
  report.Open();
  for (auto [reference, number] : tracks) {
    // All three fields are set before the band is printed, because the group header drawn by that
    // same call already shows the new recording.
    track.reference = reference;
    track.number = number;
    Put(track.recording, "REC " + std::to_string(reference));
    ASSERT_TRUE(report.PrintBand("DETAIL"));
  }
  // Also closes the group that is still open, which gives the last footer.
  report.EndPage();
}

TEST(ReportLayout, GroupHeadersAndFootersFollowTheBreakVariable) {
  Track track;
  Report report(TrackListing(track, 7813));
  // Everything fits on one page: three headers of 1000, six tracks of 250 and three footers of 219
  // make 5157 of 7813.
  PrintTracks(report, track, {{1, 1}, {1, 2}, {2, 1}, {5, 1}, {5, 2}, {5, 3}});
  // Page numbers (digits only) come first on the page, from the header.
  EXPECT_EQ(Script(report), std::vector<std::string>{"1 H1 1 2 F H2 1 F H5 1 2 3 F "});
}

TEST(ReportLayout, GroupHeaderMovesToTheNextPageWithItsFirstTrack) {
  Track track;
  // Room for one header, two tracks and a footer (1719) and a second header
  // (1000 more), not for its first track besides (250 more).
  Report report(TrackListing(track, 2800));
  // After the first group, 1719 is used. The second header alone would end at 2719, still within
  // 2800, but with its first track it would reach 2969. The header must not stay behind without a
  // track, so both move to page 2.
  PrintTracks(report, track, {{1, 1}, {1, 2}, {2, 1}, {2, 2}});
  EXPECT_EQ(Script(report), (std::vector<std::string>{"1 H1 1 2 F ", "2 H2 1 2 F "}));
}

// The second call opens the same report again. The first page is kept and the numbering goes on to
// 2. Recording 3 gets a new header although the break variable has not changed, because EndPage
// had closed its group.
TEST(ReportLayout, EndPageClosesTheGroupsAndTheNextBandStartsAFreshPage) {
  Track track;
  Report report(TrackListing(track, 7813));
  PrintTracks(report, track, {{3, 1}});
  PrintTracks(report, track, {{3, 2}});
  EXPECT_EQ(Script(report), (std::vector<std::string>{"1 H3 1 F ", "2 H3 2 F "}));
}

TEST(ReportLayout, TextAreaWrapsGrowsItsBandAndStopsAtItsHeight) {
  Recording record;
  Put(record.title, "");
  Put(record.stereo, "");
  std::string words;
  // Ten words of 8 characters and fifty of 9, blanks included, make 530 characters, which Put cuts
  // to the 400 that notes can hold.
  for (int word = 0; word < 60; ++word) words += "melody" + std::to_string(word) + " ";
  struct Case {
    const char* name;
    std::string notes;
    bool bound;
  } cases[] = {
      {"unbound", "", false},
      {"two paragraphs", "First line\r\nSecond line", true},
      {"wrapped", words, true},
  };
  // The expected heights are worked out with this measure, so they hold only while the report is
  // laid out with the same one. The font likewise has to match the default font of
  // RecordingListing.
  const EstimatedMeasure measure;
  const ReportFont font{"Arial", 10};
  const int32_t line = measure.LineHeight(font);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Put(record.notes, test.notes);
    Report report(RecordingListing(record, test.bound));
    report.Open();
    // The second copy is there to be measured against: its label shows where the first notes band
    // ended.
    for (int copy = 0; copy < 2; ++copy) {
      ASSERT_TRUE(report.PrintBand("DETAIL"));
      ASSERT_TRUE(report.PrintBand("NOTES"));
    }
    report.EndPage();
    const PagePointer stored = report.Pages().front();
    const PagePicture& page = *stored;
    // Collects the lines of the first notes band. Their x is 1000 + 15. The y limit of 6400 shuts
    // out the second copy, whose text cannot start above 2000 + 2385 + 31 + 2385 + 15 = 6816.
    std::vector<const DrawOperation*> lines;
    for (const DrawOperation& operation : page.operations)
      if (operation.kind == DrawKind::Text && operation.x == 1015 && operation.y < 2000 + 4400)
        lines.push_back(&operation);
    std::string joined;
    for (const DrawOperation* text : lines) {
      EXPECT_LE(measure.TextWidth(font, text->text), 5750) << text->text;
      EXPECT_TRUE(text->clip);
      // Wrapping drops the blank at which a line was broken, so joining the lines with one blank
      // restores the original text.
      joined += (joined.empty() ? "" : " ") + text->text;
    }
    auto labels = TextsAt(page, "RECORDING NUMBER :");
    ASSERT_EQ(labels.size(), 2u);
    // Both labels have the same offset in their band, so their distance is the detail band's 2385
    // plus the height of the notes band.
    const int32_t notes_height = labels[1]->y - labels[0]->y - 2385;
    if (!test.bound) {
      EXPECT_TRUE(lines.empty());
      // With no text the band keeps its stated height.
      EXPECT_EQ(notes_height, 31);
    } else if (test.name == std::string("two paragraphs")) {
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_EQ(lines[0]->text, "First line");
      EXPECT_EQ(lines[1]->text, "Second line");
      EXPECT_EQ(lines[1]->y - lines[0]->y, line);
      // The text area starts 15 below the top of the band, and the carriage return and line feed
      // split the text into two lines.
      EXPECT_EQ(notes_height, 15 + 2 * line);
    } else {
      // 400 characters do not fit in the 4000 high area; it keeps what does.
      const size_t fit = static_cast<size_t>(4000 / line);
      // The length is passed because the buffer has no terminator. The next step takes off the
      // padding.
      std::string notes(record.notes, sizeof record.notes);
      notes.erase(notes.find_last_not_of(' ') + 1);
      ASSERT_GT(lines.size(), 1u);
      EXPECT_LE(lines.size(), fit);
      // rfind from position 0 can only match at the start, so this asks whether the printed lines
      // are a beginning of the notes with nothing lost or reordered in between.
      EXPECT_EQ(notes.rfind(joined, 0), 0u);
      EXPECT_LE(notes_height, 15 + static_cast<int32_t>(fit) * line);
      EXPECT_EQ(notes_height, 15 + static_cast<int32_t>(lines.size()) * line);
    }
  }
}

TEST(ReportLayout, WrapCutsAWordWiderThanTheLine) {
  const EstimatedMeasure measure;
  const ReportFont font{"Arial", 10};
  const std::string word(40, 'W');
  // The line is exactly ten letters wide, so the 40 letters make four full lines. With "a" on a
  // line of its own, that gives five.
  const int32_t width = measure.TextWidth(font, "WWWWWWWWWW");
  std::vector<std::string> lines = WrapText("a " + word, width, font, measure);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "a");
  for (size_t index = 1; index < lines.size(); ++index) EXPECT_EQ(lines[index], "WWWWWWWWWW");
  // Not even one letter fits: still one a line, never a loop without end.
  EXPECT_EQ(WrapText("WW", 1, font, measure), (std::vector<std::string>{"W", "W"}));
}

TEST(ReportLayout, CheckBoxIsTickedWhenItsFieldIsNotBlankOrZero) {
  char text[1];
  int32_t integer = 0;
  struct Case {
    values::ValueDescriptor variable;
    std::function<void()> set;
    bool ticked;
  } cases[] = {
      {String(text), [&] { Put(text, "1"); }, true},
      {String(text), [&] { Put(text, " "); }, false},
      {Long(&integer), [&] { integer = 0; }, false},
      {Long(&integer), [&] { integer = 7; }, true},
      {{}, [] {}, false},
  };
  for (const Case& test : cases) {
    test.set();
    ReportDefinition definition;
    ReportBand band;
    band.controls = {ReportControl::Check(At(1948, 1906, 1198, 208), "STEREO", test.variable)};
    definition.details = {band};
    Report report(definition);
    report.Open();
    report.PrintBand(size_t{0});
    report.EndPage();
    ASSERT_EQ(report.Pages().size(), 1u);
    // The box and its text are drawn in every case; only checked depends on the variable. at()
    // throws if nothing was drawn, where [] would read past the end.
    const DrawOperation check = report.Pages()[0]->operations.at(0);
    EXPECT_EQ(check.kind, DrawKind::Check);
    EXPECT_EQ(check.text, "STEREO");
    EXPECT_EQ(check.checked, test.ticked);
    EXPECT_EQ(check.width, 1198);
  }
}

// Stands in for the printer and notes the page count of each job, so the number of entries is also
// the number of jobs. It reports success without printing anything.
class RecordingPrinter : public ReportPrinter {
 public:
  PrintOutcome PrintPages(const PageSequence& pages, const std::string& job_name) override {
    printed.push_back(pages.size());
    job = job_name;
    PrintOutcome outcome;
    outcome.printed = true;
    return outcome;
  }
  std::vector<size_t> printed;
  std::string job;
};

TEST(ReportLayout, ClosePrintsOnlyWhenAskedAndRemovesThePagesFromTheStore) {
  RecordingPrinter printer;
  Recording record;
  Put(record.title, "X");
  Put(record.stereo, "");
  Put(record.notes, "");
  for (bool print : {false, true}) {
    SCOPED_TRACE(print);
    // The installed printer is shared by the reports that follow, so it stays in place until the
    // call after the loop takes it out.
    InstallReportServices(nullptr, &printer);
    printer.printed.clear();
    Report report(RecordingListing(record, false));
    PageList list;
    report.Open();
    report.SetPreviewList(&list);
    // Only detail bands are printed here: three take 7155 of the 8479, and the fourth, at 9540,
    // starts page 2.
    for (int row = 0; row < 4; ++row) report.PrintBand("DETAIL");
    report.EndPage();
    ASSERT_EQ(list.Count(), 2u);
    for (size_t page = 1; page <= 2; ++page) {
      EXPECT_LE(list.Entry(page).size(), kPageListEntryLength);
      // A list entry is the key under which the page lies in the store, so entries have to be
      // short enough for the list and different from each other.
      EXPECT_NE(PageStore::Instance().Find(list.Entry(page)), nullptr);
    }
    EXPECT_NE(list.Entry(1), list.Entry(2));
    // Set before Close, which is where the pages are either printed or just dropped.
    report.SetPrintPreviewed(print);
    PrintOutcome outcome = report.Close();
    EXPECT_EQ(outcome.printed, print);
    // One entry of 2 means a single job with both pages; without the request the printer is not
    // called at all.
    EXPECT_EQ(printer.printed, print ? std::vector<size_t>{2} : std::vector<size_t>{});
    if (print) {
      EXPECT_EQ(printer.job, "PRINTREC:REFERENCE$REPORT");
    }
    // Closing removes the pages from the store in both cases, so the list no longer finds a page
    // for its entries.
    for (size_t page = 1; page <= 2; ++page) EXPECT_EQ(list.Page(page), nullptr);
    EXPECT_TRUE(report.Pages().empty());
  }
  // With no printer installed, a request to print must come back as not printed and with a message
  // that says something.
  InstallReportServices(nullptr, nullptr);
  Report report(RecordingListing(record, false));
  report.Open();
  report.PrintBand("DETAIL");
  report.EndPage();
  report.SetPrintPreviewed(true);
  PrintOutcome outcome = report.Close();
  EXPECT_FALSE(outcome.printed);
  EXPECT_FALSE(outcome.message.empty());
}

TEST(ReportLayout, MisuseAndOversizedBandsAreRefusedOrPlacedWithoutLoops) {
  Recording record;
  Put(record.title, "");
  Put(record.stereo, "");
  Put(record.notes, "");
  Report report(RecordingListing(record, false));
  EXPECT_FALSE(report.PrintBand("DETAIL"));  // not open
  report.Open();
  EXPECT_FALSE(report.PrintBand("NO SUCH BAND"));
  EXPECT_FALSE(report.PrintBand(size_t{99}));
  // No band was accepted before this, so ending the page makes none.
  report.EndPage();
  EXPECT_TRUE(report.Pages().empty());

  // A band taller than the area goes on a page of its own, once.
  ReportDefinition tall;
  tall.area = At(1000, 2000, 6000, 1000);
  ReportBand band;
  // 3000 high in an area of 1000, with a negative width besides. Each copy gets one page: it is
  // not split, and no empty page comes before it.
  band.at = At(kReportDefault, kReportDefault, -5, 3000);
  band.controls = {ReportControl::String(At(0, 0, -100, -100), "TALL"),
                   ReportControl::Box(At(0, 0, 100, 2900))};
  tall.details = {band};
  Report oversized(tall);
  oversized.Open();
  for (int copy = 0; copy < 3; ++copy) ASSERT_TRUE(oversized.PrintBand(size_t{0}));
  oversized.EndPage();
  EXPECT_EQ(oversized.Pages().size(), 3u);
  // The report has no page header or footer, so "TALL" is the only text a page can have, and its
  // negative size does not keep it from being drawn.
  for (const PagePointer& page : oversized.Pages()) EXPECT_EQ(page->Texts().size(), 1u);

  // Positions at the ends of the range stay there instead of wrapping.
  ReportDefinition far;
  // Area plus control gives 4000000000, beyond the 2147483647 an int32_t can hold, so the sum has
  // to be held at INT32_MAX.
  far.area = At(2000000000, 2000000000, 2000000000, 2000000000);
  ReportBand edge;
  edge.controls = {ReportControl::String(At(2000000000, 2000000000), "EDGE"),
                   ReportControl::TextArea(At(-2000000000, 0))};
  far.details = {edge};
  Report extreme(far);
  extreme.Open();
  ASSERT_TRUE(extreme.PrintBand(size_t{0}));
  ASSERT_TRUE(extreme.PrintBand(size_t{0}));
  extreme.EndPage();
  ASSERT_FALSE(extreme.Pages().empty());
  const PagePointer first = extreme.Pages()[0];
  // Only "EDGE" is checked here. The text area would start at x 2000000000 - 2000000000 = 0, but
  // it has no variable and draws nothing.
  for (const DrawOperation& operation : first->operations) {
    EXPECT_EQ(operation.x, INT32_MAX);
    EXPECT_EQ(operation.y, INT32_MAX);
  }
}

}  // namespace
}  // namespace songloft::platform
