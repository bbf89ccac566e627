// The tags and lengths of every audio format the folder import reads, each
// from a file written by its own encoder at test time.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/music/MusicFolder.h"
#include "support/CatalogueFixture.h"
#include "support/MusicFixture.h"

namespace songloft::app::music {
namespace {

namespace fs = std::filesystem;
using testing::MakeTone;
using testing::WriteTags;

struct FormatCase {
  const char* extension;
  const char* album;
  const char* artist;
};

// Containers whose tags TagLib keeps in different places: Xiph comments in
// Opus, MP4 atoms in M4A, an ID3v2 chunk in WAV.
const FormatCase kFormats[] = {
    {".opus", "Opus Album", "Opus Player"},
    {".m4a", "Aac Album", "Aac Player"},
    {".wav", "Wave Album", "Wave Player"},
};

class MusicFormatsTest : public testing::DataFolderTest {};

TEST_F(MusicFormatsTest, OpusAacAndWaveGiveTheirAlbumsTracksAndSeconds) {
  const fs::path music = folder_ / "music";
  for (const FormatCase& format : kFormats) {
    const fs::path album = music / format.album;
    fs::create_directories(album);
    for (int track = 1; track <= 2; ++track) {
      const fs::path path = album / ("t" + std::to_string(track) + format.extension);
      ASSERT_TRUE(MakeTone(path, track + 1)) << path;
      ASSERT_TRUE(
          WriteTags(path, {{"ALBUM", format.album},
                           {"ARTIST", format.artist},
                           {"TRACKNUMBER", std::to_string(track)},
                           {"TITLE", std::string(format.album) + " " + std::to_string(track)}}))
          << path;
    }
  }
  exchange::ExchangeCatalogue albums;
  std::vector<UnreadFile> unread;
  ReadMusicFolder(music, albums, unread);
  for (const UnreadFile& file : unread) ADD_FAILURE() << file.path << ": " << file.reason;
  ASSERT_EQ(albums.size(), std::size(kFormats));
  for (const FormatCase& format : kFormats) {
    SCOPED_TRACE(format.extension);
    const auto found = std::find_if(albums.begin(), albums.end(), [&](const auto& album) {
      return FieldText(album.record.title) == format.album;
    });
    ASSERT_NE(found, albums.end());
    EXPECT_EQ(FieldText(found->record.artist), format.artist);
    ASSERT_EQ(found->tracks.size(), 2u);
    for (int track = 1; track <= 2; ++track) {
      const auto& stored = found->tracks[static_cast<size_t>(track - 1)].record;
      EXPECT_EQ(int{stored.track_number}, track);
      EXPECT_EQ(FieldText(stored.title), std::string(format.album) + " " + std::to_string(track));
      // Encoders pad a little; the whole seconds stay those of the tone.
      EXPECT_EQ(int{stored.track_time}, track + 1);
    }
    EXPECT_EQ(int{found->record.length}, 2 + 3);
  }
}

}  // namespace
}  // namespace songloft::app::music
