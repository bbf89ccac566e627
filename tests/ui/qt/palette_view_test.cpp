// Colours on a dark desktop: with a dark palette on the application, every
// control kind of a window whose definition gives no colours is drawn in the
// palette's colours, the colours a tree's rows define stay theirs, and a
// chart saved as a picture keeps its paper colours.
#include <gtest/gtest.h>

#include <QAbstractAxis>
#include <QApplication>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QPalette>
#include <QStatusBar>
#include <QTreeView>
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/Chart.h"
#include "platform/Runtime.h"
#include "platform/Window.h"
#include "support/QtTestApplication.h"
#include "ui/qt/ChartWidget.h"
#include "ui/qt/QtView.h"

namespace songloft::ui {
namespace {

using platform::ControlDefinition;
using platform::ControlKind;

// A dark palette in which no two roles share a colour, so that a widget
// showing one role where another belongs cannot pass.
QPalette DarkPalette() {
  QPalette dark;
  const std::pair<QPalette::ColorRole, QColor> roles[] = {
      {QPalette::Window, QColor(0x30, 0x30, 0x30)},
      {QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8)},
      {QPalette::Base, QColor(0x20, 0x20, 0x20)},
      {QPalette::AlternateBase, QColor(0x26, 0x26, 0x26)},
      {QPalette::Text, QColor(0xf0, 0xf0, 0xf0)},
      {QPalette::Button, QColor(0x3a, 0x3a, 0x3a)},
      {QPalette::ButtonText, QColor(0xe0, 0xe0, 0xe0)},
      {QPalette::Highlight, QColor(0x30, 0x70, 0xc0)},
      {QPalette::HighlightedText, QColor(0xfe, 0xfe, 0xfe)},
      {QPalette::Light, QColor(0x50, 0x50, 0x50)},
      {QPalette::Midlight, QColor(0x44, 0x44, 0x44)},
      {QPalette::Mid, QColor(0x28, 0x28, 0x28)},
      {QPalette::Dark, QColor(0x18, 0x18, 0x18)},
      {QPalette::Shadow, QColor(0x08, 0x08, 0x08)},
      {QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90)},
  };
  // Setting a colour without naming a colour group fills the active, inactive and disabled groups
  // alike, so a comparison holds whatever state a widget happens to be in.
  for (const auto& [role, colour] : roles) dark.setColor(role, colour);
  return dark;
}

// The roles a widget's own drawing takes its colours from.
constexpr QPalette::ColorRole kDrawnRoles[] = {
    QPalette::WindowText,
    QPalette::Base,
    QPalette::Text,
    QPalette::Button,
    QPalette::ButtonText,
    QPalette::Highlight,
    QPalette::HighlightedText,
    QPalette::Light,
    QPalette::Mid,
    QPalette::Dark,
};

// Two figures, CD with 12 and REEL with 3. The window's chart and the saved picture are both drawn
// from them, so the two tests differ in where the colours come from and not in the data.
const platform::ChartPicture kFigures = {"By format", {{"CD", 12, "12"}, {"REEL", 3, "3"}}};

// parent: the sheet, option or tab the control belongs to.
ControlDefinition At(ControlKind kind, int y, std::string text = {}, int parent = 0) {
  // The text is a by-value parameter moved into the control. A parent of 0 means the control
  // belongs to no other control; otherwise it is the field number of the parent.
  ControlDefinition control = platform::PlacedControl(kind, 4, y, 120, 14, std::move(text));
  control.parent = parent;
  return control;
}

// Field numbers are one-based positions in the controls list of EveryKind(). Putting a control in
// front of the tree or the chart shifts these two constants, the 5 used for the list in SetUp()
// and the parents 10 and 15.
constexpr int kTree = 6;
constexpr int kChart = 20;

