// A recording's cover is an image file in the covers/ folder of the data
// folder (the current directory), named by the recording's reference number
// and the image's format: covers/12.jpg. Nothing in the three page files
// refers to it, so the file's name alone says whose it is; every change
// goes through a temporary file and a rename, and the record operations
// move a cover aside before they commit (CoverMove), so that a crash at
// any point leaves a cover missing at worst, never one under the number of
// another recording.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace songloft::app::covers {

inline constexpr std::string_view kCoversFolder = "covers";
// The largest image taken as a cover: its sides in pixels, its file in bytes.
inline constexpr int kLargestCoverSide = 8000;
inline constexpr std::uintmax_t kLargestCoverBytes = 20U * 1024U * 1024U;

// The recording's cover file; empty when it has none.
std::filesystem::path CoverOf(int32_t number);

// Checks that `bytes` hold an image Qt's plugins read (JPEG, PNG, GIF or
// BMP) within the limits, decoding it only once its size is known to be
// within them; its file name extension ("jpg" ...) on success, else a
// sentence in `error`.
bool CheckImage(const std::string& bytes, std::string& extension, std::string& error);

// The bytes of an image file, refused in words when it is larger than
// kLargestCoverBytes (before anything is read) or cannot be read.
bool ReadImageFile(const std::filesystem::path& file, std::string& bytes, std::string& error);

// Makes the image the recording's cover, in place of any it had: checked,
// written to a temporary file, flushed and renamed into place. False, with
// a sentence in `error`, when the image is refused or cannot be written
// (the cover it had stays).
bool StoreCover(int32_t number, const std::string& bytes, std::string& error);
bool StoreCoverFrom(int32_t number, const std::filesystem::path& file, std::string& error);

// Removes the recording's cover; false, with a sentence, when one stays.
bool RemoveCover(int32_t number, std::string& error);

// A record operation's move of a cover. Before the records are committed,
// PrepareRenumber takes the cover of `from` aside (under a name no
// recording has) and removes any file under `to`, PrepareDelete takes the
// cover of `from` aside, and both make that durable; after the commit,
// Commit names the cover `to` (or removes it for a delete); after a
// rollback, Abandon puts it back under `from`. A crash before the commit
// leaves `from` without its cover, one after it leaves `to` without one;
// the file aside is removed at a later start (RemoveLeftAside).
class CoverMove {
 public:
  CoverMove() = default;
  CoverMove(const CoverMove&) = delete;
  CoverMove& operator=(const CoverMove&) = delete;
  // A move neither committed nor abandoned is abandoned.
  ~CoverMove();

  bool PrepareRenumber(int32_t from, int32_t to, std::string& error);
  bool PrepareDelete(int32_t from, std::string& error);
  void Commit();
  void Abandon();

 private:
  std::filesystem::path aside_;  // empty when there is nothing aside
  std::string extension_;
  int32_t from_ = 0;
  int32_t to_ = 0;
  bool deleting_ = false;

  bool Prepare(int32_t from, std::string& error);
};

// Removes what an ended program left in the covers folder: covers taken
// aside and half-written files of processes that no longer run.
void RemoveLeftAside();

}  // namespace songloft::app::covers
