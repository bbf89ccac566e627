// The process entry: the command line, the Qt application on the main thread
// as the GUI thread, the program's start-up, and MAIN on the first procedure
// thread. The process ends with MAIN's end (exit code 0). Without a display,
// or when the start-up fails, it says why and ends with exit code 1; a
// command line it cannot follow ends it with exit code 2.
//
// Variables let a test run the real program unattended: the welcome window
// is saved to SONGLOFT_TEST_GRAB_WELCOME=<file.png> when given and then
// continued; once the frame is open and idle, SONGLOFT_TEST_GRAB=<file.png>
// saves a picture of it and SONGLOFT_TEST_CHOOSE=<menu field> chooses that
// menu item; SONGLOFT_TEST_GRAB_BOX=<file.png> saves a start-up failure's box
// and closes it.
#include <QApplication>
#include <QIcon>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/demo/DemoCatalogue.h"
#include "app/shell/CommandLine.h"
#include "app/shell/FrameDefinition.h"
#include "app/shell/InternalErrorBox.h"
#include "app/shell/Main.h"
#include "app/shell/Splash.h"
#include "app/shell/StartUp.h"
#include "platform/Runtime.h"
#include "platform/Settings.h"
#include "platform/Window.h"
#include "ui/qt/Printing.h"
#include "ui/qt/QtSettingsStore.h"
#include "ui/qt/QtView.h"
#include "ui/qt/StartUpChecks.h"

namespace {

using songloft::platform::Runtime;

void RunTestHooks(songloft::ui::QtView& view) {
  const char* grab = std::getenv("SONGLOFT_TEST_GRAB");
  const char* choose = std::getenv("SONGLOFT_TEST_CHOOSE");
  const char* grab_welcome = std::getenv("SONGLOFT_TEST_GRAB_WELCOME");
  auto given = [](const char* value) { return value != nullptr && *value != '\0'; };
  if (!given(grab) && !given(choose) && !given(grab_welcome)) return;
  auto* poll = new QTimer(&view);
  QObject::connect(poll, &QTimer::timeout, &view, [&view, poll, grab, choose, grab_welcome, given] {
    Runtime& runtime = Runtime::Current();
    const songloft::platform::WindowId welcome =
        runtime.FindOpenWindow(songloft::app::kWelcomeLabel);
    if (welcome != 0 && runtime.Frame() == 0) {
      QWidget* window = view.WindowWidget(welcome);
      if (window == nullptr || !window->isVisible() || !runtime.Idle() ||
          !runtime.PendingMessageBoxes().empty()) {
        return;
      }
      if (given(grab_welcome)) window->grab().save(QString::fromLocal8Bit(grab_welcome));
      runtime.PressControl(welcome, songloft::app::welcome::Continue);
      return;
    }
    const songloft::platform::WindowId frame = runtime.Frame();
    QMainWindow* widget = view.FrameWidget();
    if (frame == 0 || widget == nullptr || !widget->isVisible() || !runtime.Idle()) return;
    poll->stop();
    if (grab != nullptr && *grab != '\0') widget->grab().save(QString::fromLocal8Bit(grab));
    if (choose != nullptr && *choose != '\0') runtime.ChooseMenuItem(frame, std::atoi(choose));
  });
  poll->start(100);
}

void GrabStartUpBox(QApplication& application) {
  const char* grab = std::getenv("SONGLOFT_TEST_GRAB_BOX");
  if (grab == nullptr || *grab == '\0') return;
  auto* poll = new QTimer(&application);
  QObject::connect(poll, &QTimer::timeout, &application, [poll, grab] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box == nullptr || !box->isVisible()) continue;
      poll->stop();
      box->grab().save(QString::fromLocal8Bit(grab));
      box->accept();
      return;
    }
  });
  poll->start(100);
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/icons/songloft-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

