// UPDATEPERFORMERS and UPDATETRACKS: the forms that add, change and delete
// one performer or one track of a recording. The caller primes a new child
// with its recording's reference number, which sits in a hidden entry; the
// add-another button stores the child and starts the next one.
#pragma once

#include <string_view>

#include "platform/WindowDefinition.h"

namespace songloft::app {

inline constexpr std::string_view kPerformerFormLabel = "UPDATEPERFORMERS$QUICKWINDOW";
inline constexpr std::string_view kTrackFormLabel = "UPDATETRACKS$QUICKWINDOW";

// The performer form's controls by field number.
namespace performer_form {
inline constexpr int Sheet = 1;
inline constexpr int DetailsPrompt = 2;
inline constexpr int Details = 3;
inline constexpr int AddAnother = 4;
inline constexpr int NotesPrompt = 5;
inline constexpr int Notes = 6;
inline constexpr int Reference = 7;
inline constexpr int Ok = 8;
inline constexpr int Cancel = 9;
inline constexpr int Help = 10;
inline constexpr int GeneralTab = 11;
inline constexpr int NotesTab = 12;
}  // namespace performer_form

// The track form's controls by field number.
namespace track_form {
inline constexpr int Sheet = 1;
inline constexpr int TrackNumber = 2;
inline constexpr int TrackNumberPrompt = 3;
inline constexpr int TrackTime = 4;
inline constexpr int TrackTimePrompt = 5;
inline constexpr int TitlePrompt = 6;
inline constexpr int Title = 7;
inline constexpr int AddAnother = 8;
inline constexpr int NotesPrompt = 9;
inline constexpr int Notes = 10;
inline constexpr int Ok = 11;
inline constexpr int Cancel = 12;
inline constexpr int Help = 13;
inline constexpr int Reference = 14;
inline constexpr int GeneralTab = 15;
inline constexpr int NotesTab = 16;
}  // namespace track_form

platform::WindowDefinition PerformerFormDefinition();
platform::WindowDefinition TrackFormDefinition();

void UpdatePerformersForm();
void UpdateTracksForm();

}  // namespace songloft::app
