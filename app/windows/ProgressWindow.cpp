// The progress window's definition (see ProgressWindow.h).
#include "app/windows/ProgressWindow.h"

namespace songloft::app {

// Builds the description of the progress dialog and returns it by value, leaving the caller to
// open the window, fill in the texts and move the bar between 0 and 100.
platform::WindowDefinition ProgressWindowDefinition(const std::string& label, bool system_menu) {
  using platform::ControlDefinition;
  using platform::ControlKind;
  platform::WindowDefinition definition;
  definition.label = label;
  definition.caption = "Progress...";
  definition.placement = platform::Placement::Centred;
  definition.width = 142;
  definition.height = 59;
  definition.frame = platform::FrameKind::Dialog;
  definition.system_menu = system_menu;
  definition.background = platform::Background::Grey;
  definition.timer = 1;

  ControlDefinition bar = platform::PlacedControl(ControlKind::Progress, 15, 15, 111, 12);
  bar.range_low = 0;
  bar.range_high = 100;
  ControlDefinition heading = platform::PlacedControl(ControlKind::Text, 0, 3, 141, 10);
  heading.centred = true;
  // Copied after centring is set, so both texts share width and alignment; just the height on the
  // window changes, from 3 to 30.
  ControlDefinition line = heading;
  line.y = 30;
  const ControlDefinition cancel =
      platform::PlacedControl(ControlKind::Button, 45, 42, 50, 15, "Cancel");
  // This order gives the numbers in progress_window, from Bar as 1 to Cancel as 4.
  definition.controls = {bar, heading, line, cancel};
  return definition;
}

}  // namespace songloft::app
