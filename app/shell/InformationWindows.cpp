// The About and help windows and the event loop they share.
#include "app/shell/InformationWindows.h"

#include "platform/GlobalRequest.h"
#include "platform/Window.h"

namespace songloft::app {

namespace {

// Describes two small text windows and runs either through one event loop. The definitions are put
// together from TextAt and CloseButton, and ShowAbout and ShowHelp hand one to
// RunInformationWindow along with the field number of its Close button. Controls are given no
// explicit number, so the constants in about and help have to match the order of the controls
// list.
platform::ControlDefinition TextAt(int x, int y, std::string text) {
  platform::ControlDefinition control;
  control.kind = platform::ControlKind::Text;
  control.x = x;
  control.y = y;
  control.text = std::move(text);
  return control;
}

platform::ControlDefinition CloseButton(int x, int y) {
  platform::ControlDefinition control;
  control.kind = platform::ControlKind::Button;
  control.x = x;
  control.y = y;
  control.text = "Close";
  return control;
}

// Returns once the window has closed. A press on close_field is the one event that sets the
// response here; otherwise it stays as ProcedureCall made it.
void RunInformationWindow(const platform::WindowDefinition& definition, int close_field) {
  platform::Window window(definition);
  platform::ProcedureCall call;
  // Limits the redraw to the first OpenWindow event; a repeated one still selects a field.
  bool first_open_handled = false;
  auto refresh = [&window] {
    // No redraw while the window is in its accept-all pass.
    if (!window.InAcceptAll()) window.Display();
  };
  window.Open();
  while (window.Accept()) {
    switch (window.Event()) {
      case platform::Event::OpenWindow:
        if (!first_open_handled) {
          first_open_handled = true;
          refresh();
        }
        window.Select();
        break;
      case platform::Event::GainFocus:
        refresh();
        break;
      case platform::Event::Accepted:
        if (window.Field() == close_field) {
          call.response = platform::Response::Cancelled;
          window.Post(platform::Event::CloseWindow);
        }
        break;
      default:
        break;
    }
  }
  window.Close();
  call.Finish();
}

}  // namespace

platform::WindowDefinition AboutDefinition() {
  platform::WindowDefinition definition;
  definition.label = kInformationLabel;
  definition.placement = platform::Placement::Centred;
  definition.width = 268;
  definition.height = 153;
  definition.frame = platform::FrameKind::Dialog;
  definition.system_menu = false;
  definition.background = platform::Background::Grey;
  definition.font = {"Arial", 10, true};
  platform::ControlDefinition product = TextAt(42, 19, "Songloft for Linux");
  product.font = {"Arial", 18, true, true, about::kDarkBlue};
  // The button must stay second to match about::Close, 2. A text put before it would make it the
  // third control, and pressing it would no longer close the window.
  definition.controls = {product, CloseButton(118, 127)};
  return definition;
}

platform::WindowDefinition HelpDefinition() {
  platform::WindowDefinition definition;
  definition.label = kInformationLabel;
  definition.caption = "HELP";
  // Centred as About is: at the screen's corner it covered the frame's menus.
  definition.placement = platform::Placement::Centred;
  definition.width = 260;
  definition.height = 100;
  definition.frame = platform::FrameKind::Dialog;
  definition.system_menu = false;
  definition.background = platform::Background::Grey;
  // The four texts are controls 1 to 4, which makes the button 5, as help::Close says. Adding a
  // line above it means raising that constant.
  definition.controls = {
      TextAt(6, 5, "1. Use the TABS to change the view order."),
      TextAt(6, 19, "2. Use Insert, Change and Delete buttons to maintain your recordings."),
      TextAt(6, 33, "3. The performers button lists performers relating to the current record."),
      TextAt(6, 48, "4. The tracks button refers to tracks on the current recording."),
      CloseButton(114, 73),
  };
  return definition;
}

void ShowAbout() {
  RunInformationWindow(AboutDefinition(), about::Close);
}

void ShowHelp() {
  RunInformationWindow(HelpDefinition(), help::Close);
}

}  // namespace songloft::app
