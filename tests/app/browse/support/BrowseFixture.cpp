// The browse tests' fixture (see BrowseFixture.h).
#include "support/BrowseFixture.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>

#include "app/browse/BrowseRecordings.h"
#include "app/catalogue/OpenSharedFile.h"
#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "platform/Events.h"
#include "platform/Window.h"
#include "storage/PageFile.h"

namespace songloft::app::testing {
namespace {

namespace op = driver::op;

// Gives the browse tests their data, their windows and a count of the file operations. The
// fixture's own file block adds and removes records directly, while each browse started here goes
// through CountingDispatch, so the fixture's work never shows in the counts. The counts and the
// hook are shared by every browse in the process and guarded by one mutex. The helpers at the end
// read a window through a snapshot taken at the time of the call.
std::mutex counts_mutex;
std::map<int32_t, int> counts;
std::function<void(int32_t)> before_dispatch;  // guarded by counts_mutex

// Six digits make text order the same as number order up to 999999; unpadded, "10" would sort
// before "9".
std::string Padded(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "%06d", number);
  return text;
}

// Made once per build of the tests and shared by their processes: the
// name carries the test program's time stamp, so a rebuilt engine makes
// its own.
std::filesystem::path LargeCatalogue(int count) {
  std::error_code ignored;
  const auto stamp = std::filesystem::last_write_time("/proc/self/exe", ignored);
  return std::filesystem::temp_directory_path() /
         ("browse-catalogue-" + std::to_string(count) + "-" +
          std::to_string(stamp.time_since_epoch().count()) + ".PGF");
}

}  // namespace

// Category and format are the same for all, so an order by either falls back on its later parts.
// Only number, title and artist differ.
std::vector<Recording> Numbered(int count) {
  std::vector<Recording> recordings;
  for (int number = 1; number <= count; ++number) {
    recordings.push_back(
        {number, "TITLE " + Padded(number), "ARTIST " + Padded(number), "POP", "CD", ""});
  }
  return recordings;
}

void ResetCounts() {
  std::lock_guard guard(counts_mutex);
  counts.clear();
}

int Count(int32_t code) {
  std::lock_guard guard(counts_mutex);
  const auto found = counts.find(code);
  return found == counts.end() ? 0 : found->second;
}

// Covers only stepping through an order. Reads by key and regets are left out, so a test that
// cares about them counts them by code.
int Reads() {
  return Count(op::kNext) + Count(op::kPrevious);
}

// Counts an operation before passing it to the engine, so one that fails is counted too.
driver::Outcome CountingDispatch(int32_t code, driver::FileControlBlock& block,
                                 const driver::Arguments& arguments) {
  std::function<void(int32_t)> action;
  {
    std::lock_guard guard(counts_mutex);
    ++counts[code];
    // Copied under the lock and called after it is released, because an action may itself call
    // Count or BeforeDispatch, which take the same mutex and would then wait for ever.
    action = before_dispatch;
  }
  if (action) action(code);
  return storage::PageFileDispatch(code, block, arguments);
}

// Takes effect from the next dispatch; an empty function removes the hook.
void BeforeDispatch(std::function<void(int32_t code)> action) {
  std::lock_guard guard(counts_mutex);
  before_dispatch = std::move(action);
}

void BrowseTest::TearDown() {
  // The browses must end before the fixture's file is closed and forgotten, and the base is torn
  // down last.
  driver_.reset();  // every browse has ended
  if (open_) driver::Perform(block_, op::kClose);
  open_ = false;
  ForgetOpenFile(block_);
  ProcedureTest::TearDown();
}

// Opens the fixture's block on first use and creates the file only when the open reports it
// missing. Tests that never add or remove a record leave no second open of the file.
void BrowseTest::OpenOwn() {
  if (open_) return;
  // Ties record_ to the block as its buffer, so whatever is put in record_ is what the next add
  // writes or key read looks for.
  Declare(kRecordingsDeclaration, reinterpret_cast<uint8_t*>(&record_), block_);
  if (driver::Perform(block_, op::kOpen, {kSharedOpenMode}).error == driver::error::kFileNotFound) {
    ASSERT_EQ(driver::Perform(block_, op::kCreate).error, 0);
    ASSERT_EQ(driver::Perform(block_, op::kOpen, {kSharedOpenMode}).error, 0);
  }
  open_ = true;
}

void BrowseTest::Add(const std::vector<Recording>& recordings) {
  OpenOwn();
  ASSERT_EQ(driver::Perform(block_, op::kStream).error, 0);
  for (const Recording& recording : recordings) {
    // Cleared for each recording so that no field keeps a value from the one before; the text
    // fields are then set one by one, the unused ones to blank.
    record_ = {};
    record_.reference_number = recording.number;
    AssignText(record_.title, recording.title);
    AssignText(record_.artist, recording.artist);
    AssignText(record_.label, "LABEL");
    AssignText(record_.recording_number, "");
    AssignText(record_.format, recording.format);
    AssignText(record_.category, recording.category);
    AssignText(record_.speed, "");
    AssignText(record_.tape_type, "");
    AssignText(record_.dolby, "");
    AssignText(record_.stereo, "");
    AssignText(record_.cd_recording_type, "");
    std::string& notes = block_.memos[0].buffer;
    // The buffer is blanked to its full size before the notes are laid over its start, so shorter
    // notes leave no tail of longer ones and the rest stays padded with spaces.
    notes.assign(notes.size(), ' ');
    notes.replace(0, std::min(notes.size(), recording.notes.size()), recording.notes);
    ASSERT_EQ(driver::Perform(block_, op::kAdd).error, 0) << recording.number;
  }
  ASSERT_EQ(driver::Perform(block_, op::kFlush).error, 0);
}

