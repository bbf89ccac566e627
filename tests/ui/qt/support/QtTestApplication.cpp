// The test program's application object.
#include "support/QtTestApplication.h"

#include <QApplication>
#include <QThread>
#include <cstdlib>

namespace songloft::ui {

void EnsureApplication() {
  if (QApplication::instance() != nullptr) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "ui_qt_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);  // lives as long as the test program
}

bool ProcessEventsUntil(const std::function<bool()>& done) {
  for (int round = 0; round < 20000; ++round) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (done()) return true;
    QThread::usleep(500);
  }
  return done();
}

}  // namespace songloft::ui
