// The recording form's COVER tab, driven as a person does: a cover set from
// a file (one too large refused in words), removed, and taken away again
// with a new recording that is cancelled.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/browse/UpdateFormSeam.h"
#include "app/covers/CoverFiles.h"
#include "app/forms/ChildForms.h"
#include "app/forms/RecordingForm.h"
#include "platform/GlobalRequest.h"
#include "platform/MessageBox.h"
#include "support/CoverImages.h"
#include "support/FormFixture.h"

namespace songloft::app {
namespace {

namespace fs = std::filesystem;
namespace Request = platform::Request;
namespace Response = platform::Response;
namespace rf = recording_form;
using platform::FileChoice;

// Tabs are chosen by number, counted from one, so this is the sixth tab of the sheet.
constexpr int kCoverTab = 6;

// Reads the file's bytes unchanged, so that a stored cover can be compared with the encoded image.
// A path that cannot be opened, such as the empty one, gives an empty string, which equals no
// image.
std::string Content(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class RecordingCoverTest : public testing::FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    RegisterUpdateForm(CatalogueFileId::kRecordings, &UpdateRecordingsForm);
    // Source pictures get a folder of their own, so a cover found through CoverOf is the program's
    // own copy and not the file that was picked.
    pictures_ = folder_ / "pictures";
    fs::create_directories(pictures_);
  }
  void TearDown() override {
    FormTest::TearDown();
    // The registration is not held by the fixture object, so it is taken back here for the tests
    // that follow.
    RegisterUpdateForm(CatalogueFileId::kRecordings, nullptr);
  }

  fs::path Picture(const char* name, const std::string& bytes) {
    const fs::path path = pictures_ / name;
    // The stream is a temporary: it is closed, and the bytes are written out, before the path is
    // handed to a dialog.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Presses "Set cover ..." and answers its dialog with `file` (none: cancelled).
  void SetCover(platform::WindowId form, const fs::path& file) {
    // The answer is queued before the button is pressed, because the press opens the dialog. An
    // empty path becomes an empty optional, which stands for Cancel.
    driver_->AnswerFileDialogs({file.empty() ? std::optional<FileChoice>()
                                             : std::optional<FileChoice>(FileChoice{file, 0})});
    ASSERT_TRUE(driver_->PressButton(form, rf::SetCover));
  }

  // What the tab shows: the picture's file, the line beside it, and
  // whether Remove can be pressed.
  struct Shown {
    std::string picture;
    std::string line;
    bool removable;
    bool operator==(const Shown&) const = default;
  };
  Shown ShownOn(platform::WindowId form) {
    // One snapshot serves all three values, so they belong to the same moment.
    const platform::WindowSnapshot shown = driver_->Read(form);
    return {shown.Control(rf::Cover)->Text(), shown.Control(rf::CoverLine)->Text(),
            shown.Control(rf::RemoveCover)->Enabled()};
  }

  fs::path pictures_;
};

TEST_F(RecordingCoverTest, ACoverIsSetFromAFileRefusedWhenTooLargeAndRemoved) {
  const std::string png = testing::EncodedImage(60, 40, "PNG");
  const std::string jpeg = testing::EncodedImage(40, 60, "JPEG");
  Start(
      Request::Change, [] { testing::SelectRecording(5); }, &UpdateRecordingsForm);
  const platform::WindowId form = Form(kRecordingFormLabel);
  ASSERT_NE(form, 0);
  ASSERT_TRUE(driver_->ChooseTab(form, rf::Sheet, kCoverTab));
  EXPECT_EQ(ShownOn(form), (Shown{"", "No cover", false}));

  SetCover(form, Picture("front.png", png));
  EXPECT_EQ(driver_->FileDialogsShown().back().start, platform::StartFolder::Pictures);
  // The cover is named after the recording's number and the image's format: front.png chosen for
  // recording 5 becomes covers/5.png.
  EXPECT_EQ(ShownOn(form), (Shown{"covers/5.png", "covers/5.png", true}));
  EXPECT_EQ(Content(covers::CoverOf(5)), png);

  // Cancelled, refused, or no picture at all: the cover stays.
  driver_->AnswerMessageBoxes({platform::Button::Ok, platform::Button::Ok});
  // Three presses but two boxes: a cancelled dialog says nothing, so the two queued answers belong
  // to the two files refused below.
  SetCover(form, {});
  SetCover(form, Picture("huge.png", testing::PngHeaderOnly(20000, 20000)));
  // The name ends in .jpg but the content is text, so a check of the extension alone would let
  // this one through.
  SetCover(form, Picture("notes.jpg", "not a picture"));
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{
                "The image is 20000 x 20000 pixels, more than a cover may be (8000 x 8000).|The "
                "cover stays as it was.",
                "The file is no JPEG, PNG, GIF or BMP image.|The cover stays as it was."}));
  EXPECT_EQ(Content(covers::CoverOf(5)), png);

