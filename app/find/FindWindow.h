// FINDRECORDINGS: one entry for the words to find, and a list that fills
// with the recordings that hold them all (in their own fields or their
// performers' and tracks'), searched on the window's own thread a step per
// timer tick, with a progress bar and Cancel, so that the person can go on
// working meanwhile. Each edit of the words starts the search again (Find
// starts it too, for the keyboard). A match opens the recordings browse on its recording,
// or the recording's form to change it; the highlighted match's cover shows
// beside the list.
#pragma once

#include "platform/WindowDefinition.h"

namespace songloft::app {

inline constexpr const char* kFindLabel = "FINDRECORDINGS$WINDOW";

namespace find_window {
inline constexpr int Prompt = 1;
inline constexpr int Words = 2;
inline constexpr int Find = 3;
inline constexpr int Matches = 4;
inline constexpr int Progress = 5;
inline constexpr int Cancel = 6;
inline constexpr int Status = 7;
inline constexpr int Browse = 8;
inline constexpr int Change = 9;
inline constexpr int Close = 10;
inline constexpr int Cover = 11;  // the picture
}  // namespace find_window

// Records read at each timer tick: enough that a large catalogue is read
// in few ticks, few enough that other windows answer between them.
inline constexpr int kFindRecordsPerTick = 5000;
// The list shows at most this many matches; the search stops there.
inline constexpr int kMostMatchesShown = 1000;

platform::WindowDefinition FindWindowDefinition();

void FindRecordings();

// The window reading `records_per_tick` records a tick.
void RunFindWindow(int records_per_tick);

}  // namespace songloft::app
