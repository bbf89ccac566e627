// A demo catalogue for a first look at the program: some 300 recordings of
// made-up titles and artists across every format and category the recording
// form offers, with performers, tracks, notes, prices and purchase dates.
// The same seed always gives the same catalogue; it is written through the
// engine's own operations, in one transaction.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/catalogue/CatalogueFiles.h"

namespace songloft::app::demo {

inline constexpr uint64_t kDemoSeed = 0x50'4E'47'4C'4F'46'54ull;
inline constexpr int32_t kDemoRecordings = 300;

struct DemoPerformer {
  std::string details;
  std::string notes;
};

struct DemoTrack {
  std::string title;
  int16_t seconds = 0;
  std::string notes;
};

struct DemoRecording {
  RecordingsRecord record{};  // REC:LENGTH is the sum of the track times
  std::string notes;
  std::vector<DemoPerformer> performers;
  std::vector<DemoTrack> tracks;  // numbered from 1 in order
};

struct DemoCounts {
  int64_t recordings = 0;
  int64_t performers = 0;
  int64_t tracks = 0;
  bool operator==(const DemoCounts&) const = default;
};

// Recordings numbered 1 … count. The first ones take each format and each
// category in turn, so that every choice is there.
std::vector<DemoRecording> GenerateDemoCatalogue(uint64_t seed = kDemoSeed,
                                                 int32_t count = kDemoRecordings);
DemoCounts CountsOf(const std::vector<DemoRecording>& catalogue);

// Whether the folder holds any of the three catalogue files.
bool CatalogueFilesIn(const std::filesystem::path& folder);

// Creates the three files in the current directory and adds the catalogue
// in one transaction frame. False with a sentence in `error` when that
// fails; then the files it created are removed again, so that the next
// start tries anew.
bool WriteDemoCatalogue(const std::vector<DemoRecording>& catalogue, std::string& error);

// The current directory is the demo's own folder: writes the seed's
// catalogue there when it holds none yet, and leaves one that is there
// alone, with the changes made in it.
bool PrepareDemoCatalogue(std::string& error);

}  // namespace songloft::app::demo