  // Another format replaces it whole.
  SetCover(form, Picture("back.jpg", jpeg));
  // The extension follows the new format, so the path changes from 5.png to 5.jpg although the
  // number is the same.
  EXPECT_EQ(ShownOn(form), (Shown{"covers/5.jpg", "covers/5.jpg", true}));
  EXPECT_EQ(Content(covers::CoverOf(5)), jpeg);

  ASSERT_TRUE(driver_->PressButton(form, rf::RemoveCover));
  EXPECT_EQ(ShownOn(form), (Shown{"", "No cover", false}));
  EXPECT_TRUE(covers::CoverOf(5).empty());
  // The first cover's file must be gone too. Left behind by the change of format, it could come
  // back as the cover once the JPEG is removed.
  EXPECT_FALSE(fs::exists("covers/5.png"));
  ASSERT_TRUE(driver_->PressButton(form, rf::Cancel));
  ASSERT_TRUE(Finish());
}

TEST_F(RecordingCoverTest, ACoverChosenForANewRecordingGoesWithItOnCancelAndStaysOnOk) {
  const std::string png = testing::EncodedImage(30, 30, "PNG");
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    Start(
        Request::Insert, [] {}, &UpdateRecordingsForm);
    const platform::WindowId form = Form(kRecordingFormLabel);
    ASSERT_NE(form, 0);
    // The number is on the form before OK, which is what lets a cover be stored under it while the
    // recording is still being entered.
    const int32_t number = std::stoi(driver_->Read(form).Control(rf::Reference)->Text());
    ASSERT_TRUE(driver_->ChooseTab(form, rf::Sheet, kCoverTab));
    SetCover(form, Picture("new.png", png));
    // The file is there as soon as it is chosen, so Cancel has something to take away.
    EXPECT_EQ(Content(covers::CoverOf(number)), png);
    ASSERT_TRUE(driver_->PressButton(form, ok ? rf::Ok : rf::Cancel));
    ASSERT_TRUE(Finish());
    EXPECT_EQ(response_, ok ? Response::Completed : Response::Cancelled);
    // Empty exactly when the round was cancelled.
    EXPECT_EQ(covers::CoverOf(number).empty(), !ok);
  }
}

TEST_F(RecordingCoverTest, ANewRecordingTakesNoCoverLeftUnderItsNumber) {
  // The number the next new recording gets, found by one that is cancelled.
  Start(
      Request::Insert, [] {}, &UpdateRecordingsForm);
  platform::WindowId form = Form(kRecordingFormLabel);
  ASSERT_NE(form, 0);
  const int32_t number = std::stoi(driver_->Read(form).Control(rf::Reference)->Text());
  // Cancelling gives the number back, so the insert below gets the same one, as it asserts before
  // looking at the cover.
  ASSERT_TRUE(driver_->PressButton(form, rf::Cancel));
  ASSERT_TRUE(Finish());
  // A cover set by one program while another deleted its recording.
  fs::create_directories(covers::kCoversFolder);
  std::ofstream(fs::path(covers::kCoversFolder) / (std::to_string(number) + ".png"),
                std::ios::binary)
      << testing::EncodedImage(20, 20, "PNG");
  // Makes sure the stray file does count as this number's cover. Without this the checks below
  // would pass for nothing.
  ASSERT_FALSE(covers::CoverOf(number).empty());

  Start(
      Request::Insert, [] {}, &UpdateRecordingsForm);
  form = Form(kRecordingFormLabel);
  ASSERT_NE(form, 0);
  ASSERT_EQ(std::stoi(driver_->Read(form).Control(rf::Reference)->Text()), number);
  // Checked before the COVER tab is chosen: starting the insert is enough to drop the stray cover.
  EXPECT_TRUE(covers::CoverOf(number).empty());
  ASSERT_TRUE(driver_->ChooseTab(form, rf::Sheet, kCoverTab));
  EXPECT_EQ(ShownOn(form), (Shown{"", "No cover", false}));
  ASSERT_TRUE(driver_->PressButton(form, rf::Ok));
  ASSERT_TRUE(Finish());
  // Looked at again after OK, so storing the recording has not brought a cover back.
  EXPECT_TRUE(covers::CoverOf(number).empty());
}

}  // namespace
}  // namespace songloft::app
