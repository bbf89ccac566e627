// The listing tests' fixture (see ListingFixture.h).
#include "support/ListingFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>
#include <tuple>

#include "app/catalogue/OpenSharedFile.h"
#include "app/reports/ReportPreview.h"
#include "app/reports/ReportProcedures.h"
#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "platform/GlobalRequest.h"
#include "platform/MessageBox.h"
#include "platform/Runtime.h"
#include "platform/Window.h"
#include "values/Dates.h"
#include "values/TypeCodes.h"
#include "values/Value.h"

namespace songloft::app::testing {

namespace op = driver::op;

namespace {

// "-1234.56", or with grouping "-1,234.56".
std::string PriceFigures(int64_t cents, bool grouped) {
  // The sign is put on at the end, so the grouping below counts digits only.
  const int64_t magnitude = cents < 0 ? -cents : cents;
  std::string units = std::to_string(magnitude / 100);
  if (grouped) {
    // Commas go in from the right, so an insertion never moves a place still to be visited. "1234"
    // gets one at 1 and becomes "1,234"; "123" starts at 0 and gets none.
    for (int at = static_cast<int>(units.size()) - 3; at > 0; at -= 3) units.insert(at, ",");
  }
  char places[4];
  // Padded to two digits, so 5 cents become "0.05" and not "0.5".
  std::snprintf(places, sizeof places, "%02d", static_cast<int>(magnitude % 100));
  return (cents < 0 ? "-" : "") + units + "." + places;
}

// The result points into the declaration's own list and is null when no field has that exact name.
const FieldDeclaration* DeclaredField(const FileDeclaration& file, std::string_view name) {
  for (const FieldDeclaration& field : file.fields)
    if (field.name == name) return &field;
  return nullptr;
}

template <typename File>
void Opened(File& file) {
  // The first open tells whether the file exists. Only the not-found error leads to creating it
  // and opening it again; another error fails the test, so existing data is not replaced.
  const int32_t error = driver::Perform(file.block, op::kOpen, {kSharedOpenMode}).error;
  if (error == driver::error::kFileNotFound) {
    ASSERT_EQ(driver::Perform(file.block, op::kCreate).error, 0);
    ASSERT_EQ(driver::Perform(file.block, op::kOpen, {kSharedOpenMode}).error, 0);
  } else {
    ASSERT_EQ(error, 0);
  }
}

}  // namespace

void AddRecordings(const std::vector<RecordingFields>& recordings) {
  RecordingsFile& file = Recordings();
  Opened(file);
  // One flush for all the adds.
  driver::Perform(file.block, op::kStream);
  for (const RecordingFields& fields : recordings) {
    RecordingsRecord& record = file.record;
    // Starts each recording from an empty record, so nothing of the one before is carried over.
    record = RecordingsRecord{};
    record.reference_number = fields.number;
    AssignText(record.title, fields.title);
    AssignText(record.artist, fields.artist);
    AssignText(record.label, fields.label);
    AssignText(record.recording_number, fields.catalogue_number);
    AssignText(record.format, fields.format);
    AssignText(record.category, fields.category);
    record.length = fields.length;
    AssignText(record.speed, fields.speed);
    AssignText(record.tape_type, fields.tape_type);
    AssignText(record.dolby, fields.dolby);
    AssignText(record.stereo, fields.stereo ? "1" : "");
    AssignText(record.cd_recording_type, "");
    record.purchase_date = fields.purchase_date;
    // Stored as the file declares the field, so that a listing reading it
    // any other way shows other figures than these.
    const FieldDeclaration* price = DeclaredField(kRecordingsDeclaration, "REC:PRICE");
    // A renamed or missing field stops here, before its type, size and places are read through the
    // pointer.
    ASSERT_NE(price, nullptr);
    values::AssignVariable({price->type, price->size, price->places, record.price},
                           values::Value::FromText(PriceFigures(fields.price_cents, false)));
    // The notes are held beside the record, not in it, so they are set separately and before the
    // add.
    file.Notes() = fields.notes;
    ASSERT_EQ(driver::Perform(file.block, op::kAdd).error, 0) << fields.number;
  }
  driver::Perform(file.block, op::kFlush);
  driver::Perform(file.block, op::kClose);
}

void AddTracks(const std::vector<TrackFields>& tracks) {
  TracksFile& file = Tracks();
  Opened(file);
  driver::Perform(file.block, op::kStream);
  for (const TrackFields& fields : tracks) {
    file.record = TracksRecord{};
    file.record.reference_number = static_cast<int16_t>(fields.recording);
    file.record.track_number = fields.number;
    file.record.track_time = fields.seconds;
    AssignText(file.record.title, fields.title);
    // Resetting the record does not reach the notes, so they are emptied on their own.
    file.Notes().clear();
    ASSERT_EQ(driver::Perform(file.block, op::kAdd).error, 0);
  }
  driver::Perform(file.block, op::kFlush);
  driver::Perform(file.block, op::kClose);
}

// The same number always gives the same recording, so a test can build its expected text without
// reading the file. The factor 104729 is multiplied as a 32-bit int, so numbers have to stay at or
// below 20,505. Number 7 gives "TITLE 55433 NO 7"; the number at the end keeps titles and artists
// unique, so no sort order has ties.
RecordingFields SampleRecording(int32_t number) {
  static const char* const kFormats[] = {"CD", "CASSETTE", "ALBUM", "REEL"};
  static const char* const kCategories[] = {"JAZZ", "CLASSICAL", "POP", "SOUL", "OPERA"};
  const std::string n = std::to_string(number);
  RecordingFields fields;
  fields.number = number;
  // Titles and artists run in other orders than the numbers.
  fields.title = "TITLE " + std::to_string((number * 7919) % 100000) + " NO " + n;
  fields.artist = "ARTIST " + std::to_string((number * 104729) % 997) + " " + n;
  fields.label = "LABEL " + std::to_string(number % 13);
  fields.catalogue_number = "CAT-" + n + "-" + std::to_string(number % 7);
  fields.format = kFormats[number % 4];
  fields.category = kCategories[number % 5];
  // From 600 to 3599 seconds, which fits the 16-bit field and stays under one hour.
  fields.length = static_cast<int16_t>(600 + number % 3000);
  fields.speed = number % 2 == 0 ? "33" : "45";
  fields.tape_type = number % 3 == 0 ? "CHROME" : "FERRIC";
  fields.dolby = number % 2 == 0 ? "B" : "NO";
  fields.stereo = number % 2 == 0;
  // Days stop at 28, so each day exists in whichever month it is paired with.
  fields.purchase_day = 1 + number % 28;
  fields.purchase_month = 1 + number % 12;
  fields.purchase_year = 1960 + number % 60;
  fields.purchase_date =
      values::Date(fields.purchase_month, fields.purchase_day, fields.purchase_year);
  // Prices below one, with grouping, and now and then a refund.
  fields.price_cents = (95 + int64_t{number} * 1301) % 1000000 * (number % 10 == 0 ? -1 : 1);
  fields.notes = "Notes of recording " + n + ": bought at shop " + std::to_string(number % 17) +
                 (number % 5 == 0 ? ", a long note that runs over more than one line of the "
                                    "notes band so that the band grows with its text and the "
                                    "listing still shows every word of it in order"
                                  : "");
  return fields;
}

// Grouped as the listing prints it, while AddRecordings stores the same cents from ungrouped
// figures.
std::string ListedPrice(int64_t cents) {
  return PriceFigures(cents, true);
}

std::string ListedPurchaseDate(const RecordingFields& recording) {
  char text[16];
  // Day first, though values::Date takes the month first. Recording 1, bought on 2 February 1961,
  // shows "2/02/61".
  std::snprintf(text, sizeof text, "%d/%02d/%02d", recording.purchase_day, recording.purchase_month,
                recording.purchase_year % 100);
  return text;
}

platform::PrintOutcome KeepingPrinter::PrintPages(const platform::PageSequence& pages,
                                                  const std::string& job_name) {
  std::lock_guard guard(mutex_);
  // Only the latest job's pages are kept, while the job names add up over all jobs.
  pages_.clear();
  for (size_t index = 0; index < pages.size(); ++index) pages_.push_back(pages[index]);
  jobs_.push_back(job_name);
  return answer_;
}

std::vector<platform::PagePointer> KeepingPrinter::Pages() {
  std::lock_guard guard(mutex_);
  // Returns a copy made under the lock, so the caller can read it while another job prints.
  return pages_;
}

std::vector<std::string> KeepingPrinter::Jobs() {
  std::lock_guard guard(mutex_);
  return jobs_;
}

void KeepingPrinter::Answer(platform::PrintOutcome outcome) {
  std::lock_guard guard(mutex_);
  // Holds for each later job until another answer is set.
  answer_ = std::move(outcome);
}

void ListingTest::SetUp() {
  ProcedureTest::SetUp();
  platform::InstallReportServices(nullptr, &printer_);
}

void ListingTest::TearDown() {
  ProcedureTest::TearDown();
  // Withdraws the pointer to printer_ before the fixture, and the printer with it, is destroyed.
  platform::InstallReportServices(nullptr, nullptr);
}

void ListingTest::Start(void (*procedure)()) {
  // Cleared first, so that the response Finish returns cannot be left over from an earlier
  // procedure.
  platform::SetGlobalResponse(platform::Response::None);
  ASSERT_TRUE(platform::StartProcedure(procedure, 0));
  ASSERT_TRUE(driver_->WaitUntilIdle());
}

// Drives the listing by firing its progress window's timer until that window is gone, and returns
// the number of ticks, 0 if there was no such window. The id is compared as well as the label, so
// a new window under the same label ends the loop too.
int ListingTest::Generate(const std::string& procedure) {
  const platform::WindowId progress = driver_->FindWindow(procedure + "$PROGRESSWINDOW");
  int ticks = 0;
  while (progress != 0 && driver_->FindWindow(procedure + "$PROGRESSWINDOW") == progress) {
    EXPECT_TRUE(driver_->FireTimer(progress));
    // A listing that never closes its window ends the loop here instead of hanging the test.
    if (++ticks > 100000) break;
  }
  return ticks;
}

platform::WindowId ListingTest::Preview() {
  return driver_->FindWindow(kPreviewLabel);
}

int ListingTest::Finish() {
  platform::Runtime& runtime = platform::Runtime::Current();
  // Eight Ok answers are handed over at once, to cover several messages in a row.
  driver_->AnswerMessageBoxes(std::vector<int>(8, platform::Button::Ok));
  EXPECT_TRUE(driver_->WaitUntilIdle());
  EXPECT_TRUE(runtime.WaitUntilNoProcedures(platform::TestDriver::StuckAfterMs));
  return platform::GlobalResponse();
}

// GoogleTest finds this by argument lookup and shows the listing's name in its output instead of
// the bytes of the struct.
void PrintTo(const RecordingListing& listing, std::ostream* out) {
  *out << listing.name;
}

const std::vector<RecordingListing>& RecordingListings() {
  // Built on the first call and kept, so the returned reference stays valid. Each comparison has
  // to match its procedure's print order. Titles compare as text, not by number: "TITLE 15838 NO
  // 2" comes before "TITLE 7919 NO 1".
  static const std::vector<RecordingListing> listings = {
      {&PrintRecordingsByReference, "PRINTREC:REFERENCE",
       "MASTER LIST OF RECORDINGS AS ENTERED IN TO THE DATABASE",
       [](const auto& a, const auto& b) { return a.number < b.number; }},
      {&PrintRecordingsByTitle, "PRINTREC:TITLES", "MASTER LIST OF RECORDINGS IN TITLE ORDER",
       [](const auto& a, const auto& b) { return a.title < b.title; }},
      {&PrintRecordingsByArtist, "PRINTREC:ARTISTS", "MASTER LIST OF RECORDINGS BY ARTIST ORDER",
       [](const auto& a, const auto& b) {
         // Compares artists first and looks at titles only when the artists are equal.
         return std::tie(a.artist, a.title) < std::tie(b.artist, b.title);
       }},
      {&PrintRecordingsByCategory, "PRINTREC:CATEGORIES",
       "MASTER LIST OF RECORDINGS IN CATEGORY ORDER",
       [](const auto& a, const auto& b) {
         return std::tie(a.category, a.title) < std::tie(b.category, b.title);
       }},
      {&PrintRecordingsByMedia, "PRINTREC:MEDIA", "MASTER LIST OF RECORDINGS BY MEDIA TYPE",
       [](const auto& a, const auto& b) {
         return std::tie(a.format, a.title, a.artist) < std::tie(b.format, b.title, b.artist);
       }},
  };
  return listings;
}

}  // namespace songloft::app::testing
