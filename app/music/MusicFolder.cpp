// Reading a folder of music files (see MusicFolder.h).
#include "app/music/MusicFolder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include "app/catalogue/StoredTime.h"
#include "app/covers/CoverFiles.h"
#include "app/exchange/StoredAlready.h"
#include "values/Utf8.h"

namespace songloft::app::music {
namespace {

namespace fs = std::filesystem;

// Walks a folder tree twice, once to count its audio files and once to read their tags, and
// gathers the files into albums that become catalogue recordings. Step drives both walks:
// Walk::Next hands out one path at a time, Add files it under an album key, and Albums and Covers
// copy out what was gathered in one shared order. StoreAlbumCovers comes last, once the recordings
// have numbers, and pairs covers with numbers by position. Text stays in UTF-8 while it is grouped
// and compared, and goes into the Windows set only for a record or a report.
std::string Upper(std::string_view text) {
  std::string upper(text);
  // toupper is undefined for most negative values, so a byte above 127 has to pass through
  // unsigned char first.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Tags and paths in the Windows set, a character it lacks as "?".
std::string Windows(std::string_view utf8) {
  return values::Utf8ToWindowsShown(utf8);
}

// Takes only the first value of a key that has several. A missing key, an empty list and a value
// of blanks alone all give an empty string, which ReadTags and Add treat as no tag.
std::string First(const TagLib::PropertyMap& properties, const char* key) {
  const auto found = properties.find(key);
  if (found == properties.end() || found->second.isEmpty()) return {};
  std::string text = found->second.front().to8Bit(true);
  // Blanks at either end say nothing and would split an album.
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  // The search from the end cannot fail, since a character other than a blank was found above. For
  // " Live " begin is 1 and the last letter is at 4, so 4 characters are kept.
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// The leading number of "7", "07/12" or "1999-05-01"; 0 when there is none.
int LeadingNumber(std::string_view text) {
  int number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    number = number * 10 + (c - '0');
    // Stops long before the int could overflow and keeps the result within int16_t, to which
    // Albums casts the track number: 32767 passes, 32768 gives 0 as if there were no number.
    if (number > 32767) return 0;
  }
  return number;
}

// Passes over picture frames that hold no bytes, and frames TagLib did not parse as pictures, so
// an empty first frame does not hide a good second one.
TagLib::ByteVector Id3v2Picture(TagLib::ID3v2::Tag* tag) {
  if (tag == nullptr) return {};
  for (TagLib::ID3v2::Frame* frame : tag->frameList("APIC")) {
    if (auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame)) {
      if (!picture->picture().isEmpty()) return picture->picture();
    }
  }
  return {};
}

TagLib::ByteVector FirstPicture(const TagLib::List<TagLib::FLAC::Picture*>& pictures) {
  for (TagLib::FLAC::Picture* picture : pictures) {
    if (!picture->data().isEmpty()) return picture->data();
  }
  return {};
}

TagLib::ByteVector XiphPicture(TagLib::Ogg::XiphComment* tag) {
  return tag == nullptr ? TagLib::ByteVector() : FirstPicture(tag->pictureList());
}

// The first picture in the file's tags, whatever its kind of tag (TagLib's
// byte vectors share their bytes); empty when there is none.
TagLib::ByteVector EmbeddedPicture(TagLib::File* file) {
  // A FLAC file can hold pictures in blocks of its own and in its Xiph comment. The blocks go
  // first, and the comment is asked only when they give none.
  if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
    const TagLib::ByteVector picture = FirstPicture(flac->pictureList());
    return picture.isEmpty() ? XiphPicture(flac->xiphComment()) : picture;
  }
  if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) return Id3v2Picture(mpeg->ID3v2Tag());
  if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file))
    return Id3v2Picture(wav->ID3v2Tag());
  if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(file))
    return XiphPicture(vorbis->tag());
  if (auto* opus = dynamic_cast<TagLib::Ogg::Opus::File*>(file)) return XiphPicture(opus->tag());
  if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
    TagLib::MP4::Tag* tag = mp4->tag();
    if (tag == nullptr || !tag->contains("covr")) return {};
    for (const TagLib::MP4::CoverArt& cover : tag->item("covr").toCoverArtList()) {
      if (!cover.data().isEmpty()) return cover.data();
    }
  }
  // Reached by a kind of file not tried above, and by an MP4 file whose covers are all empty.
  return {};
}

