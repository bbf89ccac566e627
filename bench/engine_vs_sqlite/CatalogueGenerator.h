// Generated recordings for the benchmark: realistic titles, artists, labels,
// catalogue numbers, formats and categories from the form's choice lists, and
// notes of varied lengths. A fixed seed gives the same catalogue to both
// stores in every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/catalogue/CatalogueFiles.h"

namespace songloft::bench {

struct GeneratedRecording {
  int32_t reference_number = 0;
  std::string title;
  std::string artist;
  std::string label;
  std::string recording_number;
  std::string format;
  std::string category;
  int16_t length = 0;  // whole seconds
  std::string speed;
  std::string tape_type;
  std::string dolby;
  std::string stereo;
  std::string cd_recording_type;
  int32_t purchase_date = 0;
  int32_t price_in_cents = 0;
  std::string notes;
};

// A small deterministic generator (splitmix64): the standard distributions
// differ between libraries, this does not.
class SeededRandom {
 public:
  explicit SeededRandom(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  // Uniform in [0, bound).
  uint32_t Below(uint32_t bound);

 private:
  uint64_t state_;
};

class CatalogueGenerator {
 public:
  explicit CatalogueGenerator(uint64_t seed) : random_(seed) {}

  // The recording with the given reference number; successive calls go on
  // drawing from the same sequence.
  GeneratedRecording Recording(int32_t reference_number);
  // A title for a change that moves the recording in REC:TITLES.
  std::string Title();

 private:
  std::string Artist();
  std::string Notes();
  SeededRandom random_;
};

// Writes a generated recording into the engine's record and memo buffers.
void FillRecord(const GeneratedRecording& recording, app::RecordingsRecord& record,
                std::span<char> notes);

}  // namespace songloft::bench
