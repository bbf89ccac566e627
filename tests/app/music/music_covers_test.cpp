// The covers a music folder import takes: the first picture embedded in an
// album's files, else an image beside them, stored under the number the
// album was added as; one beyond the limits is told, not taken.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/covers/CoverFiles.h"
#include "app/exchange/CatalogueStore.h"
#include "app/music/MusicFolder.h"
#include "support/CatalogueFixture.h"
#include "support/CoverImages.h"
#include "support/MusicFixture.h"

namespace songloft::app::music {
namespace {

namespace fs = std::filesystem;

std::string Content(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class MusicCoversTest : public testing::DataFolderTest {
 protected:
  void Track(const std::string& file, const std::string& album, int number) {
    const fs::path path = folder_ / "music" / file;
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(testing::MakeTone(path, 1)) << path;
    ASSERT_TRUE(testing::WriteTags(
        path, {{"ALBUM", album}, {"ARTIST", "Someone"}, {"TRACKNUMBER", std::to_string(number)}}))
        << path;
  }
};

TEST_F(MusicCoversTest, EachAlbumGetsItsOwnCoverUnderTheNumberItWasAddedAs) {
  const std::string red = testing::EncodedImage(30, 30, "PNG", 0xFF0000);
  const std::string green = testing::EncodedImage(40, 30, "JPEG", 0x00FF00);
  const std::string blue = testing::EncodedImage(30, 40, "JPEG", 0x0000FF);
  const std::string grey = testing::EncodedImage(20, 20, "PNG", 0x808080);
  // The second file holds the picture: the first that has one counts.
  Track("tagged/1.flac", "Tagged", 1);
  Track("tagged/2.flac", "Tagged", 2);
  ASSERT_TRUE(testing::EmbedPicture(folder_ / "music/tagged/2.flac", red, "image/png"));
  // Embedded wins over an image beside.
  Track("mp3/1.mp3", "Mp3", 1);
  ASSERT_TRUE(testing::EmbedPicture(folder_ / "music/mp3/1.mp3", green, "image/jpeg"));
  Write(folder_ / "music/mp3/folder.jpg", grey);
  // Beside alone, in any case: cover.jpg before folder.jpg before front.png.
  Track("beside/1.ogg", "Beside", 1);
  Write(folder_ / "music/beside/Cover.JPG", blue);
  Write(folder_ / "music/beside/front.png", grey);
  Track("front/1.ogg", "Front", 1);
  Write(folder_ / "music/front/FRONT.PNG", grey);
  Track("bare/1.ogg", "Bare", 1);
  // Too large: told, and no cover.
  Track("huge/1.ogg", "Huge", 1);
  Write(folder_ / "music/huge/cover.jpg", testing::PngHeaderOnly(20000, 20000));

  // Covers left under the numbers the import will use go.
  std::string error;
  const std::string stale = testing::EncodedImage(10, 10, "PNG", 0x123456);
  for (int32_t number = 1; number <= 6; ++number) {
    ASSERT_TRUE(covers::StoreCover(number, stale, error)) << error;
  }

  exchange::ExchangeCatalogue albums;
  std::vector<UnreadFile> unread;
  MusicFolderReader reader(folder_ / "music");
  while (reader.Step(64)) {
  }
  albums = reader.Albums();
  const std::vector<CoverSource> sources = reader.Covers();
  ASSERT_EQ(albums.size(), 6U);
  ASSERT_EQ(sources.size(), 6U);
  exchange::ImportCounts counts;
  ASSERT_TRUE(exchange::AddToCatalogue(albums, {}, counts, error)) << error;
  ASSERT_EQ(counts.numbers.size(), 6U);
  std::vector<UnreadFile> refused;
  EXPECT_EQ(StoreAlbumCovers(sources, counts.numbers, refused), 4U);
  ASSERT_EQ(refused.size(), 1U);
  EXPECT_EQ(refused[0].path, (folder_ / "music/huge/cover.jpg").string());
  EXPECT_EQ(refused[0].reason,
            "no cover: The image is 20000 x 20000 pixels, more than a cover may be (8000 x 8000).");

  const std::map<std::string, std::string> expected = {{"Tagged", red},  {"Mp3", green},
                                                       {"Beside", blue}, {"Front", grey},
                                                       {"Bare", ""},     {"Huge", ""}};
  exchange::ExchangeCatalogue back;
  ASSERT_TRUE(exchange::ReadCatalogue(back, error)) << error;
  ASSERT_EQ(back.size(), 6U);
  for (const exchange::ExchangeRecording& recording : back) {
    const std::string title(FieldText(recording.record.title));
    SCOPED_TRACE(title);
    const fs::path cover = covers::CoverOf(recording.record.reference_number);
    EXPECT_EQ(cover.empty() ? std::string() : Content(cover), expected.at(title));
  }
}

}  // namespace
}  // namespace songloft::app::music
