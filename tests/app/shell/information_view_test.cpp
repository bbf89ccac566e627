// The welcome and About windows drawn by the Qt view on the offscreen
// platform, saved as pictures under the temporary folder for a look.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTreeView>
#include <filesystem>

#include "app/shell/InformationWindows.h"
#include "app/shell/Splash.h"
#include "platform/Window.h"
#include "support/QtTestApplication.h"
#include "ui/qt/QtView.h"

namespace songloft::app {
namespace {

// Draws the welcome and About windows through the Qt view, each started as a procedure of its own
// without MAIN or its frame. Both tests reset the runtime, install a view with manual timers,
// start the procedure and process events until the window has its content. They then check the
// widgets, save a picture, press the closing button and wait for the procedure to end before
// deleting the view.
constexpr std::size_t kStack = 25000;

// The name is fixed, so each run replaces the picture of the run before.
std::string PicturePath(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

TEST(InformationView, TheWelcomeWindowShowsTheReadmeText) {
  ui::EnsureApplication();
  platform::Runtime& runtime = platform::Runtime::Current();
  runtime.Reset();
  auto* view = new ui::QtView(platform::Runtime::Current());
  runtime.Install(view, platform::TimerMode::Manual);
  // The readme is looked for beside the program: for /build/songloft the folder is /build. The
  // test needs it there.
  const std::string readme =
      (std::filesystem::path(SONGLOFT_PROGRAM).parent_path() / kReadmeName).string();
  ASSERT_TRUE(platform::StartProcedure([readme] { RunSplash(readme); }, kStack));
  ASSERT_TRUE(ui::ProcessEventsUntil([&] {
    // With manual timers nothing else moves the progress window, so each pass fires one tick. The
    // id was read before the tick, so the pass that closes the window still answers false and the
    // next one confirms it.
    const platform::WindowId progress = runtime.FindOpenWindow(kProgressLabel);
    if (progress != 0) runtime.FireTimer(progress);
    return progress == 0 && runtime.FindOpenWindow(kWelcomeLabel) != 0 && runtime.Idle();
  }));
  const platform::WindowId welcome = runtime.FindOpenWindow(kWelcomeLabel);
  QAbstractItemModel* list = nullptr;
  // A second wait, because the window can be open in the runtime before Qt's list has its rows. On
  // failure the message gives both counts, with -1 for no list at all, which tells whether the
  // rows are missing in the view or already in the runtime.
  ASSERT_TRUE(ui::ProcessEventsUntil([&] {
    QWidget* control = view->ControlWidget(welcome, welcome::List);
    QTreeView* rows = control == nullptr ? nullptr : control->findChild<QTreeView*>();
    list = rows == nullptr ? nullptr : rows->model();
    return list != nullptr && list->rowCount() > 3;
  })) << (list == nullptr ? -1 : list->rowCount())
      << " rows in model " << runtime.Rows(welcome, welcome::List).size();
  // Blanks around the text do not count, only its words.
  EXPECT_EQ(list->index(0, 0).data().toString().trimmed(), "Welcome to Songloft");
  QWidget* window = view->WindowWidget(welcome);
  EXPECT_EQ(window->windowTitle(), "WELCOME");
  EXPECT_TRUE(window->grab().save(QString::fromStdString(PicturePath("songloft-welcome.png"))));

  runtime.PressControl(welcome, welcome::Continue);
  ASSERT_TRUE(runtime.WaitUntilNoProcedures(30000));
  runtime.Reset();
  QApplication::processEvents();
  delete view;
}

TEST(InformationView, TheAboutWindowShowsItsProductLineInDarkBlue) {
  ui::EnsureApplication();
  platform::Runtime& runtime = platform::Runtime::Current();
  runtime.Reset();
  auto* view = new ui::QtView(platform::Runtime::Current());
  runtime.Install(view, platform::TimerMode::Manual);
  ASSERT_TRUE(platform::StartProcedure([] { ShowAbout(); }, kStack));
  QLabel* product = nullptr;
  platform::WindowId about = 0;
  // The id stays 0 until the window opens, and the cast gives null for a control that is missing
  // or no label, so each pass looks both up again.
  ASSERT_TRUE(ui::ProcessEventsUntil([&] {
    about = runtime.FindOpenWindow(kInformationLabel);
    product = qobject_cast<QLabel*>(view->ControlWidget(about, about::ProductLine));
    return product != nullptr && !product->text().isEmpty();
  }));
  EXPECT_EQ(product->text(), "Songloft for Linux");
  // The same blue as 0x000080 in the window's definition, read here from the palette the label is
  // drawn with.
  EXPECT_EQ(product->palette().color(QPalette::WindowText), QColor(0, 0, 128));
  EXPECT_TRUE(product->font().bold() && product->font().italic());
  QWidget* window = view->WindowWidget(about);
  // With no close button in the title bar, the window's own Close button is the one pressed below.
  EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(window->grab().save(QString::fromStdString(PicturePath("songloft-about.png"))));

  runtime.PressControl(about, about::Close);
  ASSERT_TRUE(runtime.WaitUntilNoProcedures(30000));
  // The runtime lets go first and waiting events are processed, and only then is the view deleted,
  // since Install gave the runtime this same pointer.
  runtime.Reset();
  QApplication::processEvents();
  delete view;
}

}  // namespace
}  // namespace songloft::app
