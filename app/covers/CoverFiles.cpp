// A recording's cover files (see CoverFiles.h).
#include "app/covers/CoverFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace songloft::app::covers {
namespace {

namespace fs = std::filesystem;

// Looked for in this order: a crash between a new cover's rename and the
// removal of the old one leaves both, and either is the recording's own.
constexpr std::array<std::string_view, 4> kExtensions = {"jpg", "png", "gif", "bmp"};
// RemoveLeftAside reads these names back, so OwnName and it must agree on the form: prefix,
// process number, dash, counter, extension, as in ".aside-4211-0.png". The leading dot keeps them
// apart from the covers, whose names start with the number.
constexpr std::string_view kPartPrefix = ".part-";
constexpr std::string_view kAsidePrefix = ".aside-";

// Atomic, so that two threads of the process never draw the same name.
std::atomic<unsigned> next_name{0};

fs::path Folder() {
  return fs::path(kCoversFolder);
}

// Recording 12 with "png" gives 12.png in the covers folder.
fs::path NamedCover(int32_t number, std::string_view extension) {
  return Folder() / (std::to_string(number) + "." + std::string(extension));
}

// A name of this process alone, which no recording's number can take.
fs::path OwnName(std::string_view prefix, std::string_view extension) {
  return Folder() / (std::string(prefix) + std::to_string(getpid()) + "-" +
                     std::to_string(next_name++) + "." + std::string(extension));
}

// Looks at the entry itself without following a symbolic link, so a link under a cover's name does
// not count as one. A missing file gives false, not an exception.
bool IsFile(const fs::path& path) {
  std::error_code ignored;
  return fs::is_regular_file(fs::symlink_status(path, ignored));
}

// So that a rename or removal is on the disk before what depends on it.
void FlushFolder() {
  const int folder = open(Folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  fsync(folder);
  close(folder);
}

std::string Sentence(const fs::path& path, std::string_view what, const std::error_code& code) {
  return "The cover " + path.string() + " cannot be " + std::string(what) + ": " + code.message() +
         ".";
}

// Creates the file, which must not exist yet, and returns true only once its bytes are flushed. On
// failure nothing is left under path and error is set.
bool WriteFlushed(const fs::path& path, const std::string& bytes, std::string& error) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  bool written = file >= 0;
  // One write may take only part of the bytes, so at moves on by what was taken; a call
  // interrupted by a signal is repeated from the same place.
  for (std::size_t at = 0; written && at < bytes.size();) {
    const ssize_t put = write(file, bytes.data() + at, bytes.size() - at);
    if (put < 0 && errno == EINTR) continue;
    written = put > 0;
    if (written) at += static_cast<std::size_t>(put);
  }
  const int failure = errno;
  if (written) written = fsync(file) == 0;
  if (file >= 0) close(file);
  if (!written) {
    error = Sentence(path, "written", std::error_code(failure, std::generic_category()));
    std::error_code ignored;
    fs::remove(path, ignored);
  }
  return written;
}

// Removes every cover of number but the one with `keep` (none when empty).
bool RemoveOthers(int32_t number, std::string_view keep, std::string& error) {
  for (std::string_view extension : kExtensions) {
    if (extension == keep) continue;
    const fs::path path = NamedCover(number, extension);
    std::error_code code;
    // A missing file makes remove return false with no error code, which is as good as removed;
    // only a real error stops the loop, leaving later extensions untried.
    if (!fs::remove(path, code) && code) {
      error = Sentence(path, "removed", code);
      return false;
    }
  }
  return true;
}

}  // namespace

// An empty path means that the recording has no cover.
fs::path CoverOf(int32_t number) {
  for (std::string_view extension : kExtensions) {
    fs::path path = NamedCover(number, extension);
    if (IsFile(path)) return path;
  }
  return {};
}

bool ReadImageFile(const fs::path& file, std::string& bytes, std::string& error) {
  std::error_code code;
  // The size is checked before any memory is taken for the bytes.
  const std::uintmax_t size = fs::file_size(file, code);
  if (code) {
    error = file.string() + " cannot be read: " + code.message() + ".";
    return false;
  }
  if (size > kLargestCoverBytes) {
    error = file.string() + " is " + std::to_string(size / (1024 * 1024)) +
            " MB, more than a cover may be (" + std::to_string(kLargestCoverBytes / (1024 * 1024)) +
            " MB).";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  bytes.assign(static_cast<std::size_t>(size), '\0');
  // A file that shrank since its size was taken fails here instead of passing with zeros at its
  // end.
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) {
    error = file.string() + " cannot be read.";
    return false;
  }
  return true;
}

