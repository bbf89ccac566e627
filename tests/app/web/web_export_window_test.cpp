// "Export as Web Pages ..." as a person uses it, through the test driver:
// the File menu's item, its save dialog, the progress window turned by its
// timer, the message at the end, and Cancel, which leaves no folder.
#include <gtest/gtest.h>

#include "app/shell/FrameDefinition.h"
#include "app/shell/ProcedureTable.h"
#include "app/web/WebExportWindow.h"
#include "app/web/WebPages.h"
#include "app/windows/ProgressWindow.h"
#include "platform/MessageBox.h"
#include "support/ExchangeFixture.h"

namespace songloft::app {
namespace {

namespace fs = std::filesystem;

// Drives the export by hand: Start runs the procedure with the path given for its save dialog,
// then each FireTimer followed by WaitUntilIdle lets one batch of pages through. The tests look at
// the windows and the disk between these steps, so the wait has to come before any check.
class WebExportWindow : public exchange::testing::ExchangeTest {
 protected:
  platform::WindowId Progress() { return driver_->FindWindow(WebPagesProgressDefinition().label); }
  // Counts the folder's direct entries only, so a subfolder is one entry whatever it holds. The
  // folder must exist, as the iterator throws otherwise.
  size_t Entries(const fs::path& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
  }
};

TEST(WebPagesMenu, TheItemFollowsTheExchangesAndStartsItsProcedure) {
  const platform::WindowDefinition frame = AppFrameDefinition();
  const platform::MenuDefinition& file = frame.menus.front();
  // Stops the test before items[6], the seventh item, could be read past the end.
  ASSERT_GE(file.items.size(), 7u);
  EXPECT_EQ(file.items[6].text, "Export as &Web Pages ...");
  EXPECT_EQ(file.items[6].field, FrameMenu::ExportWebPages);
  // Counted rather than stopped at the first match, so a missing command (0) and a duplicate (2)
  // both fail.
  int started = 0;
  for (const FrameCommand& command : FrameCommands()) {
    if (command.field == FrameMenu::ExportWebPages) {
      EXPECT_EQ(command.entry, &ExportWebPages);
      ++started;
    }
  }
  EXPECT_EQ(started, 1);
}

TEST_F(WebExportWindow, WritesEveryRecordingsPageWithProgressAndSaysWhere) {
  WriteDemo(60);
  const fs::path target = folder_ / "web";
  Start(&ExportWebPages, target.string());
  const std::vector<platform::FileDialogRequest> dialogs = driver_->FileDialogsShown();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, kWebPagesCaption);
  EXPECT_EQ(dialogs[0].start, platform::StartFolder::Documents);
  EXPECT_EQ(dialogs[0].mode, platform::FileDialogMode::Save);
  const platform::WindowId progress = Progress();
  ASSERT_NE(progress, 0);
  EXPECT_EQ(Text(progress, progress_window::Line), "0 of 60 recordings");
  ASSERT_TRUE(driver_->FireTimer(progress));
  ASSERT_TRUE(driver_->WaitUntilIdle());
  EXPECT_EQ(Text(progress, progress_window::Line), "25 of 60 recordings");
  // Partway through, nothing stands under the chosen name yet: the pages gather in another folder
  // until the export is complete.
  EXPECT_FALSE(fs::exists(target));
  // At 25 recordings a tick, 60 take three ticks: 25 above, then 50 and 60 here, and the last
  // brings the message.
  for (int tick = 0; tick < 2; ++tick) {
    ASSERT_TRUE(driver_->FireTimer(progress));
    ASSERT_TRUE(driver_->WaitUntilIdle());
  }
  const std::vector<platform::MessageBoxRequest> boxes = driver_->MessageBoxesShown();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "Wrote the pages of 60 recordings to|" + (target / "index.html").string());
  FinishProcedure();
  EXPECT_EQ(Entries(target / web::kRecordingsFolder), 60u);
  EXPECT_EQ(Entries(folder_ / "web"), 3u);
}

TEST_F(WebExportWindow, CancelLeavesNoFolderAndSaysNothing) {
  WriteDemo(60);
  // Taken after WriteDemo, so that whatever it puts in the folder belongs to the baseline.
  const size_t before = Entries(folder_);
  Start(&ExportWebPages, (folder_ / "web").string());
  const platform::WindowId progress = Progress();
  ASSERT_NE(progress, 0);
  // One tick writes 25 of the 60, so Cancel arrives with the export half done and a folder to
  // remove.
  ASSERT_TRUE(driver_->FireTimer(progress));
  ASSERT_TRUE(driver_->WaitUntilIdle());
  EXPECT_EQ(Entries(folder_), before + 1);  // the folder being written
  ASSERT_TRUE(driver_->PressButton(progress, progress_window::Cancel));
  FinishProcedure();
  EXPECT_TRUE(driver_->MessageBoxesShown().empty());
  EXPECT_EQ(Entries(folder_), before);
}

TEST_F(WebExportWindow, AFolderOfOtherFilesIsRefusedAndKept) {
  WriteDemo(3);
  fs::create_directory(folder_ / "mine");
  exchange::testing::WriteWhole(folder_ / "mine" / "letter.txt", "keep me");
  // The count includes "mine" itself, so an equal count at the end means no working folder stayed
  // behind. It can't see inside "mine", which is why the letter is read back separately.
  const size_t before = Entries(folder_);
  Start(&ExportWebPages, (folder_ / "mine").string());
  // Three recordings fit in a single batch, so one tick is enough to reach the refusal.
  ASSERT_TRUE(driver_->FireTimer(Progress()));
  ASSERT_TRUE(driver_->WaitUntilIdle());
  const std::vector<platform::MessageBoxRequest> boxes = driver_->MessageBoxesShown();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, (folder_ / "mine").string() +
                               " exists already and is no folder of these pages: choose a new "
                               "name for the folder.|No web pages were written.");
  FinishProcedure();
  EXPECT_EQ(Entries(folder_), before);
  EXPECT_EQ(exchange::testing::ReadWhole(folder_ / "mine" / "letter.txt"), "keep me");
}

}  // namespace
}  // namespace songloft::app
