// The print preview driven as a person would: single, facing and zoomed
// pages, paging by menu and by key, the jump window and the choice it
// returns.
#include "app/reports/ReportPreview.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/Events.h"
#include "platform/GlobalRequest.h"
#include "platform/MessageBox.h"
#include "platform/Runtime.h"
#include "platform/TestDriver.h"
#include "platform/Window.h"

namespace songloft::app {
namespace {

using platform::Property;
using platform::WindowId;

// The same text is appended as the page and read back by Picture(), so an expected "P3" proves
// that page 3 itself is in the picture, not merely that a picture is showing.
std::string PageName(int page) {
  return "P" + std::to_string(page);
}

// Runs the preview as a procedure beside the test body. A test calls Open, drives window_, closes
// the preview by Print, Cancel or closing its window, and then calls Finish for the response. The
// order matters: Finish waits for the procedure to end, so it needs the preview closed first.
class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override { driver_ = std::make_unique<platform::TestDriver>(); }
  void TearDown() override { driver_.reset(); }

  // Opens the preview over `count` pages named P1, P2, …
  void Open(int count) {
    // Pages are added to whatever the list already holds. A test that opens the preview again
    // calls pages_.Free() first, or a second Open(4) would show eight pages.
    for (int page = 1; page <= count; ++page) pages_.Append(PageName(page));
    response_ = -1;
    ASSERT_TRUE(platform::StartProcedure(
        [this] {
          // Set before the preview runs, so a Cancelled read afterwards must have been set while
          // it ran, not left over from an earlier use.
          platform::SetGlobalResponse(platform::Response::Completed);
          REPORTPREVIEW(pages_);
          response_ = platform::GlobalResponse();
        },
        0));
    // The procedure has to reach the point of waiting for the person before its window can be
    // looked up; FindWindow gives 0 when there is none.
    ASSERT_TRUE(driver_->WaitUntilIdle());
    window_ = driver_->FindWindow(kPreviewLabel);
    ASSERT_NE(window_, 0);
  }

  // ASSERT_TRUE returns from the enclosing function without a value, so helpers that use it must
  // return void.
  void Choose(int item) { ASSERT_TRUE(driver_->ChooseMenuItem(window_, item)); }
  bool Enabled(int item) { return driver_->MenuItemEnabled(window_, item); }
  std::string Status(int section) { return driver_->StatusText(window_, section); }
  bool Shown(int field) { return driver_->Read(window_).Visible(field); }
  std::string Picture(int field) { return driver_->Read(window_).Control(field)->Text(); }
  bool RegionEnabled(int field) { return driver_->Read(window_).Control(field)->Enabled(); }

  // What the window shows: the pages on the left, right, centre and zoomed
  // ("" where hidden) and section 4 of the status bar.
  std::vector<std::string> Showing() {
    // A page counts as shown only when its frame and picture are visible and its click region is
    // enabled. The two expectations require all three to agree, so a frame left visible without
    // its picture fails the test even where "" is the expected text.
    auto at = [this](int frame, int picture, int region) {
      const bool shown = Shown(frame) && Shown(picture) && RegionEnabled(region);
      EXPECT_EQ(Shown(frame), Shown(picture));
      EXPECT_EQ(Shown(picture), RegionEnabled(region));
      return shown ? Picture(picture) : std::string();
    };
    return {at(preview::LeftFrame, preview::LeftPicture, preview::LeftRegion),
            at(preview::RightFrame, preview::RightPicture, preview::RightRegion),
            at(preview::CentreFrame, preview::CentrePicture, preview::CentreRegion),
            Shown(preview::ZoomPicture) ? Picture(preview::ZoomPicture) : std::string(), Status(4)};
  }

  // The response is read only after no procedure is left, because the lambda in Open stores it as
  // its last step. If the wait runs out, the expectation fails and response_ may still be -1.
  int Finish() {
    EXPECT_TRUE(
        platform::Runtime::Current().WaitUntilNoProcedures(platform::TestDriver::StuckAfterMs));
    return response_;
  }

