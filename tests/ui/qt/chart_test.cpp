// Chart controls drawn with Qt Charts, and chart pictures saved as PNG.
#include <gtest/gtest.h>

#include <QBarSet>
#include <QChartView>
#include <QDir>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QWidget>

#include "platform/Chart.h"
#include "support/QtTestApplication.h"
#include "ui/qt/ChartWidget.h"

namespace songloft::ui {
namespace {

// The title and the three figures that the bar test and the PNG test draw. The values 12, 3 and 1
// all differ, so a bar in the wrong place shows up. The last name holds É as the single byte C9 of
// the Windows character set, and the literal is split there because the E that follows would
// otherwise be read as another hex digit.
const platform::ChartPicture kPicture = {"Recordings by format",
                                         {{"CD", 12, "12"},
                                          {"CASSETTE", 3, "3"},
                                          {"R\xC9"
                                           "EL",
                                           1, "1"}}};

// A chart control on `window` showing the picture.
QWidget* DrawnChart(QWidget& window, const platform::ChartPicture& picture) {
  platform::ControlDefinition definition;
  definition.kind = platform::ControlKind::Chart;
  const ControlContext context{
      platform::Runtime::Current(), &window, 1, 1, definition, window.font()};
  QWidget* chart = MakeChart(context);
  platform::ControlState state;
  state.kind = platform::ControlKind::Chart;
  // The state is filled by hand, with no window opened in the runtime: the title travels as the
  // Text property and the figures as list rows, and SyncChart draws from these alone.
  state.properties[platform::Property::Text] = picture.title;
  state.rows = platform::ChartRows(picture.figures);
  SyncChart(chart, state);
  return chart;
}

TEST(ChartControl, DrawsTheBarsOfItsFiguresWithTheirTextsBeside) {
  EnsureApplication();
  QWidget window;
  QWidget* chart = DrawnChart(window, kPicture);

  // MakeChart returns a widget that holds the chart view and the label of figures side by side, so
  // both are looked up as children.
  auto* view = chart->findChild<QChartView*>();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->chart()->title(), "Recordings by format");
  ASSERT_EQ(view->chart()->series().size(), 1);
  auto* series = qobject_cast<QHorizontalBarSeries*>(view->chart()->series().front());
  ASSERT_NE(series, nullptr);
  ASSERT_EQ(series->barSets().size(), 1);
  const QBarSet* bars = series->barSets().front();
  // Drawn from the bottom up, so that the first figure is at the top.
  ASSERT_EQ(bars->count(), 3);
  // REEL, last in kPicture, has index 0 and CD, the first, has index 2.
  EXPECT_EQ(bars->at(0), 1);
  EXPECT_EQ(bars->at(2), 12);
  auto* figures = chart->findChild<QLabel*>();
  ASSERT_NE(figures, nullptr);
  // The byte C9 must have become a real É on its way to the label.
  EXPECT_TRUE(figures->text().contains(QString::fromUtf8("R\u00C9EL")));
  // The label holds rich text, so the 12 is looked for with its non-breaking space and the tag
  // brackets around it.
  EXPECT_TRUE(figures->text().contains(">&nbsp;12<"));
}

// The bars lie horizontally, so their values run along the horizontal axis. Gives null when there
// is no chart view, no such axis, or one that is not a value axis; the caller asserts on that.
QValueAxis* CountAxisOf(QWidget* chart) {
  auto* view = chart->findChild<QChartView*>();
  if (view == nullptr) return nullptr;
  const auto axes = view->chart()->axes(Qt::Horizontal);
  return axes.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(axes.front());
}

TEST(ChartControl, CountsStepInWholeNumbersAndOtherFiguresFreely) {
  EnsureApplication();
  const struct {
    const char* what;
    std::vector<platform::ChartFigure> figures;
    double step;  // 0: left to the axis
    double top;
  } cases[] = {
      {"one of each", {{"CD", 1, "1"}, {"LP", 1, "1"}}, 1, 1},
      {"a few", {{"CD", 3, "3"}, {"LP", 2, "2"}}, 1, 3},
      {"a dozen", {{"CD", 12, "12"}}, 2, 12},
      {"hundreds", {{"CD", 301, "301"}}, 100, 400},
      {"prices", {{"CD", 2.5, "2.50"}}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget window;
    QValueAxis* axis = CountAxisOf(DrawnChart(window, {"Counts", c.figures}));
    ASSERT_NE(axis, nullptr);
    // 2.5 is no whole number, so the ticks keep their fixed count and the axis need only reach the
    // figure; top is not looked at here.
    if (c.step == 0) {
      EXPECT_EQ(axis->tickType(), QValueAxis::TicksFixed);
      EXPECT_GE(axis->max(), 2.5);
      continue;
    }
    EXPECT_EQ(axis->tickType(), QValueAxis::TicksDynamic);
    EXPECT_EQ(axis->tickAnchor(), 0);
    // Ticks start at 0 and come every step, and the axis ends on a tick: 301 with a step of 100
    // ends at 400, while 12 with a step of 2 ends at 12 itself.
    EXPECT_EQ(axis->tickInterval(), c.step);
    EXPECT_EQ(axis->min(), 0);
    EXPECT_EQ(axis->max(), c.top);
    EXPECT_EQ(axis->labelFormat(), "%.0f");
  }
}

TEST(ChartControl, SavesItsPictureAsAPng) {
  EnsureApplication();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string path = QDir(folder.path()).filePath("chart.png").toStdString();
  QtChartOutput output;
  // An empty string means the picture was saved; anything else is the reason it was not, as the
  // last line of this test expects for a folder that does not exist.
  EXPECT_EQ(output.SavePicture(kPicture, path), "");
  QImage saved;
  ASSERT_TRUE(saved.load(QString::fromStdString(path), "PNG"));
  EXPECT_EQ(saved.size(), QSize(1200, 720));
  // Bars in the chart's part, text in the figures' part: neither is blank.
  auto marked = [&](int from_x, int to_x) {
    // Looks at every second pixel both ways, a quarter of the area, which is enough to tell a
    // drawing from a blank part.
    int count = 0;
    for (int y = 0; y < saved.height(); y += 2)
      for (int x = from_x; x < to_x; x += 2)
        if (saved.pixelColor(x, y) != Qt::white) ++count;
    return count;
  };
  EXPECT_GT(marked(0, 860), 1000);
  EXPECT_GT(marked(870, 1200), 50);
  EXPECT_NE(output.SavePicture(kPicture, folder.path().toStdString() + "/missing/chart.png"), "");
}

}  // namespace
}  // namespace songloft::ui