// An image beside the album's files that names itself its cover.
fs::path ImageBeside(const fs::path& folder) {
  // In order of preference, and in upper case because the names are compared after Upper.
  static const std::string kNames[] = {"COVER.JPG", "FOLDER.JPG", "FRONT.PNG"};
  std::error_code error;
  fs::path found;
  // The place in kNames of the best image so far, at first one past the end. Only names before it
  // are still tried, so folder.jpg (1) gives way to a cover.jpg (0) met later, but not the other
  // way round, whatever order the directory lists them in.
  std::size_t rank = std::size(kNames);
  // With an error code given, a folder that cannot be opened yields the end iterator, so the loop
  // does not run and the result is an empty path.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string name = Upper(entry.path().filename().string());
    for (std::size_t i = 0; i < rank; ++i) {
      std::error_code ignored;
      if (name == kNames[i] && entry.is_regular_file(ignored)) {
        found = entry.path();
        rank = i;
      }
    }
  }
  return found;
}

// Clamps while the value is still 64 bits wide. The cast alone would wrap, turning 40000 seconds
// into -25536.
int16_t StoredSeconds(int64_t seconds) {
  return static_cast<int16_t>(std::clamp<int64_t>(seconds, 0, kLongestStoredSeconds));
}

// Only a whole match counts, case aside, and the choices have to be in upper case to be found. An
// empty result tells Albums to put the genre in the notes instead.
std::string Genre(std::string_view genre) {
  const std::string upper = Upper(genre);
  for (std::string_view choice : kCategoryChoices) {
    if (upper == choice) return std::string(choice);
  }
  return {};
}

}  // namespace

bool IsAudioName(const fs::path& path) {
  static const std::set<std::string> kExtensions = {".FLAC", ".MP3", ".OGG", ".OGA", ".OPUS",
                                                    ".M4A",  ".MP4", ".AAC", ".WAV"};
  // A file named just ".mp3" has no extension for std::filesystem and so does not count as audio.
  return kExtensions.contains(Upper(path.extension().string()));
}

bool ReadTags(const fs::path& path, FileTags& tags, std::string& reason) {
  // Cleared first, so that a failed read leaves nothing of an earlier file behind.
  tags = FileTags{};
  // The true asks for the audio properties, which the sample rate test and the length below need.
  // ReadEmbeddedPicture passes false, as it wants only the tags.
  TagLib::FileRef file(path.c_str(), true, TagLib::AudioProperties::Average);
  if (file.isNull() || file.file() == nullptr || !file.file()->isValid()) {
    reason = "not an audio file that can be read, or its tags are damaged";
    return false;
  }
  // TagLib takes a file of any bytes for MP3 when its name says so; one
  // without a sample rate holds no sound it found.
  if (file.audioProperties() == nullptr || file.audioProperties()->sampleRate() <= 0) {
    reason = "no sound in it that can be read";
    return false;
  }
  // TagLib maps the tag names of each format to common keys here, so the same lookups serve ID3,
  // Xiph and MP4 tags.
  const TagLib::PropertyMap properties = file.file()->properties();
  tags.album = First(properties, "ALBUM");
  tags.album_artist = First(properties, "ALBUMARTIST");
  tags.artist = First(properties, "ARTIST");
  tags.title = First(properties, "TITLE");
  tags.genre = First(properties, "GENRE");
  tags.label = First(properties, "LABEL");
  if (tags.label.empty()) tags.label = First(properties, "ORGANIZATION");
  if (tags.label.empty()) tags.label = First(properties, "PUBLISHER");
  tags.catalogue_number = First(properties, "CATALOGNUMBER");
  tags.track = LeadingNumber(First(properties, "TRACKNUMBER"));
  tags.year = LeadingNumber(First(properties, "DATE"));
  tags.seconds = std::max(0, file.audioProperties()->lengthInSeconds());
  // Only the fact is kept, not the bytes. ReadEmbeddedPicture opens the file again when the cover
  // is stored, so no images are held while the folder is read.
  tags.picture = !EmbeddedPicture(file.file()).isEmpty();
  return true;
}

