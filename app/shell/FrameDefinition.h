// The application frame APPFRAME: its definition and the field numbers of
// its menu commands.
#pragma once

#include "platform/WindowDefinition.h"

namespace songloft::app {

namespace FrameMenu {
inline constexpr int PrintSetup = -1;
inline constexpr int Exit = -2;
inline constexpr int Cut = -3;
inline constexpr int Copy = -4;
inline constexpr int Paste = -5;
inline constexpr int BrowseFiles = -6;
inline constexpr int BrowseRecordings = -7;
inline constexpr int PerformerTree = -8;
inline constexpr int TrackTree = -9;
inline constexpr int Reports = -10;
inline constexpr int ReportRecordings = -11;
inline constexpr int PrintByReference = -12;
inline constexpr int PrintByTitle = -13;
inline constexpr int PrintByArtists = -14;
inline constexpr int PrintByCategory = -15;
inline constexpr int PrintByFormat = -16;
inline constexpr int ReportTracks = -17;
inline constexpr int PrintTracksByTitle = -18;
inline constexpr int Tile = -19;
inline constexpr int Cascade = -20;
inline constexpr int ArrangeIcons = -21;
inline constexpr int About = -22;
// The program's own items after those, numbered apart from them.
inline constexpr int ExportCatalogue = -30;
inline constexpr int ImportCatalogue = -31;
inline constexpr int ExportWebPages = -35;
inline constexpr int ImportMusicFolder = -36;
// The program's own windows beyond those above, after them in the Browse
// menu so that nothing above moves.
inline constexpr int Find = -23;
inline constexpr int Statistics = -24;
}  // namespace FrameMenu

inline constexpr const char* kFrameLabel = "APPFRAME";
inline constexpr const char* kFrameCaption = "RUZ95 SONGLOFT";
// Status-bar sections: section 1 takes what the others leave.
inline constexpr int kStatusSectionWidths[] = {-1, 80, 120, 45};

platform::WindowDefinition AppFrameDefinition();

}  // namespace songloft::app
