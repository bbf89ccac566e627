// The display check and the start-up failure box.
#include "ui/qt/StartUpChecks.h"

#include <xcb/xcb.h>

#include <QMessageBox>
#include <cstdlib>
#include <string_view>

#include "ui/qt/Cp1252.h"

namespace songloft::ui {

namespace {

bool Given(const char* value) {
  return value != nullptr && *value != '\0';
}

constexpr char kNeeded[] =
    ": the program needs a desktop session, or a virtual display such as Xvfb";

}  // namespace

bool DisplayAvailable(std::string& why) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (Given(platform) && std::string_view(platform).substr(0, 3) != "xcb") return true;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool connected = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  if (connected) return true;
  // Without X11, Qt may still find a Wayland session by itself.
  if (!Given(platform) && Given(std::getenv("WAYLAND_DISPLAY"))) return true;
  const char* display = std::getenv("DISPLAY");
  why = Given(display)
            ? std::string("cannot open the display ") + display + kNeeded
            : std::string("no display to open windows on (DISPLAY is not set)") + kNeeded;
  return false;
}

void ShowStartUpFailure(const std::string& caption, const std::string& sentence) {
  // The sentence holds paths and system messages in the locale's encoding.
  QMessageBox box(QMessageBox::Critical, FromWindowsText(caption),
                  QString::fromLocal8Bit(sentence.data(), static_cast<qsizetype>(sentence.size())),
                  QMessageBox::Ok);
  box.exec();
}

}  // namespace songloft::ui
