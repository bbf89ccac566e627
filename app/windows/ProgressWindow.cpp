// The progress window's definition (see ProgressWindow.h).
#include "app/windows/ProgressWindow.h"

namespace songloft::app {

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

  ControlDefinition bar;
  bar.kind = ControlKind::Progress;
  bar.x = 15;
  bar.y = 15;
  bar.width = 111;
  bar.height = 12;
  bar.range_low = 0;
  bar.range_high = 100;
  ControlDefinition heading;
  heading.kind = ControlKind::Text;
  heading.x = 0;
  heading.y = 3;
  heading.width = 141;
  heading.height = 10;
  heading.centred = true;
  ControlDefinition line = heading;
  line.y = 30;
  ControlDefinition cancel;
  cancel.kind = ControlKind::Button;
  cancel.text = "Cancel";
  cancel.x = 45;
  cancel.y = 42;
  cancel.width = 50;
  cancel.height = 15;
  definition.controls = {bar, heading, line, cancel};
  return definition;
}

}  // namespace songloft::app
