// The six listings the frame's "Reports" menu starts: five listings of every
// recording, one in the order of each key of RECORDINGS, and the track
// listing grouped by recording. Each reads its file in key order behind a
// progress window, hands the finished pages to the preview and prints them
// when the person chooses Print. The global response is 1 when the listing
// was completed, 2 when it was cancelled or found no records.
#pragma once

#include <cstdint>
#include <string>

namespace songloft::app {

// Records printed in one timer event of the progress window.
inline constexpr int kRecordsPerTick = 25;
inline constexpr const char* kPrintCaption = "Print Report";

void PrintRecordingsByReference();
void PrintRecordingsByTitle();
void PrintRecordingsByArtist();
void PrintRecordingsByCategory();
void PrintRecordingsByMedia();
void PrintTracksByTitle();

// The percentage shown after `read` of `total` records: whole, at most 100,
// and 100 for a file counted empty at the start.
int ListingPercentage(int64_t read, int64_t total);
// " 33% Completed".
std::string ListingProgressText(int percentage);

}  // namespace songloft::app
