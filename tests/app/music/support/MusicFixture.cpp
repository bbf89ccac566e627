// Music files made at test time (see MusicFixture.h).
#include "support/MusicFixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>

namespace songloft::app::testing {

namespace {

// Runs a program without a shell, so that no name is read as a command.
bool Run(const std::vector<std::string>& command) {
  // The pointers lead into the strings of `command`, which outlives the call. execvp takes them as
  // non-const and needs the null pointer as the end of the list. All this is ready before fork, so
  // the child has nothing to allocate.
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    execvp(argv[0], argv.data());
    // Reached only when execvp fails, for instance because the program is not installed. _exit
    // keeps the child from running the test program's exit handlers and flushing its copied
    // buffers.
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  // A program ended by a signal counts as failed, just like one with a status other than 0.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool MakeTone(const std::filesystem::path& path, int seconds) {
  const std::string length = std::to_string(seconds);
  // sox writes neither Opus nor AAC: ffmpeg's own encoders do.
  const std::string extension = path.extension().string();
  if (extension == ".opus" || extension == ".m4a") {
    return Run({"ffmpeg", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                "sine=frequency=440:duration=" + length, "-ac", "1", "-c:a",
                extension == ".opus" ? "libopus" : "aac", path.string()});
  }
  // -n stands for the missing input, as the tone comes from the synth effect; sox takes the output
  // format from the file name.
  return Run(
      {"sox", "-q", "-n", "-r", "8000", "-c", "1", path.string(), "synth", length, "sine", "440"});
}

bool WriteTags(const std::filesystem::path& path, const std::map<std::string, std::string>& tags) {
  TagLib::FileRef file(path.c_str());
  if (file.isNull()) return false;
  TagLib::PropertyMap properties;
  for (const auto& [name, value] : tags) {
    // The encoding is named because TagLib otherwise reads a std::string as Latin-1, which would
    // spoil accented letters.
    properties.replace(name, TagLib::StringList(TagLib::String(value, TagLib::String::UTF8)));
  }
  // The map replaces the whole set: a property the file had and the map lacks is removed.
  file.file()->setProperties(properties);
  return file.save();
}

bool EmbedPicture(const std::filesystem::path& path, const std::string& image,
                  const std::string& mime_type) {
  const TagLib::ByteVector data(image.data(), static_cast<unsigned>(image.size()));
  // Any other extension is handled as MP3.
  if (path.extension() == ".flac") {
    TagLib::FLAC::File file(path.c_str());
    if (!file.isValid()) return false;
    auto* picture = new TagLib::FLAC::Picture;  // the file owns it
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType(mime_type);
    picture->setData(data);
    file.addPicture(picture);
    return file.save();
  }
  TagLib::MPEG::File file(path.c_str());
  if (!file.isValid()) return false;
  auto* frame = new TagLib::ID3v2::AttachedPictureFrame;  // the tag owns it
  frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
  frame->setMimeType(mime_type);
  frame->setPicture(data);
  // `true` creates the ID3v2 tag when the file has none, so there is a tag to add to.
  file.ID3v2Tag(true)->addFrame(frame);
  return file.save();
}

}  // namespace songloft::app::testing
