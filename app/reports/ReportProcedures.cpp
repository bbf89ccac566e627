// The listing procedures: one loop for all six, told apart by the file they
// read, its key, the title and the bands they print.
#include "app/reports/ReportProcedures.h"

#include <algorithm>

#include "app/catalogue/CatalogueFileId.h"
#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/StandardMessages.h"
#include "app/catalogue/UsageCounts.h"
#include "app/reports/ReportLayouts.h"
#include "app/reports/ReportPreview.h"
#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "platform/Events.h"
#include "platform/FileView.h"
#include "platform/GlobalRequest.h"
#include "platform/MessageBox.h"
#include "platform/Report.h"
#include "platform/Window.h"
#include "values/PictureFormat.h"

namespace songloft::app {

namespace {

using platform::Property;

// Runs a listing from a constant row of settings: RunListing takes the files into use, builds a
// ListingRun over the control block to be read, and passes the outcome on as the procedure's
// response. ListingRun drives a progress window whose timer events print batches of records.
// Reading stays one record ahead of printing: ReadNext leaves a record in the file's buffer and
// PrintCurrent prints what it finds there. Those buffers are shared state, and the track listing
// also refills the recordings buffer for each track. Pages gather in a list that is previewed
// after the loop, before the report is closed.
struct Listing {
  const char* procedure;
  const char* title;
  // Handed to SetOrderAtStart, so it must be a key of the file RunListing picks: RECORDINGS when
  // tracks is false, TRACKS when it is true.
  int32_t key;
  bool tracks;  // the track listing, else a listing of recordings
};

constexpr Listing kByReference{"PRINTREC:REFERENCE",
                               "MASTER LIST OF RECORDINGS AS ENTERED IN TO THE DATABASE",
                               kRecordingsByReference, false};
constexpr Listing kByTitle{"PRINTREC:TITLES", "MASTER LIST OF RECORDINGS IN TITLE ORDER",
                           kRecordingsByTitle, false};
constexpr Listing kByArtist{"PRINTREC:ARTISTS", "MASTER LIST OF RECORDINGS BY ARTIST ORDER",
                            kRecordingsByArtist, false};
constexpr Listing kByCategory{"PRINTREC:CATEGORIES", "MASTER LIST OF RECORDINGS IN CATEGORY ORDER",
                              kRecordingsByCategory, false};
constexpr Listing kByMedia{"PRINTREC:MEDIA", "MASTER LIST OF RECORDINGS BY MEDIA TYPE",
                           kRecordingsByMedia, false};
constexpr Listing kTracks{"PRINTTRACKSBYTITLEORDER", "MASTER TRACK LISTING", kTracksByReference,
                          true};

constexpr const char* kQuickScanOn = "QUICKSCAN=on";
constexpr const char* kQuickScanOff = "QUICKSCAN=off";

// The engine does not know the option; its answer is of no use here.
void Send(driver::FileControlBlock& block, const char* option) {
  // The option travels as a pushed text, not as an argument of Perform, so each push needs the
  // PopText below whatever the outcome.
  driver::PushText(option);
  driver::Perform(block, driver::op::kSend);
  driver::PopText();
  driver::ClearError();
}

// A failed count becomes 0, which ListingPercentage turns into 100: the listing still runs, but
// the bar jumps to its end at the first record.
int64_t RecordCount(driver::FileControlBlock& block) {
  const driver::Outcome counted = driver::Perform(block, driver::op::kRecordsFile);
  return counted.ok() ? std::max<int32_t>(counted.value, 0) : 0;
}

// Strings blank, numbers zero, no notes: the header of a track whose
// recording cannot be read.
void BlankRecording() {
  // The notes are held apart from the record structure and need their own clearing, or those of
  // the recording read before would stay.
  BlankRecord(kRecordingsDeclaration, reinterpret_cast<uint8_t*>(&Recordings().record));
  Recordings().Notes().clear();
}

// The recording of the track in this thread's track buffer, or a blank one.
void GetTrackRecording() {
  // The get below names the key but not its value, which is taken from the record buffer, so the
  // number has to be in place first.
  Recordings().record.reference_number = Tracks().record.reference_number;
  driver::FileControlBlock& block = Recordings().block;
  if (!driver::Perform(block, driver::op::kGetByKey, {kRecordingsByReference}).ok())
    BlankRecording();
  // A track without its recording is still printed, under a blank header, so the failed get must
  // not linger as an error.
  driver::ClearError();
}

// Used for a single call of Run. It holds references to the listing and the control block; in
// RunListing the FileUse objects are declared before it and so outlast it.
class ListingRun {
 public:
  ListingRun(const Listing& listing, driver::FileControlBlock& block, const char* file_name)
      : listing_(listing), block_(block), file_name_(file_name), view_(block) {}

