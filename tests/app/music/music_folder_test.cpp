// Reading a folder of music files into recordings, and storing them.
#include "app/music/MusicFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "app/exchange/CatalogueStore.h"
#include "support/CatalogueFixture.h"
#include "support/MusicFixture.h"

namespace songloft::app::music {
namespace {

namespace fs = std::filesystem;
using testing::MakeTone;
using testing::WriteTags;

// Writes a small tree of tagged tones, damaged files and a link before each test, then reads it
// with ReadMusicFolder or, step by step, with MusicFolderReader. One table says what goes to disk
// and a second what the recordings must hold; ExpectAlbum compares a recording with the second.
// The same comparison runs on albums fresh from the folder and on albums that went through
// AddToCatalogue and ReadCatalogue, so a field lost in storage fails as well. The tables and the
// totals in the tests hang together: a new track or changed length has to be carried through all
// of them.
struct FixtureTrack {
  const char* file;
  int seconds;
  std::map<std::string, std::string> tags;
};

// Three albums in three formats: FLAC with an album artist and guests, Ogg
// Vorbis without one, MP3 without an album tag; one damaged file, a file
// that is no audio, and a link back up the tree.
const std::map<std::string, std::string> kOneTags = {
    {"ALBUM", "Album One"},    {"ALBUMARTIST", "Ensemble \xC3\x89t\xC3\xA9"},
    {"GENRE", "Jazz"},         {"LABEL", "Blue Label"},
    {"CATALOGNUMBER", "BL-7"}, {"DATE", "1999-05-01"}};

// The first map is taken by value, so kOneTags itself stays unchanged. A name found in both maps
// takes its value from `more`.
std::map<std::string, std::string> With(std::map<std::string, std::string> tags,
                                        const std::map<std::string, std::string>& more) {
  for (const auto& [name, value] : more) tags[name] = value;
  return tags;
}

// The order of the files gives no help with the order of the tracks: by name a, b, c are tracks 3,
// 2, 1, and the rows here run 2, 1, 3, 4. Track numbers come both as "2/3" and as a plain "3". The
// file in one/sub lies a folder deeper but carries the same album tags, so it has to join Album
// One rather than make a fourth album.
const FixtureTrack kTracks[] = {
    {"one/b.flac", 2,
     With(kOneTags, {{"TRACKNUMBER", "2/3"},
                     {"TITLE", "Second \xE6\x9D\xB1"},
                     {"ARTIST", "Ensemble \xC3\x89t\xC3\xA9"}})},
    {"one/c.flac", 3,
     With(kOneTags, {{"TRACKNUMBER", "1/3"}, {"TITLE", "First"}, {"ARTIST", "Anna Solo"}})},
    {"one/a.flac", 1,
     With(kOneTags, {{"TRACKNUMBER", "3"}, {"TITLE", "Third"}, {"ARTIST", "Ben Guest"}})},
    {"one/sub/d.flac", 1,
     With(kOneTags, {{"TRACKNUMBER", "4"}, {"TITLE", "Fourth"}, {"ARTIST", "Anna Solo"}})},
    {"two/1.ogg",
     2,
     {{"ALBUM", "Album Two"},
      {"ARTIST", "Duo"},
      {"TRACKNUMBER", "1"},
      {"TITLE", "Uno"},
      {"GENRE", "Krautrock"}}},
    {"two/2.ogg",
     3,
     {{"ALBUM", "Album Two"},
      {"ARTIST", "Duo"},
      {"TRACKNUMBER", "2"},
      {"TITLE", "Dos"},
      {"GENRE", "Krautrock"}}},
    {"three/x.mp3", 2, {{"ARTIST", "Trio"}, {"TRACKNUMBER", "1"}, {"TITLE", "Ex"}}},
    {"three/y.mp3", 2, {{"ARTIST", "Trio"}, {"TRACKNUMBER", "2"}, {"TITLE", "Why"}}},
};

class MusicFolderTest : public testing::DataFolderTest {
 protected:
  // The base class goes first, because folder_ is used right after it. A failed ASSERT here makes
  // GoogleTest skip the test body, so no test runs on half a folder.
  void SetUp() override {
    DataFolderTest::SetUp();
    music_ = folder_ / "music";
    for (const FixtureTrack& track : kTracks) {
      const fs::path path = music_ / track.file;
      fs::create_directories(path.parent_path());
      ASSERT_TRUE(MakeTone(path, track.seconds)) << path;
      ASSERT_TRUE(WriteTags(path, track.tags)) << path;
    }
    // The first two files have music names and must end up in the unread list; the .txt must
    // appear neither there nor among the tracks.
    std::ofstream(music_ / "one" / "broken.flac") << "fLaC but nothing of a stream follows";
    std::ofstream(music_ / "two" / "readme.mp3") << "plain text, named as music";
    std::ofstream(music_ / "two" / "cover.txt") << "not named as music: passed over";
    // The target is relative to the folder holding the link, so three/up leads to the music folder
    // itself. Following it would meet the same albums again and again.
    fs::create_directory_symlink("..", music_ / "three" / "up");
  }

