// Reading lines through the I/O window: terminators, tabs, cut lines, the
// end-of-file mark, and agreement with a plain model for any bytes.
#include "text/LineReader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/MemoryByteFile.h"
#include "text/IoWindow.h"

namespace songloft::text {
namespace {

using testing::MemoryByteFile;

// Puts short texts in memory, reads lines from them through an I/O window, and checks the error
// code, the record's bytes and the number of input bytes taken. Tables hold the expected results
// for chosen inputs. A random test then walks whole files beside ModelRead, a second
// implementation that works on the full text without a window. A record starts out filled with
// '#', so a byte written past the line shows up. The next line begins at the old start plus took,
// which is how successive reads are chained.
const std::vector<std::uint8_t> kCrLf = {13, 10};
const std::vector<std::uint8_t> kLf = {10};

// took counts input bytes, terminator included, not characters in the record: "abc", a tab, "d"
// and CR LF take 7 bytes, yet with tab setting 8 they fill 9 characters.
struct Reading {
  int error;
  std::string record;
  std::uint64_t took;
};

// Builds a new file and window for each call, so no window contents carry over from one read to
// the next. The random test keeps one window per file to cover that case.
Reading Read(const std::string& contents, std::uint64_t start, std::size_t recordLength,
             int tab_setting, const std::vector<std::uint8_t>& terminator,
             std::size_t windowSize = 512, bool buffering = false, bool line_feed_ends = false) {
  MemoryByteFile file(contents);
  IoWindow window(&file, windowSize);
  window.SetBuffering(buffering);
  // Bytes past the line keep what the record held.
  std::vector<std::uint8_t> record(recordLength, '#');
  // The last argument is the opposite of the window's buffering, here and in the random test, so
  // the two settings are tested only as a pair.
  LineRead read = ReadLine(window, start, LineFormat{terminator, tab_setting, line_feed_ends},
                           record, !buffering);
  return {read.error, std::string(record.begin(), record.end()), read.took};
}

// The record after a read: the line, then the bytes it held before.
std::string WithUntouchedRest(const std::string& text, std::size_t length) {
  std::string record = text;
  record.resize(length, '#');
  return record;
}

struct LineCase {
  const char* name;
  std::string contents;
  std::uint64_t start;
  std::size_t recordLength;
  int tab_setting;
  std::vector<std::uint8_t> terminator;
  std::string expected;  // before padding to the record length
  std::uint64_t took;
  bool line_feed_ends = false;
};

TEST(LineReader, ReadsEachLineAsTheRecordAndCountsWhatItTook) {
  // Literals with byte 26 are split in two because a hex escape takes in all hex digits that
  // follow, and "cd" would become part of it. The row of binary bytes gives its length, as the
  // string would otherwise end at the leading zero byte.
  const LineCase cases[] = {
      {"plain line", "ab\r\ncd\r\n", 0, 10, 8, kCrLf, "ab", 4},
      {"second line", "ab\r\ncd\r\n", 4, 10, 8, kCrLf, "cd", 4},
      {"last line without terminator", "ab\r\ncd", 4, 10, 8, kCrLf, "cd", 2},
      {"empty line", "\r\nx", 0, 10, 8, kCrLf, "", 2},
      {"line longer than the record is cut", "abcdefgh\r\nxy\r\n", 0, 4, 8, kCrLf, "abcd", 10},
      {"line exactly the record length", "abcd\r\nxy", 0, 4, 8, kCrLf, "abcd", 6},
      {"cut last line runs to the end", "abcdefgh", 0, 4, 8, kCrLf, "abcd", 8},
      {"tab at column 3, setting 8", "abc\td\r\n", 0, 20, 8, kCrLf, "abc     d", 7},
      {"tab at column 8, setting 8", "abcdefgh\tx", 0, 20, 8, kCrLf, "abcdefgh        x", 10},
      {"tab, setting 0 drops it", "abc\td\r\n", 0, 20, 0, kCrLf, "abcd", 7},
      {"tab, setting -100 keeps it", "abc\td\r\n", 0, 20, -100, kCrLf, "abc\td", 7},
      {"tab, setting -3 gives three spaces", "abc\td\r\n", 0, 20, -3, kCrLf, "abc   d", 7},
      {"tab expansion stops at the record", "ab\tcdef\r\nz", 0, 5, 8, kCrLf, "ab   ", 9},
      {"lone CR is part of the line", "a\rb\r\n", 0, 10, 8, kCrLf, "a\rb", 5},
      {"CR at the very end", "ab\r", 0, 10, 8, kCrLf, "ab\r", 3},
      {"byte 26 ends the line, not taken",
       "ab\x1a"
       "cd",
       0, 10, 8, kCrLf, "ab", 2},
      {"LF terminator", "ab\ncd\n", 0, 10, 8, kLf, "ab", 3},
      {"LF terminator, CR kept in the line", "ab\r\ncd\n", 0, 10, 8, kLf, "ab\r", 4},
      {"no terminator gives fixed-length lines", "abcdefgh", 2, 3, 8, {}, "cde", 3},
      {"binary bytes are copied", std::string("\0\xff\x01\r\n", 5), 0, 10, 8, kCrLf,
       std::string("\0\xff\x01", 3), 5},
      {"lone LF is part of the line by default", "ab\ncd\r\n", 0, 10, 8, kCrLf, "ab\ncd", 7},
      {"lone LF ends the line when asked", "ab\ncd\r\n", 0, 10, 8, kCrLf, "ab", 3, true},
      {"CR LF still ends it", "ab\r\ncd\n", 0, 10, 8, kCrLf, "ab", 4, true},
      {"lone LF after a tab", "a\tb\ncd", 0, 10, 8, kCrLf, "a       b", 4, true},
      {"lone LF ends the skipped rest", "abcdef\nxy", 0, 3, 8, kCrLf, "abc", 7, true},
      {"lone LF at the record's end", "abc\nxy", 0, 3, 8, kCrLf, "abc", 4, true},
      {"lone LF with fixed-length lines", "ab\ncdef", 0, 3, 8, {}, "ab", 3, true},
      {"empty line of a lone LF", "\nx", 0, 10, 8, kCrLf, "", 1, true},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Buffering may change how often the file is read, but never the line, so both modes share one
    // expected result.
    for (bool buffering : {false, true}) {
      Reading reading = Read(c.contents, c.start, c.recordLength, c.tab_setting, c.terminator, 512,
                             buffering, c.line_feed_ends);
      EXPECT_EQ(reading.error, 0);
      EXPECT_EQ(reading.record, WithUntouchedRest(c.expected, c.recordLength));
      EXPECT_EQ(reading.took, c.took);
    }
  }
}

TEST(LineReader, EndOfFileMarkOrEndOfTextIsRecordNotAvailable) {
  const struct {
    const char* name;
    std::string contents;
    std::uint64_t start;
  } cases[] = {
      {"file ending in byte 26, at that byte", "ab\r\n\x1a", 4},
      {"byte 26 inside the file",
       "ab\x1a"
       "cd\r\n",
       2},
      {"at the end of the file", "ab\r\n", 4},
      {"beyond the end", "ab\r\n", 40},
      {"empty file", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The second row starts where a line ended by byte 26 leaves off: the mark is not taken, so
    // the next read begins on it and gets 33.
    EXPECT_EQ(Read(c.contents, c.start, 10, 8, kCrLf).error, 33);
  }
}

TEST(LineReader, LinesCrossingSmallWindowsReadWhole) {
  // Lines that outrun the window, with terminators split across its edge and
  // dropped tabs that make the input longer than the record.
  std::string contents = std::string(30, '\t') + "abc\r\nxyz" + std::string(17, 'q') + "\r\nlast";
  // Sizes 4 and 5 cannot hold the record and its terminator together (4 + 2 bytes). The first line
  // takes 30 + 3 + 2 = 35 bytes and the second 3 + 17 + 2 = 22, so the third starts at 57.
  for (std::size_t windowSize : {4, 5, 7, 8, 64}) {
    SCOPED_TRACE(windowSize);
    for (bool buffering : {false, true}) {
      Reading first = Read(contents, 0, 4, 0, kCrLf, windowSize, buffering);
      EXPECT_EQ(first.record, "abc#");
      EXPECT_EQ(first.took, 35u);
      Reading second = Read(contents, 35, 4, 8, kCrLf, windowSize, buffering);
      EXPECT_EQ(second.record, "xyzq");
      EXPECT_EQ(second.took, 22u);
      Reading third = Read(contents, 57, 4, 8, kCrLf, windowSize, buffering);
      EXPECT_EQ(third.record, "last");
      EXPECT_EQ(third.took, 4u);
    }
  }
}

// The meaning of a line, written as plainly as possible over the whole file.
Reading ModelRead(const std::string& file, std::size_t start, std::size_t recordLength,
                  int tab_setting, const std::vector<std::uint8_t>& terminator,
                  bool line_feed_ends) {
  // An empty terminator matches at every position, which the two loops below handle differently.
  // compare throws when at lies beyond the file's size.
  auto terminatorAt = [&](std::size_t at) {
    return file.compare(at, terminator.size(), std::string(terminator.begin(), terminator.end())) ==
               0 &&
           at + terminator.size() <= file.size();
  };
  auto endAt = [&](std::size_t at) { return at >= file.size() || file[at] == '\x1a'; };
  // Must come before the first terminatorAt, since start may lie beyond the end of the file. Later
  // steps move at no further than the size.
  if (endAt(start)) return {33, std::string(recordLength, '#'), 0};
  std::string record;
  std::size_t at = start;
  bool ended = false;
  while (record.size() < recordLength) {
    // Without the check for an empty terminator, fixed-length lines would end before their first
    // byte. The terminator is tried before the byte is copied, so a CR is kept only when no LF
    // completes it.
    if (!terminator.empty() && terminatorAt(at)) {
      at += terminator.size();
      ended = true;
      break;
    }
    if (line_feed_ends && at < file.size() && file[at] == '\n') {
      ++at;
      ended = true;
      break;
    }
    if (endAt(at)) {
      ended = true;
      break;
    }
    char byte = file[at++];
    if (byte != '\t') {
      record += byte;
    } else if (tab_setting == -100) {
      record += '\t';
    } else if (tab_setting < 0) {
      // Widened before the sign is turned, because the negation of the smallest int does not fit
      // in an int.
      record.append(static_cast<std::size_t>(-static_cast<long long>(tab_setting)), ' ');
    } else if (tab_setting > 0) {
      // Fills up to the next multiple of the setting: with setting 8, a record of 3 characters
      // gets 5 spaces and one of 8 gets 8. This may overshoot the record length, which the final
      // resize cuts.
      record.append(tab_setting - record.size() % tab_setting, ' ');
    }
  }
  // Runs when the record filled up before the line ended, and skips the rest so that the next read
  // starts on a new line. An empty terminator matches at once here, so fixed-length lines skip
  // nothing.
  while (!ended) {
    if (terminatorAt(at)) {
      at += terminator.size();
      break;
    }
    if (line_feed_ends && at < file.size() && file[at] == '\n') {
      ++at;
      break;
    }
    if (endAt(at)) break;
    ++at;
  }
  record.resize(recordLength, '#');
  // The floor of 1 matters only for a record length of 0 without a terminator; otherwise at least
  // one byte has been taken by now.
  return {0, record, std::max<std::uint64_t>(at - start, 1)};
}

TEST(LineReader, AnyBytesReadAsThePlainModelSays) {
  // The fixed seed repeats the same files on each run. Each draw has its own statement, so the
  // order is fixed, and adding a draw changes every case after it.
  std::mt19937 random(20261220);
  const std::vector<std::vector<std::uint8_t>> terminators = {kCrLf, kLf, {}, {'a', 'b', 'c'}};
  const int tabSettings[] = {8, 0, -100, -1, -7, 3, 1};
  for (int round = 0; round < 400; ++round) {
    // Few distinct bytes, so terminators, tabs and byte 26 turn up often.
    const char alphabet[] = {'a', 'b', 'c', '\t', '\r', '\n', '\x1a', '\0', '\xff', 'x'};
    std::string contents(random() % 300, ' ');
    for (char& byte : contents) byte = alphabet[random() % sizeof alphabet];
    const std::size_t recordLength = 1 + random() % 40;
    const int tab_setting = tabSettings[random() % std::size(tabSettings)];
    const auto& terminator = terminators[random() % terminators.size()];
    const std::size_t windowSize = 1 + random() % 100;
    const bool buffering = random() % 2 == 0;
    const bool line_feed_ends = random() % 2 == 0;

    MemoryByteFile file(contents);
    // Raised to hold at least a full record and its terminator; smaller windows are left to the
    // test above.
    IoWindow window(&file, std::max(windowSize, recordLength + terminator.size()));
    window.SetBuffering(buffering);
    std::uint64_t position = 0;
    // The bound is only a stop for runaway loops: a file has at most 299 bytes and a read takes at
    // least one, so error 33 comes first.
    for (int line = 0; line < 400; ++line) {
      std::vector<std::uint8_t> record(recordLength, '#');
      LineRead read =
          ReadLine(window, position, LineFormat{terminator, tab_setting, line_feed_ends}, record,
                   !buffering);
      Reading model =
          ModelRead(contents, position, recordLength, tab_setting, terminator, line_feed_ends);
      // Assertions rather than expectations, because after one mismatch the position is no longer
      // meaningful.
      ASSERT_EQ(read.error, model.error) << "round " << round << " at " << position;
      if (read.error != 0) break;
      ASSERT_EQ(std::string(record.begin(), record.end()), model.record)
          << "round " << round << " at " << position;
      ASSERT_EQ(read.took, model.took) << "round " << round << " at " << position;
      position += read.took;
    }
  }
}

}  // namespace
}  // namespace songloft::text
