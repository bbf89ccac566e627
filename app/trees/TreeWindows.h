// TREEBROWSE and TREETRACKWINDOW: the catalogue as a two-level tree, every
// recording a node that opens onto its performers (TREEBROWSE) or its
// tracks (TREETRACKWINDOW). Children are read when a recording is expanded
// and dropped when it is collapsed; from any node the person inserts,
// changes and deletes through the update forms. The frame starts each on a
// thread of its own.
#pragma once

#include "platform/WindowDefinition.h"

namespace songloft::app {

inline constexpr const char* kPerformerTreeLabel = "TREEBROWSE$WINDOW";
inline constexpr const char* kTrackTreeLabel = "TREETRACKWINDOW$WINDOW";

// The icon files of the trees' icon lists, looked for beside the program.
inline constexpr const char* kTreeIconFiles[] = {"STAR1.ICO", "STAR2.ICO", "STAR3.ICO"};

// The controls by field number; the two windows number their buttons
// differently.
namespace performer_tree {
inline constexpr int List = 1;
inline constexpr int Insert = 2;
inline constexpr int Change = 3;
inline constexpr int Delete = 4;
inline constexpr int Finish = 5;
}  // namespace performer_tree

namespace track_tree {
inline constexpr int List = 1;
inline constexpr int Finish = 2;
inline constexpr int Insert = 3;
inline constexpr int Change = 4;
inline constexpr int Delete = 5;
}  // namespace track_tree

inline constexpr const char* kTreeListFormat = "800L*IT@s200@";
// The record-action menu of a right-click; on an empty tree only Insert.
inline constexpr const char* kTreePopupText = "&Insert|&Change|&Delete";
inline constexpr const char* kEmptyTreePopupText = "&Insert|~&Change|~&Delete";

platform::WindowDefinition PerformerTreeDefinition();
platform::WindowDefinition TrackTreeDefinition();

void BrowsePerformerTree();
void BrowseTrackTree();

}  // namespace songloft::app
