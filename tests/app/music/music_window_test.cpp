// The music folder import driven through its window as a person works it.
#include "app/music/MusicFolderWindow.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/covers/CoverFiles.h"
#include "app/exchange/CatalogueStore.h"
#include "platform/MessageBox.h"
#include "platform/Runtime.h"
#include "platform/Window.h"
#include "support/CatalogueFixture.h"
#include "support/CoverImages.h"
#include "support/MusicFixture.h"

namespace songloft::app {
namespace {

namespace fs = std::filesystem;
namespace field = music_window;

// Works the import through the test driver on a folder with one album of two good tracks and one
// damaged file. A run queues the answer to the folder dialog, starts the procedure, fires the
// window's timer until reading is done, and then presses buttons. Since reading goes forward with
// the timer, a test can also cancel before it is finished. Results are judged by the texts in the
// window and by reading the catalogue back once Finish has seen the procedure end. Runs within one
// test share the catalogue, which is how a later import meets albums stored by an earlier one.
class MusicWindowTest : public testing::ProcedureTest {
 protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    music_ = folder_ / "music";
    fs::create_directories(music_ / "album");
    for (int i = 1; i <= 2; ++i) {
      const fs::path file = music_ / "album" / (std::to_string(i) + ".flac");
      ASSERT_TRUE(testing::MakeTone(file, i));
      ASSERT_TRUE(testing::WriteTags(file, {{"ALBUM", "Small Hours"},
                                            {"ARTIST", "Nightjar"},
                                            {"TRACKNUMBER", std::to_string(i)},
                                            {"TITLE", "Hour " + std::to_string(i)}}));
    }
    std::ofstream(music_ / "album" / "3.flac") << "damaged";
  }

  // Opens the window on the folder and lets it read to the end.
  platform::WindowId OpenAndRead() {
    // The answer has to be queued before the procedure starts, because the folder dialog is the
    // first thing it asks for.
    driver_->AnswerFileDialogs({platform::FileChoice{music_.string(), 0}});
    EXPECT_TRUE(platform::StartProcedure(&ImportMusicFolder, 0));
    EXPECT_TRUE(driver_->WaitUntilIdle());
    const platform::WindowId window = driver_->FindWindow(kMusicFolderLabel);
    // Import becoming enabled is the sign that reading is done. The limit of 100 ticks turns a
    // reader that never finishes into a failing test instead of a hang, and a window of 0 skips
    // the loop so that the caller's own check reports it.
    for (int i = 0; i < 100 && window != 0 && !Snapshot(window).Control(field::Import)->Enabled();
         ++i) {
      EXPECT_TRUE(driver_->FireTimer(window));
    }
    return window;
  }

  platform::WindowSnapshot Snapshot(platform::WindowId window) { return driver_->Read(window); }

  std::string Text(platform::WindowId window, int control) {
    // Kept in a local variable because `state` points into it.
    const platform::WindowSnapshot snapshot = Snapshot(window);
    const platform::ControlState* state = snapshot.Control(control);
    // A control that is not there reads as empty text, which then fails the caller's comparison
    // instead of crashing.
    return state == nullptr ? "" : state->Text();
  }

  void Finish() {
    platform::Runtime& runtime = platform::Runtime::Current();
    // Waits for a limited time only. Tests call this before Stored, so that the catalogue is read
    // after the procedure has ended.
    ASSERT_TRUE(runtime.WaitUntilNoProcedures(platform::TestDriver::StuckAfterMs));
  }

  size_t Stored() {
    exchange::ExchangeCatalogue catalogue;
    std::string error;
    EXPECT_TRUE(exchange::ReadCatalogue(catalogue, error)) << error;
    return catalogue.size();
  }

