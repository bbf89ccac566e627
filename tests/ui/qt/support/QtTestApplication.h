// One QApplication on the offscreen platform for the whole test program,
// a way to let the GUI thread work until something has happened, and the
// Qt view over a fresh runtime.
#pragma once

#include <functional>
#include <string>

#include "platform/View.h"
#include "platform/WindowDefinition.h"

namespace songloft::ui {

// Creates the application the first time.
void EnsureApplication();

// Runs the GUI thread's events until `done` holds; false when it still does
// not after a generous while (the program is stuck).
bool ProcessEventsUntil(const std::function<bool()>& done);

class QtView;
// A fresh runtime drawn by a new view, its timers fired only by the test.
QtView* StartQtView();
// Ends every window, then the view.
void EndQtView(QtView* view);

// Opens `definition` in a procedure of its own that takes every event until
// the window closes; the window's id once the widget of `field` is shown and
// the runtime is idle, 0 when that never happens.
platform::WindowId OpenPlainWindow(QtView* view, const platform::WindowDefinition& definition,
                                   int field);

// An application frame of 400 by 250 dialog units that opens maximised.
platform::WindowDefinition MaximisedFrame(std::string label, std::string caption);

}  // namespace songloft::ui