// One control of every kind, none of them given a colour.
platform::WindowDefinition EveryKind(platform::Background background) {
  platform::WindowDefinition definition;
  definition.label = "PLAIN";
  definition.caption = "Plain";
  definition.width = 300;
  definition.height = 330;
  definition.background = background;
  ControlDefinition list = At(ControlKind::List, 64);
  list.height = 30;
  list.vertical_scroll = true;
  list.immediate = true;
  list.format = "60L|M~TITLE~@s20@";
  ControlDefinition tree = At(ControlKind::Tree, 96);
  tree.height = 30;
  tree.format = "100L*T@s20@";
  ControlDefinition drop = At(ControlKind::DropList, 160);
  drop.format = "CD|REEL";
  drop.open_rows = 2;
  ControlDefinition sheet = At(ControlKind::Sheet, 176);
  sheet.height = 30;
  ControlDefinition chart = At(ControlKind::Chart, 250);
  chart.height = 60;
  chart.width = 200;
  // The order here fixes the field numbers. The radio button names field 10, the option, as its
  // parent, and the tab names field 15, the sheet, so both must stay at those places.
  definition.controls = {At(ControlKind::Prompt, 4, "&Title:"),  // 1
                         At(ControlKind::Text, 18, "Some text"),
                         At(ControlKind::Button, 32, "&Press"),
                         At(ControlKind::Progress, 48),
                         list,  // 5
                         tree,
                         At(ControlKind::Entry, 128),
                         At(ControlKind::TextBox, 144),
                         At(ControlKind::Check, 208, "Stereo"),
                         At(ControlKind::Option, 222, "Type"),  // 10
                         At(ControlKind::Radio, 222, "&Mono", 10),
                         At(ControlKind::Group, 236, "Group"),
                         drop,
                         At(ControlKind::Spin, 236),
                         sheet,  // 15
                         At(ControlKind::Tab, 0, "&One", 15),
                         At(ControlKind::Image, 236),
                         At(ControlKind::Region, 236),
                         At(ControlKind::Box, 236),
                         chart};  // 20
  return definition;
}

// Runs its tests once per background. The window lives in a procedure started by SetUp(), while
// the tests look at the widgets that the view made for it, found by window id and field number.
class DarkPaletteView : public ::testing::TestWithParam<platform::Background> {
 protected:
  void SetUp() override {
    EnsureApplication();
    // The palette belongs to the whole application. It must be read before the dark one replaces
    // it, or TearDown() would have nothing to put back.
    light_ = QApplication::palette();
    // Set before the view starts, so the widgets are made under the dark palette and need not
    // follow a later change.
    QApplication::setPalette(dark_);
    view_ = StartQtView();
    const platform::Background background = GetParam();
    // A fatal failure in SetUp() skips the test body but still runs TearDown(), so the view is
    // ended and the light palette returns even when the window never appears.
    ASSERT_TRUE(platform::StartProcedure(
        [background] {
          platform::Window window(EveryKind(background));
          std::vector<platform::ListRow> rows(2);
          for (auto& row : rows) row.cells = {"row"};
          window.SetRows(5, rows);
          window.Set(5, platform::Property::Selected, std::int64_t{1});
          std::vector<platform::ListRow> nodes(2);
          // Both nodes have the same level, which makes them siblings. The tree test relies on
          // this when it finds them as rows 0 and 1 without a parent index.
          for (auto& node : nodes) node.level = 1;
          for (auto& node : nodes) node.cells = {"node"};
          // The first node has colours of its own, the second none.
          nodes[0].foreground = 0x0000FF;
          // Colours are written as 0xRRGGBB: the foreground 0x0000FF must come back from the model
          // as QColor(0, 0, 0xFF), which is blue.
          nodes[0].background = 0xC0C0C0;
          nodes[0].selected_foreground = 0xC0C0C0;
          nodes[0].selected_background = 0x0000FF;
          window.SetRows(kTree, nodes);
          // A chart gets its contents in two parts, the title as its Text property and the figures
          // as rows made by ChartRows(). Both are set before the window opens.
          window.Set(kChart, platform::Property::Text, kFigures.title);
          window.SetRows(kChart, platform::ChartRows(kFigures.figures));
          window.Open();
          // The body is empty because no event needs an answer; the loop keeps the window alive
          // until Accept() returns false, after which the window is destroyed as the procedure
          // ends.
          while (window.Accept()) {
          }
        },
        platform::Runtime::MinimumStackBytes));
    // The condition stores the id as it polls, and asks for the chart's widget once the id is no
    // longer 0. The chart is the last control of the definition. Waiting for the runtime to be
    // idle as well keeps the tests from looking while the procedure is still at work.
    ASSERT_TRUE(ProcessEventsUntil([this] {
      id_ = platform::Runtime::Current().FindOpenWindow("PLAIN");
      return id_ != 0 && view_->ControlWidget(id_, kChart) != nullptr &&
             platform::Runtime::Current().Idle();
    }));
  }