  std::unique_ptr<platform::TestDriver> driver_;
  // The procedure uses this list through the captured `this`, so it may be freed or refilled only
  // once Finish has seen the procedure end.
  platform::PageList pages_;
  // Written by the procedure and read by the test body, hence atomic. It is -1 until the preview
  // has returned.
  std::atomic<int> response_{-1};
  WindowId window_ = 0;
};

TEST_F(PreviewTest, OnePageReportOffersNoPagingUntilZoomedInAndOut) {
  Open(1);
  EXPECT_EQ(driver_->Read(window_).caption, "Print Preview");
  EXPECT_EQ(Showing(), (std::vector<std::string>{"", "", "P1", "", "Page 1 of 1"}));
  EXPECT_EQ(Status(2), "");
  EXPECT_EQ(Status(3), "Single Page");
  EXPECT_FALSE(Enabled(preview::PreviousPage));
  EXPECT_FALSE(Enabled(preview::NextPage));
  EXPECT_FALSE(Enabled(preview::FacingPages));

  Choose(preview::Zoom);
  EXPECT_EQ(Showing(), (std::vector<std::string>{"", "", "", "P1", "Page 1 of 1"}));
  EXPECT_EQ(Status(2), "ZOOM");
  EXPECT_EQ(Status(3), "Single Page");
  platform::WindowSnapshot state = driver_->Read(window_);
  // The item names what choosing it will do next, so it reads "Zoom Out" while zoomed in, and its
  // message changes with it.
  EXPECT_EQ(state.MenuItem(preview::Zoom)->Text(), "&Zoom Out!");
  EXPECT_EQ(platform::AsText(state.MenuItem(preview::Zoom)->Get(Property::Message)),
            "Zoom out to full page mode");

  Choose(preview::Zoom);
  EXPECT_EQ(Showing(), (std::vector<std::string>{"", "", "P1", "", "Page 1 of 1"}));
  // Each Read gives the state at that moment, so the snapshot taken while zoomed has to be
  // replaced before the new menu text is checked.
  state = driver_->Read(window_);
  EXPECT_EQ(state.MenuItem(preview::Zoom)->Text(), "&Zoom In!");
  EXPECT_EQ(platform::AsText(state.MenuItem(preview::Zoom)->Get(Property::Message)),
            "Zoom in on a page of this report");
  // Facing Pages was disabled when the one-page report opened, but is enabled after the trip
  // through zoom. Next Page stays disabled, because page 1 is also the last.
  EXPECT_TRUE(Enabled(preview::FacingPages));
  EXPECT_FALSE(Enabled(preview::NextPage));

  Choose(preview::Cancel);
  EXPECT_EQ(Finish(), platform::Response::Cancelled);
}

// Facing pages are laid out as in a bound book: page 1 alone on the right, then even pages on the
// left with the odd page after them on the right. Four pages therefore make three views: 1, 2 with
// 3, and 4.
TEST_F(PreviewTest, FourPagesInFacingPagesFromThePageStandingAlone) {
  Open(4);
  Choose(preview::FacingPages);
  EXPECT_EQ(driver_->Read(window_).MenuItem(preview::FacingPages)->Text(), "&Single Pages!");
  EXPECT_EQ(Status(3), "Facing Pages");
  EXPECT_EQ(Showing(), (std::vector<std::string>{"", "P1", "", "", "Page 1 of 4"}));
  EXPECT_FALSE(Enabled(preview::PreviousPage));
  Choose(preview::NextPage);
  EXPECT_EQ(Showing(), (std::vector<std::string>{"P2", "P3", "", "", "Pages 2 and 3 of 4"}));
  EXPECT_TRUE(Enabled(preview::PreviousPage));
  EXPECT_TRUE(Enabled(preview::NextPage));
  Choose(preview::NextPage);
  // Page 4 is even, so it keeps the left side, and the right side is hidden because there is no
  // page 5.
  EXPECT_EQ(Showing(), (std::vector<std::string>{"P4", "", "", "", "Page 4 of 4"}));
  EXPECT_FALSE(Enabled(preview::NextPage));
  Choose(preview::PreviousPage);
  EXPECT_EQ(Showing(), (std::vector<std::string>{"P2", "P3", "", "", "Pages 2 and 3 of 4"}));

  // Back to single pages on the odd page of the pair.
  Choose(preview::FacingPages);
  EXPECT_EQ(Showing(), (std::vector<std::string>{"", "", "P3", "", "Page 3 of 4"}));
  EXPECT_EQ(driver_->Read(window_).MenuItem(preview::FacingPages)->Text(), "&Facing Pages!");
  // Print also ends the preview, but leaves the response at Completed where Cancel makes it
  // Cancelled.
  Choose(preview::Print);
  EXPECT_EQ(Finish(), platform::Response::Completed);
}

TEST_F(PreviewTest, PageKeysPageLikeTheirMenuItems) {
  Open(3);
  ASSERT_TRUE(driver_->PressShortcut(window_, platform::VirtualKey::PageDown));
  EXPECT_EQ(Status(4), "Page 2 of 3");
  // From page 2 the first press reaches page 3. The second must leave the page alone, though the
  // shortcut call itself still succeeds.
  ASSERT_TRUE(driver_->PressShortcut(window_, platform::VirtualKey::PageDown));
  ASSERT_TRUE(driver_->PressShortcut(window_, platform::VirtualKey::PageDown));
  EXPECT_EQ(Status(4), "Page 3 of 3");  // Next is disabled on the last page
  ASSERT_TRUE(driver_->PressShortcut(window_, platform::VirtualKey::PageUp));
  EXPECT_EQ(Status(4), "Page 2 of 3");
  // Closing the window must answer the same as choosing Cancel.
  ASSERT_TRUE(driver_->CloseWindow(window_));
  EXPECT_EQ(Finish(), platform::Response::Cancelled);
}

// Zooming in and out returns to the mode and page it started from; a click
// on a page zooms on that page.
TEST_F(PreviewTest, ZoomReturnsToTheSamePagesAndZoomsOnTheClickedPage) {
  struct Case {
    const char* name;
    bool facing;
    // Next Page is chosen after Facing Pages, so in that mode the count moves by views: 1 leads to
    // pages 2 and 3, and 2 to page 4. In single pages 2 leads to page 3.
    int nexts;
    int click;  // 0: the Zoom item
    std::vector<std::string> before;
    const char* zoomed;
    const char* message;
  };
  // The Zoom item on a facing pair takes the odd page, so 2 and 3 zoom to P3, while a click takes
  // the page clicked. A lone page 4 is zoomed either way. The message tells which mode zooming out
  // returns to.
  const Case cases[] = {
      {"single page 2",
       false,
       1,
       0,
       {"", "", "P2", "", "Page 2 of 4"},
       "P2",
       "Zoom out to full page mode"},
      {"single page clicked",
       false,
       2,
       preview::CentreRegion,
       {"", "", "P3", "", "Page 3 of 4"},
       "P3",
       "Zoom out to full page mode"},
      {"facing pair",
       true,
       1,
       0,
       {"P2", "P3", "", "", "Pages 2 and 3 of 4"},
       "P3",
       "Zoom out to facing page mode"},
      {"left page clicked",
       true,
       1,
       preview::LeftRegion,
       {"P2", "P3", "", "", "Pages 2 and 3 of 4"},
       "P2",
       "Zoom out to facing page mode"},
      {"right page clicked",
       true,
       1,
       preview::RightRegion,
       {"P2", "P3", "", "", "Pages 2 and 3 of 4"},
       "P3",
       "Zoom out to facing page mode"},
      {"lone last page",
       true,
       2,
       0,
       {"P4", "", "", "", "Page 4 of 4"},
       "P4",
       "Zoom out to facing page mode"},
      {"lone last page clicked",
       true,
       2,
       preview::LeftRegion,
       {"P4", "", "", "", "Page 4 of 4"},
       "P4",
       "Zoom out to facing page mode"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // The previous round's Finish has ended its procedure, so the list can be emptied here.
    pages_.Free();
    Open(4);
    if (test.facing) Choose(preview::FacingPages);
    for (int next = 0; next < test.nexts; ++next) Choose(preview::NextPage);
    ASSERT_EQ(Showing(), test.before);
    if (test.click != 0)
      ASSERT_TRUE(driver_->PressButton(window_, test.click));
    else
      Choose(preview::Zoom);
    // Drops the "P", so "P3" gives "3" and the status expected is "Page 3 of 4".
    std::string page = std::string(test.zoomed).substr(1);
    EXPECT_EQ(Showing(),
              (std::vector<std::string>{"", "", "", test.zoomed, "Page " + page + " of 4"}));
    EXPECT_FALSE(Enabled(preview::FacingPages));
    EXPECT_EQ(
        platform::AsText(driver_->Read(window_).MenuItem(preview::Zoom)->Get(Property::Message)),
        test.message);
    // Zooming out must restore the whole view, not just the zoomed page: after a click on P2 both
    // P2 and P3 come back.
    Choose(preview::Zoom);
    EXPECT_EQ(Showing(), test.before);
    EXPECT_TRUE(Enabled(preview::FacingPages));
    Choose(preview::Cancel);
    EXPECT_EQ(Finish(), platform::Response::Cancelled);
  }
}

TEST_F(PreviewTest, JumpOffersTheShownPageAndKeepsWithinTheReport) {
  struct Case {
    const char* name;
    bool facing;
    int nexts;
    // The page number the jump window starts with, which is the page on show: 4 after two steps
    // through the facing views, 3 after two single steps.
    int offered;
    int64_t typed;  // 0: OK on what is offered; -1: Cancel
    std::string after;
  };
  // A typed number is brought within 1 to 4: 9 ends on page 4 and -5 on page 1. The low case uses
  // -5 because -1 already means Cancel. In facing pages, 2 brings up the pair that contains it.
  const Case cases[] = {
      {"from the lone last page", true, 2, 4, 0, "Page 4 of 4"},
      {"to a pair", true, 0, 1, 2, "Pages 2 and 3 of 4"},
      {"single page", false, 2, 3, 2, "Page 2 of 4"},
      {"beyond the last page", false, 0, 1, 9, "Page 4 of 4"},
      {"before the first page", false, 1, 2, -5, "Page 1 of 4"},
      {"cancelled", false, 1, 2, -1, "Page 2 of 4"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    pages_.Free();
    Open(4);
    if (test.facing) Choose(preview::FacingPages);
    for (int next = 0; next < test.nexts; ++next) Choose(preview::NextPage);
    Choose(preview::Jump);
    const WindowId jump_window = driver_->FindWindow(kJumpLabel);
    ASSERT_NE(jump_window, 0);
    platform::WindowSnapshot jump_state = driver_->Read(jump_window);
    EXPECT_EQ(jump_state.caption, "Jump to a Report Page");
    EXPECT_EQ(platform::AsInteger(jump_state.Control(jump::Page)->Get(Property::Value)),
              test.offered);
    EXPECT_EQ(platform::AsInteger(jump_state.Control(jump::Page)->Get(Property::RangeHigh)), 4);
    if (test.typed == -1) {
      ASSERT_TRUE(driver_->PressButton(jump_window, jump::Cancel));
    } else {
      if (test.typed != 0) {
        ASSERT_TRUE(driver_->ChangeControl(jump_window, jump::Page, Property::Value,
                                           std::int64_t{test.typed}));
        // Sent once the new value is in place, so whatever answers the event sees the typed
        // number, and before OK closes the window.
        ASSERT_TRUE(driver_->SendControlEvent(jump_window, jump::Page, platform::Event::Accepted));
      }
      ASSERT_TRUE(driver_->PressButton(jump_window, jump::Ok));
    }
    EXPECT_EQ(driver_->FindWindow(kJumpLabel), 0);
    EXPECT_EQ(Status(4), test.after);
    Choose(preview::Cancel);
    EXPECT_EQ(Finish(), platform::Response::Cancelled);
  }
}

// 40000 is above 32767, the highest signed 16-bit number; held in such a type it would turn into
// -25536.
TEST_F(PreviewTest, PageNumbersBeyondSixteenBitsArePagedAndShown) {
  constexpr int kPages = 40000;
  Open(kPages);
  Choose(preview::Jump);
  const WindowId jump_window = driver_->FindWindow(kJumpLabel);
  // Jumping to 39999 rather than 40000 leaves one step for Next Page, so paging is tried with
  // large numbers as well as jumping.
  ASSERT_TRUE(
      driver_->ChangeControl(jump_window, jump::Page, Property::Value, std::int64_t{kPages - 1}));
  ASSERT_TRUE(driver_->SendControlEvent(jump_window, jump::Page, platform::Event::Accepted));
  ASSERT_TRUE(driver_->PressButton(jump_window, jump::Ok));
  EXPECT_EQ(Showing(),
            (std::vector<std::string>{"", "", PageName(kPages - 1), "", "Page 39999 of 40000"}));
  Choose(preview::NextPage);
  EXPECT_EQ(Status(4), "Page 40000 of 40000");
  EXPECT_FALSE(Enabled(preview::NextPage));
  Choose(preview::Cancel);
  EXPECT_EQ(Finish(), platform::Response::Cancelled);
}

TEST_F(PreviewTest, MenuMessagesShowInTheFirstStatusSection) {
  Open(2);
  const std::pair<int, const char*> items[] = {
      {preview::Cancel, "Cancel the printing of this report"},
      {preview::Print, "Print this report"},
      {preview::NextPage, "View the next page(s) of this report"},
      {preview::Jump, "Jump to a selected page of the report"},
      {preview::FacingPages, "View the report two pages at a time"},
  };
  for (const auto& [item, message] : items) {
    // Highlighting shows an item's message without choosing it, so the preview stays open through
    // the loop and one window serves all the items.
    ASSERT_TRUE(driver_->HighlightMenuItem(window_, item));
    EXPECT_EQ(Status(1), message);
  }
  // Leaving the menus must clear the section again, or the last message would stay on the status
  // bar.
  ASSERT_TRUE(driver_->LeaveMenus(window_));
  EXPECT_EQ(Status(1), "");
  Choose(preview::Cancel);
  EXPECT_EQ(Finish(), platform::Response::Cancelled);
}

}  // namespace
}  // namespace songloft::app
