// REPORTPREVIEW: the finished pages of a listing on screen, one page, two
// facing pages or one page zoomed, with a jump to any page. It only returns
// the person's choice in the global response: 1 print, 2 cancel.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ReportPage.h"
#include "platform/WindowDefinition.h"

namespace songloft::app {

inline constexpr const char* kPreviewLabel = "REPORTPREVIEW$PREVIEWWINDOW";
inline constexpr const char* kJumpLabel = "REPORTPREVIEW$JUMPWINDOW";

// The preview window's menu items and controls. Each page position is a
// set of three controls: the frame, the picture and the click region.
namespace preview {
inline constexpr int Cancel = -1;
inline constexpr int Print = -2;
inline constexpr int Zoom = -3;
inline constexpr int PreviousPage = -4;
inline constexpr int NextPage = -5;
inline constexpr int Jump = -6;
inline constexpr int FacingPages = -7;

inline constexpr int LeftFrame = 1;
inline constexpr int LeftPicture = 2;
inline constexpr int LeftRegion = 3;
inline constexpr int RightFrame = 4;
inline constexpr int RightPicture = 5;
inline constexpr int RightRegion = 6;
inline constexpr int CentreFrame = 7;
inline constexpr int CentrePicture = 8;
inline constexpr int CentreRegion = 9;
inline constexpr int ZoomPicture = 10;
}  // namespace preview

namespace jump {
inline constexpr int Prompt = 1;
inline constexpr int Page = 2;
inline constexpr int Ok = 3;
inline constexpr int Cancel = 4;
}  // namespace jump

platform::WindowDefinition PreviewWindowDefinition();
platform::WindowDefinition JumpWindowDefinition();

// Sets the global response to 1 when the person chose Print, else 2.
// REQUIRES: the list has at least one page.
void REPORTPREVIEW(const platform::PageList& pages);

}  // namespace songloft::app
