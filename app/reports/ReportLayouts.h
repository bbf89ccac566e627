// The definitions the six listings hand the report runtime: the recording
// listing's page header, detail and notes bands, the track listing's header,
// group break and detail band, and the progress window they share. Fields
// are bound to this thread's record buffers; the printed times and notes are
// bound to a listing's own variables, which the procedure fills from the
// record before each band.
#pragma once

#include <cstdint>
#include <string>

#include "app/catalogue/CatalogueFiles.h"
#include "app/windows/ProgressWindow.h"
#include "platform/ReportDefinition.h"
#include "platform/WindowDefinition.h"

namespace songloft::app {

// What a listing prints that is not a record field as stored.
struct ListingVariables {
  int32_t length = 0;               // REC:LENGTH as a time value
  int32_t track_time = 0;           // TRA:TRACK_TIME as a time value
  char notes[kRecordingNotesSize];  // REC:NOTES, blank-padded

  // Takes this thread's record buffers as they stand.
  void Fill();
};

// Band names the procedures print by.
inline constexpr const char* kRecordingDetailBand = "DETAIL";
inline constexpr const char* kNotesBand = "NOTES";
inline constexpr const char* kTrackDetailBand = "DETAIL";

platform::ReportDefinition RecordingListingDefinition(const std::string& label,
                                                      const std::string& title,
                                                      ListingVariables& variables);
platform::ReportDefinition TrackListingDefinition(const std::string& label,
                                                  ListingVariables& variables);

// The progress window's controls.
namespace listing_progress = progress_window;

platform::WindowDefinition ListingProgressDefinition(const std::string& label);

}  // namespace songloft::app
