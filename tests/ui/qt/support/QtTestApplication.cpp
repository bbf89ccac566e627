// The test program's application object.
#include "support/QtTestApplication.h"

#include <QApplication>
#include <QThread>
#include <cstdlib>

#include "platform/Runtime.h"
#include "platform/Window.h"
#include "ui/qt/QtView.h"

namespace songloft::ui {

// Gives the Qt tests one application object, a way to run the GUI thread, and a view over the
// process-wide runtime. A test starts the view, pumps events until a condition holds, and ends the
// view again. The runtime is reset on both sides, so windows of one test do not reach the next.
void EnsureApplication() {
  if (QApplication::instance() != nullptr) return;
  // The last argument 0 keeps a platform already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // QApplication keeps references to argc and argv, so they must outlive this call.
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

QtView* StartQtView() {
  EnsureApplication();
  platform::Runtime::Current().Reset();
  auto* view = new QtView(platform::Runtime::Current());
  platform::Runtime::Current().Install(view, platform::TimerMode::Manual);
  return view;
}

void EndQtView(QtView* view) {
  // The reset comes first because the runtime was given this view; events still queued are then
  // delivered before the view is deleted.
  platform::Runtime::Current().Reset();
  QApplication::processEvents();
  delete view;
}

platform::WindowId OpenPlainWindow(QtView* view, const platform::WindowDefinition& definition,
                                   int field) {
  const bool started = platform::StartProcedure(
      [definition] {
        platform::Window window(definition);
        window.Open();
        while (window.Accept()) {
        }
      },
      platform::Runtime::MinimumStackBytes);
  if (!started) return 0;
  platform::WindowId id = 0;
  // All three must hold in the same round.
  const bool shown = ProcessEventsUntil([&] {
    id = platform::Runtime::Current().FindOpenWindow(definition.label);
    return id != 0 && view->ControlWidget(id, field) != nullptr &&
           platform::Runtime::Current().Idle();
  });
  return shown ? id : 0;
}

platform::WindowDefinition MaximisedFrame(std::string label, std::string caption) {
  platform::WindowDefinition frame;
  frame.label = std::move(label);
  frame.caption = std::move(caption);
  frame.kind = platform::WindowKind::AppFrame;
  frame.width = 400;
  frame.height = 250;
  frame.opens_maximised = true;
  return frame;
}

}  // namespace songloft::ui
