// Cover files: which images are taken and which refused in words, how a
// cover is stored and found, and what a crash in the middle of a record
// operation's move leaves.
#include "app/covers/CoverFiles.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/CoverImages.h"

namespace songloft::app::covers {
namespace {

namespace fs = std::filesystem;

// Runs the cover functions against real files in a folder that the fixture makes the current
// directory, since the covers folder is a relative path. The images are made in memory, either
// encoded whole or as a PNG with a header and no rows. Names and Content read the disk directly,
// so the results do not rest on CoverOf alone. Moves are tried in two ways: in a forked child that
// ends abruptly, for what a crash leaves, and within this process, for giving a move up.
std::string Encoded(int width, int height, const char* format) {
  std::string bytes = testing::EncodedImage(width, height, format);
  EXPECT_FALSE(bytes.empty()) << format;
  return bytes;
}

using testing::PngHeaderOnly;

class CoverFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    // The process id keeps test programs running at the same time apart. A folder left by an
    // earlier process with the same id is removed first.
    folder_ = fs::temp_directory_path() / ("covers-test-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::current_path(folder_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }

  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    std::error_code none;
    // With an error code the iterator does not throw. A covers folder that does not exist yet
    // gives an empty list.
    for (const auto& entry : fs::directory_iterator(kCoversFolder, none)) {
      names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::string Content(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path folder_;
  fs::path previous_;
};

TEST_F(CoverFilesTest, ImagesAreTakenByTheirContentAndRefusedInWordsBeyondTheLimits) {
  const std::string png = Encoded(40, 30, "PNG");
  struct Case {
    const char* what;
    std::string bytes;
    std::string extension;  // empty: refused
    std::string error;
  };
  // The limit holds for each side, not for the area: 8001 x 10 is refused for its size, while 8000
  // x 8 passes that check and fails only when decoded.
  const Case cases[] = {
      {"a PNG", png, "png", ""},
      {"a JPEG", Encoded(64, 64, "JPEG"), "jpg", ""},
      {"a BMP", Encoded(8, 8, "BMP"), "bmp", ""},
      // Within the limits, so decoded: its rows are missing.
      {"the widest", PngHeaderOnly(8000, 8), "", "The image cannot be read"},
      {"20,000 x 20,000", PngHeaderOnly(20000, 20000), "",
       "The image is 20000 x 20000 pixels, more than a cover may be (8000 x 8000)."},
      {"one side too wide", PngHeaderOnly(8001, 10), "",
       "The image is 8001 x 10 pixels, more than a cover may be (8000 x 8000)."},
      {"cut short", png.substr(0, png.size() - 20), "", "The image cannot be read"},
      {"text", "no picture at all", "", "The file is no JPEG, PNG, GIF or BMP image."},
      {"nothing", "", "", "The file is no JPEG, PNG, GIF or BMP image."},
      {"more bytes than a cover may have", std::string(kLargestCoverBytes + 1, 'x'), "",
       "The image is 20 MB, more than a cover may be (20 MB)."},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    // Starts as a value no case expects, so an extension that was never set cannot pass for a
    // right one.
    std::string extension = "?";
    std::string error;
    const bool taken = CheckImage(test.bytes, extension, error);
    EXPECT_EQ(taken, !test.extension.empty());
    if (taken) {
      EXPECT_EQ(extension, test.extension);
    } else {
      // Only the beginning is compared, which leaves room for more detail after the expected
      // words.
      EXPECT_TRUE(error.starts_with(test.error)) << error;
    }
  }
}

TEST_F(CoverFilesTest, AFileLargerThanACoverIsRefusedBeforeItIsRead) {
  const fs::path big = folder_ / "big.png";
  std::ofstream(big) << "x";
  fs::resize_file(big, kLargestCoverBytes + 1);  // sparse: nothing of it is written
  std::string bytes;
  std::string error;
  // The content is no image either, so an error that speaks of the size shows that the size was
  // judged first.
  EXPECT_FALSE(ReadImageFile(big, bytes, error));
  EXPECT_EQ(error, big.string() + " is 20 MB, more than a cover may be (20 MB).");
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(StoreCoverFrom(3, big, error));
  EXPECT_TRUE(CoverOf(3).empty());
}

TEST_F(CoverFilesTest, ACoverReplacesTheOneBeforeItWhateverItsFormatAndIsRemoved) {
  const std::string jpeg = Encoded(20, 20, "JPEG");
  const std::string png = Encoded(30, 20, "PNG");
  std::string error;
  ASSERT_TRUE(StoreCover(12, jpeg, error)) << error;
  EXPECT_EQ(CoverOf(12), fs::path("covers/12.jpg"));
  ASSERT_TRUE(StoreCover(12, png, error)) << error;
  EXPECT_EQ(CoverOf(12), fs::path("covers/12.png"));
  EXPECT_EQ(Content(CoverOf(12)), png);
  ASSERT_TRUE(StoreCover(-4, jpeg, error)) << error;
  // There is no 12.jpg in the list, so storing the PNG removed the JPEG. The minus sign sorts
  // before the digits, which puts -4 first.
  EXPECT_EQ(Names(), (std::vector<std::string>{"-4.jpg", "12.png"}));

  // A refused image leaves the cover as it was.
  EXPECT_FALSE(StoreCover(12, PngHeaderOnly(20000, 20000), error));
  EXPECT_EQ(Content(CoverOf(12)), png);

  EXPECT_TRUE(RemoveCover(12, error)) << error;
  EXPECT_TRUE(CoverOf(12).empty());
  EXPECT_TRUE(RemoveCover(12, error)) << error;  // none: nothing to do
  EXPECT_EQ(Names(), std::vector<std::string>{"-4.jpg"});
}

// The move a record operation makes, as far as `steps` go, in a child that
// then ends as a crash would end it, without a destructor.
void CrashAfter(int steps, bool renumber) {
  // The child gets its own copy of the memory but shares the disk, so what its move did to the
  // files is all that remains for the parent to see.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto* move = new CoverMove;  // never destroyed: the crash
    std::string error;
    const bool prepared =
        renumber ? move->PrepareRenumber(5, 9, error) : move->PrepareDelete(5, error);
    if (steps > 1 && prepared) move->Commit();
    // Unlike exit, _exit runs no exit handlers and flushes no streams, so the child neither cleans
    // up nor repeats the test program's buffered output. The code tells the parent whether the
    // move was prepared.
    _exit(prepared ? 0 : 1);
  }
  int status = 0;
  // Waiting also reaps the child, so that its process is gone by the time RemoveLeftAside looks at
  // what it left.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(CoverFilesTest, ACrashInAMoveLeavesACoverMissingAtWorstNeverUnderAnotherNumber) {
  struct Case {
    const char* what;
    bool renumber;
    int steps;                      // 1: crash between prepare and commit; 2: after both
    std::vector<std::string> left;  // after the start that follows
  };
  // Before the commit the covers of both numbers are aside, so a crash there loses them and only 6
  // remains. After the commit of a renumber, 5's cover stands under 9.
  const Case cases[] = {
      {"delete, before the commit", false, 1, {"6.jpg"}},
      {"delete, after it", false, 2, {"6.jpg"}},
      {"renumber, before the commit", true, 1, {"6.jpg"}},
      {"renumber, after it", true, 2, {"6.jpg", "9.jpg"}},
  };
  // The widths differ, so the two files differ in content and a mix-up of covers would show.
  const std::string five = Encoded(10, 10, "JPEG");
  const std::string six = Encoded(11, 10, "JPEG");
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    fs::remove_all(kCoversFolder);
    std::string error;
    ASSERT_TRUE(StoreCover(5, five, error) && StoreCover(6, six, error)) << error;
    // A cover already under the new number, with another extension and other content. If it came
    // back as 9's cover, the comparison with 5's content would fail.
    if (test.renumber) std::ofstream(fs::path(kCoversFolder) / "9.png") << "left under 9";
    CrashAfter(test.steps, test.renumber);
    // Whatever the crash left, 5 has no cover and 9 none but 5's.
    EXPECT_TRUE(CoverOf(5).empty());
    if (!CoverOf(9).empty()) {
      EXPECT_EQ(Content(CoverOf(9)), five);
    }
    // The checks above come before this call, so they see the folder just as the crash left it.
    RemoveLeftAside();
    EXPECT_EQ(Names(), test.left);
    EXPECT_EQ(Content(CoverOf(6)), six);
  }
}

TEST_F(CoverFilesTest, AMoveAbandonedPutsTheCoverBackAndOneOfARunningProgramStaysAside) {
  std::string error;
  const std::string five = Encoded(10, 10, "PNG");
  ASSERT_TRUE(StoreCover(5, five, error)) << error;
  {
    CoverMove move;
    ASSERT_TRUE(move.PrepareRenumber(5, 9, error)) << error;
    EXPECT_TRUE(CoverOf(5).empty());
    EXPECT_TRUE(CoverOf(9).empty());
    // This process still runs: its cover aside is not taken from it.
    RemoveLeftAside();
    // Asserted rather than expected, because the next line takes the first name.
    ASSERT_EQ(Names().size(), 1U);
    EXPECT_TRUE(Names()[0].starts_with(".aside-")) << Names()[0];
    move.Abandon();
  }
  EXPECT_EQ(Content(CoverOf(5)), five);
  {
    CoverMove move;
    ASSERT_TRUE(move.PrepareDelete(5, error)) << error;
  }  // ended without a commit: abandoned
  // Here the destructor alone put the cover back, where the block before called Abandon.
  EXPECT_EQ(Content(CoverOf(5)), five);
  EXPECT_EQ(Names(), std::vector<std::string>{"5.png"});
}

}  // namespace
}  // namespace songloft::app::covers
