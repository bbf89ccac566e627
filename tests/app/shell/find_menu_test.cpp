// The find window's place in the frame's menu: after the items every
// catalogue has, chosen by its item or by Ctrl+F.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/find/FindWindow.h"
#include "app/shell/FrameDefinition.h"
#include "app/shell/Main.h"
#include "platform/Events.h"
#include "platform/TestDriver.h"
#include "platform/Window.h"

namespace songloft::app {
namespace {

// Checks the Browse menu twice: first as plain data in the frame's definition, then through a
// running MAIN, where the shortcut has to open the find window. The second test works in a
// temporary folder of its own and puts the former current folder back at the end.
TEST(FindMenu, FindAndStatisticsFollowTheBrowseMenusOwnItems) {
  const platform::WindowDefinition frame = AppFrameDefinition();
  const platform::MenuDefinition* browse = nullptr;
  for (const platform::MenuDefinition& menu : frame.menus) {
    // The pointer looks into the frame's own list of menus, so the definition must stay alive and
    // unchanged while it is used.
    if (menu.field == FrameMenu::BrowseFiles) browse = &menu;
  }
  ASSERT_NE(browse, nullptr);
  // Stops here when the count differs, as the checks below index up to item 5.
  ASSERT_EQ(browse->items.size(), 6u);
  EXPECT_EQ(browse->items[0].field, FrameMenu::BrowseRecordings);
  EXPECT_EQ(browse->items[1].field, FrameMenu::PerformerTree);
  EXPECT_EQ(browse->items[2].field, FrameMenu::TrackTree);
  EXPECT_TRUE(browse->items[3].separator);
  EXPECT_EQ(browse->items[4].text, "&Find ...");
  EXPECT_EQ(browse->items[4].key, 'F' + platform::KeyModifier::Ctrl);
  EXPECT_EQ(browse->items[5].text, "&Statistics");
}

TEST(FindMenu, CtrlFOpensTheFindWindow) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::string folder = (std::filesystem::temp_directory_path() / "findmenu.XXXXXX").string();
  // mkdtemp writes the final name over the six X's in place, which is why it gets the string's own
  // buffer.
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  std::filesystem::current_path(folder);
  {
    platform::TestDriver driver;
    MainSetup setup = ProgramSetup();
    // No welcome window, so the frame opens without waiting for an answer.
    setup.splash = nullptr;
    ASSERT_TRUE(platform::StartProcedure([setup] { RunMain(setup); }, 50000));
    ASSERT_TRUE(driver.WaitUntilIdle());
    const platform::WindowId frame = driver.FindWindow(kFrameLabel);
    ASSERT_NE(frame, 0);
    // Not open yet, so the window found after the key press was opened by it.
    EXPECT_EQ(driver.FindWindow(kFindLabel), 0);
    ASSERT_TRUE(driver.PressShortcut(frame, 'F' + platform::KeyModifier::Ctrl));
    EXPECT_NE(driver.FindWindow(kFindLabel), 0);
    // MAIN is ended while the driver still exists, and the block closes before the folder is
    // removed.
    platform::Runtime::Current().Shutdown();
  }
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace songloft::app
