// The form tests' shared fixture (see FormFixture.h).
#include "support/FormFixture.h"

#include <algorithm>
#include <chrono>

#include "app/catalogue/CatalogueFileId.h"
#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/OpenSharedFile.h"
#include "app/catalogue/UsageCounts.h"
#include "driver/OperationCodes.h"
#include "platform/GlobalRequest.h"
#include "platform/Window.h"
#include "values/Dates.h"

namespace songloft::app::testing {
namespace {

namespace op = driver::op;

// Cuts the blanks at the end. For text of blanks alone, find_last_not_of gives npos, and npos + 1
// wraps to 0, so the result is empty rather than an exception.
std::string Trimmed(const std::string& text) {
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Reads a whole file through a record and block of its own, so the shared buffers that a form or
// browse is using keep their contents. Each row must own its text, because the next read
// overwrites the record and memo it was made from.
template <typename Record, typename Row>
std::vector<Row> ReadRows(const FileDeclaration& declaration,
                          Row (*row)(const Record&, const std::string&)) {
  Record record{};
  driver::FileControlBlock block;
  Declare(declaration, reinterpret_cast<uint8_t*>(&record), block);
  std::vector<Row> rows;
  // A file that cannot be opened gives the same empty list as one without records.
  if (driver::Perform(block, op::kOpen, {kSharedOpenMode}).error != 0) return rows;
  driver::Perform(block, op::kSetFile);
  while (driver::Perform(block, op::kNext).error == 0)
    rows.push_back(row(record, block.memos[0].buffer));
  driver::Perform(block, op::kClose);
  // The block is a local and is gone on return, so it is closed and forgotten first.
  ForgetOpenFile(block);
  // Sorted by the row's first member, then the next, so tests can pick rows by index whatever
  // order the file returned them in.
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Unlike ReadRows, this walks the file's shared block, so the match stays in the shared record
// buffer for a form to use. Only the text is compared, not the link: the first match counts,
// whichever recording it belongs to.
template <typename File, typename Text>
void SelectChild(File& file, Text text_of, const char* text) {
  driver::Perform(file.block, op::kSetFile);
  while (driver::Perform(file.block, op::kNext).error == 0) {
    if (FieldText(text_of(file.record)) == text) return;
  }
  // Reached when the walk ends without a match. The failure is not fatal, so the caller carries on
  // with whatever the buffer then holds.
  ADD_FAILURE() << "no child " << text;
}

}  // namespace

std::vector<RecordingRow> StoredRecordings() {
  return ReadRows<RecordingsRecord, RecordingRow>(
      kRecordingsDeclaration, +[](const RecordingsRecord& r, const std::string&) {
        return RecordingRow(r.reference_number, std::string(FieldText(r.title)));
      });
}

std::vector<RecordingValues> StoredRecordingValues() {
  return ReadRows<RecordingsRecord, RecordingValues>(
      kRecordingsDeclaration, +[](const RecordingsRecord& r, const std::string&) {
        // Copied out of the packed record before the tuple binds them.
        const int32_t number = r.reference_number, length = r.length, date = r.purchase_date;
        return RecordingValues(number, length, date, std::string(FieldText(r.speed)));
      });
}

std::vector<PerformerRow> StoredPerformers() {
  return ReadRows<PerformersRecord, PerformerRow>(
      kPerformersDeclaration, +[](const PerformersRecord& r, const std::string& notes) {
        // The memo buffer is filled out with blanks, so a performer added without notes reads back
        // as an empty string once trimmed.
        return PerformerRow(r.reference_number, std::string(FieldText(r.performersDetails)),
                            Trimmed(notes));
      });
}

std::vector<TrackRow> StoredTracks() {
  return ReadRows<TracksRecord, TrackRow>(
      kTracksDeclaration, +[](const TracksRecord& r, const std::string& notes) {
        return TrackRow(r.reference_number, r.track_number, r.track_time,
                        std::string(FieldText(r.title)), Trimmed(notes));
      });
}

// Goes through the shared buffer and leaves the new record in it. Clearing it first keeps fields
// of the previous record out of this one.
void AddRecording(int32_t number, const char* title) {
  Recordings().record = RecordingsRecord{};
  Recordings().record.reference_number = number;
  AssignText(Recordings().record.title, title);
  EXPECT_EQ(driver::Perform(Recordings().block, op::kAdd).error, 0);
}

void AddPerformer(int32_t link, const char* details) {
  Performers().record = PerformersRecord{};
  // The link is 16 bits while a recording's number is 32, so only numbers up to 32767 survive the
  // cast: 40000 would become -25536.
  Performers().record.reference_number = static_cast<int16_t>(link);
  AssignText(Performers().record.performersDetails, details);
  // The notes lie outside the record, so clearing the record does not clear them. They are blanked
  // at their full size, or the previous performer's notes would be stored with this one.
  Performers().Notes().assign(Performers().Notes().size(), ' ');
  EXPECT_EQ(driver::Perform(Performers().block, op::kAdd).error, 0);
}

void AddTrack(int32_t link, int16_t number, int16_t seconds, const char* title) {
  Tracks().record = TracksRecord{};
  Tracks().record.reference_number = static_cast<int16_t>(link);
  Tracks().record.track_number = number;
  Tracks().record.track_time = seconds;
  AssignText(Tracks().record.title, title);
  Tracks().Notes().assign(Tracks().Notes().size(), ' ');
  EXPECT_EQ(driver::Perform(Tracks().block, op::kAdd).error, 0);
}

// Only the key field is set before the read, which looks the record up by its reference number.
void SelectRecording(int32_t number) {
  Recordings().record.reference_number = number;
  EXPECT_EQ(driver::Perform(Recordings().block, op::kGetByKey, {kRecordingsByReference}).error, 0);
}

void SelectPerformer(const char* details) {
  SelectChild(
      Performers(), [](PerformersRecord& r) { return std::span<const char>(r.performersDetails); },
      details);
}

void SelectTrack(const char* title) {
  SelectChild(
      Tracks(), [](TracksRecord& r) { return std::span<const char>(r.title); }, title);
}

// Writes nothing to the file: the cleared record with its link stays in the shared buffer for the
// form to insert.
void PrimePerformer(int32_t link) {
  Performers().record = PerformersRecord{};
  AssignText(Performers().record.performersDetails, "");
  Performers().record.reference_number = static_cast<int16_t>(link);
  Performers().Notes().assign(Performers().Notes().size(), ' ');
}

void PrimeTrack(int32_t link) {
  Tracks().record = TracksRecord{};
  AssignText(Tracks().record.title, "");
  Tracks().record.reference_number = static_cast<int16_t>(link);
  Tracks().Notes().assign(Tracks().Notes().size(), ' ');
}

namespace {

// Noon UTC, so the local date is still 15 June in zones from 12 hours behind UTC to just under 12
// ahead.
std::chrono::system_clock::time_point MiddleOf2027() {
  using namespace std::chrono;
  return sys_days{year{2027} / June / 15} + hours{12};
}

}  // namespace

void FormTest::SetUp() {
  // Set before the base fixture starts, so that whatever it runs already sees the fixed date.
  values::SetInstantSource(&MiddleOf2027);
  ProcedureTest::SetUp();
  ASSERT_TRUE(platform::StartProcedure(
      [] {
        // The adds below need the files in use, and on this thread, so the seeding is a procedure
        // of its own that releases them at its end.
        for (CatalogueFileId file : kCatalogueFileIds) EXPECT_TRUE(UseFile(file));
        AddRecording(4, "MILES AHEAD");
        AddRecording(5, "KIND OF BLUE");
        AddRecording(6, "BLUE TRAIN");
        // Above 32767, the highest number a child's 16-bit link can hold, so it has no performers
        // or tracks.
        AddRecording(40000, "TOO HIGH TO LINK");
        AddPerformer(5, "MILES DAVIS");
        AddPerformer(5, "BILL EVANS");
        AddPerformer(6, "JOHN COLTRANE");
        AddTrack(5, 1, 545, "SO WHAT");
        AddTrack(5, 2, 589, "FREDDIE FREELOADER");
        AddTrack(5, 3, 337, "BLUE IN GREEN");
        AddTrack(6, 1, 643, "BLUE TRAIN");
        for (CatalogueFileId file : kCatalogueFileIds) ReleaseFile(file);
      },
      0));
  // The seeding runs on another thread; without this wait a test could start its form on a
  // half-filled catalogue.
  ASSERT_TRUE(
      platform::Runtime::Current().WaitUntilNoProcedures(platform::TestDriver::StuckAfterMs));
}

void FormTest::TearDown() {
  ProcedureTest::TearDown();
  values::SetInstantSource(nullptr);
}

// The procedure can outlive this call, since Start also returns while the form's window is open.
// The lambda therefore holds its own copy of prepare, and the fixture must stay until Finish has
// seen the call end.
void FormTest::Start(int request, const std::function<void()>& prepare, void (*form)()) {
  response_ = -1;
  windows_before_ = driver_->WindowsOpenedCount();
  ASSERT_TRUE(platform::StartProcedure(
      [this, request, prepare, form] {
        for (CatalogueFileId file : kCatalogueFileIds) EXPECT_TRUE(UseFile(file));
        prepare();
        // Set after prepare and straight before the form, so nothing prepare does can change the
        // request the form sees.
        platform::SetGlobalRequest(request);
        form();
        // Written on the procedure's thread, hence the atomic. Until the form returns it stays -1,
        // so tests read it after Finish.
        response_ = platform::GlobalResponse();
        for (CatalogueFileId file : kCatalogueFileIds) ReleaseFile(file);
      },
      0));
  ASSERT_TRUE(driver_->WaitUntilIdle());
}

// Idle alone is not enough, as a form waiting for input is idle too. With its window still open
// the second wait runs out and the result is false.
bool FormTest::Finish() {
  if (!driver_->WaitUntilIdle()) return false;
  return platform::Runtime::Current().WaitUntilNoProcedures(platform::TestDriver::StuckAfterMs);
}

platform::WindowId FormTest::Form(std::string_view label) {
  return driver_->FindWindow(std::string(label));
}

std::vector<std::string> FormTest::BoxTexts() {
  std::vector<std::string> texts;
  for (const auto& box : Boxes()) texts.push_back(box.text);
  return texts;
}

std::vector<std::string> FormTest::BoxCaptions() {
  std::vector<std::string> captions;
  for (const auto& box : Boxes()) captions.push_back(box.caption);
  return captions;
}

}  // namespace songloft::app::testing