int Run(int argc, char** argv) {
  namespace app = songloft::app;
  const app::CommandLine line =
      app::ParseCommandLine(std::vector<std::string_view>(argv + std::min(argc, 1), argv + argc));
  switch (line.action) {
    case app::CommandLine::Action::kError:
      std::fprintf(stderr, "songloft: %s (see songloft --help)\n", line.error.c_str());
      return app::kCommandLineErrorExitCode;
    case app::CommandLine::Action::kVersion:
      std::fputs(app::VersionText().c_str(), stdout);
      return 0;
    case app::CommandLine::Action::kHelp:
    case app::CommandLine::Action::kRun:
      break;
  }
  // The start-up reads the data folder from the variable; an option names it
  // the same way.
  if (line.demo) {
    const std::string demo = app::DemoFolderFor(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (demo.empty()) {
      std::fprintf(stderr, "songloft: no folder for the demo: set XDG_DATA_HOME or HOME\n");
      return 1;
    }
    setenv("SONGLOFT_DATA", demo.c_str(), 1);
  } else if (!line.data_folder.empty()) {
    setenv("SONGLOFT_DATA", line.data_folder.c_str(), 1);
  }
  if (line.action == app::CommandLine::Action::kHelp) {
    const std::string folder = app::DataFolderFor(
        std::getenv("SONGLOFT_DATA"), std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    std::fputs(
        app::HelpText(folder, std::filesystem::path(app::ProgramPath()).parent_path().string())
            .c_str(),
        stdout);
    return 0;
  }

  // Qt takes -platform and -display from the arguments itself; the display
  // check before it must look where Qt will.
  if (!line.platform.empty()) setenv("QT_QPA_PLATFORM", line.platform.c_str(), 1);
  if (!line.display.empty()) setenv("DISPLAY", line.display.c_str(), 1);
  std::string error;
  if (!songloft::ui::DisplayAvailable(error)) {
    std::fprintf(stderr, "songloft: %s\n", error.c_str());
    return 1;
  }
  QApplication application(argc, argv);
  // Every window, frame, MDI child and box, carries the program's icon; the
  // desktop pairs the windows with the program's desktop entry.
  QApplication::setWindowIcon(ProgramIcon());
  QGuiApplication::setDesktopFileName(QStringLiteral("songloft"));
  // The program ends when MAIN returns, not when its last window goes.
  application.setQuitOnLastWindowClosed(false);

  if (!songloft::app::StartProgram(songloft::app::ProgramPath(), error)) {
    std::fprintf(stderr, "songloft: %s\n", error.c_str());
    GrabStartUpBox(application);
    songloft::ui::ShowStartUpFailure(songloft::app::kFrameCaption, error);
    return 1;
  }
  // The demo's folder is now the current directory; its catalogue is made
  // there on first use.
  if (line.demo && !app::demo::PrepareDemoCatalogue(error)) {
    std::fprintf(stderr, "songloft: %s\n", error.c_str());
    GrabStartUpBox(application);
    songloft::ui::ShowStartUpFailure(songloft::app::kFrameCaption, error);
    return 1;
  }

  // Where the frame was and the browses' orders, from the last run.
  songloft::ui::QtSettingsStore settings;
  songloft::platform::InstallSettingsStore(&settings);
  songloft::ui::QtView view(Runtime::Current());
  Runtime::Current().Install(&view, songloft::platform::TimerMode::Automatic);
  // Reports measure and print with the fonts and printer of the view.
  songloft::ui::InstallQtReportServices();
  const bool started = songloft::platform::StartProcedure(
      [] {
        songloft::app::ProgramMain();
        Runtime::Current().EndProgram(0);
      },
      Runtime::MinimumStackBytes);
  if (!started) {
    error = "cannot start the program's first thread";
    std::fprintf(stderr, "songloft: %s\n", error.c_str());
    songloft::ui::ShowStartUpFailure(songloft::app::kFrameCaption, error);
    return 1;
  }
  RunTestHooks(view);

  const int exit_code = application.exec();
  Runtime::Current().Shutdown();
  Runtime::Current().Install(nullptr, songloft::platform::TimerMode::Automatic);
  songloft::platform::InstallSettingsStore(nullptr);
  settings.Flush();
  return exit_code;
}

}  // namespace

// Nothing thrown leaves the program uncaught: it ends with a message and
// the internal-error exit code.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "songloft: stopped by an unexpected failure: %s\n", failure.what());
  } catch (...) {
    std::fprintf(stderr, "songloft: stopped by an unexpected failure\n");
  }
  return songloft::app::kInternalErrorExitCode;
}
