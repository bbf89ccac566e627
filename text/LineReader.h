// Reading one line of a text file into a record: the fast path for plain
// lines, tab expansion, cut lines, the end-of-file mark and any terminator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "text/IoWindow.h"

namespace songloft::text {

struct LineFormat {
  std::span<const std::uint8_t> terminator;  // may be empty: fixed-length lines
  int tab_setting = 0;
  bool line_feed_ends = false;  // a line feed alone also ends a line (taken)
};

struct LineRead {
  int error = 0;           // 0, 33 at the end of the text, or an I/O error
  std::uint64_t took = 0;  // bytes the line took in the file, terminator included
};

// Reads the line starting at the 0-based `start` into `record`; bytes past
// the line keep what they held. `refill` makes the window reload at `start`
// even when it already holds the line (buffering off).
// REQUIRES: the caller has cleared the record.
LineRead ReadLine(IoWindow& window, std::uint64_t start, const LineFormat& format,
                  std::span<std::uint8_t> record, bool refill);

}  // namespace songloft::text
