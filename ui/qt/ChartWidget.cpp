// Chart controls and chart pictures (see ChartWidget.h).
#include "ui/qt/ChartWidget.h"

#include <QAbstractAxis>
#include <QAbstractBarSeries>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPrinter>
#include <QThread>
#include <QValueAxis>
#include <algorithm>
#include <climits>
#include <cmath>

#include "ui/qt/Cp1252.h"
#include "ui/qt/Printing.h"
#include "ui/qt/QtView.h"

namespace songloft::ui {
namespace {

// The picture saved or printed, in pixels; the figures take the right part.
constexpr QSize kPictureSize(1200, 720);
constexpr double kFiguresShare = 0.28;

// A step of 1, 2 or 5 times a power of ten giving at most about six steps
// up to `highest`, and never less than 1.
int WholeStep(double highest) {
  // Tries 1, 2, 5, 10, 20, 50 and so on, and takes the first that covers `highest` in six steps:
  // 30 gives 5 (30 / 5 = 6), while 45 gives 10, since 45 / 5 = 9 is too many. Zero gives 1 at
  // once.
  constexpr double kSteps = 6;
  int power = 1;
  // The bound keeps `power *= 10` within an int. A figure too large for every step tried ends the
  // loop and gets the last power, 1000000000.
  while (power <= INT_MAX / 10) {
    for (int times : {1, 2, 5}) {
      if (highest / (static_cast<double>(times) * power) <= kSteps) return times * power;
    }
    power *= 10;
  }
  return power;
}

// A new chart of the figures, the first at the top.
QChart* NewChart(const platform::ChartPicture& picture) {
  // The set passes to the series, and the series and axes pass to the chart, so deleting the chart
  // frees them all. The chart itself is the caller's to delete or hand on.
  auto* chart = new QChart;
  chart->setTitle(FromWindowsText(picture.title));
  chart->legend()->hide();
  chart->setAnimationOptions(QChart::NoAnimation);
  auto* bars = new QBarSet(QString());
  QStringList labels;
  double highest = 0;
  bool whole = true;
  // A horizontal bar chart stacks its categories from the bottom up, so the figures are read
  // backwards to put the first at the top. Bars and labels match by position and must be filled in
  // the same order.
  for (auto figure = picture.figures.rbegin(); figure != picture.figures.rend(); ++figure) {
    *bars << figure->value;
    labels << FromWindowsText(figure->label);
    highest = std::max(highest, figure->value);
    whole = whole && figure->value == std::floor(figure->value);
  }
  auto* series = new QHorizontalBarSeries;
  series->append(bars);
  chart->addSeries(series);
  auto* names = new QBarCategoryAxis;
  names->append(labels);
  names->setTruncateLabels(false);  // an artist's name in full, the bars shorter
  chart->addAxis(names, Qt::AlignLeft);
  // An axis can be attached only once both it and the series belong to the chart, hence addSeries
  // and addAxis first.
  series->attachAxis(names);
  auto* values = new QValueAxis;
  if (whole) {
    // Counts: steps of whole numbers, never halves.
    const int step = WholeStep(highest);
    // Rounds the top up to a full step: a highest of 45 with step 10 gives 50. With no figures, or
    // only zeros, the maximum of 1.0 keeps the axis from 0 to 1 rather than an empty range.
    const double top = std::max(1.0, std::ceil(highest / step)) * step;
    values->setRange(0, top);
    values->setTickType(QValueAxis::TicksDynamic);
    values->setTickAnchor(0);
    values->setTickInterval(step);
    values->setLabelFormat(QStringLiteral("%.0f"));
  } else {
    // Leaves 5% of room past the longest bar, so 2.5 gives 2.625 before the limits are rounded.
    // The fallback of 1 serves fractions with none above zero, such as a lone -0.5.
    values->setRange(0, highest > 0 ? highest * 1.05 : 1);
    values->applyNiceNumbers();
    values->setLabelFormat(QStringLiteral("%g"));
  }
  chart->addAxis(values, Qt::AlignBottom);
  series->attachAxis(values);
  return chart;
}

// The chart in the colours of the window it stands on: its ground the
// palette's base, its texts the base's text, its lines and bars the
// palette's own.
void Colour(QChart* chart, const QPalette& palette) {
  // These are fixed colours copied out of the palette, so they do not follow a later change by
  // themselves. Colour must run again then, and after each new chart, because it reaches only the
  // axes and series already added.
  chart->setBackgroundBrush(palette.color(QPalette::Base));
  chart->setTitleBrush(palette.color(QPalette::Text));
  const QColor lines = palette.color(QPalette::Mid);
  for (QAbstractAxis* axis : chart->axes()) {
    axis->setLabelsBrush(palette.color(QPalette::Text));
    axis->setLinePenColor(lines);
    axis->setGridLineColor(lines);
  }
  for (QAbstractSeries* series : chart->series()) {
    if (auto* bars = qobject_cast<QAbstractBarSeries*>(series)) {
      for (QBarSet* set : bars->barSets()) {
        set->setColor(palette.color(QPalette::Highlight));
        set->setBorderColor(palette.color(QPalette::Highlight));
      }
    }
  }
}

// One table row for each figure, in the picture's own order. Labels and texts are escaped because
// the result is shown as rich text, where a "<" or "&" in a name would be read as markup. Both go
// into one arg call, so a "%2" inside a label is not taken for a placeholder.
QString FiguresText(const platform::ChartPicture& picture) {
  QString text = QStringLiteral("<table cellspacing=\"2\">");
  for (const platform::ChartFigure& figure : picture.figures) {
    text += QStringLiteral("<tr><td>%1</td><td align=\"right\">&nbsp;%2</td></tr>")
                .arg(FromWindowsText(figure.label).toHtmlEscaped(),
                     FromWindowsText(figure.text).toHtmlEscaped());
  }
  return text + QStringLiteral("</table>");
}

platform::ChartPicture PictureOf(const platform::ControlState& state) {
  return {state.Text(), platform::ChartFigures(state.rows)};
}

class ChartPanel : public QWidget {
 public:
  explicit ChartPanel(QWidget* parent)
      : QWidget(parent), view_(new QChartView(this)), figures_(new QLabel(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_->setRenderHint(QPainter::Antialiasing);
    figures_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    figures_->setTextFormat(Qt::RichText);
    layout->addWidget(view_, 3);
    layout->addWidget(figures_, 1);
  }

  void Show(const platform::ChartPicture& picture) {
    // An unchanged picture keeps its chart, so repeated syncs do not rebuild it. `shown_` lets the
    // first picture through even when it is empty and so equal to the default `shown_picture_`.
    if (shown_ && picture.title == shown_picture_.title &&
        picture.figures == shown_picture_.figures)
      return;
    shown_ = true;
    shown_picture_ = picture;
    // setChart gives the previous chart back to the caller, so it is fetched first and deleted
    // only once the view has let go of it.
    QChart* old = view_->chart();
    view_->setChart(NewChart(picture));
    delete old;
    Colour(view_->chart(), palette());
    figures_->setText(FiguresText(picture));
  }

 protected:
  // The desktop's colours changed under a chart already drawn.
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    // Before the first Show there is no chart of ours to recolour, and Show applies the current
    // palette itself.
    if (event->type() == QEvent::PaletteChange && shown_) Colour(view_->chart(), palette());
  }

