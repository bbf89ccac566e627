// The six listings run as the frame runs them: the progress window and its
// percentages, Cancel, the pages handed to the preview and the printer, the
// track listing's groups, and what the person is told about printing.
#include "app/reports/ReportProcedures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/OpenSharedFile.h"
#include "app/reports/ReportLayouts.h"
#include "app/reports/ReportPreview.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "platform/GlobalRequest.h"
#include "platform/MessageBox.h"
#include "platform/Report.h"
#include "platform/Runtime.h"
#include "storage/PageFile.h"
#include "support/ListingFixture.h"
#include "values/PictureFormat.h"
#include "values/Value.h"

namespace songloft::app {
namespace {

namespace op = driver::op;
using platform::WindowId;
using testing::AddRecordings;
using testing::AddTracks;
using testing::RecordingFields;
using testing::SampleRecording;
using testing::TrackFields;

// Runs each listing as a person would: start it, tick its progress window until the pages are
// laid, then choose Print or Cancel in the preview and look at what reached the printer. BodyTexts
// turns the drawn pages back into plain texts, PrintedRecordings cuts them into recordings, and
// RecordingTexts builds the same lists from the input for comparison. The labels, their order and
// the field formats are therefore pinned here, and a changed layout needs RecordingTexts,
// kFieldTexts and the area bounds changed with it.
constexpr const char* kByReference = "PRINTREC:REFERENCE";
// Drawing from y = 2000 up to, but not including, 10479 counts as the report's body, which leaves
// out the title and the page number.
constexpr int kAreaTop = 2000;
// The report area of both layouts ends above this; the page header stands above its top.
constexpr int kAreaBottom = 2000 + 8479;

std::vector<RecordingFields> Samples(int count) {
  std::vector<RecordingFields> recordings;
  for (int number = 1; number <= count; ++number) recordings.push_back(SampleRecording(number));
  return recordings;
}

// Cuts blanks at the end only; those in front of a figure are part of what is compared.
std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Hours, minutes and seconds as " h:mm:ss".
std::string ClockText(int seconds) {
  char text[16];
  // 3725 seconds give 3725 / 3600 = 1 hour, 62 % 60 = 2 minutes and 3725 % 60 = 5 seconds, so "
  // 1:02:05". The hour is padded to two places, the others filled with zeros.
  std::snprintf(text, sizeof text, "%2d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return text;
}

// The texts of the pages' report areas, in drawing order.
std::vector<std::string> BodyTexts(const std::vector<platform::PagePointer>& pages) {
  std::vector<std::string> texts;
  for (const platform::PagePointer& page : pages) {
    for (const platform::DrawOperation& operation : page->operations) {
      const bool text =
          operation.kind == platform::DrawKind::Text || operation.kind == platform::DrawKind::Check;
      // An operation belongs to the body by its top edge alone; the test with long notes checks
      // separately that bottoms stay inside.
      if (!text || operation.y < kAreaTop || operation.y >= kAreaBottom) continue;
      // A check box as its label and whether it is ticked.
      if (operation.kind == platform::DrawKind::Check)
        texts.push_back(operation.text + (operation.checked ? " [x]" : " [ ]"));
      else
        texts.push_back(operation.text);
    }
  }
  return texts;
}

// The cells of "D5" and "n-10.2", which a listing's figures stand right in.
constexpr size_t kDateWidth = 8;
constexpr size_t kPriceWidth = 10;

std::string RightAligned(const std::string& text, size_t width) {
  // A text of 5 characters in a cell of 10 gets 5 blanks. The comparison comes before the
  // subtraction because both sizes are unsigned: a text wider than its cell would otherwise ask
  // for a huge number of blanks. Such a text is returned as it is.
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// One recording's detail and notes bands as texts: the labels and values,
// then the notes joined from their lines.
std::vector<std::string> RecordingTexts(const RecordingFields& r) {
  // The order is the order of drawing, and the notes have to stay last: PrintedRecordings counts
  // the texts in front of them.
  return {"RECORDING NUMBER :",
          Trimmed(values::Format(values::Value::FromInteger(r.number), "n_6")),
          "TITLE:",
          r.title,
          "ARTIST(S):",
          r.artist,
          "LABEL:",
          r.label,
          "CATALOGUE NUMBER:",
          r.catalogue_number,
          "FORMAT:",
          r.format,
          "CATEGORY:",
          r.category,
          "LENGTH:",
          ClockText(r.length),
          "TAPE TYPE:",
          r.tape_type,
          "DOLBY:",
          r.dolby,
          "SPEED:",
          r.speed,
          r.stereo ? "STEREO [x]" : "STEREO [ ]",
          "PURCHASE DATE:",
          RightAligned(testing::ListedPurchaseDate(r), kDateWidth),
          "PRICE:",
          RightAligned(testing::ListedPrice(r.price_cents), kPriceWidth),
          r.notes};
}

// The body texts cut at each recording's first label, its notes lines joined.
std::vector<std::vector<std::string>> PrintedRecordings(const std::vector<std::string>& texts) {
  std::vector<std::vector<std::string>> recordings;
  // 13 labels with their values and the stereo check box: 13 * 2 + 1 = 27.
  constexpr size_t kFieldTexts = 27;
  for (const std::string& text : texts) {
    if (text == "RECORDING NUMBER :") recordings.emplace_back();
    // Texts before the first recording's label belong to no recording and are dropped.
    if (recordings.empty()) continue;
    std::vector<std::string>& recording = recordings.back();
    // With 27 texts held, the next one is the first line of the notes and is still added as the
    // 28th. From then on each text is a further line of the notes and is joined with a blank, also
    // when it comes from the next page.
    if (recording.size() <= kFieldTexts)
      recording.push_back(text);
    else
      recording.back() += " " + text;
  }
  return recordings;
}

class Listings : public testing::ListingTest {};

TEST(ListingPercentage, IsWholeAtMostAHundredAndAHundredForAnEmptyCount) {
  // The share is cut down and not rounded: 2 of 3 is 66 and 199 of 200 is 99, so 100 is not shown
  // early. More records read than counted stay at 100, and a count of 0 gives 100 instead of a
  // division by zero.
  const std::tuple<int64_t, int64_t, int> cases[] = {
      {1, 3, 33},     {2, 3, 66},      {3, 3, 100}, {1, 200, 0}, {2, 200, 1},
      {199, 200, 99}, {200, 200, 100}, {4, 3, 100}, {1, 0, 100}, {5, 0, 100},
  };
  for (const auto& [read, total, expected] : cases)
    EXPECT_EQ(ListingPercentage(read, total), expected) << read << " of " << total;
  EXPECT_EQ(ListingProgressText(33), " 33% Completed");
  EXPECT_EQ(ListingProgressText(100), "100% Completed");
}

TEST_F(Listings, ProgressWindowShowsEachNewPercentageOnce) {
  struct Case {
    int records;
    int ticks;
    std::vector<std::string> texts;
  };
  // The window opens with an unpadded "0%", unlike the texts of ListingProgressText, which align
  // the figure to three places. The first of 200 records is still 0 percent and must not add
  // another text.
  std::vector<std::string> two_hundred = {"0% Completed"};
  // With 200 records each percentage from 1 to 99 holds for two records in a row, yet may be
  // written only once.
  for (int percent = 1; percent <= 100; ++percent)
    two_hundred.push_back(ListingProgressText(percent));
  const Case cases[] = {
      {3, 1, {"0% Completed", " 33% Completed", " 66% Completed", "100% Completed"}},
      {200, 8, two_hundred},
  };
  int added = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.records);
    std::vector<RecordingFields> more;
    // The file is kept from one case to the next, so the second case adds only the recordings 4 to
    // 200.
    for (int number = added + 1; number <= test.records; ++number)
      more.push_back(SampleRecording(number));
    AddRecordings(more);
    added = test.records;
    Start(&PrintRecordingsByReference);
    const WindowId progress = driver_->FindWindow(std::string(kByReference) + "$PROGRESSWINDOW");
    ASSERT_NE(progress, 0);
    EXPECT_EQ(driver_->Read(progress).caption, "Generating Report");
    EXPECT_EQ(driver_->Read(progress).Control(listing_progress::Heading)->Text(), "");
    EXPECT_EQ(Generate(kByReference), test.ticks);
    EXPECT_EQ(driver_->TextsShown(progress, listing_progress::Line), test.texts);
    ASSERT_NE(Preview(), 0);
    ASSERT_TRUE(driver_->ChooseMenuItem(Preview(), preview::Cancel));
    // Cancel in the preview still ends the procedure as completed, only without a print job.
    // Cancel in the progress window gives Cancelled instead.
    EXPECT_EQ(Finish(), platform::Response::Completed);
    EXPECT_TRUE(printer_.Jobs().empty());
  }
}

// Another program adds records to the file between the count and the reads.
std::atomic<int> records_to_add{0};

// Takes the place of the page file's dispatch on the listing's block. Each call is passed on
// first; after the one that asks for the number of records, new ones are added through a second,
// shared block, so the answer the listing gets is already too low.
driver::Outcome GrowingDispatch(int32_t code, driver::FileControlBlock& block,
                                const driver::Arguments& arguments) {
  const driver::Outcome result = storage::PageFileDispatch(code, block, arguments);
  if (code != op::kRecordsFile || records_to_add == 0) return result;
  // The calls below post and clear errors of their own. The error of the listing's call is kept
  // here and posted again at the end, so that the listing sees only what its own call left behind.
  const int32_t posted = result.error;
  RecordingsRecord record{};
  driver::FileControlBlock other;
  Declare(kRecordingsDeclaration, reinterpret_cast<uint8_t*>(&record), other);
  driver::Perform(other, op::kOpen, {kSharedOpenMode});
  for (int added = 0; added < records_to_add; ++added) {
    record = RecordingsRecord{};
    // Numbers from 1000 up lie beyond those of the samples, so no reference number is used twice.
    record.reference_number = 1000 + added;
    AssignText(record.title, "ADDED " + std::to_string(added));
    driver::Perform(other, op::kAdd);
  }
  driver::Perform(other, op::kClose);
  // The block and its record are local to this function, so the block has to be closed and
  // forgotten before it returns.
  ForgetOpenFile(other);
  // Back to zero so that the file grows only once for each run, even if the count is asked for
  // again.
  records_to_add = 0;
  driver::ClearError();
  if (posted != 0) driver::PostError(posted, &block);
  return result;
}

TEST_F(Listings, AFileThatGrowsWhileReadNeverShowsMoreThanAHundred) {
  struct Case {
    int at_start;
    int added;
    std::vector<std::string> texts;
  };
  // Starting from 0, the first record read already gives 100 and the other two add no text.
  // Starting from 3, the usual three percentages appear, and records 4 to 6 stay at 100.
  const Case cases[] = {
      {0, 3, {"0% Completed", "100% Completed"}},
      {3, 3, {"0% Completed", " 33% Completed", " 66% Completed", "100% Completed"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.at_start);
    // Each case needs its own count at the start; without this the records of the first case would
    // be counted in the second.
    std::filesystem::remove("RECORDINGS.PGF");
    AddRecordings(Samples(test.at_start));
    records_to_add = test.added;
    // The plus sign turns the lambda into a plain function pointer. It can capture nothing, which
    // is why the number to add is a variable outside the test.
    Start(+[] {
      Recordings().block.dispatch = &GrowingDispatch;
      PrintRecordingsByReference();
      // The block is shared by all listings, so the usual dispatch is put back once the procedure
      // returns.
      Recordings().block.dispatch = &storage::PageFileDispatch;
    });
    const WindowId progress = driver_->FindWindow(std::string(kByReference) + "$PROGRESSWINDOW");
    ASSERT_NE(progress, 0);
    Generate(kByReference);
    EXPECT_EQ(driver_->TextsShown(progress, listing_progress::Line), test.texts);
    ASSERT_NE(Preview(), 0);
    ASSERT_TRUE(driver_->ChooseMenuItem(Preview(), preview::Print));
    EXPECT_EQ(Finish(), platform::Response::Completed);
    // Every record is printed, those added during the run too.
    const auto printed = PrintedRecordings(BodyTexts(printer_.Pages()));
    EXPECT_EQ(printed.size(), static_cast<size_t>(test.at_start + test.added));
  }
}

TEST_F(Listings, CancelEndsWithoutPreviewOrPrinting) {
  // More than one tick can read: 200 records take 8 ticks in the test above, so after a single
  // tick this listing is still running when Cancel is pressed.
  AddRecordings(Samples(60));
  Start(&PrintRecordingsByTitle);
  const WindowId progress = driver_->FindWindow("PRINTREC:TITLES$PROGRESSWINDOW");
  ASSERT_NE(progress, 0);
  // One tick lays some pages first, so that Cancel has something to give back to the page store.
  ASSERT_TRUE(driver_->FireTimer(progress));
  ASSERT_TRUE(driver_->PressButton(progress, listing_progress::Cancel));
  EXPECT_EQ(Finish(), platform::Response::Cancelled);
  EXPECT_EQ(driver_->FindWindow(kPreviewLabel), 0);
  EXPECT_TRUE(printer_.Jobs().empty());
  // The pages laid before Cancel went with the report.
  EXPECT_EQ(platform::PageStore::Instance().Count(), 0u);
}

TEST_F(Listings, AnEmptyFileEndsAtOnceWithoutPreview) {
  AddRecordings({});
  AddTracks({});
  for (void (*procedure)() : {&PrintRecordingsByMedia, &PrintTracksByTitle}) {
    Start(procedure);
    // There is no progress window to tick here: the procedure ends by itself, with the same
    // response as a cancelled run.
    EXPECT_EQ(Finish(), platform::Response::Cancelled);
    EXPECT_EQ(driver_->FindWindow(kPreviewLabel), 0);
  }
  EXPECT_TRUE(printer_.Jobs().empty());
}

// The five listings print the same two bands for every recording, in the
// order of their key, under their own title.
TEST_F(Listings, EachRecordingListingPrintsEveryFieldInItsKeyOrder) {
  const std::vector<RecordingFields> recordings = Samples(40);
  AddRecordings(recordings);
  for (const testing::RecordingListing& test : testing::RecordingListings()) {
    SCOPED_TRACE(test.name);
    Start(test.procedure);
    Generate(test.name);
    ASSERT_NE(Preview(), 0);
    ASSERT_TRUE(driver_->ChooseMenuItem(Preview(), preview::Print));
    EXPECT_EQ(Finish(), platform::Response::Completed);
    // The jobs gather over the loop, so only the last one belongs to this listing.
    ASSERT_EQ(printer_.Jobs().back(), std::string(test.name) + "$REPORT");

    std::vector<RecordingFields> ordered = recordings;
    // A stable sort keeps recordings with equal keys in the order they were added, and the listing
    // has to print them that way too.
    std::stable_sort(ordered.begin(), ordered.end(), test.less);
    std::vector<std::vector<std::string>> expected;
    for (const RecordingFields& recording : ordered) expected.push_back(RecordingTexts(recording));
    EXPECT_EQ(PrintedRecordings(BodyTexts(printer_.Pages())), expected);

    // Three recordings a page under the title and the page number.
    const std::vector<platform::PagePointer> pages = printer_.Pages();
    // 40 recordings at three a page fill 13 pages and leave one for the 14th.
    ASSERT_EQ(pages.size(), 14u);
    for (size_t index = 0; index < pages.size(); ++index) {
      const std::vector<std::string> texts = pages[index]->Texts();
      ASSERT_GE(texts.size(), 3u);
      EXPECT_EQ(texts[0], test.title);
      EXPECT_EQ(texts[1], "PAGE:");
      EXPECT_EQ(texts[2], std::to_string(index + 1));
    }
  }
}

TEST_F(Listings, LongNotesGrowTheirBandAndBreakAcrossPages) {
  std::vector<RecordingFields> recordings = Samples(3);
  std::string notes;
  // Fills the notes almost to their size. Another word is added only while more than 12 characters
  // are free, and even " WORD999" takes just 8, so the text is not cut off. The numbers make a
  // lost or repeated line show up in the comparison.
  for (int word = 0; notes.size() + 12 < kRecordingNotesSize; ++word)
    notes += (word == 0 ? "" : " ") + std::string("WORD") + std::to_string(word);
  for (RecordingFields& recording : recordings) recording.notes = notes;
  AddRecordings(recordings);
  Start(&PrintRecordingsByReference);
  Generate(kByReference);
  ASSERT_TRUE(driver_->ChooseMenuItem(Preview(), preview::Print));
  EXPECT_EQ(Finish(), platform::Response::Completed);
  std::vector<std::vector<std::string>> expected;
  for (const RecordingFields& recording : recordings) expected.push_back(RecordingTexts(recording));
  const std::vector<platform::PagePointer> pages = printer_.Pages();
  EXPECT_EQ(PrintedRecordings(BodyTexts(pages)), expected);
  // The second recording's notes start on the first page and end on the next.
  ASSERT_GE(pages.size(), 2u);
  // Counts the lines of notes on a page, not the words: a drawn text counts once if it begins with
  // "WORD", however many words follow.
  auto words_on = [](const platform::PagePicture& page) {
    int count = 0;
    for (const std::string& text : page.Texts()) count += text.rfind("WORD", 0) == 0;
    return count;
  };
  const std::vector<std::string> first = BodyTexts({pages[0]});
  EXPECT_EQ(std::count(first.begin(), first.end(), "RECORDING NUMBER :"), 2);
  EXPECT_GT(words_on(*pages[0]), 1);
  // The second page has to open with the rest of the notes and not with a new recording.
  EXPECT_NE(BodyTexts({pages[1]}).front(), "RECORDING NUMBER :");
  for (const platform::PagePointer& page : pages) {
    for (const platform::DrawOperation& operation : page->operations) {
      if (operation.y >= kAreaTop && operation.y < kAreaBottom) {
        // The bottom edge is checked here, as a line may start inside the area and still run over
        // its end.
        EXPECT_LE(operation.y + operation.height, kAreaBottom) << operation.text;
      }
    }
  }
}

TEST_F(Listings, TrackListingGroupsTracksUnderTheirRecordingAndBlanksAMissingOne) {
  auto recording = [](int32_t number, const char* title, const char* artist) {
    RecordingFields fields;
    fields.number = number;
    fields.title = title;
    fields.artist = artist;
    return fields;
  };
  AddRecordings({recording(9, "BLUE TRAIN", "JOHN COLTRANE"),
                 recording(2, "KIND OF BLUE", "MILES DAVIS"),
                 recording(5, "MINGUS AH UM", "CHARLES MINGUS")});
  // Each row is recording number, track number, seconds and title, given out of order on purpose
  // of the check: the listing has to bring the tracks of 2 and 9 together itself.
  AddTracks({{9, 1, 643, "BLUE TRAIN"},
             {2, 1, 562, "SO WHAT"},
             {7, 1, 100, "A TRACK WITHOUT ITS RECORDING"},
             {5, 1, 3725, "BETTER GIT IT IN YOUR SOUL"},
             {2, 2, 586, "FREDDIE FREELOADER"},
             {9, 2, 0, "MOMENT'S NOTICE"}});
  Start(&PrintTracksByTitle);
  Generate("PRINTTRACKSBYTITLEORDER");
  ASSERT_NE(Preview(), 0);
  ASSERT_TRUE(driver_->ChooseMenuItem(Preview(), preview::Print));
  EXPECT_EQ(Finish(), platform::Response::Completed);
  const std::vector<std::string> columns = {"TRACK", "TIME", "TITLE"};
  // The column headings are repeated under every group, after the recording's labels and values.
  auto header = [&](std::vector<std::string> texts) {
    texts.insert(texts.end(), columns.begin(), columns.end());
    return texts;
  };
  std::vector<std::string> expected;
  auto add = [&](const std::vector<std::string>& texts) {
    expected.insert(expected.end(), texts.begin(), texts.end());
  };
  // Despite the procedure's name the groups follow the recording number, 2, 5, 7, 9, and within a
  // group the track number.
  add(header({"RECORDING:", "ARTISTS:", "KIND OF BLUE", "MILES DAVIS"}));
  add({"  1", ClockText(562), "SO WHAT", "  2", ClockText(586), "FREDDIE FREELOADER"});
  add(header({"RECORDING:", "ARTISTS:", "MINGUS AH UM", "CHARLES MINGUS"}));
  add({"  1", ClockText(3725), "BETTER GIT IT IN YOUR SOUL"});
  // No recording has the number 7. Its group keeps the labels but shows no title or artist, and
  // above all not those of recording 5, printed just before.
  add(header({"RECORDING:", "ARTISTS:"}));
  add({"  1", ClockText(100), "A TRACK WITHOUT ITS RECORDING"});
  add(header({"RECORDING:", "ARTISTS:", "BLUE TRAIN", "JOHN COLTRANE"}));
  add({"  1", ClockText(643), "BLUE TRAIN", "  2", ClockText(0), "MOMENT'S NOTICE"});
  const std::vector<platform::PagePointer> pages = printer_.Pages();
  EXPECT_EQ(BodyTexts(pages), expected);
  ASSERT_EQ(pages.size(), 1u);
  const std::vector<std::string> texts = pages[0]->Texts();
  EXPECT_EQ(texts[0], "MASTER TRACK LISTING");
  EXPECT_EQ(texts[1], "1");
  // A line closes each group; the page number stands in its box.
  int lines = 0;
  int boxes = 0;
  for (const platform::DrawOperation& operation : pages[0]->operations) {
    lines += operation.kind == platform::DrawKind::Line;
    boxes += operation.kind == platform::DrawKind::Box;
  }
  // Four groups, four closing lines: the group without a recording gets one as well.
  EXPECT_EQ(lines, 4);
  EXPECT_EQ(boxes, 1);
}

TEST_F(Listings, WhereThePrintedPagesWentIsAlwaysSaid) {
  struct Case {
    const char* name;
    bool printer;
    platform::PrintOutcome outcome;
    std::vector<std::string> boxes;  // caption: text
  };
  // The outcome holds whether printing worked, the file written and a message. A message is shown
  // in a box whether it tells of success or failure, and an empty one shows nothing. In the last
  // case no printer is installed, so the listing has to supply the text itself.
  const Case cases[] = {
      {"to a printer", true, {true, "", ""}, {}},
      {"to a file",
       true,
       {true, "/data/PRINTREC_REFERENCE.pdf",
        "The report was written to /data/PRINTREC_REFERENCE.pdf"},
       {"Print Report: The report was written to /data/PRINTREC_REFERENCE.pdf"}},
      {"failed",
       true,
       {false, "", "The printer could not be started"},
       {"Print Report: The printer could not be started"}},
      {"no printer", false, {}, {"Print Report: No printer is available"}},
  };
  AddRecordings(Samples(2));
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    printer_.Answer(test.outcome);
    platform::InstallReportServices(nullptr, test.printer ? &printer_ : nullptr);
    // The driver's list of boxes grows over the cases, so only those from this position on belong
    // to the current one.
    const size_t before = Boxes().size();
    Start(&PrintRecordingsByReference);
    Generate(kByReference);
    ASSERT_TRUE(driver_->ChooseMenuItem(Preview(), preview::Print));
    // The procedure counts as completed even when printing failed; the message box is the only
    // sign of it.
    EXPECT_EQ(Finish(), platform::Response::Completed);
    std::vector<std::string> shown;
    const std::vector<platform::MessageBoxRequest> boxes = Boxes();
    for (size_t index = before; index < boxes.size(); ++index)
      shown.push_back(boxes[index].caption + ": " + boxes[index].text);
    EXPECT_EQ(shown, test.boxes);
  }
}

}  // namespace
}  // namespace songloft::app
