// The frame's procedure.
#include "app/shell/Main.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/browse/ChildBrowses.h"
#include "app/browse/UpdateFormSeam.h"
#include "app/forms/ChildForms.h"
#include "app/forms/RecordingForm.h"
#include "app/shell/FrameDefinition.h"
#include "app/shell/InformationWindows.h"
#include "platform/Events.h"
#include "platform/GlobalRequest.h"
#include "platform/MessageBox.h"
#include "platform/Runtime.h"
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

constexpr std::string_view kExitCaption = "Exit";

// The forms an Exit asked to save, until they have closed.
struct PendingExit {
  bool pending = false;
  std::vector<platform::WindowId> saving;
};

// Whether the program may end now. Forms holding changes not saved are
// named in a question: Yes has each save them as its OK does (the program
// ends once they have closed), No drops them, Cancel goes back.
bool MayEnd(PendingExit& exit) {
  platform::Runtime& runtime = platform::Runtime::Current();
  exit = PendingExit{};
  const std::vector<std::pair<platform::WindowId, int>> unsaved = runtime.UnsavedWindows();
  if (unsaved.empty()) return true;
  std::string names;
  for (const auto& [window, field] : unsaved) names += "|    " + runtime.Caption(window);
  const int answer = platform::Message(
      "These windows hold changes that are not saved:" + names +
          "||Yes saves them as their OK does, No drops them, Cancel goes back to the program.",
      kExitCaption, platform::MessageIcon::Question,
      platform::Button::Yes | platform::Button::No | platform::Button::Cancel,
      platform::Button::Cancel);
  if (answer == platform::Button::No) return true;
  if (answer == platform::Button::Yes) {
    exit.pending = true;
    for (const auto& [window, field] : unsaved) {
      runtime.Post(window, platform::Event::Accepted, field);
      exit.saving.push_back(window);
    }
  }
  return false;
}

// After Yes, at each tick of the frame's timer: once every form asked has
// saved and closed, the frame closes again; a form left waiting for the
// person (its save failed and said why) keeps the program running.
void FollowExit(platform::Window& frame, PendingExit& exit) {
  if (!exit.pending) return;
  platform::Runtime& runtime = platform::Runtime::Current();
  const std::vector<platform::WindowId> open = runtime.OpenWindows();
  std::erase_if(exit.saving, [&](platform::WindowId window) {
    return std::find(open.begin(), open.end(), window) == open.end();
  });
  if (exit.saving.empty()) {
    exit.pending = false;
    frame.Post(platform::Event::CloseWindow);
  } else if (std::any_of(exit.saving.begin(), exit.saving.end(), [&](platform::WindowId window) {
               return runtime.WaitsForPerson(window);
             })) {
    exit = PendingExit{};
  }
}

}  // namespace

// Out-of-range periods are replaced, not clamped to the nearest bound: 0 and 250 both become 100,
// while 1 and 40 are kept.
int FrameTimerPeriod(int period) {
  return period < kLowestTimerPeriod || period > kDefaultTimerPeriod ? kDefaultTimerPeriod : period;
}

MainSetup ProgramSetup() {
  // The windows the browses call on their own thread.
  RegisterCalledProcedure("MAINHELPFORM", &ShowHelp);
  RegisterChildBrowses();
  RegisterUpdateForm(CatalogueFileId::kRecordings, &UpdateRecordingsForm);
  RegisterUpdateForm(CatalogueFileId::kPerformers, &UpdatePerformersForm);
  RegisterUpdateForm(CatalogueFileId::kTracks, &UpdateTracksForm);
  MainSetup setup;
  setup.splash = SplashProcedure();
  setup.commands = FrameCommands();
  setup.clock = SystemClock();
  return setup;
}

void RunMain(const MainSetup& setup) {
  platform::WindowDefinition definition = AppFrameDefinition();
  if (setup.definition_timer) definition.timer = *setup.definition_timer;
  platform::Window frame(definition);
  // An item whose procedure is not there is shown, but cannot be chosen.
  for (const FrameCommand& command : setup.commands) {
    if (command.entry == nullptr) frame.Enable(command.field, false);
  }

  platform::ProcedureCall call;
  if (setup.splash != nullptr) setup.splash();

  frame.Open();
  bool frame_opened = true;
  bool first_open_handled = false;
  frame.SetTimer(FrameTimerPeriod(frame.Timer()));
  ShowClock(frame, setup.clock);
  PendingExit exit;

  while (frame.Accept()) {
    switch (frame.Event()) {
      case platform::Event::OpenWindow:
        if (!first_open_handled) {
          RefreshFrame(frame);
          first_open_handled = true;
        }
        break;
      case platform::Event::GainFocus:
        first_open_handled = true;
        RefreshFrame(frame);
        break;
      case platform::Event::Timer:
        ShowClock(frame, setup.clock);
        FollowExit(frame, exit);
        break;
      case platform::Event::CloseWindow:
        if (!MayEnd(exit)) frame.KeepOpen();
        break;
      default:
        break;
    }
    if (frame.Event() != platform::Event::Accepted) continue;
    for (const FrameCommand& command : setup.commands) {
      if (command.field == frame.Field() && command.entry != nullptr) {
        platform::StartProcedure(command.entry, command.stack_bytes);
        RefreshFrame(frame);
      }
    }
  }

  if (frame_opened) frame.Close();
  call.Finish();
}

void ProgramMain() {
  RunMain(ProgramSetup());
}

}  // namespace songloft::app