 private:
  QChartView* view_;
  QLabel* figures_;
  bool shown_ = false;
  platform::ChartPicture shown_picture_;
};

}  // namespace

QWidget* MakeChart(const ControlContext& context) {
  return new ChartPanel(context.parent);
}

void SyncChart(QWidget* widget, const platform::ControlState& state) {
  // The cast is unchecked: the widget must be one that MakeChart built.
  static_cast<ChartPanel*>(widget)->Show(PictureOf(state));
}

QImage ChartImage(const platform::ChartPicture& picture, QSize size) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::white);
  // The figures get whatever width is left after this cut to whole pixels, so the two parts
  // together fill the picture exactly.
  const int chart_width = static_cast<int>(size.width() * (1 - kFiguresShare));
  QGraphicsScene scene;
  QChart* chart = NewChart(picture);
  scene.addItem(chart);  // the scene owns it
  // No view lays this chart out, so its size is set by hand before the scene is rendered.
  chart->setGeometry(0, 0, chart_width, size.height());
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  scene.render(&painter, QRectF(0, 0, chart_width, size.height()),
               QRectF(0, 0, chart_width, size.height()));
  // Paper: black on white whatever the desktop's colours, as the chart
  // beside it keeps its own light theme.
  QLabel figures;
  QPalette paper = figures.palette();
  paper.setColor(QPalette::Window, Qt::white);
  paper.setColor(QPalette::WindowText, Qt::black);
  figures.setPalette(paper);
  figures.setAutoFillBackground(true);
  figures.setTextFormat(Qt::RichText);
  figures.setText(FiguresText(picture));
  figures.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  figures.resize(size.width() - chart_width, size.height());
  figures.render(&painter, QPoint(chart_width, 0));
  painter.end();
  return image;
}

std::string QtChartOutput::SavePicture(const platform::ChartPicture& chart,
                                       const std::string& path) {
  // An empty string means the picture was saved; otherwise it holds the reason it was not.
  std::string failure;
  const bool ran = OnGuiThread([&] {
    const QImage image = ChartImage(chart, kPictureSize);
    if (!image.save(QString::fromStdString(path), "PNG")) failure = "the file could not be written";
  });
  return ran ? failure : "no display to draw it on";
}

platform::PrintOutcome QtChartOutput::Print(const platform::ChartPicture& chart,
                                            const std::string& job_name) {
  platform::PrintOutcome outcome;
  std::optional<QString> file;
  if (!ChoosePrintTarget(job_name, "chart", file, outcome)) return outcome;
  OnGuiThread([&] {
    QPrinter& printer = QtView::CurrentPrinter();
    // The printer is shared, so its own file name is kept here and put back at the end, even when
    // printing fails.
    const QString chosen = printer.outputFileName();
    if (file) printer.setOutputFileName(*file);
    printer.setDocName(FromWindowsText(job_name));
    QPainter painter;
    if (!painter.begin(&printer)) {
      outcome.message = "The printer could not be started";
    } else {
      const QImage image = ChartImage(chart, kPictureSize);
      const QRect page = painter.viewport();
      // The largest size of the picture's shape that fits the page: 1200 by 720 on a page of 600
      // by 800 becomes 600 by 360, placed at the top left.
      const QSize fitted = image.size().scaled(page.size(), Qt::KeepAspectRatio);
      painter.drawImage(QRect(page.topLeft(), fitted), image);
      outcome.printed = painter.end();
      if (!outcome.printed) outcome.message = "The printer failed while printing";
    }
    // Must come before the old file name is put back, because it reads the name this job was
    // written to.
    if (outcome.printed && printer.outputFormat() == QPrinter::PdfFormat) {
      outcome.output_file = ToWindowsText(printer.outputFileName());
      outcome.message = "The chart was written to " + outcome.output_file;
    }
    if (file) printer.setOutputFileName(chosen);
  });
  return outcome;
}

void InstallQtChartOutput() {
  // Static, so the installed pointer stays valid after this returns, and a second call installs
  // the same object.
  static QtChartOutput output;
  platform::InstallChartOutput(&output);
}

}  // namespace songloft::ui