bool ReadEmbeddedPicture(const fs::path& path, std::string& bytes) {
  TagLib::FileRef file(path.c_str(), false);
  if (file.isNull() || file.file() == nullptr || !file.file()->isValid()) return false;
  const TagLib::ByteVector picture = EmbeddedPicture(file.file());
  bytes.assign(picture.data(), picture.size());
  return !picture.isEmpty();
}

std::size_t StoreAlbumCovers(const std::vector<CoverSource>& sources,
                             const std::vector<int32_t>& numbers,
                             std::vector<UnreadFile>& refused) {
  std::size_t stored = 0;
  // The two lists are matched by position, and the loop ends with the shorter one.
  for (std::size_t i = 0; i < sources.size() && i < numbers.size(); ++i) {
    const CoverSource& source = sources[i];
    // Each album tries one source only: when the picture in the tags fails, the image beside the
    // files is not tried in its place.
    const fs::path& from = source.tagged.empty() ? source.image : source.tagged;
    std::string bytes;
    std::string error;
    if (!from.empty()) {
      bool read = true;
      if (!source.tagged.empty()) {
        read = ReadEmbeddedPicture(from, bytes);
        if (!read) error = "its picture cannot be read again";
      } else {
        read = covers::ReadImageFile(from, bytes, error);
      }
      if (read && covers::StoreCover(numbers[i], bytes, error)) {
        ++stored;
        // A stored cover must skip the removal below, which would delete it again.
        continue;
      }
      refused.push_back({Windows(from.string()), "no cover: " + error});
    }
    // Whatever lies under a number just added is no cover of its recording.
    if (!covers::RemoveCover(numbers[i], error)) refused.push_back({"", error});
  }
  return stored;
}

// A walk of the folder tree that enters each folder once, however many
// links lead to it, so that a link to a folder above it ends.
struct MusicFolderReader::Walk {
  // One open folder. The last level is the deepest, and those before it are its parents, each
  // waiting at its next entry.
  struct Level {
    fs::directory_iterator at;
  };
  std::vector<Level> levels;
  // Device and inode name a folder whatever path leads to it. Entries stay after the folder is
  // left, so a second link to it elsewhere in the tree is caught as well as a loop.
  std::set<std::pair<dev_t, ino_t>> entered;
  std::vector<UnreadFile>* unread = nullptr;  // where folders not read are told; none: not told

  void Tell(const fs::path& path, std::string reason) {
    if (unread != nullptr) unread->push_back({Windows(path.string()), std::move(reason)});
  }

  void Enter(const fs::path& folder) {
    struct stat status {};
    // stat follows links, so a link gives the identity of the folder it leads to and not its own.
    if (::stat(folder.c_str(), &status) != 0) {
      Tell(folder, "the folder cannot be read");
      return;
    }
    if (!entered.insert({status.st_dev, status.st_ino}).second) {
      Tell(folder, "a link to a folder read already, not followed");
      return;
    }
    std::error_code error;
    fs::directory_iterator at(folder, error);
    if (error) {
      Tell(folder, "the folder cannot be read: " + error.message());
      return;
    }
    levels.push_back({std::move(at)});
  }

