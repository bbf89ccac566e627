// Chart controls drawn with Qt Charts: the bars of the figures with each
// figure's text in a column beside them, under the chart's title; and the
// same picture made offscreen, to save as PNG or to print.
#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>
#include <string>

#include "platform/Chart.h"
#include "ui/qt/ControlWidgets.h"

namespace songloft::ui {

QWidget* MakeChart(const ControlContext& context);
void SyncChart(QWidget* widget, const platform::ControlState& state);

// The chart with its figures beside it, on white. GUI thread.
QImage ChartImage(const platform::ChartPicture& chart, QSize size);

// Saves and prints charts for the program, on the GUI thread.
class QtChartOutput : public platform::ChartOutput {
 public:
  std::string SavePicture(const platform::ChartPicture& chart, const std::string& path) override;
  platform::PrintOutcome Print(const platform::ChartPicture& chart,
                               const std::string& job_name) override;
};

void InstallQtChartOutput();

}  // namespace songloft::ui