  // The view is ended before the light palette is put back. Leaving the dark palette on the
  // application would carry it into later tests of the same program.
  void TearDown() override {
    EndQtView(view_);
    QApplication::setPalette(light_);
  }

  // The window's own background: the palette's, or its buttons' for a grey window.
  QColor WindowColour() const {
    // A grey window is expected in 0x3a3a3a, the Button colour, and a default one in 0x303030, the
    // Window colour. Because the two differ, mixing them up fails in either case.
    return dark_.color(GetParam() == platform::Background::Grey ? QPalette::Button
                                                                : QPalette::Window);
  }

  const QPalette dark_ = DarkPalette();
  QPalette light_;
  QtView* view_ = nullptr;
  // Stays 0 until SetUp() has found the open window; the tests pass it to the view to reach the
  // controls.
  platform::WindowId id_ = 0;
};

TEST_P(DarkPaletteView, EveryKindOfControlIsDrawnInThePalettesColours) {
  // Binding a reference to a member of the temporary definition keeps the whole temporary alive to
  // the end of the scope, so the list stays valid through the loop.
  const auto& controls = EveryKind(GetParam()).controls;
  for (int field = 1; field <= static_cast<int>(controls.size()); ++field) {
    if (controls[field - 1].kind == ControlKind::Tab) continue;  // drawn by its sheet
    QWidget* control = view_->ControlWidget(id_, field);
    ASSERT_NE(control, nullptr) << "field " << field;
    // findChildren() searches at every depth, so inner parts such as viewports and scroll bars are
    // checked too. It leaves out the control itself, which is why that is put in front.
    QList<QWidget*> widgets = control->findChildren<QWidget*>();
    widgets.prepend(control);
    for (QWidget* widget : widgets) {
      SCOPED_TRACE(testing::Message()
                   << "field " << field << ", " << widget->metaObject()->className());
      const QPalette& palette = widget->palette();
      // The Window role is checked apart from kDrawnRoles because its expected colour depends on
      // the background. The other roles must match the dark palette for both backgrounds.
      EXPECT_EQ(palette.color(QPalette::Window), WindowColour());
      for (QPalette::ColorRole role : kDrawnRoles) {
        EXPECT_EQ(palette.color(role), dark_.color(role)) << "role " << role;
      }
    }
  }
}

TEST_P(DarkPaletteView, TheChartAndItsFiguresShowInThePalettesColours) {
  auto* view = view_->ControlWidget(id_, kChart)->findChild<QChartView*>();
  ASSERT_NE(view, nullptr);
  QChart* chart = view->chart();
  // A QChart draws with the brushes and pens of its theme and does not read the widget palette, so
  // its colours are read from the chart itself and not from a palette.
  EXPECT_EQ(chart->backgroundBrush().color(), dark_.color(QPalette::Base));
  EXPECT_EQ(chart->titleBrush().color(), dark_.color(QPalette::Text));
  const auto axes = chart->axes();
  ASSERT_EQ(axes.size(), 2);
  for (QAbstractAxis* axis : axes) {
    EXPECT_EQ(axis->labelsBrush().color(), dark_.color(QPalette::Text));
    EXPECT_EQ(axis->linePenColor(), dark_.color(QPalette::Mid));
  }
  // The cast gives null for any other kind of series, so this also states that the figures are
  // shown as horizontal bars.
  auto* series = qobject_cast<QHorizontalBarSeries*>(chart->series().front());
  ASSERT_NE(series, nullptr);
  EXPECT_EQ(series->barSets().front()->color(), dark_.color(QPalette::Highlight));
}

TEST_P(DarkPaletteView, ATreesOwnColoursStayAndItsOtherRowsTakeThePalettes) {
  auto* tree = qobject_cast<QTreeView*>(view_->ControlWidget(id_, kTree));
  ASSERT_NE(tree, nullptr);
  const QModelIndex coloured = tree->model()->index(0, 0);
  const QModelIndex plain = tree->model()->index(1, 0);
  // data() on an invalid index also returns an invalid variant. Without this line the last two
  // checks would pass even if the second node were missing.
  ASSERT_TRUE(plain.isValid());
  EXPECT_EQ(coloured.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 0, 0xFF));
  EXPECT_EQ(coloured.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0xC0, 0xC0, 0xC0));
  // An invalid variant leaves the colour to the view's palette. A model that returned a palette
  // colour here would show the right colour but still fail.
  EXPECT_FALSE(plain.data(Qt::ForegroundRole).isValid());
  EXPECT_FALSE(plain.data(Qt::BackgroundRole).isValid());
}

