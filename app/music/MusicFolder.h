// Reading a folder of music files into recordings for the catalogue: every
// audio file below the folder is read with TagLib, and the files of one
// album (its title and album artist, or its folder where the tags name no
// album) become one recording with its tracks and performers. The reading
// goes a step at a time, so that a window can show its progress and stop it;
// what it holds grows with the albums and the files it cannot read, not with
// the files read.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/exchange/ExchangeCatalogue.h"

namespace songloft::app::music {

// A file or folder that could not be read, and why (program texts).
struct UnreadFile {
  std::string path;
  std::string reason;
};

// The tags of one audio file, in UTF-8 as TagLib gives them.
struct FileTags {
  std::string album;
  std::string album_artist;
  std::string artist;
  std::string title;
  std::string genre;
  std::string label;
  std::string catalogue_number;
  int track = 0;
  int year = 0;
  int seconds = 0;
  bool picture = false;  // a picture is embedded in the tags
};

// The tags of the audio file at `path`; false with the reason when it is no
// audio file TagLib can read or its tags are damaged.
bool ReadTags(const std::filesystem::path& path, FileTags& tags, std::string& reason);

// The first picture embedded in the tags of the audio file at `path`;
// false when there is none or the file cannot be read.
bool ReadEmbeddedPicture(const std::filesystem::path& path, std::string& bytes);

// Where an album's cover comes from: the first of its files with a picture
// in its tags, else an image beside its files (cover.jpg, folder.jpg or
// front.png, in any case); both empty when it has none.
struct CoverSource {
  std::filesystem::path tagged;
  std::filesystem::path image;
};

// Stores each album's cover, read from its source, as the cover of the
// recording numbered as `numbers` says (the numbers the albums were added
// under, in the same order). Told in `refused` for each image that cannot
// be read or is refused (a recording whose album brings no cover is left
// without one); the number of covers stored.
std::size_t StoreAlbumCovers(const std::vector<CoverSource>& sources,
                             const std::vector<int32_t>& numbers, std::vector<UnreadFile>& refused);

// Whether the name ends as an audio file's does (.flac, .mp3, .ogg, .oga,
// .opus, .m4a, .mp4, .aac, .wav; any case).
bool IsAudioName(const std::filesystem::path& path);

class MusicFolderReader {
 public:
  explicit MusicFolderReader(std::filesystem::path folder);
  ~MusicFolderReader();
  MusicFolderReader(const MusicFolderReader&) = delete;
  MusicFolderReader& operator=(const MusicFolderReader&) = delete;

  // Does up to `files` files' worth of work: first the folder is walked to
  // count its audio files, then they are read. False once all is done.
  bool Step(std::size_t files);
  std::size_t Done() const { return read_; }
  std::size_t Total() const { return total_; }
  bool Counting() const { return counting_; }

  // The recordings made so far (all of them once Step is false), in the
  // order their first file was met, and what could not be read.
  exchange::ExchangeCatalogue Albums() const;
  // Each album's cover, in the order of Albums().
  std::vector<CoverSource> Covers() const;
  const std::vector<UnreadFile>& Unread() const { return unread_; }

 private:
  struct Walk;
  struct Album {
    std::string artist;  // album artist, else the first file's artist
    std::string folder;
    std::string title;
    FileTags first;
    CoverSource cover;
    struct Track {
      int number;
      std::string file;
      std::string title;
      std::string artist;
      int seconds;
    };
    std::vector<Track> tracks;
  };

  void Add(const std::filesystem::path& file);

  std::filesystem::path folder_;
  std::unique_ptr<Walk> walk_;
  bool counting_ = true;
  std::size_t total_ = 0;
  std::size_t read_ = 0;
  std::map<std::string, std::size_t> album_index_;
  std::vector<Album> albums_;
  std::vector<UnreadFile> unread_;
};

// Reads the whole folder at once (tests and the benchmark).
void ReadMusicFolder(const std::filesystem::path& folder, exchange::ExchangeCatalogue& albums,
                     std::vector<UnreadFile>& unread);

// For each album, whether the catalogue of the current directory holds a
// recording of the same title and artists; false, with a sentence in
// `error`, when it cannot be read.
bool FindAlbumsStored(const exchange::ExchangeCatalogue& albums, std::vector<bool>& stored,
                      std::string& error);

}  // namespace songloft::app::music
