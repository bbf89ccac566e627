// Music files made at test time: a short tone written by sox, its tags by
// TagLib, so that no sample file is kept in the repository.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace songloft::app::testing {

// Writes a tone of `seconds` to `path`, in the format its name ends with
// (.flac, .ogg, .mp3, .wav, .opus, .m4a); false when the encoder fails.
bool MakeTone(const std::filesystem::path& path, int seconds);

// Sets the tags (TagLib's property names: ALBUM, ARTIST, TRACKNUMBER ...,
// values in UTF-8) of the audio file at `path`; false when TagLib cannot.
bool WriteTags(const std::filesystem::path& path, const std::map<std::string, std::string>& tags);

// Embeds the image as the front cover in the tags of the FLAC or MP3 file
// at `path`; false when TagLib cannot.
bool EmbedPicture(const std::filesystem::path& path, const std::string& image,
                  const std::string& mime_type);

}  // namespace songloft::app::testing