bool StoreCover(int32_t number, const std::string& bytes, std::string& error) {
  std::string extension;
  // The extension comes from the bytes, not from a file name.
  if (!CheckImage(bytes, extension, error)) return false;
  std::error_code code;
  fs::create_directories(Folder(), code);
  if (code) {
    error = "The folder " + Folder().string() + " cannot be made: " + code.message() + ".";
    return false;
  }
  const fs::path part = OwnName(kPartPrefix, extension);
  if (!WriteFlushed(part, bytes, error)) return false;
  const fs::path target = NamedCover(number, extension);
  // Both names lie in one folder, so the rename swaps the flushed file in whole: a reader sees the
  // old cover or the new one, never a part. Covers with other extensions go only afterwards, so a
  // failure before this leaves the old cover untouched.
  fs::rename(part, target, code);
  if (code) {
    error = Sentence(target, "written", code);
    fs::remove(part, code);
    return false;
  }
  // When this fails the result is false, though the new cover is already in place.
  const bool removed = RemoveOthers(number, extension, error);
  FlushFolder();
  return removed;
}

bool StoreCoverFrom(int32_t number, const fs::path& file, std::string& error) {
  std::string bytes;
  return ReadImageFile(file, bytes, error) && StoreCover(number, bytes, error);
}

bool RemoveCover(int32_t number, std::string& error) {
  const bool removed = RemoveOthers(number, {}, error);
  FlushFolder();
  return removed;
}

// A move that was prepared but not committed is undone; after Commit aside_ is empty and this does
// nothing.
CoverMove::~CoverMove() {
  Abandon();
}

// Renames the cover to a name of this process, to be settled by Commit or Abandon. A recording
// without a cover succeeds with aside_ empty, which makes both of those do nothing.
bool CoverMove::Prepare(int32_t from, std::string& error) {
  Abandon();
  // Set only after Abandon, which still needs the old number to put an earlier cover back.
  from_ = from;
  const fs::path cover = CoverOf(from);
  if (cover.empty()) return true;
  const std::string extension = cover.extension().string().substr(1);
  const fs::path aside = OwnName(kAsidePrefix, extension);
  std::error_code code;
  fs::rename(cover, aside, code);
  if (code) {
    error = Sentence(cover, "moved", code);
    return false;
  }
  // A non-empty aside_ marks a move as pending, so it is set only once the rename has succeeded.
  aside_ = aside;
  extension_ = extension;
  // A file left under the number by an earlier crash goes too.
  if (!RemoveOthers(from, {}, error)) {
    Abandon();
    return false;
  }
  return true;
}

bool CoverMove::PrepareRenumber(int32_t from, int32_t to, std::string& error) {
  deleting_ = false;
  to_ = to;
  // Without this, the removal below would delete the recording's own cover.
  if (from == to) {
    Abandon();
    return true;
  }
  // A file under the new number belongs to no recording yet.
  if (!RemoveOthers(to, {}, error) || !Prepare(from, error)) return false;
  // The cover's move aside reaches the disk before the caller goes on to change the recording.
  FlushFolder();
  return true;
}

bool CoverMove::PrepareDelete(int32_t from, std::string& error) {
  deleting_ = true;
  if (!Prepare(from, error)) return false;
  FlushFolder();
  return true;
}

void CoverMove::Commit() {
  if (aside_.empty()) return;
  std::error_code ignored;
  // A rename that fails leaves the cover aside, to go at a later start.
  if (deleting_) {
    fs::remove(aside_, ignored);
  } else {
    fs::rename(aside_, NamedCover(to_, extension_), ignored);
  }
  FlushFolder();
  aside_.clear();
}

// Puts the cover back under its old number. Calling it again, or with nothing pending, is
// harmless.
void CoverMove::Abandon() {
  if (aside_.empty()) return;
  std::error_code ignored;
  fs::rename(aside_, NamedCover(from_, extension_), ignored);
  FlushFolder();
  aside_.clear();
}

void RemoveLeftAside() {
  std::error_code code;
  fs::directory_iterator entries(Folder(), code);
  // No covers folder yet means nothing to clear.
  if (code) return;
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    std::string_view rest = name;
    if (rest.starts_with(kPartPrefix)) {
      rest.remove_prefix(kPartPrefix.size());
    } else if (rest.starts_with(kAsidePrefix)) {
      rest.remove_prefix(kAsidePrefix.size());
    } else {
      continue;
    }
    // For ".part-4211-3.jpg" rest is now "4211-3.jpg", and the process number is what stands
    // before the dash, 4211.
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0) continue;
    pid_t pid = 0;
    bool digits = true;
    for (char c : rest.substr(0, dash)) {
      // The bound is tested before each digit is added, so pid stays below 1000000000 and cannot
      // overflow 32 bits; a longer number clears digits and the file is kept.
      digits = digits && c >= '0' && c <= '9' && pid < 100000000;
      if (digits) pid = pid * 10 + (c - '0');
    }
    // Another program on the same data folder may be in the middle of a move.
    if (digits && pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) fs::remove(entry.path(), code);
  }
}

}  // namespace songloft::app::covers