  // The next file below the folder; false once there is none.
  bool Next(fs::path& file) {
    while (!levels.empty()) {
      fs::directory_iterator& at = levels.back().at;
      // At the end of a folder the walk goes on in its parent, whose iterator was moved past this
      // folder before it was entered.
      if (at == fs::directory_iterator()) {
        levels.pop_back();
        continue;
      }
      // A copy, because the increment below replaces the entry it comes from.
      const fs::path path = at->path();
      std::error_code error;
      const bool folder = at->is_directory(error);
      const bool regular = !folder && at->is_regular_file(error);
      // Has to come before Enter, whose push_back may move the levels in memory and leave `at`
      // dangling. It also overwrites the error of the two questions above, so an entry whose kind
      // cannot be found out is just passed over.
      at.increment(error);
      if (error) {
        Tell(path.parent_path(), "the folder cannot be read to its end: " + error.message());
        // Gives up the rest of this folder only. The entry already taken from it is still handled
        // below.
        levels.pop_back();
      }
      if (folder) {
        Enter(path);
      } else if (regular) {
        file = path;
        return true;
      }
    }
    return false;
  }
};

MusicFolderReader::MusicFolderReader(fs::path folder)
    : folder_(std::move(folder)), walk_(std::make_unique<Walk>()) {
  // Uses folder_, as the parameter has been moved from. This first walk has no unread list, so
  // that a folder that fails is not told once in counting and again in reading.
  walk_->Enter(folder_);
}

// Defined here, where Walk is complete, because unique_ptr needs the whole type to delete it.
MusicFolderReader::~MusicFolderReader() = default;

bool MusicFolderReader::Step(std::size_t files) {
  fs::path file;
  // Each pass takes one file of any kind, audio or not, so a folder full of other files cannot
  // make a step long.
  for (std::size_t i = 0; i < files; ++i) {
    if (!walk_->Next(file)) {
      if (!counting_) return false;
      counting_ = false;
      // A fresh walk is needed, since the old one has every folder marked as entered. Its unread
      // list must be set before Enter, or a failure of the top folder would go untold.
      walk_ = std::make_unique<Walk>();
      walk_->unread = &unread_;
      walk_->Enter(folder_);
      continue;
    }
    if (!IsAudioName(file)) continue;
    if (counting_) {
      ++total_;
    } else {
      Add(file);
      // Files that came after the count are read, not overrun.
      total_ = std::max(total_, ++read_);
    }
  }
  // Says only that the allowance ran out. The end is noticed by the pass that asks for a file and
  // gets none, so even an empty folder needs two passes.
  return true;
}

void MusicFolderReader::Add(const fs::path& file) {
  FileTags tags;
  std::string reason;
  if (!ReadTags(file, tags, reason)) {
    unread_.push_back({Windows(file.string()), reason});
    return;
  }
  const std::string folder = file.parent_path().string();
  const std::string artist = tags.album_artist.empty() ? tags.artist : tags.album_artist;
  // The zero byte keeps "AB" by "C" apart from "A" by "BC", and in front of a folder it keeps
  // untagged albums apart from titled ones. Files of one title with no album artist but different
  // artists go to different albums.
  const std::string key =
      tags.album.empty() ? std::string(1, '\0') + folder : tags.album + '\0' + artist;
  // The index holds positions, not pointers, as albums_ moves its elements when it grows. A new
  // key gets the position that the push_back below fills.
  auto [at, added] = album_index_.try_emplace(key, albums_.size());
  if (added) {
    Album album;
    album.artist = artist;
    album.folder = folder;
    album.title = tags.album.empty() ? file.parent_path().filename().string() : tags.album;
    // Label, catalogue number, genre and year of the recording come from this first file alone;
    // later files do not fill gaps.
    album.first = tags;
    album.cover.image = ImageBeside(file.parent_path());
    albums_.push_back(std::move(album));
  }
  Album& album = albums_[at->second];
  if (tags.picture && album.cover.tagged.empty()) album.cover.tagged = file;
  album.tracks.push_back({tags.track, file.filename().string(),
                          tags.title.empty() ? file.stem().string() : tags.title, tags.artist,
                          tags.seconds});
}

