// The real frame drawn by the Qt view on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <map>

#include "app/shell/FrameDefinition.h"
#include "app/shell/Main.h"
#include "platform/Window.h"
#include "support/QtTestApplication.h"
#include "ui/qt/QtView.h"

namespace songloft::app {
namespace {

// Runs MAIN against the real Qt view and compares the widgets with what the frame should show. The
// runtime is reset and given the view before MAIN starts; this thread then processes Qt events
// until the status bar is filled. Caption, menus, shortcuts, date and a grabbed picture are
// checked in turn, and the runtime is reset before the view is deleted.
TEST(FrameView, TheFrameShowsItsCaptionMenusAndClock) {
  ui::EnsureApplication();
  platform::Runtime::Current().Reset();
  auto* view = new ui::QtView(platform::Runtime::Current());
  platform::Runtime::Current().Install(view, platform::TimerMode::Manual);
  MainSetup setup = ProgramSetup();
  setup.splash = nullptr;  // the welcome window is drawn by a test of its own
  ASSERT_TRUE(platform::StartProcedure([setup] { RunMain(setup); }, kLargeStack));

  QLabel* date = nullptr;
  // MAIN runs beside this thread, so the frame's id is asked for on every pass and the labels may
  // still be missing. Both sections must hold text before the wait ends; date then points at the
  // label used below.
  ASSERT_TRUE(ui::ProcessEventsUntil([&] {
    const platform::WindowId frame = platform::Runtime::Current().Frame();
    date = view->StatusSection(frame, 1);
    return date != nullptr && !date->text().isEmpty() && view->StatusSection(frame, 2) != nullptr &&
           !view->StatusSection(frame, 2)->text().isEmpty();
  }));
  QMainWindow* frame = view->FrameWidget();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->windowTitle(), kFrameCaption);
  EXPECT_TRUE(frame->isMaximized());
  QStringList menus;
  // The ampersands marking the access keys are part of the text and so of the comparison.
  for (QAction* action : frame->menuBar()->actions()) menus << action->text();
  EXPECT_EQ(menus,
            (QStringList{"&File", "&Edit", "&Browse Files", "&Reports", "&Window", "&Help"}));
  // The menus show the desktop's own keys for the items that have them.
  std::map<QString, QString> keys;
  for (QAction* menu : frame->menuBar()->actions()) {
    if (menu->menu() == nullptr) continue;
    for (QAction* item : menu->menu()->actions()) {
      // Items without a shortcut are left out, so keys lists only what a menu would show beside
      // its text.
      if (!item->shortcut().isEmpty()) keys[item->text()] = item->shortcut().toString();
    }
  }
  const std::map<QString, QString> expected = {{"E&xit", "Ctrl+Q"},
                                               {"Cu&t", "Ctrl+X"},
                                               {"&Copy", "Ctrl+C"},
                                               {"&Paste", "Ctrl+V"},
                                               {"&Find ...", "Ctrl+F"}};
  for (const auto& [text, key] : expected) {
    // An item missing from keys yields an empty string and fails here. Shortcuts beyond the
    // expected ones go unnoticed.
    EXPECT_EQ(keys[text], key) << text.toStdString();
  }
  // The real clock runs here, so the date cannot be known beforehand; only the part before the
  // first comma is compared with the seven names.
  const QString weekday = date->text().section(',', 0, 0);
  EXPECT_TRUE(
      QStringList({"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"})
          .contains(weekday))
      << date->text().toStdString();
  EXPECT_TRUE(date->isVisible());

  const QImage picture = frame->grab().toImage();
  ASSERT_FALSE(picture.isNull());
  // The picture is in device pixels: a frame of 800 by 600 at a ratio of 2 gives 1600 by 1200.
  EXPECT_EQ(picture.size(), frame->size() * frame->devicePixelRatio());

  platform::Runtime::Current().Reset();
  QApplication::processEvents();
  delete view;
}

}  // namespace
}  // namespace songloft::app