  // Finds by title, so the order of the albums does not matter. The reference points into the
  // catalogue passed in, which has to outlive it.
  const exchange::ExchangeRecording& Album(const exchange::ExchangeCatalogue& albums,
                                           std::string_view title) {
    const auto found = std::find_if(albums.begin(), albums.end(), [&](const auto& album) {
      return FieldText(album.record.title) == title;
    });
    EXPECT_NE(found, albums.end()) << title;
    // A missing album has already been reported above; the blank member gives the caller something
    // valid to compare instead of the end iterator.
    return found == albums.end() ? empty_ : *found;
  }

  fs::path music_;
  exchange::ExchangeRecording empty_ = exchange::BlankRecording();
};

struct ExpectedTrack {
  int number;
  int seconds;
  const char* title;
};

struct ExpectedAlbum {
  const char* title;
  const char* artist;  // in the Windows set
  const char* label;
  const char* number;
  const char* category;
  std::vector<ExpectedTrack> tracks;
  // Must be listed in sorted order, as ExpectAlbum sorts the names it finds before comparing.
  std::vector<std::string> performers;
  const char* notes_end;
};

// Each row follows from the tags above. The artist's accented letters are two bytes each in the
// tags and one byte here, and the character the Windows set lacks becomes "?". Album One's
// performers are the track artists who differ from its album artist. Jazz is found as a category,
// while Krautrock leaves the category empty and goes to the notes. The MP3 files have no album
// tag, so their folder's name, "three", is the title.
const ExpectedAlbum kAlbums[] = {
    {"Album One",
     "Ensemble \xC9t\xE9",
     "Blue Label",
     "BL-7",
     "JAZZ",
     {{1, 3, "First"}, {2, 2, "Second ?"}, {3, 1, "Third"}, {4, 1, "Fourth"}},
     {"Anna Solo", "Ben Guest"},
     "\r\nYear: 1999"},
    {"Album Two", "Duo", "", "", "", {{1, 2, "Uno"}, {2, 3, "Dos"}}, {}, "\r\nGenre: Krautrock"},
    {"three", "Trio", "", "", "", {{1, 2, "Ex"}, {2, 2, "Why"}}, {}, "three"},
};

void ExpectAlbum(const exchange::ExchangeRecording& album, const ExpectedAlbum& expected,
                 const fs::path& music) {
  SCOPED_TRACE(expected.title);
  EXPECT_EQ(FieldText(album.record.artist), expected.artist);
  EXPECT_EQ(FieldText(album.record.label), expected.label);
  EXPECT_EQ(FieldText(album.record.recording_number), expected.number);
  EXPECT_EQ(FieldText(album.record.category), expected.category);
  EXPECT_EQ(FieldText(album.record.format), "CD");
  int seconds = 0;
  // The loop indexes the album's tracks by the expected count, so a difference has to stop here.
  // ASSERT leaves only this function; the caller goes on with its next album.
  ASSERT_EQ(album.tracks.size(), expected.tracks.size());
  for (size_t i = 0; i < expected.tracks.size(); ++i) {
    EXPECT_EQ(int{album.tracks[i].record.track_number}, expected.tracks[i].number) << i;
    EXPECT_EQ(int{album.tracks[i].record.track_time}, expected.tracks[i].seconds) << i;
    EXPECT_EQ(FieldText(album.tracks[i].record.title), expected.tracks[i].title) << i;
    seconds += expected.tracks[i].seconds;
  }
  // The album's length is the sum of its tracks: for Album One 3 + 2 + 1 + 1 = 7 seconds.
  EXPECT_EQ(int{album.record.length}, seconds);
  std::vector<std::string> performers;
  for (const auto& performer : album.performers) {
    performers.emplace_back(FieldText(performer.record.performersDetails));
  }
  std::sort(performers.begin(), performers.end());
  EXPECT_EQ(performers, expected.performers);
  const std::string notes = exchange::TrimmedNotes(album.notes);
  // Only the start and the end of the notes are pinned; whatever stands between them is not
  // compared.
  EXPECT_TRUE(notes.starts_with("Imported from " + music.string())) << notes;
  EXPECT_TRUE(notes.ends_with(expected.notes_end)) << notes;
}

TEST_F(MusicFolderTest, MakesOneRecordingOfEachAlbumAndListsWhatItCannotRead) {
  exchange::ExchangeCatalogue albums;
  std::vector<UnreadFile> unread;
  ReadMusicFolder(music_, albums, unread);
  ASSERT_EQ(albums.size(), 3u);
  for (const ExpectedAlbum& expected : kAlbums) {
    ExpectAlbum(Album(albums, expected.title), expected, music_);
  }
  std::vector<std::string> paths;
  for (const UnreadFile& file : unread) paths.push_back(file.path);
  std::sort(paths.begin(), paths.end());
  // The list is exact, so it also proves that cover.txt was passed over without a report. It is
  // written in sorted order: one, three, two.
  EXPECT_EQ(paths, (std::vector<std::string>{(music_ / "one/broken.flac").string(),
                                             (music_ / "three/up").string(),
                                             (music_ / "two/readme.mp3").string()}));
}

TEST_F(MusicFolderTest, StepsCountTheFilesFirstAndNeverPassTheirTotal) {
  MusicFolderReader reader(music_);
  size_t steps = 0;
  while (reader.Step(1)) {
    ++steps;
    // While the reader is still counting, its total may be incomplete, so only the relation
    // between the two figures is checked in that phase.
    EXPECT_LE(reader.Done(), reader.Total());
    if (!reader.Counting()) {
      // Eight tracks plus broken.flac and readme.mp3 make 10: files count by their names, before
      // it is known whether they can be read. The .txt and the link are not counted.
      EXPECT_EQ(reader.Total(), std::size(kTracks) + 2);
    }
  }
  EXPECT_EQ(reader.Done(), std::size(kTracks) + 2);
  // More than 16 steps of size one are expected, because the files are gone through once to count
  // and once to read. Counting the whole tree in a single step would fall short of that.
  EXPECT_GT(steps, 2 * std::size(kTracks));
}

TEST_F(MusicFolderTest, StoresTheAlbumsAndReadsThemBackWithTheirLinks) {
  exchange::ExchangeCatalogue albums;
  std::vector<UnreadFile> unread;
  ReadMusicFolder(music_, albums, unread);
  std::vector<bool> stored;
  std::string error;
  ASSERT_TRUE(FindAlbumsStored(albums, stored, error)) << error;
  // One flag for each album, in the order of `albums`.
  EXPECT_EQ(stored, std::vector<bool>(3, false));
  exchange::ImportCounts counts;
  ASSERT_TRUE(exchange::AddToCatalogue(albums, {}, counts, error)) << error;
  EXPECT_EQ(counts.recordings, 3);
  // 4 + 2 + 2 tracks; the two performers are the guests of Album One.
  EXPECT_EQ(counts.tracks, 8);
  EXPECT_EQ(counts.performers, 2);

  exchange::ExchangeCatalogue back;
  ASSERT_TRUE(exchange::ReadCatalogue(back, error)) << error;
  ASSERT_EQ(back.size(), 3u);
  for (const ExpectedAlbum& expected : kAlbums) {
    const exchange::ExchangeRecording& album = Album(back, expected.title);
    ExpectAlbum(album, expected, music_);
    // Storing gives each recording a number above zero, and its tracks and performers must carry
    // that same number, since it is what links them.
    EXPECT_GT(int{album.record.reference_number}, 0);
    for (const auto& track : album.tracks) {
      EXPECT_EQ(int{track.record.reference_number}, int{album.record.reference_number});
    }
    for (const auto& performer : album.performers) {
      EXPECT_EQ(int{performer.record.reference_number}, int{album.record.reference_number});
    }
  }
  // The same folder again: every album is in the catalogue already, by
  // title and artists even where its label was changed meanwhile.
  AssignText(albums[0].record.label, "Another");
  ASSERT_TRUE(FindAlbumsStored(albums, stored, error)) << error;
  EXPECT_EQ(stored, std::vector<bool>(3, true));
}

TEST_F(MusicFolderTest, ReportsAFolderItCannotRead) {
  // Permissions do not hold root back, so the folder would be read and the checks below would
  // fail.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  fs::permissions(music_ / "two", fs::perms::none);
  exchange::ExchangeCatalogue albums;
  std::vector<UnreadFile> unread;
  ReadMusicFolder(music_, albums, unread);
  // Given back before anything is checked, since a folder without rights cannot be emptied or
  // removed by an ordinary user.
  fs::permissions(music_ / "two", fs::perms::owner_all);
  // One closed folder must not end the reading: the albums in one and three still come through.
  EXPECT_EQ(albums.size(), 2u);
  EXPECT_TRUE(std::any_of(unread.begin(), unread.end(), [&](const UnreadFile& file) {
    return file.path == (music_ / "two").string();
  }));
}

TEST_F(MusicFolderTest, AFolderThatIsMissingOrNoFolderIsReportedAsUnread) {
  // The first path does not exist; the second exists but is a file. Both must give a single entry
  // that names the path as it was passed in.
  for (const fs::path& folder : {music_ / "none", music_ / "two" / "cover.txt"}) {
    SCOPED_TRACE(folder);
    exchange::ExchangeCatalogue albums;
    std::vector<UnreadFile> unread;
    ReadMusicFolder(folder, albums, unread);
    EXPECT_TRUE(albums.empty());
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_EQ(unread[0].path, folder.string());
    EXPECT_TRUE(unread[0].reason.starts_with("the folder cannot be read")) << unread[0].reason;
  }
}

}  // namespace
}  // namespace songloft::app::music
