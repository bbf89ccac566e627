// BROWSERECORDINGS: the recordings in one of five orders, chosen by the
// tabs of a sheet, through a page-loaded browse list; from it the person
// inserts, changes and deletes recordings and opens the performer and track
// browses of the highlighted one. The frame starts it on a thread of its
// own, as many copies as the person asks for.
#pragma once

#include <cstdint>

#include "platform/WindowDefinition.h"

namespace songloft::app {

inline constexpr const char* kBrowseRecordingsLabel = "BROWSERECORDINGS$QUICKWINDOW";

namespace browse_recordings {
inline constexpr int Locator = 1;
inline constexpr int List = 2;
inline constexpr int Insert = 3;
inline constexpr int Change = 4;
inline constexpr int Delete = 5;
inline constexpr int Sheet = 6;
inline constexpr int Performers = 7;
inline constexpr int Tracks = 8;
inline constexpr int Close = 9;
inline constexpr int Help = 10;
inline constexpr int FirstTab = 11;  // the five tabs, in order
}  // namespace browse_recordings

inline constexpr const char* kRecordingsListFormat =
    "191L|M~TITLE~@s50@185L|M~ARTIST(S)~@s50@86L|M~LABEL~@s20@100L|M~RECORDING NUMBER~@s25@"
    "47L|M~FORMAT~@s10@85L|M~CATEGORY~@s20@42L|M~LENGTH~@T4@44L|M~SPEED~@s10@"
    "100L|M~REFERENCE NUMBER~@n_6@";

platform::WindowDefinition BrowseRecordingsDefinition();

// The order a tab selects: tab 2 … 5 give orders 1 … 4, any other order 5.
int RecordingsOrderOfTab(int tab);

// The procedure BROWSERECORDINGS of the frame's procedure table.
void BrowseRecordings();

// The same browse, opened with the recording of this number at the top of
// its page and highlighted (in number order); where that recording is gone,
// on the next one by number.
void BrowseRecordingsAt(int32_t reference_number);

}  // namespace songloft::app