// The delete acts on the record just read, so the read by key has to come first. An open browse is
// not told and finds out at its next read.
void BrowseTest::Remove(int32_t number) {
  OpenOwn();
  record_.reference_number = number;
  ASSERT_EQ(driver::Perform(block_, op::kGetByKey, {kRecordingsByReference}).error, 0) << number;
  ASSERT_EQ(driver::Perform(block_, op::kDelete).error, 0) << number;
}

void BrowseTest::UseLargeCatalogue(int count) {
  const std::filesystem::path made = LargeCatalogue(count);
  if (!std::filesystem::exists(made)) {
    Add(Numbered(count));
    // Closed before the copy, so that the file on disk is complete when it is taken as the shared
    // catalogue.
    driver::Perform(block_, op::kClose);
    open_ = false;
    // Another test process may be making it too: each writes its own copy
    // and renames it into place, which either does whole.
    const std::filesystem::path own = made.string() + "." + std::to_string(::getpid());
    std::filesystem::copy_file(folder_ / "RECORDINGS.PGF", own,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(own, made);
    // The test's own folder already holds the file just built, so nothing has to be copied back.
    return;
  }
  // Each test works on its own copy and can change it without touching the one other tests share.
  std::filesystem::copy_file(made, folder_ / "RECORDINGS.PGF",
                             std::filesystem::copy_options::overwrite_existing);
}

// Runs the browse as a started procedure and waits until it is idle, so the first page is there
// when this returns. If no window was added it records a failure and returns 0.
platform::WindowId BrowseTest::StartBrowse() {
  const int before = static_cast<int>(driver_->OpenWindows(kBrowseRecordingsLabel).size());
  EXPECT_TRUE(platform::StartProcedure(
      [] {
        // Set inside the started procedure and before the browse runs, so that its first operation
        // already goes through the counter. Opening the window is therefore counted too, and tests
        // that measure a step reset the counts first.
        Recordings().block.dispatch = &CountingDispatch;
        BrowseRecordings();
      },
      50000));
  EXPECT_TRUE(driver_->WaitUntilIdle());
  const std::vector<platform::WindowId> windows = driver_->OpenWindows(kBrowseRecordingsLabel);
  if (static_cast<int>(windows.size()) <= before) {
    ADD_FAILURE() << "the browse did not open";
    return 0;
  }
  // A view activates a window as it opens; that is no regain of the focus.
  EXPECT_TRUE(driver_->Activate(windows.back()));
  return windows.back();
}

std::vector<int32_t> BrowseTest::Numbers(platform::WindowId window) {
  std::vector<int32_t> numbers;
  for (const auto& cells : driver_->Read(window).ListTexts(browse_recordings::List)) {
    // The reference number is the ninth cell of a row. A row of another shape gives -1, which
    // matches no real number and so fails the comparison.
    numbers.push_back(cells.size() == 9 ? std::stoi(cells[8]) : -1);
  }
  return numbers;
}

std::vector<std::string> BrowseTest::Titles(platform::WindowId window) {
  std::vector<std::string> titles;
  for (const auto& cells : driver_->Read(window).ListTexts(browse_recordings::List)) {
    std::string title = cells.empty() ? "" : cells[0];
    // Cells may be padded with spaces; an all-blank title trims to nothing, since npos + 1 is 0.
    title.erase(title.find_last_not_of(' ') + 1);
    titles.push_back(title);
  }
  return titles;
}

namespace {
std::int64_t ListProperty(platform::TestDriver& driver, platform::WindowId window,
                          platform::Property property) {
  // The snapshot is held in a local because the control pointer taken from it is used below.
  const platform::WindowSnapshot snapshot = driver.Read(window);
  const platform::ControlState* list = snapshot.Control(browse_recordings::List);
  return list == nullptr ? -1 : platform::AsInteger(list->Get(property));
}
}  // namespace

int BrowseTest::Highlighted(platform::WindowId window) {
  return static_cast<int>(ListProperty(*driver_, window, platform::Property::Selected));
}

int BrowseTest::RowsShown(platform::WindowId window) {
  return static_cast<int>(ListProperty(*driver_, window, platform::Property::RowsShown));
}

int BrowseTest::Thumb(platform::WindowId window) {
  return static_cast<int>(ListProperty(*driver_, window, platform::Property::ThumbPosition));
}

bool BrowseTest::ScrollBarShown(platform::WindowId window) {
  return ListProperty(*driver_, window, platform::Property::VerticalScroll) != 0;
}

bool BrowseTest::Enabled(platform::WindowId window, int field) {
  const platform::WindowSnapshot snapshot = driver_->Read(window);
  const platform::ControlState* control = snapshot.Control(field);
  // A control that is not in the window counts as not enabled, so a wrong field number cannot pass
  // a check for an enabled one.
  return control != nullptr && control->Enabled();
}

bool BrowseTest::Scroll(platform::WindowId window, int event) {
  return driver_->ScrollList(window, browse_recordings::List, event);
}

}  // namespace songloft::app::testing
