// One line of a text file into a record.
#include "text/LineReader.h"

#include <algorithm>
#include <cstring>

#include "driver/ErrorCodes.h"
#include "text/TextLimits.h"

namespace songloft::text {
namespace {

constexpr int kEnd = -1;

// Walks the file byte by byte through the window, reloading it when a read
// runs past what it holds.
class ByteCursor {
 public:
  ByteCursor(IoWindow& window, std::uint64_t position, const WindowSpan& span)
      : window_(window), base_(position), position_(position), span_(span) {}

  // The byte `ahead` places after the position, or kEnd past the file.
  int Peek(std::size_t ahead) {
    std::uint64_t at = position_ + ahead;
    if (at - base_ < span_.available) return span_.bytes[at - base_];
    if (span_.ends_file) return kEnd;
    if (error_ == 0) error_ = window_.Fetch(position_, ahead + 1, false, &span_);
    if (error_ != 0) return kEnd;
    base_ = position_;
    at = position_ + ahead;
    return at - base_ < span_.available ? span_.bytes[at - base_] : kEnd;
  }

  bool AtTerminator(std::span<const std::uint8_t> terminator) {
    for (std::size_t i = 0; i < terminator.size(); ++i) {
      if (Peek(i) != terminator[i]) return false;
    }
    return true;
  }

  void Advance(std::size_t count) { position_ += count; }
  std::uint64_t position() const { return position_; }
  int error() const { return error_; }

 private:
  IoWindow& window_;
  std::uint64_t base_;  // file offset of span_.bytes[0]
  std::uint64_t position_;
  WindowSpan span_;
  int error_ = 0;
};

bool IsLineEnd(int byte) {
  return byte == kEnd || byte == kEndOfFileMark;
}

// Distance of `byte` within the first `limit` bytes, or `limit`.
std::size_t Find(const WindowSpan& span, std::uint8_t byte, std::size_t limit) {
  const void* found = std::memchr(span.bytes, byte, limit);
  return found == nullptr ? limit : static_cast<const std::uint8_t*>(found) - span.bytes;
}

// A plain line that fits: terminator first byte (or a lone line feed, when
// it ends lines) within the record, no tab or end mark before it, and the
// whole terminator present.
bool ReadPlainLine(const WindowSpan& span, const LineFormat& format, std::span<std::uint8_t> record,
                   LineRead* read) {
  const std::size_t limit = std::min(record.size(), span.available);
  const std::size_t line_feed = format.line_feed_ends ? Find(span, kLineFeedByte, limit) : limit;
  const std::size_t distance =
      format.terminator.empty() ? limit : Find(span, format.terminator[0], line_feed);
  if (distance == limit) return false;
  for (std::size_t i = 0; i < distance; ++i) {
    if (span.bytes[i] == kTabByte || span.bytes[i] == kEndOfFileMark) return false;
  }
  if (distance == line_feed) {
    std::memcpy(record.data(), span.bytes, distance);
    read->took = distance + 1;
    return true;
  }
  if (span.available - distance < format.terminator.size()) return false;
  if (std::memcmp(span.bytes + distance, format.terminator.data(), format.terminator.size()) != 0) {
    return false;
  }
  std::memcpy(record.data(), span.bytes, distance);
  read->took = distance + format.terminator.size();
  return true;
}

// Spaces a tab stands for at output column `column`; -1 keeps the tab.
std::int64_t TabWidth(int setting, std::size_t column) {
  if (setting == kTabKeptSetting) return -1;
  if (setting < 0) return -static_cast<std::int64_t>(setting);
  if (setting == 0) return 0;
  return setting - static_cast<std::int64_t>(column % static_cast<std::size_t>(setting));
}

}  // namespace

LineRead ReadLine(IoWindow& window, std::uint64_t start, const LineFormat& format,
                  std::span<std::uint8_t> record, bool refill) {
  LineRead read;

  WindowSpan span;
  read.error = window.Fetch(start, record.size() + format.terminator.size(), refill, &span);
  if (read.error != 0) return read;
  if (span.available == 0 || span.bytes[0] == kEndOfFileMark) {
    read.error = driver::error::kRecordNotAvailable;
    return read;
  }
  if (ReadPlainLine(span, format, record, &read)) return read;

  ByteCursor cursor(window, start, span);
  std::size_t filled = 0;
  bool ended = false;
  while (filled < record.size()) {
    if (!format.terminator.empty() && cursor.AtTerminator(format.terminator)) {
      cursor.Advance(format.terminator.size());
      ended = true;
      break;
    }
    const int byte = cursor.Peek(0);
    if (format.line_feed_ends && byte == kLineFeedByte) {
      cursor.Advance(1);
      ended = true;
      break;
    }
    if (IsLineEnd(byte)) {
      ended = true;
      break;
    }
    cursor.Advance(1);
    if (byte != kTabByte) {
      record[filled++] = static_cast<std::uint8_t>(byte);
      continue;
    }
    const std::int64_t width = TabWidth(format.tab_setting, filled);
    if (width < 0) {
      record[filled++] = kTabByte;
      continue;
    }
    const std::size_t spaces =
        static_cast<std::size_t>(std::min<std::int64_t>(width, record.size() - filled));
    std::fill_n(record.begin() + filled, spaces, kSpaceByte);
    filled += spaces;
  }

  // A line cut at the record length: skip the rest of it.
  while (!ended) {
    // An empty terminator (fixed-length lines) ends the line at once.
    if (cursor.AtTerminator(format.terminator)) {
      cursor.Advance(format.terminator.size());
      break;
    }
    const int byte = cursor.Peek(0);
    if (format.line_feed_ends && byte == kLineFeedByte) {
      cursor.Advance(1);
      break;
    }
    if (IsLineEnd(byte)) break;
    cursor.Advance(1);
  }
  if (cursor.error() != 0) {
    read.error = cursor.error();
    return read;
  }
  read.took = cursor.position() - start;
  // An empty record with no terminator would never move on.
  if (read.took == 0) read.took = 1;
  return read;
}

}  // namespace songloft::text