INSTANTIATE_TEST_SUITE_P(Backgrounds, DarkPaletteView,
                         testing::Values(platform::Background::Default, platform::Background::Grey),
                         [](const testing::TestParamInfo<platform::Background>& background) {
                           // The name ends the test's full name, as in
                           // Backgrounds/DarkPaletteView.<test>/Grey. GoogleTest requires such
                           // names to be unique and made of letters, digits and underscores.
                           return background.param == platform::Background::Grey ? "Grey"
                                                                                 : "Default";
                         });

// The frame around the windows: its menu bar, its window area and its
// status bar.
TEST(DarkPaletteFrame, TheFrameIsDrawnInThePalettesColours) {
  EnsureApplication();
  const QPalette light = QApplication::palette();
  const QPalette dark = DarkPalette();
  QApplication::setPalette(dark);
  QtView* view = StartQtView();
  ASSERT_TRUE(platform::StartProcedure(
      [] {
        platform::WindowDefinition definition = MaximisedFrame("FRAME", "Frame");
        definition.status_sections = {-1, 80};
        platform::Window frame(definition);
        frame.Open();
        frame.SetStatusText(1, "ready");
        while (frame.Accept()) {
        }
      },
      0));
  // The text is set after the frame is opened, so seeing "ready" shows that the frame and its
  // status section both exist. The view is not asked for a section while the frame's id is still
  // 0.
  ASSERT_TRUE(ProcessEventsUntil([view] {
    const platform::WindowId frame = platform::Runtime::Current().Frame();
    QLabel* section = frame == 0 ? nullptr : view->StatusSection(frame, 1);
    return section != nullptr && section->text() == "ready";
  }));
  QMainWindow* frame = view->FrameWidget();
  ASSERT_NE(frame, nullptr);
  auto* area = qobject_cast<QMdiArea*>(frame->centralWidget());
  ASSERT_NE(area, nullptr);
  // QMdiArea fills the space behind its windows with a background brush of its own, so that brush
  // is compared here and not a palette role of the widget.
  EXPECT_EQ(area->background().color(), dark.color(QPalette::Dark));
  const QLabel* section = view->StatusSection(platform::Runtime::Current().Frame(), 1);
  // The casts give the three different widget types one common pointer type, without which the
  // braced list has no type to be deduced.
  for (const QWidget* widget :
       {static_cast<const QWidget*>(frame->menuBar()),
        static_cast<const QWidget*>(frame->statusBar()), static_cast<const QWidget*>(section)}) {
    SCOPED_TRACE(widget->metaObject()->className());
    EXPECT_EQ(widget->palette().color(QPalette::Window), dark.color(QPalette::Window));
    EXPECT_EQ(widget->palette().color(QPalette::WindowText), dark.color(QPalette::WindowText));
  }
  EndQtView(view);
  QApplication::setPalette(light);
}

// A saved or printed chart is paper: white, its figures in black, whatever
// the desktop's colours.
TEST(ChartPicture, KeepsItsPaperColoursUnderADarkPalette) {
  EnsureApplication();
  const QPalette light = QApplication::palette();
  QApplication::setPalette(DarkPalette());
  const QImage image = ChartImage(kFigures, QSize(600, 300));
  // Put back as soon as the picture is drawn, before the checks, since the image no longer depends
  // on the palette.
  QApplication::setPalette(light);
  // 600 * 3 / 4 is 450, so the scan covers columns 450 to 599 over the full height and keeps the
  // darkest grey it meets.
  const int figures_left = 600 * 3 / 4;  // inside the figures column, right of the bars
  int darkest = 255;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = figures_left; x < image.width(); ++x) {
      darkest = std::min(darkest, qGray(image.pixel(x, y)));
    }
  }
  EXPECT_EQ(image.pixelColor(image.width() - 2, 2), QColor(Qt::white));
  // Text in the dark palette's 0xf0f0f0 has a grey of 240 and would fail this limit, as would an
  // empty column, which leaves the value at 255.
  EXPECT_LT(darkest, 64) << "the figures' text is drawn dark on the white paper";
}

}  // namespace
}  // namespace songloft::ui
