// The exchange tests' shared fixture (see ExchangeFixture.h).
#include "support/ExchangeFixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/demo/DemoCatalogue.h"
#include "app/exchange/CatalogueStore.h"
#include "app/exchange/ExchangeWindows.h"
#include "app/exchange/JsonCatalogue.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "storage/PageFile.h"

namespace songloft::app::exchange::testing {

// Copies each generated recording into the form the exchange code works on, starting performers
// and tracks from blank records so that fields the generator does not supply have a defined value.
ExchangeCatalogue DemoExchange(int32_t count, uint64_t seed) {
  ExchangeCatalogue catalogue;
  for (const demo::DemoRecording& demo : demo::GenerateDemoCatalogue(seed, count)) {
    ExchangeRecording recording;
    recording.record = demo.record;
    recording.notes = demo.notes;
    for (const demo::DemoPerformer& performer : demo.performers) {
      ExchangePerformer added = BlankPerformer();
      AssignText(added.record.performersDetails, performer.details);
      added.notes = performer.notes;
      recording.performers.push_back(added);
    }
    // Track numbers start again for each recording, and the increment comes before the use, so the
    // first track is 1.
    int16_t number = 0;
    for (const demo::DemoTrack& track : demo.tracks) {
      ExchangeTrack added = BlankTrack();
      added.record.track_number = ++number;
      added.record.track_time = track.seconds;
      AssignText(added.record.title, track.title);
      added.notes = track.notes;
      recording.tracks.push_back(added);
    }
    // The recording is not used after this, so its lists can be moved instead of copied.
    catalogue.push_back(std::move(recording));
  }
  return catalogue;
}

std::string ReadWhole(const std::filesystem::path& path) {
  // Binary mode keeps line ends and other bytes as they are in the file, so that texts can be
  // compared exactly.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // An empty file, or one that cannot be opened, gives an empty string and no test failure.
  text << in.rdbuf();
  return text.str();
}

void WriteWhole(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string CurrentCatalogueJson() {
  ExchangeCatalogue catalogue;
  std::string error;
  // ASSERT_TRUE cannot be used in a function that returns a value, so a failed read is recorded
  // and the function goes on with what the catalogue holds.
  EXPECT_TRUE(ReadCatalogue(catalogue, error)) << error;
  return WriteJsonCatalogue(catalogue);
}

bool CatalogueFilesSound() {
  bool sound = true;
  for (const char* file : {"RECORDINGS.PGF", "PERFORMERS.PGF", "TRACKS.PGF"}) {
    // The bare file names are looked up in the current directory, which the command inherits. Its
    // error output is joined to its normal output, so both reach the failure message.
    const std::string command = std::string(PAGEFILE_PROGRAM) + " check " + file + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    std::string said;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) said += buffer;
    // A file passes only if the program exits with 0 and also says it is sound. After a failure
    // the loop goes on, so one run reports every bad file.
    if (pclose(pipe) != 0 || said.find(": sound (") == std::string::npos) {
      ADD_FAILURE() << file << ": " << said;
      sound = false;
    }
  }
  return sound;
}

void ExchangeTest::WriteDemo(int32_t count, uint64_t seed) {
  std::string error;
  ASSERT_TRUE(demo::WriteDemoCatalogue(demo::GenerateDemoCatalogue(seed, count), error)) << error;
}

void ExchangeTest::UseDataFolder(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  // The folder has to exist by now, because current_path throws if it cannot enter it. The change
  // holds for the whole process.
  std::filesystem::current_path(folder);
  storage::SetTransactionFilePath((folder / "pagefile.tcf").string());
}

void ExchangeTest::Start(void (*procedure)(), std::optional<std::string> path, int filter) {
  std::optional<platform::FileChoice> choice;
  if (path) choice = platform::FileChoice{*path, filter};
  // The answer is queued before the procedure starts, since the procedure may open its dialog
  // before this thread runs again.
  driver_->AnswerFileDialogs({choice});
  ASSERT_TRUE(platform::StartProcedure(procedure, 0));
  ASSERT_TRUE(driver_->WaitUntilIdle());
}

void ExchangeTest::FinishProcedure() {
  platform::Runtime& runtime = platform::Runtime::Current();
  // Each round queues one OK and waits for the procedure to settle. The limit of 16 rounds keeps a
  // procedure that never ends from holding the loop for ever; the timed wait below then fails the
  // test.
  for (int round = 0; round < 16 && runtime.LiveProcedures() > 0; ++round) {
    driver_->AnswerMessageBoxes({platform::Button::Ok});
    ASSERT_TRUE(driver_->WaitUntilIdle());
  }
  ASSERT_TRUE(runtime.WaitUntilNoProcedures(platform::TestDriver::StuckAfterMs));
}

platform::WindowId ExchangeTest::ImportWindow() {
  return driver_->FindWindow(kImportLabel);
}

std::vector<std::string> ExchangeTest::UnreadRows(platform::WindowId window) {
  std::vector<std::string> rows;
  const platform::WindowSnapshot snapshot = driver_->Read(window);
  for (const std::vector<std::string>& row : snapshot.ListTexts(import_window::Unread)) {
    // Only the first column is kept, and a row without columns becomes empty text, so the result
    // has one entry for each row.
    rows.push_back(row.empty() ? "" : row[0]);
  }
  return rows;
}

std::string ExchangeTest::Text(platform::WindowId window, int field) {
  const platform::WindowSnapshot snapshot = driver_->Read(window);
  const platform::ControlState* control = snapshot.Control(field);
  // A control that is not on the window reads as empty text, just like one that is empty.
  return control == nullptr ? "" : control->Text();
}

}  // namespace songloft::app::exchange::testing
