// The stretch rule: how a resized window's controls share the room it
// gains — growing lists side by side and on tabs of their own, what lies
// beside and below them, and pages fitted as one picture.
#include "platform/StretchRule.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <vector>

namespace songloft::platform {
namespace {

ControlDefinition At(ControlKind kind, int x, int y, int width, int height, int parent = 0,
                     Stretch stretch = Stretch::None) {
  ControlDefinition control = PlacedControl(kind, x, y, width, height);
  control.parent = parent;
  control.stretch = stretch;
  return control;
}

std::vector<Area> Defined(const WindowDefinition& definition) {
  std::vector<Area> areas;
  for (const ControlDefinition& control : definition.controls)
    areas.push_back({control.x, control.y, control.width, control.height});
  return areas;
}

std::vector<Area> Stretched(const WindowDefinition& definition, int across, int down,
                            std::vector<bool> shown = {}) {
  shown.resize(definition.controls.size(), true);
  const std::vector<Area> at = Defined(definition);
  // std::vector<bool> has no span: copied into plain bools.
  const std::unique_ptr<bool[]> flags(new bool[shown.size()]);
  for (std::size_t index = 0; index < shown.size(); ++index) flags[index] = shown[index];
  return StretchedAreas(definition, at, std::span<const bool>(flags.get(), shown.size()), across,
                        down);
}

TEST(StretchRule, OneListGrowsAndWhatLiesRightOrBelowKeepsItsDistance) {
  WindowDefinition definition;
  definition.controls = {
      At(ControlKind::Prompt, 4, 2, 60, 10),
      At(ControlKind::List, 4, 14, 150, 50, 0, Stretch::Grow),
      At(ControlKind::Button, 4, 70, 45, 14),
      At(ControlKind::Button, 160, 14, 35, 14),
      At(ControlKind::Group, 0, 0, 200, 100),  // holds the list
  };
  EXPECT_TRUE(Stretches(definition));
  const std::vector<Area> expected = {
      {4, 2, 60, 10}, {4, 14, 180, 90}, {4, 110, 45, 14}, {190, 14, 35, 14}, {0, 0, 230, 140}};
  EXPECT_EQ(Stretched(definition, 30, 40), expected);
  EXPECT_EQ(Stretched(definition, 0, 0), Defined(definition));
  // Narrower than defined: nothing shrinks.
  EXPECT_EQ(Stretched(definition, -10, -10), Defined(definition));
}

TEST(StretchRule, ListsSideBySideShareTheWidthAndEachTakesTheHeight) {
  WindowDefinition definition;
  definition.controls = {
      At(ControlKind::List, 0, 0, 100, 50, 0, Stretch::Grow),
      At(ControlKind::List, 110, 0, 100, 50, 0, Stretch::Grow),
      At(ControlKind::Button, 220, 0, 30, 14),
      At(ControlKind::Button, 110, 60, 30, 14),  // below the right-hand list
  };
  const std::vector<Area> expected = {
      {0, 0, 140, 90}, {150, 0, 140, 90}, {300, 0, 30, 14}, {150, 100, 30, 14}};
  EXPECT_EQ(Stretched(definition, 80, 40), expected);
}

// A sheet of three tabs: a list on two, each with buttons right of it, and
// entries on the first, one of them below the sheet.
TEST(StretchRule, EachTabsListGrowsAndItsButtonsKeepTheirDistanceOnTheirOwnTab) {
  WindowDefinition definition;
  definition.controls = {
      At(ControlKind::Sheet, 4, 4, 300, 150),                         // 1
      At(ControlKind::Tab, 0, 0, DefaultSize, DefaultSize, 1),        // 2
      At(ControlKind::Tab, 0, 0, DefaultSize, DefaultSize, 1),        // 3
      At(ControlKind::Tab, 0, 0, DefaultSize, DefaultSize, 1),        // 4
      At(ControlKind::Entry, 60, 20, 200, 10, 2),                     // 5: first tab
      At(ControlKind::Option, 10, 40, 80, 40, 2),                     // 6
      At(ControlKind::Radio, 14, 50, 60, 8, 6),                       // 7: in the group
      At(ControlKind::Button, 10, 160, 60, 14, 2),                    // 8: below the sheet
      At(ControlKind::List, 10, 20, 200, 120, 3, Stretch::Grow),      // 9: second tab
      At(ControlKind::Button, 220, 24, 70, 12, 3),                    // 10
      At(ControlKind::List, 10, 22, 180, 126, 4, Stretch::Grow),      // 11: third tab
      At(ControlKind::Button, 200, 26, 90, 12, 4),                    // 12
      At(ControlKind::Button, 120, 160, 45, 14, 0, Stretch::Centre),  // 13: OK below the sheet
  };
  const std::vector<Area> grown = Stretched(definition, 100, 60);
  const struct {
    int field;
    Area expected;
  } cases[] = {
      {1, {4, 4, 400, 210}},    {5, {60, 20, 200, 10}},   {6, {10, 40, 80, 40}},
      {7, {14, 50, 60, 8}},     {8, {10, 220, 60, 14}},   {9, {10, 20, 300, 180}},
      {10, {320, 24, 70, 12}},  {11, {10, 22, 280, 186}}, {12, {300, 26, 90, 12}},
      {13, {170, 220, 45, 14}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(grown[static_cast<std::size_t>(c.field - 1)], c.expected);
  }
}

// The preview's pages: a centre page alone, or a facing pair, fitted.
TEST(StretchRule, FittedPagesKeepTheirProportionsAndAreCentredInTheirRoom) {
  WindowDefinition definition;
  definition.controls = {
      At(ControlKind::Image, 0, 2, 100, 140, 0, Stretch::Fit),    // left
      At(ControlKind::Image, 110, 2, 100, 140, 0, Stretch::Fit),  // right
      At(ControlKind::Image, 55, 2, 100, 140, 0, Stretch::Fit),   // centre
      At(ControlKind::Image, 0, 0, 210, 144, 0, Stretch::Grow),   // the zoomed page
  };
  const struct {
    const char* what;
    std::vector<bool> shown;
    int across, down;
    std::vector<Area> expected;
  } cases[] = {
      // Twice as tall: the centre page twice as large, centred across.
      {"centre, taller and wider",
       {false, false, true},
       400,
       140,
       {{95, 2, 200, 280}, {315, 2, 200, 280}, {205, 2, 200, 280}, {0, 0, 610, 284}}},
      // The pair fits the width: half again as wide, centred down.
      {"facing, wider than tall",
       {true, true, false},
       105,
       300,
       {{0, 117, 150, 210}, {165, 117, 150, 210}, {83, 117, 150, 210}, {0, 0, 315, 444}}},
      // The first page stands alone on the right: the left keeps its place.
      {"facing, the right page alone",
       {false, true, false},
       105,
       300,
       {{0, 117, 150, 210}, {165, 117, 150, 210}, {83, 117, 150, 210}, {0, 0, 315, 444}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Stretched(definition, c.across, c.down, c.shown), c.expected);
  }
  // With none shown nothing is fitted.
  EXPECT_EQ(Stretched(definition, 50, 50, {false, false, false})[0], (Area{0, 2, 100, 140}));
}

TEST(StretchRule, ParentsInALoopOrOutOfRangeMakeNoPage) {
  WindowDefinition definition;
  definition.controls = {
      At(ControlKind::Group, 0, 0, 50, 50, 2),
      At(ControlKind::Group, 0, 0, 50, 50, 1),
      At(ControlKind::List, 0, 0, 40, 40, 99, Stretch::Grow),
      At(ControlKind::Button, 45, 0, 20, 10, 1),
  };
  const std::vector<Area> grown = Stretched(definition, 10, 10);
  EXPECT_EQ(grown[2], (Area{0, 0, 50, 50}));
  EXPECT_EQ(grown[3], (Area{55, 0, 20, 10}));
  EXPECT_FALSE(Stretches(WindowDefinition{}));
  // Fewer areas than controls: those given are placed.
  const std::vector<Area> two(2);
  const bool shown[2] = {true, true};
  EXPECT_EQ(StretchedAreas(definition, two, shown, 10, 10).size(), 2u);
}

}  // namespace
}  // namespace songloft::platform
