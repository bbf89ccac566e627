// What the program's entry asks of the view before and around its start:
// whether there is a display to open windows on (Qt ends the process with
// an abort when its platform finds none), and a box for a failed start-up,
// since a person starting the program from a desktop menu never sees stderr.
#pragma once

#include <string>

namespace songloft::ui {

// True when Qt's platform will find a display; false with one sentence in
// `why`. A platform chosen by QT_QPA_PLATFORM other than X11 is Qt's own
// affair and counts as found.
bool DisplayAvailable(std::string& why);

// Shows `sentence` in a box captioned `caption` and waits until the person
// closes it. REQUIRES: the application object exists.
void ShowStartUpFailure(const std::string& caption, const std::string& sentence);

}  // namespace songloft::ui