  // The outcome: completed or cancelled.
  int Run();

 private:
  bool ReadNext(platform::Window& progress);
  void PrintCurrent(platform::Report& report);

  const Listing& listing_;
  driver::FileControlBlock& block_;
  const char* file_name_;
  platform::FileView view_;
  // Given to the report definition at the start of Run and refilled before the bands of each
  // record are printed.
  ListingVariables variables_{};
  int64_t total_ = 0;
  int64_t read_ = 0;
  int percentage_ = 0;
  // The percentage last drawn, so that the window is redrawn on a change alone. Of 1000 records,
  // the first nine reads stay at 0 and the tenth gives 1, the first redraw.
  int shown_ = 0;
};

// False means there is nothing more to print, whether the view ended or a read failed. The callers
// treat both alike, since the failure has already been shown here.
bool ListingRun::ReadNext(platform::Window& progress) {
  const int32_t error = view_.Next();
  if (error != 0) {
    // Running out of records is the normal end and passes silently.
    if (error != driver::error::kRecordNotAvailable)
      ShowStandardMessage(message::kRecordRetrievalError, file_name_);
    return false;
  }
  ++read_;
  if (percentage_ == 100) return true;
  percentage_ = ListingPercentage(read_, total_);
  if (percentage_ != shown_) {
    shown_ = percentage_;
    progress.Set(listing_progress::Bar, Property::Value, std::int64_t{shown_});
    progress.Set(listing_progress::Line, Property::Text, ListingProgressText(shown_));
    progress.Display();
  }
  return true;
}

// The outcome starts as Cancelled and becomes Completed when a timer event runs out of records, so
// a file without records counts as cancelled.
int ListingRun::Run() {
  const std::string label = listing_.procedure;
  platform::ReportDefinition definition =
      listing_.tracks ? TrackListingDefinition(label + "$REPORT", variables_)
                      : RecordingListingDefinition(label + "$REPORT", listing_.title, variables_);
  platform::Report report(std::move(definition));
  platform::Window progress(ListingProgressDefinition(label + "$PROGRESSWINDOW"));
  platform::PageList pages;
  int outcome = platform::Response::Cancelled;

  total_ = RecordCount(block_);
  progress.Open();
  progress.Set(listing_progress::Line, Property::Text, std::string("0% Completed"));
  progress.SetCaption("Generating Report");
  progress.Set(listing_progress::Heading, Property::Text, std::string());
  if (listing_.tracks) Send(Tracks().block, kQuickScanOn);
  // The track listing needs this too, as it fetches a recording for each track.
  Send(Recordings().block, kQuickScanOn);

  bool reading = false;
  while (progress.Accept()) {
    switch (progress.Event()) {
      case platform::Event::OpenWindow:
        view_.SetOrderAtStart(listing_.key);
        view_.Open();
        // The first record is read before the report is opened. If there is none, the window
        // closes with the report unopened; otherwise the record waits in the buffer for the first
        // timer event.
        if (!ReadNext(progress)) {
          progress.Post(platform::Event::CloseWindow);
          break;
        }
        reading = true;
        report.Open();
        report.SetPreviewList(&pages);
        break;
      case platform::Event::Timer:
        // A timer event can still arrive between the posted close and the end of the loop; without
        // this check it would print the last record again.
        if (!reading) break;
        // Prints the waiting record, then reads the next. For 60 records three events print 25, 25
        // and 10, and the read after the 60th ends the listing. Between batches the window can
        // take a press of Cancel.
        for (int printed = 0; printed < kRecordsPerTick; ++printed) {
          PrintCurrent(report);
          if (!ReadNext(progress)) {
            reading = false;
            outcome = platform::Response::Completed;
            break;
          }
        }
        if (outcome == platform::Response::Completed) progress.Post(platform::Event::CloseWindow);
        break;
      case platform::Event::Accepted:
        if (progress.Field() == listing_progress::Cancel) {
          reading = false;
          // This also overrides a Completed set just before, so a late Cancel still skips the
          // preview.
          outcome = platform::Response::Cancelled;
          progress.Post(platform::Event::CloseWindow);
        }
        break;
      default:
        break;
    }
  }
  progress.Close();

  if (listing_.tracks) Send(Tracks().block, kQuickScanOff);
  Send(Recordings().block, kQuickScanOff);
  if (outcome == platform::Response::Completed) {
    report.EndPage();
    // The preview answers through the global response; Completed there marks the report for
    // printing.
    REPORTPREVIEW(pages);
    if (platform::GlobalResponse() == platform::Response::Completed) report.SetPrintPreviewed(true);
  }
  // Taken before Close, so that the messages below rest on what was asked for and not on the state
  // Close leaves.
  const bool printing = report.PrintPreviewed();
  const platform::PrintOutcome printed = report.Close();
  // Where a printed listing went, or why it did not, is always said.
  if (printing && !printed.printed) {
    platform::Message(printed.message.empty() ? "The report could not be printed" : printed.message,
                      kPrintCaption, platform::MessageIcon::Exclamation);
  } else if (printing && !printed.output_file.empty()) {
    platform::Message(printed.message, kPrintCaption, platform::MessageIcon::Information);
  }
  pages.Free();
  view_.Close();
  return outcome;
}

// Expects a successful ReadNext just before. For a track, the recording must be fetched before
// Fill, or the variables would hold the previous track's recording.
void ListingRun::PrintCurrent(platform::Report& report) {
  if (listing_.tracks) {
    // The group header shows the recording just fetched.
    GetTrackRecording();
    variables_.Fill();
    report.PrintBand(kTrackDetailBand);
    return;
  }
  variables_.Fill();
  report.PrintBand(kRecordingDetailBand);
  report.PrintBand(kNotesBand);
}

void RunListing(const Listing& listing) {
  platform::ProcedureCall call;
  int outcome = platform::Response::Cancelled;
  {
    // The inner block ends the use of the files before call.Finish. If a file cannot be used, no
    // run takes place and the response stays Cancelled.
    FileUse recordings(CatalogueFileId::kRecordings);
    if (!listing.tracks) {
      if (recordings.Used()) {
        ListingRun run(listing, Recordings().block, "RECORDINGS");
        outcome = run.Run();
      }
    } else {
      FileUse tracks(CatalogueFileId::kTracks);
      if (recordings.Used() && tracks.Used()) {
        ListingRun run(listing, Tracks().block, "TRACKS");
        outcome = run.Run();
      }
    }
  }
  call.response = outcome;
  call.Finish();
}

}  // namespace

// Division rounds down: 1 of 3 gives 33 and 2 of 3 gives 66. The clamp matters when more records
// are read than were counted: 12 of 10 would give 120.
int ListingPercentage(int64_t read, int64_t total) {
  if (total <= 0) return 100;
  return static_cast<int>(std::clamp<int64_t>(read * 100 / total, 0, 100));
}

std::string ListingProgressText(int percentage) {
  return values::Format(values::Value::FromInteger(percentage), "N3") + "% Completed";
}

void PrintRecordingsByReference() {
  RunListing(kByReference);
}
void PrintRecordingsByTitle() {
  RunListing(kByTitle);
}
void PrintRecordingsByArtist() {
  RunListing(kByArtist);
}
void PrintRecordingsByCategory() {
  RunListing(kByCategory);
}
void PrintRecordingsByMedia() {
  RunListing(kByMedia);
}
void PrintTracksByTitle() {
  RunListing(kTracks);
}

}  // namespace songloft::app
