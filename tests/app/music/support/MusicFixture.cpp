// Music files made at test time (see MusicFixture.h).
#include "support/MusicFixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

namespace songloft::app::testing {

bool MakeTone(const std::filesystem::path& path, int seconds) {
  // Run without a shell, so that no name is read as a command.
  const std::string length = std::to_string(seconds);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    execlp("sox", "sox", "-q", "-n", "-r", "8000", "-c", "1", path.c_str(), "synth", length.c_str(),
           "sine", "440", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WriteTags(const std::filesystem::path& path, const std::map<std::string, std::string>& tags) {
  TagLib::FileRef file(path.c_str());
  if (file.isNull()) return false;
  TagLib::PropertyMap properties;
  for (const auto& [name, value] : tags) {
    properties.replace(name, TagLib::StringList(TagLib::String(value, TagLib::String::UTF8)));
  }
  file.file()->setProperties(properties);
  return file.save();
}

}  // namespace songloft::app::testing