exchange::ExchangeCatalogue MusicFolderReader::Albums() const {
  exchange::ExchangeCatalogue catalogue;
  for (const Album& album : albums_) {
    exchange::ExchangeRecording recording = exchange::BlankRecording();
    RecordingsRecord& record = recording.record;
    AssignText(record.title, Windows(album.title));
    AssignText(record.artist, Windows(album.artist));
    AssignText(record.label, Windows(album.first.label));
    AssignText(record.recording_number, Windows(album.first.catalogue_number));
    AssignText(record.format, "CD");
    AssignText(record.category, Genre(album.first.genre));
    // Sorts a copy, so that this can be called in the middle of reading without touching what Add
    // gathers. Tracks without a number have 0 and come first, and equal numbers go by file name.
    std::vector<Album::Track> tracks = album.tracks;
    std::stable_sort(tracks.begin(), tracks.end(), [](const auto& a, const auto& b) {
      return a.number != b.number ? a.number < b.number : a.file < b.file;
    });
    int64_t seconds = 0;
    std::vector<std::string> performers;
    for (const Album::Track& track : tracks) {
      seconds += track.seconds;
      exchange::ExchangeTrack stored = exchange::BlankTrack();
      stored.record.track_number = static_cast<int16_t>(track.number);
      stored.record.track_time = StoredSeconds(track.seconds);
      AssignText(stored.record.title, Windows(track.title));
      recording.tracks.push_back(std::move(stored));
      // A track artist becomes a performer only when it differs from the album's artist, and once
      // however many tracks name it, in track order.
      if (!track.artist.empty() && track.artist != album.artist &&
          std::find(performers.begin(), performers.end(), track.artist) == performers.end()) {
        performers.push_back(track.artist);
      }
    }
    // Adds the unclamped track times and clamps only the sum.
    record.length = StoredSeconds(seconds);
    for (const std::string& performer : performers) {
      exchange::ExchangePerformer stored = exchange::BlankPerformer();
      AssignText(stored.record.performersDetails, Windows(performer));
      recording.performers.push_back(std::move(stored));
    }
    std::string notes = "Imported from " + Windows(album.folder);
    if (album.first.year > 0) notes += "\r\nYear: " + std::to_string(album.first.year);
    if (!album.first.genre.empty() && Genre(album.first.genre).empty()) {
      notes += "\r\nGenre: " + Windows(album.first.genre);
    }
    // Cuts from the end, so a very long folder path costs the genre and year lines first.
    recording.notes = notes.substr(0, kRecordingNotesSize);
    catalogue.push_back(std::move(recording));
  }
  return catalogue;
}

std::vector<CoverSource> MusicFolderReader::Covers() const {
  std::vector<CoverSource> covers;
  covers.reserve(albums_.size());
  for (const Album& album : albums_) covers.push_back(album.cover);
  return covers;
}

void ReadMusicFolder(const fs::path& folder, exchange::ExchangeCatalogue& albums,
                     std::vector<UnreadFile>& unread) {
  MusicFolderReader reader(folder);
  while (reader.Step(256)) {
  }
  albums = reader.Albums();
  unread = reader.Unread();
}

bool FindAlbumsStored(const exchange::ExchangeCatalogue& albums, std::vector<bool>& stored,
                      std::string& error) {
  // By title and artists alone: the identity with label and number blank.
  return exchange::FindStoredAlready(albums, stored, error, [](const RecordingsRecord& record) {
    // Works on a copy, since the record is const. Two records that differ only in label or number
    // then have the same identity.
    RecordingsRecord blanked = record;
    AssignText(blanked.label, "");
    AssignText(blanked.recording_number, "");
    return exchange::RecordingIdentity(blanked);
  });
}

}  // namespace songloft::app::music
