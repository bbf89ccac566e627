// Chart controls: a bar chart of one series of labelled figures, each bar's
// figure written beside it, under the control's text as its title. The
// figures are kept as the control's rows, one row a figure (cells: label,
// value, the text shown for it), so that the runtime, its snapshots and the
// test driver carry them as they carry a list's rows; views draw them.
//
// Saving a chart as a picture or printing it needs the layer that can
// draw: the view installs a ChartOutput at start.
#pragma once

#include <string>
#include <vector>

#include "platform/Properties.h"
#include "platform/ReportServices.h"

namespace songloft::platform {

struct ChartFigure {
  std::string label;
  double value = 0;
  std::string text;  // as the figure is written beside its bar
  bool operator==(const ChartFigure&) const = default;
};

std::vector<ListRow> ChartRows(const std::vector<ChartFigure>& figures);
// The figures of a chart control's rows; a row that is no figure is left out.
std::vector<ChartFigure> ChartFigures(const std::vector<ListRow>& rows);

struct ChartPicture {
  std::string title;
  std::vector<ChartFigure> figures;
};

class ChartOutput {
 public:
  virtual ~ChartOutput() = default;
  // Writes the chart as a PNG picture to path: empty on success, else why
  // it could not. May be called from any procedure thread.
  virtual std::string SavePicture(const ChartPicture& chart, const std::string& path) = 0;
  // Prints it on the current printer (or its file).
  virtual PrintOutcome Print(const ChartPicture& chart, const std::string& job_name) = 0;
};

// Null: charts can be neither saved nor printed. The object must live until
// it is replaced.
void InstallChartOutput(ChartOutput* output);
ChartOutput* CurrentChartOutput();

}  // namespace songloft::platform
