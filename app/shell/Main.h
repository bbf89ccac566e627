// MAIN: the program's first procedure. It shows the welcome window, opens
// the application frame, keeps the clock in its status bar and starts the
// menu's procedures, each on a thread of its own, until the frame closes.
#pragma once

#include <optional>
#include <vector>

#include "app/shell/FrameClock.h"
#include "app/shell/ProcedureTable.h"

namespace songloft::app {

// The frame's timer: a period from 1 to 100 hundredths is kept, any other
// becomes 100 (one timer event a second).
int FrameTimerPeriod(int period);

// What MAIN runs on. The program uses ProgramSetup(); tests replace parts.
struct MainSetup {
  Procedure splash = nullptr;
  std::vector<FrameCommand> commands;
  ClockSource clock{};
  std::optional<int> definition_timer;  // replaces the definition's (absent) timer
};
MainSetup ProgramSetup();

void RunMain(const MainSetup& setup);
void ProgramMain();

}  // namespace songloft::app
