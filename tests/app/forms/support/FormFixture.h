// What the form tests share: a catalogue of four recordings with performers
// and tracks, a form called on a procedure thread as a browse calls it (the
// record read into its buffer, or a new child primed, and the global
// request set), and the files' contents read back by blocks of the test's
// own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/TestDriver.h"
#include "support/CatalogueFixture.h"

namespace songloft::app::testing {

using RecordingRow = std::pair<int32_t, std::string>;                // number, title
using PerformerRow = std::tuple<int32_t, std::string, std::string>;  // link, details, notes
using TrackRow = std::tuple<int32_t, int32_t, int32_t, std::string,
                            std::string>;  // link, number, seconds, title, notes

std::vector<RecordingRow> StoredRecordings();
std::vector<PerformerRow> StoredPerformers();
std::vector<TrackRow> StoredTracks();
using RecordingValues = std::tuple<int32_t, int32_t, int32_t,
                                   std::string>;  // number, length, purchase date, speed
std::vector<RecordingValues> StoredRecordingValues();

// On the procedure thread, with the files in use.
void AddRecording(int32_t number, const char* title);
void AddPerformer(int32_t link, const char* details);
void AddTrack(int32_t link, int16_t number, int16_t seconds, const char* title);
// Reads the recording into its buffer, as the browses leave it.
void SelectRecording(int32_t number);
// Reads the first performer (track) with these details (title).
void SelectPerformer(const char* details);
void SelectTrack(const char* title);
// Clears the child's buffer and memo and primes its link, as a browse does
// before an insert.
void PrimePerformer(int32_t link);
void PrimeTrack(int32_t link);

class FormTest : public ProcedureTest {
 protected:
  // Recordings 4, 5, 6 and 40000; 5 has two performers and three tracks.
  // "Today" is 15 June 2027 (local time), whatever the clock says, so that
  // two-digit years read the same every year.
  void SetUp() override;
  void TearDown() override;

  // Starts a procedure that uses the three files, runs prepare, sets the
  // global request and calls form; returns once the program is idle (the
  // form's window open, a box waiting, or the call ended).
  void Start(int request, const std::function<void()>& prepare, void (*form)());
  // Waits until the call has ended; false when it did not.
  bool Finish();
  // The form's open window, 0 when none.
  platform::WindowId Form(std::string_view label);
  std::vector<std::string> BoxTexts();
  std::vector<std::string> BoxCaptions();

  std::atomic<int> response_{-1};
  std::atomic<int> windows_before_{0};
};

}  // namespace songloft::app::testing
