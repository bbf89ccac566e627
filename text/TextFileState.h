// TextFileState: what the text driver keeps for one file control block, from
// its first operation until close or a failed open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/FileControlBlock.h"
#include "text/IoWindow.h"
#include "text/OsByteFile.h"
#include "text/RecordClearing.h"
#include "text/TextLimits.h"

namespace songloft::text {

struct TextFileState : driver::DriverState {
  // While open.
  std::string resolved_name;
  std::unique_ptr<OsByteFile> file;
  std::unique_ptr<IoWindow> window;
  std::uint64_t file_size = 0;

  // The current line: its 0-based start and the bytes it took, terminator
  // included.
  bool current = false;
  std::uint64_t line_start = 0;
  std::uint64_t line_took = 0;
  // 1-based offset of the next line that next reads.
  std::uint64_t next_read = 1;

  // Options.
  std::vector<std::uint8_t> terminator{std::begin(kDefaultTerminator),
                                       std::end(kDefaultTerminator)};
  int tab_setting = kDefaultTabSetting;
  // Files edited on Linux end their lines in a line feed alone.
  bool line_feed_ends = false;
  bool clip = true;
  bool quick_scan = false;
  bool buffering = false;
  std::size_t buffer_size = kSharedBufferSize;

  // Marks from the open mode.
  bool read_only = false;
  bool shared = false;
  int lock_count = 0;

  // How the record is cleared before each line (from the declaration).
  std::vector<ClearStep> clear_steps;

  // The record in the OEM set, for writing with the OEM attribute.
  std::vector<std::uint8_t> conversion;
};

}  // namespace songloft::text