  fs::path music_;
};

TEST_F(MusicWindowTest, PreviewsCancelsImportsAndLeavesOutWhatIsStoredUnlessTicked) {
  platform::WindowId window = OpenAndRead();
  ASSERT_NE(window, 0);
  ASSERT_EQ(driver_->FileDialogsShown().size(), 1u);
  EXPECT_EQ(driver_->FileDialogsShown()[0].mode, platform::FileDialogMode::Folder);
  EXPECT_EQ(driver_->FileDialogsShown()[0].start, platform::StartFolder::Music);
  EXPECT_EQ(Text(window, field::Summary), "1 album found.");
  // Two tracks of 1 and 2 seconds give "2" and " 0:00:03". The last column is empty because
  // nothing like this album is stored yet.
  EXPECT_EQ(
      Snapshot(window).ListTexts(field::Albums),
      (std::vector<std::vector<std::string>>{{"Small Hours", "Nightjar", "2", " 0:00:03", ""}}));
  EXPECT_EQ(Snapshot(window).ListTexts(field::Unread),
            (std::vector<std::vector<std::string>>{
                {(music_ / "album" / "3.flac").string() +
                 ": not an audio file that can be read, or its tags are damaged"}}));
  ASSERT_TRUE(driver_->PressButton(window, field::Cancel));
  Finish();
  EXPECT_EQ(Stored(), 0u);

  window = OpenAndRead();
  ASSERT_NE(window, 0);
  ASSERT_TRUE(driver_->PressButton(window, field::Import));
  // The window stays open after an import to show this line; Close is what ends the procedure.
  EXPECT_EQ(Text(window, field::Line), "Imported 1 album with 2 tracks and 0 performers.");
  ASSERT_TRUE(driver_->PressButton(window, field::Close));
  Finish();
  EXPECT_EQ(Stored(), 1u);

  // Once more: the album is there already, left out until ticked with Space.
  window = OpenAndRead();
  ASSERT_NE(window, 0);
  EXPECT_EQ(Snapshot(window).ListTexts(field::Albums).at(0).at(4), "[  ] left out");
  // Rows are chosen counting from 1, while the texts are indexed from 0, so this is the row read
  // with at(0).
  ASSERT_TRUE(driver_->ChooseRow(window, field::Albums, 1));
  ASSERT_TRUE(driver_->PressKey(window, field::Albums, 0x20));
  EXPECT_EQ(Snapshot(window).ListTexts(field::Albums).at(0).at(4), "[x] import again");
  ASSERT_TRUE(driver_->PressButton(window, field::Import));
  ASSERT_TRUE(driver_->PressButton(window, field::Close));
  Finish();
  // Importing a ticked album again adds a second recording and does not replace the first.
  EXPECT_EQ(Stored(), 2u);
}

TEST_F(MusicWindowTest, TheImportSaysHowManyCoversItTookAndTellsThoseItRefused) {
  std::ofstream(music_ / "album" / "cover.jpg", std::ios::binary)
      << testing::EncodedImage(50, 50, "JPEG");
  fs::create_directories(music_ / "big");
  const fs::path big = music_ / "big" / "1.flac";
  ASSERT_TRUE(testing::MakeTone(big, 1));
  // This track has neither number nor title, and still counts as the third of the "3 tracks"
  // below.
  ASSERT_TRUE(testing::WriteTags(big, {{"ALBUM", "Big Sky"}, {"ARTIST", "Nightjar"}}));
  // Only the width of 9000 is over the limit of 8000, so one side too large is enough for a
  // refusal. The sizes in the header must suffice for that, as no picture data follows.
  std::ofstream(music_ / "big" / "folder.jpg", std::ios::binary)
      << testing::PngHeaderOnly(9000, 100);
  const platform::WindowId window = OpenAndRead();
  ASSERT_NE(window, 0);
  // Queued before the button is pressed, because the message box comes up during the import.
  driver_->AnswerMessageBoxes({platform::Button::Ok});
  ASSERT_TRUE(driver_->PressButton(window, field::Import));
  EXPECT_EQ(Text(window, field::Line),
            "Imported 2 albums with 3 tracks and 0 performers, 1 cover.");
  const std::vector<platform::MessageBoxRequest> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1U);
  EXPECT_EQ(boxes[0].text, "1 cover was not taken:|" + (music_ / "big" / "folder.jpg").string() +
                               ": no cover: The image is 9000 x 100 pixels, more than a cover "
                               "may be (8000 x 8000).");
  ASSERT_TRUE(driver_->PressButton(window, field::Close));
  Finish();
  exchange::ExchangeCatalogue catalogue;
  std::string error;
  ASSERT_TRUE(exchange::ReadCatalogue(catalogue, error)) << error;
  ASSERT_EQ(catalogue.size(), 2U);
  for (const exchange::ExchangeRecording& recording : catalogue) {
    SCOPED_TRACE(FieldText(recording.record.title));
    // Comparing the two truths checks both directions at once: Big Sky has no cover and the other
    // album has one.
    EXPECT_EQ(covers::CoverOf(recording.record.reference_number).empty(),
              FieldText(recording.record.title) == "Big Sky");
  }
}

TEST_F(MusicWindowTest, CancelWhileReadingStoresNothing) {
  // OpenAndRead is not used here, since it would fire the timer until reading is over. No tick is
  // fired at all, and the disabled Import button shows that the folder is still unread.
  driver_->AnswerFileDialogs({platform::FileChoice{music_.string(), 0}});
  ASSERT_TRUE(platform::StartProcedure(&ImportMusicFolder, 0));
  ASSERT_TRUE(driver_->WaitUntilIdle());
  const platform::WindowId window = driver_->FindWindow(kMusicFolderLabel);
  ASSERT_NE(window, 0);
  EXPECT_FALSE(Snapshot(window).Control(field::Import)->Enabled());
  ASSERT_TRUE(driver_->PressButton(window, field::Cancel));
  Finish();
  EXPECT_EQ(Stored(), 0u);
}

}  // namespace
}  // namespace songloft::app
