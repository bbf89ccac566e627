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
  std::string resolvedName;
  std::unique_ptr<OsByteFile> file;
  std::unique_ptr<IoWindow> window;
  std::uint64_t fileSize = 0;

  // The current line: its 0-based start and the bytes it took, terminator
  // included.
  bool current = false;
  std::uint64_t lineStart = 0;
  std::uint64_t lineTook = 0;
  // 1-based offset of the next line that next reads.
  std::uint64_t nextRead = 1;

  // Options.
  std::vector<std::uint8_t> terminator{std::begin(kDefaultTerminator),
                                       std::end(kDefaultTerminator)};
  int tabSetting = kDefaultTabSetting;
  bool clip = true;
  bool quickScan = false;
  bool buffering = false;
  std::size_t bufferSize = kSharedBufferSize;

  // Marks from the open mode.
  bool readOnly = false;
  bool shared = false;
  int lockCount = 0;

  // How the record is cleared before each line (from the declaration).
  std::vector<ClearStep> clearSteps;

  // The record in the OEM set, for writing with the OEM attribute.
  std::vector<std::uint8_t> conversion;
};

}  // namespace songloft::text
