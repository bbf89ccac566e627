// The About and help windows, driven through the test driver.
#include <gtest/gtest.h>

#include <set>

#include "app/shell/FrameDefinition.h"
#include "app/shell/InformationWindows.h"
#include "app/shell/Main.h"
#include "platform/GlobalRequest.h"
#include "platform/TestDriver.h"
#include "platform/Window.h"

namespace songloft::app {
namespace {

using platform::TestDriver;
using platform::WindowId;

// Checks the About and help windows first as plain definitions, then running under the test driver
// without a drawing view. About is started from MAIN's menu, so each choice gives a procedure of
// its own that blocks nobody. Help is called from inside a procedure and holds that caller until
// it is closed. The two running tests end with a Shutdown, which ends whatever is still open.
TEST(InformationWindows, TheirDefinitionsAreCentredWithNoSystemMenuAndCloseAsTheOnlyButton) {
  for (const platform::WindowDefinition& definition : {AboutDefinition(), HelpDefinition()}) {
    EXPECT_FALSE(definition.system_menu) << definition.caption;
    EXPECT_EQ(definition.placement, platform::Placement::Centred) << definition.caption;
    int buttons = 0;
    for (const platform::ControlDefinition& control : definition.controls) {
      if (control.kind != platform::ControlKind::Button) continue;
      ++buttons;
      EXPECT_EQ(control.text, "Close");
    }
    // Counted, so a definition with no button fails as well as one with two.
    EXPECT_EQ(buttons, 1);
  }
  const platform::WindowDefinition about_window = AboutDefinition();
  // Field numbers start at 1 and the vector at 0, hence the minus one. The definition is kept in a
  // local because the reference points into it; taken from a temporary, it would dangle.
  const platform::ControlDefinition& product = about_window.controls[about::ProductLine - 1];
  EXPECT_EQ(product.text, "Songloft for Linux");
  EXPECT_EQ(product.font.colour, 0x000080);
  EXPECT_TRUE(product.font.bold && product.font.italic);
}

TEST(InformationWindows, ChoosingAboutTwiceGivesTwoIndependentWindowsOnTwoThreads) {
  TestDriver driver;
  MainSetup setup = ProgramSetup();
  // The welcome window would wait for its button, and the frame would not open.
  setup.splash = nullptr;
  ASSERT_TRUE(platform::StartProcedure([setup] { RunMain(setup); }, kLargeStack));
  ASSERT_TRUE(driver.WaitUntilIdle());
  const WindowId frame = driver.FindWindow(kFrameLabel);
  ASSERT_NE(frame, 0);
  ASSERT_TRUE(driver.MenuItemEnabled(frame, FrameMenu::About));
  ASSERT_TRUE(driver.ChooseMenuItem(frame, FrameMenu::About));
  ASSERT_TRUE(driver.ChooseMenuItem(frame, FrameMenu::About));
  const std::vector<WindowId> abouts = driver.OpenWindows(kInformationLabel);
  ASSERT_EQ(abouts.size(), 2u);
  // MAIN and one procedure for each About window.
  EXPECT_EQ(platform::Runtime::Current().LiveProcedures(), 3);
  for (WindowId about : abouts) {
    // Neither window holds up the other, although both came from the same menu item.
    EXPECT_FALSE(driver.Read(about).blocked);
    EXPECT_EQ(driver.Read(about).focus, about::Close);
  }
  // The frame stays usable while both are up.
  EXPECT_FALSE(driver.Read(frame).blocked);

  ASSERT_TRUE(driver.PressButton(abouts[0], about::Close));
  EXPECT_EQ(driver.OpenWindows(kInformationLabel), std::vector<WindowId>{abouts[1]});
  // Pressing Close ended the procedure of that window alone; MAIN and the second About remain.
  EXPECT_EQ(platform::Runtime::Current().LiveProcedures(), 2);
  ASSERT_TRUE(driver.PressButton(abouts[1], about::Close));
  EXPECT_TRUE(driver.OpenWindows(kInformationLabel).empty());
  platform::Runtime::Current().Shutdown();
}

TEST(InformationWindows, TheHelpWindowBlocksItsCallerUntilCloseAndLeavesTheResponseCancelled) {
  TestDriver driver;
  // Stays at -1 until ShowHelp has returned. It is atomic because the procedure writes it and the
  // test reads it.
  std::atomic<int> response_after{-1};
  ASSERT_TRUE(platform::StartProcedure(
      [&response_after] {
        platform::WindowDefinition definition;
        definition.label = "CALLER";
        platform::ControlDefinition button;
        button.kind = platform::ControlKind::Button;
        button.text = "Help";
        definition.controls = {button};
        platform::Window caller(definition);
        caller.Open();
        while (caller.Accept()) {
          // The button is the only control in the definition, so its field number is 1.
          if (caller.Event() == platform::Event::Accepted && caller.Field() == 1) {
            // Planted so that a Cancelled response afterwards must come from ShowHelp and not from
            // an earlier state.
            platform::SetGlobalResponse(platform::Response::Completed);
            ShowHelp();
            // Reached only once the help window is closed, as ShowHelp does not return before.
            response_after = platform::GlobalResponse();
          }
        }
      },
      kSmallStack));
  ASSERT_TRUE(driver.WaitUntilIdle());
  const WindowId caller = driver.FindWindow("CALLER");
  ASSERT_TRUE(driver.PressButton(caller, 1));
  const WindowId help = driver.FindWindow(kInformationLabel);
  ASSERT_NE(help, 0);
  EXPECT_EQ(driver.Read(help).caption, "HELP");
  EXPECT_EQ(driver.Read(help).Control(1)->Text(), "1. Use the TABS to change the view order.");
  EXPECT_TRUE(driver.Read(caller).blocked);
  // A press on the blocked caller is refused.
  ASSERT_TRUE(driver.PressButton(caller, 1));
  EXPECT_EQ(driver.OpenWindows(kInformationLabel).size(), 1u);

  ASSERT_TRUE(driver.PressButton(help, help::Close));
  EXPECT_EQ(driver.FindWindow(kInformationLabel), 0);
  EXPECT_FALSE(driver.Read(caller).blocked);
  EXPECT_EQ(response_after.load(), platform::Response::Cancelled);
  // The caller is still in its Accept loop. It is ended here, before response_after, which its
  // lambda holds by reference, goes out of scope.
  platform::Runtime::Current().Shutdown();
}

}  // namespace
}  // namespace songloft::app
