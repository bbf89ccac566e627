// CATALOGUESTATISTICS: the whole catalogue at a glance, one bar chart a
// tab with its figures beside the bars, gathered again whenever the window
// gains the focus; the chart shown can be saved as a PNG picture in the
// data folder or printed.
#pragma once

#include "platform/WindowDefinition.h"

namespace songloft::app {

inline constexpr const char* kStatisticsLabel = "CATALOGUESTATISTICS$WINDOW";

namespace statistics_window {
inline constexpr int Sheet = 1;
inline constexpr int FirstTab = 2;    // the six tabs, in order
inline constexpr int FirstChart = 8;  // the six charts, one on each tab
inline constexpr int Summary = 14;
inline constexpr int Save = 15;
inline constexpr int Print = 16;
inline constexpr int Close = 17;
inline constexpr int Charts = 6;
}  // namespace statistics_window

// The charts, in tab order.
enum class StatisticsChart { kFormat, kCategory, kYear, kPlayingTime, kPrice, kArtists };

// The picture a chart is saved to: in the current folder (the data folder),
// named after the chart, e.g. "STATISTICS_FORMAT.png".
const char* StatisticsPictureName(StatisticsChart chart);

platform::WindowDefinition StatisticsWindowDefinition();

void ShowStatistics();

}  // namespace songloft::app
