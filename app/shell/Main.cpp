// The frame's procedure.
#include "app/shell/Main.h"

#include "app/browse/ChildBrowses.h"
#include "app/browse/UpdateFormSeam.h"
#include "app/forms/ChildForms.h"
#include "app/forms/RecordingForm.h"
#include "app/shell/FrameDefinition.h"
#include "app/shell/InformationWindows.h"
#include "platform/GlobalRequest.h"
#include "platform/Window.h"

namespace songloft::app {

namespace {

constexpr int kLowestTimerPeriod = 1;
constexpr int kDefaultTimerPeriod = 100;

// Reads the date once, so that the weekday and the date beside it agree even when midnight passes
// between the two texts.
void ShowClock(platform::Window& frame, const ClockSource& clock) {
  const std::int32_t today = clock.today();
  frame.SetStatusText(1, WeekdayName(today) + ", " + ClockDateText(today));
  frame.SetStatusText(2, ClockTimeText(clock.timeOfDay()));
}

void RefreshFrame(platform::Window& frame) {
  if (frame.InAcceptAll()) return;
  frame.Display();
}

}  // namespace

// Out-of-range periods are replaced, not clamped to the nearest bound: 0 and 250 both become 100,
// while 1 and 40 are kept.
int FrameTimerPeriod(int period) {
  return period < kLowestTimerPeriod || period > kDefaultTimerPeriod ? kDefaultTimerPeriod : period;
}

// Does more than fill in a MainSetup: it also registers the help window, the child browses and the
// three update forms. MAIN calls it before RunMain, so the registrations are in place before any
// menu command can start a browse.
MainSetup ProgramSetup() {
  // The windows the browses call on their own thread.
  RegisterCalledProcedure("MAINHELPFORM", &MAINHELPFORM);
  RegisterChildBrowses();
  RegisterUpdateForm(CatalogueFileId::kRecordings, &UPDATERECORDINGS);
  RegisterUpdateForm(CatalogueFileId::kPerformers, &UPDATEPERFORMERS);
  RegisterUpdateForm(CatalogueFileId::kTracks, &UPDATETRACKS);
  MainSetup setup;
  setup.splash = SplashProcedure();
  setup.commands = FrameCommands();
  setup.clock = SystemClock();
  return setup;
}

void RunMain(const MainSetup& setup) {
  platform::WindowDefinition definition = AppFrameDefinition();
  // Has to come before the window is made, as the window is built from this definition.
  if (setup.definition_timer) definition.timer = *setup.definition_timer;
  platform::Window frame(definition);
  // An item whose procedure is not there is shown, but cannot be chosen.
  for (const FrameCommand& command : setup.commands) {
    if (command.entry == nullptr) frame.Enable(command.field, false);
  }

  platform::ProcedureCall call;
  // Called directly on this thread, so the frame opens only after the splash procedure returns.
  if (setup.splash != nullptr) setup.splash();

  frame.Open();
  bool frame_opened = true;
  bool first_open_handled = false;
  frame.SetTimer(FrameTimerPeriod(frame.Timer()));
  // Fills the status bar at once instead of leaving it without a time until the first timer event.
  ShowClock(frame, setup.clock);

  while (frame.Accept()) {
    switch (frame.Event()) {
      case platform::Event::OpenWindow:
        if (!first_open_handled) {
          RefreshFrame(frame);
          first_open_handled = true;
        }
        break;
      case platform::Event::GainFocus:
        // Focus may arrive before OpenWindow; marking the opening as handled here spares a second
        // drawing.
        first_open_handled = true;
        RefreshFrame(frame);
        break;
      case platform::Event::Timer:
        ShowClock(frame, setup.clock);
        break;
      default:
        break;
    }
    // Only an accepted item goes on to the command table; other events return to Accept.
    if (frame.Event() != platform::Event::Accepted) continue;
    for (const FrameCommand& command : setup.commands) {
      if (command.field == frame.Field() && command.entry != nullptr) {
        // The procedure gets its own thread, so this loop carries on with the clock and the menu
        // while it runs.
        platform::StartProcedure(command.entry, command.stack_bytes);
        RefreshFrame(frame);
      }
    }
  }

  if (frame_opened) frame.Close();
  call.Finish();
}

void MAIN() {
  RunMain(ProgramSetup());
}

}  // namespace songloft::app
