// Each listing of a 1,000-recording catalogue printed as the program prints
// it on a machine without printers: through the Qt printer to a PDF in the
// data folder, the person told where. The PDF's text, as pdftotext reads it,
// is compared with the records field by field, notes included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/reports/ReportPreview.h"
#include "app/reports/ReportProcedures.h"
#include "platform/GlobalRequest.h"
#include "platform/Runtime.h"
#include "support/ListingFixture.h"
#include "support/QtTestApplication.h"
#include "ui/qt/Printing.h"
#include "ui/qt/QtView.h"

namespace songloft::app {
namespace {

using testing::RecordingFields;
using testing::RecordingListing;
using testing::SampleRecording;
using testing::TrackFields;

// The track test gives each recording two tracks, so a run there covers 2,000 of them. Text
// assembled from the pages stays in memory whole and is searched label by label.
constexpr int kRecordings = 1000;

// Runs of blanks and line breaks as one blank, none at the ends.
std::string Squeezed(const std::string& text) {
  // A blank is added only after a character that is not one, so leading blanks never get in and at
  // most one can be left at the end. "  A \n B " becomes "A B". Pages and values both pass through
  // here, which makes a line wrapped in the PDF equal to the same text unwrapped.
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (blank) {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Hours are not padded, minutes and seconds are: 3725 seconds give 1, 62 % 60 = 2 and 5, so
// "1:02:05".
std::string ClockText(int seconds) {
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

// The PDF's pages as text in drawing order.
std::vector<std::string> PdfPages(const std::filesystem::path& pdf) {
  const std::filesystem::path text = pdf.string() + ".txt";
  const std::string command =
      "pdftotext -raw -enc UTF-8 '" + pdf.string() + "' '" + text.string() + "'";
  // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and cannot be used
  // in a function that returns one. The same holds for PrintListing.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(text);
  std::stringstream all;
  all << in.rdbuf();
  std::vector<std::string> pages;
  std::string page;
  for (char c : all.str()) {
    // pdftotext ends each page with a form feed, so the feed closes a page, even a blank one, and
    // page numbers keep matching positions in the vector.
    if (c == '\f') {
      pages.push_back(page);
      page.clear();
    } else {
      page.push_back(c);
    }
  }
  // What follows the last form feed counts as a page only if it holds more than blanks.
  if (!Squeezed(page).empty()) pages.push_back(page);
  return pages;
}

// What follows each label up to the next, for a recording's text.
const char* const kLabels[] = {"RECORDING NUMBER :", "TITLE:",  "ARTIST(S):", "LABEL:",
                               "CATALOGUE NUMBER:",  "FORMAT:", "CATEGORY:",  "LENGTH:",
                               "TAPE TYPE:",         "DOLBY:",  "SPEED:",     "STEREO",
                               "PURCHASE DATE:",     "PRICE:"};

// One value for each entry of kLabels, in the same order; a label added there needs its value
// here. The STEREO place expects no text before the purchase date. No label stands before the
// notes, so price and notes come out as one value: recording 1 ends in "13.96 Notes of recording
// 1: bought at shop 1".
std::vector<std::string> RecordingValues(const RecordingFields& r) {
  return {std::to_string(r.number),
          r.title,
          r.artist,
          r.label,
          r.catalogue_number,
          r.format,
          r.category,
          ClockText(r.length),
          r.tape_type,
          r.dolby,
          r.speed,
          "",
          testing::ListedPurchaseDate(r),
          testing::ListedPrice(r.price_cents) + " " + r.notes};
}

// Splits the listing's body at each recording's first label, then each
// recording at its labels.
std::vector<std::vector<std::string>> ParseRecordings(const std::string& body) {
  std::vector<std::vector<std::string>> recordings;
  size_t at = body.find(kLabels[0]);
  while (at != std::string::npos) {
    // Searching from at + 1 passes over the label just found. The last recording finds no next one
    // and runs to the end of the body.
    size_t next = body.find(kLabels[0], at + 1);
    const std::string one = body.substr(at, next == std::string::npos ? next : next - at);
    std::vector<std::string> values;
    size_t from = 0;
    for (size_t label = 0; label < std::size(kLabels); ++label) {
      const size_t start = one.find(kLabels[label], from);
      // A missing label ends this recording early. Its shorter list then differs from the expected
      // one, so the test fails at that recording.
      if (start == std::string::npos) break;
      const size_t value_start = start + std::string(kLabels[label]).size();
      const size_t end = label + 1 < std::size(kLabels) ? one.find(kLabels[label + 1], value_start)
                                                        : std::string::npos;
      values.push_back(Squeezed(one.substr(
          value_start, end == std::string::npos ? std::string::npos : end - value_start)));
      // The next search starts where this value starts, so the labels are found only in their
      // listed order. The sample values hold no label text of their own, which would cut a value
      // short.
      from = value_start;
    }
    recordings.push_back(values);
    at = next;
  }
  return recordings;
}

class PrintedListings : public testing::ListingTest,
                        public ::testing::WithParamInterface<RecordingListing> {
 protected:
  void SetUp() override {
    // The base class installs its page-keeping printer as the report service, so the Qt services
    // have to come after it for the listing to reach the PDF.
    testing::ListingTest::SetUp();
    ui::EnsureApplication();
    ui::InstallQtReportServices();
  }

  // Generates the listing, chooses Print and waits for the message that
  // says where the PDF went; its text by page.
  std::vector<std::string> PrintListing(const RecordingListing& listing) {
    Start(listing.procedure);
    Generate(listing.name);
    const platform::WindowId preview = Preview();
    EXPECT_NE(preview, 0);
    // Printing is the GUI thread's work: let it run until the message.
    platform::Runtime& runtime = platform::Runtime::Current();
    runtime.ChooseMenuItem(preview, preview::Print);
    // Without a printer the person names the PDF file, offered in their
    // documents folder under the listing's name; here it goes beside the data.
    EXPECT_TRUE(ui::ProcessEventsUntil([&] { return !runtime.PendingFileDialogs().empty(); }));
    const std::vector<platform::FileDialogRequest> dialogs = runtime.PendingFileDialogs();
    const std::filesystem::path file =
        ui::ReportPdfFile(std::string(listing.name) + "$REPORT").toStdString();
    EXPECT_EQ(file.parent_path(), std::filesystem::current_path());
    // A failed EXPECT does not stop the method, so an empty list has to be passed over before the
    // first dialog is read.
    if (!dialogs.empty()) {
      EXPECT_EQ(dialogs[0].mode, platform::FileDialogMode::Save);
      EXPECT_EQ(dialogs[0].start, platform::StartFolder::Documents);
      EXPECT_EQ(dialogs[0].file_name, file.filename().string());
      runtime.AnswerFileDialog(dialogs[0].id, platform::FileChoice{file.string(), 0});
    }
    EXPECT_TRUE(ui::ProcessEventsUntil([&] { return !runtime.PendingMessageBoxes().empty(); }));
    // Copied before Finish, which answers the open message boxes.
    const std::vector<platform::MessageBoxRequest> boxes = runtime.PendingMessageBoxes();
    EXPECT_EQ(Finish(), platform::Response::Completed);
    EXPECT_EQ(boxes.size(), 1u);
    if (!boxes.empty()) {
      EXPECT_EQ(boxes[0].caption, kPrintCaption);
      EXPECT_EQ(boxes[0].text, "The report was written to " + file.string());
    }
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
    return PdfPages(file);
  }
};

TEST_P(PrintedListings, EveryRecordIsInThePdfFieldByField) {
  const RecordingListing& listing = GetParam();
  std::vector<RecordingFields> recordings;
  for (int number = 1; number <= kRecordings; ++number)
    recordings.push_back(SampleRecording(number));
  testing::AddRecordings(recordings);
  const std::vector<std::string> pages = PrintListing(listing);

  // Every page under the title and its number; the bodies run on.
  std::string body;
  for (size_t index = 0; index < pages.size(); ++index) {
    std::string page = Squeezed(pages[index]);
    const std::string head = std::string(listing.title) + " PAGE: " + std::to_string(index + 1);
    ASSERT_EQ(page.substr(0, head.size()), head) << "page " << index + 1;
    // The blank keeps the last word of one page apart from the first of the next, and the heading
    // is dropped so that a recording split over two pages reads as one.
    body += " " + page.substr(head.size());
  }
  std::vector<RecordingFields> ordered = recordings;
  std::stable_sort(ordered.begin(), ordered.end(), listing.less);
  std::vector<std::vector<std::string>> expected;
  for (const RecordingFields& recording : ordered) expected.push_back(RecordingValues(recording));
  const std::vector<std::vector<std::string>> printed = ParseRecordings(body);
  // Equal counts are required first, since the loop below uses one index for both lists.
  ASSERT_EQ(printed.size(), expected.size());
  for (size_t index = 0; index < printed.size(); ++index)
    ASSERT_EQ(printed[index], expected[index]) << "recording " << index + 1;
}

INSTANTIATE_TEST_SUITE_P(Listings, PrintedListings,
                         ::testing::ValuesIn(testing::RecordingListings()), [](const auto& test) {
                           // "PRINTREC:TITLES" gives "TITLES": GoogleTest takes only letters,
                           // digits and underscores in these names. Without a colon, npos + 1
                           // wraps to 0 and the whole name stays.
                           std::string name = test.param.name;
                           return name.substr(name.find(':') + 1);
                         });

// A suite of its own without parameters, so its test runs once and must not call GetParam.
class PrintedTrackListing : public PrintedListings {};

// The whole body is compared as one text, so an extra, missing or misplaced word anywhere fails
// it. Recordings are expected in number order, each with its tracks 1 and 2. Recording 500's
// second track lasts 100 + 1000 % 900 = 200 seconds, printed as "0:03:20". The listing passed in
// has an empty comparison, as nothing is sorted here.
TEST_F(PrintedTrackListing, EveryTrackIsInThePdfUnderItsRecording) {
  std::vector<RecordingFields> recordings;
  std::vector<TrackFields> tracks;
  for (int number = 1; number <= kRecordings; ++number) {
    recordings.push_back(SampleRecording(number));
    for (int16_t track = 1; track <= 2; ++track)
      tracks.push_back({number, track, static_cast<int16_t>(100 + (number * track) % 900),
                        "SONG " + std::to_string(track) + " OF " + std::to_string(number)});
  }
  testing::AddRecordings(recordings);
  testing::AddTracks(tracks);
  const std::vector<std::string> pages =
      PrintListing({&PrintTracksByTitle, "PRINTTRACKSBYTITLEORDER", "MASTER TRACK LISTING", {}});

  std::string body;
  for (size_t index = 0; index < pages.size(); ++index) {
    std::string page = Squeezed(pages[index]);
    const std::string head = "MASTER TRACK LISTING " + std::to_string(index + 1);
    ASSERT_EQ(page.substr(0, head.size()), head) << "page " << index + 1;
    body += " " + page.substr(head.size());
  }
  std::string expected;
  for (const RecordingFields& recording : recordings) {
    expected +=
        " RECORDING: ARTISTS: " + recording.title + " " + recording.artist + " TRACK TIME TITLE";
    for (const TrackFields& track : tracks) {
      if (track.recording != recording.number) continue;
      expected +=
          " " + std::to_string(track.number) + " " + ClockText(track.seconds) + " " + track.title;
    }
  }
  EXPECT_EQ(Squeezed(body), Squeezed(expected));
}

}  // namespace
}  // namespace songloft::app
