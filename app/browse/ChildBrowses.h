// BROWSEPER:REFERENCE and BROWSETRA:REFERENCE: the performers, or the
// tracks, of the recording highlighted in the recordings browse, as a
// ranged page-loaded list over the child file; from them the person
// inserts, changes and deletes children through their update forms. Both
// run on their caller's thread, which waits in the call.
#pragma once

#include "platform/WindowDefinition.h"

namespace songloft::app {

inline constexpr const char* kPerformersBrowseName = "BROWSEPER:REFERENCE";
inline constexpr const char* kTracksBrowseName = "BROWSETRA:REFERENCE";
inline constexpr const char* kPerformersBrowseLabel = "BROWSEPER:REFERENCE$QUICKWINDOW";
inline constexpr const char* kTracksBrowseLabel = "BROWSETRA:REFERENCE$QUICKWINDOW";

// Both windows' controls by field number.
namespace child_browse {
inline constexpr int List = 1;
inline constexpr int Insert = 2;
inline constexpr int Change = 3;
inline constexpr int Delete = 4;
inline constexpr int Sheet = 5;
inline constexpr int Close = 6;
inline constexpr int Help = 7;
inline constexpr int Tab = 8;
}  // namespace child_browse

inline constexpr const char* kPerformersListFormat =
    "207L|M~PERFORMERS DETAILS~@s50@100L|M~REFERENCE NUMBER~@n_6@";
inline constexpr const char* kTracksListFormat =
    "62L|M~TRACK NUMBER~@n_3@51L|M~TRACK TIME~@T4@207L|M~TITLE~@s50@"
    "100L|M~REFERENCE NUMBER~@n_6@";

platform::WindowDefinition PerformersBrowseDefinition();
platform::WindowDefinition TracksBrowseDefinition();

// The procedures BROWSEPER:REFERENCE and BROWSETRA:REFERENCE, registered
// under those names for the update forms to call.
void BrowsePerformers();
void BrowseTracks();

// Makes both known to the recordings browse by name.
void RegisterChildBrowses();

}  // namespace songloft::app
