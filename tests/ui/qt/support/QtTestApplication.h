// One QApplication on the offscreen platform for the whole test program,
// and a way to let the GUI thread work until something has happened.
#pragma once

#include <functional>

namespace songloft::ui {

// Creates the application the first time.
void EnsureApplication();

// Runs the GUI thread's events until `done` holds; false when it still does
// not after a generous while (the program is stuck).
bool ProcessEventsUntil(const std::function<bool()>& done);

}  // namespace songloft::ui
