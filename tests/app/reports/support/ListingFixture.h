// What the listing tests share: catalogue records added through a block of
// the test's own, a listing procedure run on a thread of its own and driven
// through its progress window and preview, and a printer that keeps the
// pages it was given.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "app/catalogue/CatalogueFiles.h"
#include "platform/ReportServices.h"
#include "support/CatalogueFixture.h"

namespace songloft::app::testing {

struct RecordingFields {
  int32_t number = 0;
  std::string title;
  std::string artist;
  std::string label;
  std::string catalogue_number;
  std::string format;
  std::string category;
  int16_t length = 0;  // seconds
  std::string speed;
  std::string tape_type;
  std::string dolby;
  bool stereo = false;
  int32_t purchase_date = 0;  // the serial of the three parts below
  int purchase_day = 0, purchase_month = 0, purchase_year = 0;
  int64_t price_cents = 0;
  std::string notes;
};

struct TrackFields {
  int32_t recording = 0;
  int16_t number = 0;
  int16_t seconds = 0;
  std::string title;
};

// The five recording listings: their procedure, name and title, and the
// order of their key.
struct RecordingListing {
  void (*procedure)();
  const char* name;
  const char* title;
  std::function<bool(const RecordingFields&, const RecordingFields&)> less;
};
const std::vector<RecordingListing>& RecordingListings();
// A listing by its name in test output.
void PrintTo(const RecordingListing& listing, std::ostream* out);

// Adds through this thread's buffers; the files are opened and closed here.
void AddRecordings(const std::vector<RecordingFields>& recordings);
void AddTracks(const std::vector<TrackFields>& tracks);
// A recording whose every field is filled from its number, notes included.
RecordingFields SampleRecording(int32_t number);

// What a listing prints for a price and a purchase date, written from the
// stored figures by hand rather than through the program's pictures:
// "1,234.56", "-0.95"; " 5/01/24" without its leading blank.
std::string ListedPrice(int64_t cents);
std::string ListedPurchaseDate(const RecordingFields& recording);

// Keeps every page it is asked to print; answers with the outcome it is given.
class KeepingPrinter : public platform::ReportPrinter {
 public:
  platform::PrintOutcome PrintPages(const platform::PageSequence& pages,
                                    const std::string& job_name) override;
  std::vector<platform::PagePointer> Pages();
  std::vector<std::string> Jobs();
  void Answer(platform::PrintOutcome outcome);

 private:
  std::mutex mutex_;
  std::vector<platform::PagePointer> pages_;
  std::vector<std::string> jobs_;
  platform::PrintOutcome answer_{true, "", ""};
};

class ListingTest : public ProcedureTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the procedure on a thread of its own; returns once it waits.
  void Start(void (*procedure)());
  // Fires the progress window's timer until it closes; the ticks it took.
  int Generate(const std::string& procedure);
  // The open preview window, 0 when none.
  platform::WindowId Preview();
  // Waits for the procedure to end, answering boxes with OK; its response.
  int Finish();

  KeepingPrinter printer_;
};

}  // namespace songloft::app::testing
