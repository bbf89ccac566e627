// UPDATERECORDINGS: the form in which one recording is added, changed or
// deleted, on five tabs, with the recording's performers and tracks in two
// lists of its own, kept through their forms without leaving this one, and
// its cover on a sixth tab, set from an image file or removed at once. A
// new recording is numbered one above the highest number (the lowest free
// one when the highest is the largest a number can be), passing over the
// numbers that performers or tracks left behind still link to, and stored before
// the window opens; a cancelled insert deletes it again, with whatever
// performers, tracks and cover were added to it meanwhile.
#pragma once

#include <string_view>

#include "platform/WindowDefinition.h"

namespace songloft::app {

inline constexpr std::string_view kRecordingFormLabel = "UPDATERECORDINGS$QUICKWINDOW";

// The form's controls by field number.
namespace recording_form {
inline constexpr int Sheet = 1;
inline constexpr int TitlePrompt = 2;
inline constexpr int Title = 3;
inline constexpr int ArtistPrompt = 4;
inline constexpr int Artist = 5;
inline constexpr int LabelPrompt = 6;
inline constexpr int Label = 7;
inline constexpr int RecordingNumberPrompt = 8;
inline constexpr int RecordingNumber = 9;
inline constexpr int FormatPrompt = 10;
inline constexpr int Format = 11;
inline constexpr int CategoryPrompt = 12;
inline constexpr int Category = 13;
inline constexpr int Length = 14;
inline constexpr int LengthPrompt = 15;
inline constexpr int SpeedPrompt = 16;
inline constexpr int Speed = 17;
inline constexpr int TapeType = 18;  // radios 19 … 21
inline constexpr int Ferric = 19;
inline constexpr int Dolby = 22;  // radios 23 … 26
inline constexpr int DolbyNo = 23;
inline constexpr int CdRecordingType = 27;  // radios 28 … 30
inline constexpr int Ddd = 28;
inline constexpr int Stereo = 31;
inline constexpr int Price = 32;
inline constexpr int PricePrompt = 33;
inline constexpr int PurchaseDatePrompt = 34;
inline constexpr int PurchaseDate = 35;
inline constexpr int NotesPrompt = 36;
inline constexpr int Notes = 37;
inline constexpr int PerformerList = 38;
inline constexpr int InsertPerformer = 39;
inline constexpr int ChangePerformer = 40;
inline constexpr int DeletePerformer = 41;
inline constexpr int TrackList = 42;
inline constexpr int InsertTrack = 43;
inline constexpr int ChangeTrack = 44;
inline constexpr int DeleteTrack = 45;
inline constexpr int Ok = 46;
inline constexpr int Cancel = 47;
inline constexpr int Help = 48;
inline constexpr int Reference = 49;
inline constexpr int GeneralTab = 50;
inline constexpr int GeneralMoreTab = 51;
inline constexpr int NotesTab = 52;
inline constexpr int PerformersTab = 53;
inline constexpr int TracksTab = 54;
inline constexpr int CoverTab = 55;
inline constexpr int Cover = 56;  // the picture
inline constexpr int SetCover = 57;
inline constexpr int RemoveCover = 58;
inline constexpr int CoverLine = 59;  // the cover's file, or that there is none
}  // namespace recording_form

inline constexpr const char* kPerformerListFormat = "200L~PERFORMERS DETAILS~@s50@";
inline constexpr const char* kTrackListFormat = "31L|_~TRACK~@n_3@200L|_~TITLE~@s50@";

platform::WindowDefinition RecordingFormDefinition();

void UpdateRecordingsForm();

}  // namespace songloft::app
