// The I/O window: what it serves from memory, when writes reach the file,
// and that a read after a write sees the written bytes.
#include "text/IoWindow.h"

#include <gtest/gtest.h>

#include <string>

#include "support/MemoryByteFile.h"

namespace songloft::text {
namespace {

using testing::MemoryByteFile;

std::string Bytes(const WindowSpan& span, std::size_t count) {
  return std::string(reinterpret_cast<const char*>(span.bytes), std::min(count, span.available));
}

const std::uint8_t* Text(const char* text) {
  return reinterpret_cast<const std::uint8_t*>(text);
}

TEST(IoWindow, BufferedReadsInsideTheWindowDoNotTouchTheFile) {
  MemoryByteFile file("0123456789abcdef");
  IoWindow window(&file, 8);
  window.SetBuffering(true);
  WindowSpan span;
  ASSERT_EQ(window.Fetch(2, 4, false, &span), 0);
  EXPECT_EQ(Bytes(span, 4), "2345");
  EXPECT_FALSE(span.ends_file);
  const int reads = file.reads();
  ASSERT_EQ(window.Fetch(5, 5, false, &span), 0);
  EXPECT_EQ(file.reads(), reads);
  EXPECT_EQ(Bytes(span, 5), "56789");
  // Past the window's end: refilled at the wanted offset.
  ASSERT_EQ(window.Fetch(7, 4, false, &span), 0);
  EXPECT_EQ(file.reads(), reads + 1);
  EXPECT_EQ(Bytes(span, 4), "789a");
  // A short read marks the end of the file with a byte 26.
  ASSERT_EQ(window.Fetch(12, 4, false, &span), 0);
  EXPECT_TRUE(span.ends_file);
  EXPECT_EQ(span.available, 4u);
  EXPECT_EQ(span.bytes[4], kEndOfFileMark);
}

TEST(IoWindow, UnbufferedReadsAlwaysRefill) {
  MemoryByteFile file("0123456789");
  IoWindow window(&file, 8);
  WindowSpan span;
  ASSERT_EQ(window.Fetch(0, 2, false, &span), 0);
  ASSERT_EQ(window.Fetch(1, 2, false, &span), 0);
  EXPECT_EQ(file.reads(), 2);
  EXPECT_EQ(Bytes(span, 2), "12");
}

TEST(IoWindow, BufferedWritesReachTheFileWhenTheWindowMovesOrIsWrittenBack) {
  MemoryByteFile file("0123456789");
  IoWindow window(&file, 8);
  window.SetBuffering(true);
  WindowSpan span;
  ASSERT_EQ(window.Fetch(0, 4, false, &span), 0);
  ASSERT_EQ(window.Write(2, Text("AB"), 2), 0);
  EXPECT_EQ(file.contents(), "0123456789");
  ASSERT_EQ(window.Fetch(0, 4, false, &span), 0);
  EXPECT_EQ(Bytes(span, 4), "01AB");
  ASSERT_EQ(window.Fetch(9, 1, false, &span), 0);  // moves
  EXPECT_EQ(file.contents(), "01AB456789");

  // Growing the file through a window that holds its end.
  ASSERT_EQ(window.Write(10, Text("XYZ"), 3), 0);
  ASSERT_EQ(window.Fetch(9, 4, false, &span), 0);
  EXPECT_EQ(Bytes(span, 4), "9XYZ");
  EXPECT_TRUE(span.ends_file);
  ASSERT_EQ(window.Sync(), 0);
  EXPECT_EQ(file.contents(), "01AB456789XYZ");
  EXPECT_EQ(file.syncs(), 1);

  // A write that does not fit goes straight to the file and drops the
  // window, so a later read cannot see stale bytes.
  ASSERT_EQ(window.Write(0, Text("longer than the window"), 22), 0);
  EXPECT_EQ(file.contents(), "longer than the window");
  ASSERT_EQ(window.Fetch(9, 4, false, &span), 0);
  EXPECT_EQ(Bytes(span, 4), "an t");
}

TEST(IoWindow, TruncateWritesBackFirstThenCuts) {
  MemoryByteFile file("0123456789");
  IoWindow window(&file, 16);
  window.SetBuffering(true);
  WindowSpan span;
  ASSERT_EQ(window.Fetch(0, 4, false, &span), 0);
  ASSERT_EQ(window.Write(1, Text("AB"), 2), 0);
  ASSERT_EQ(window.Truncate(4), 0);
  EXPECT_EQ(file.contents(), "0AB3");
  ASSERT_EQ(window.Fetch(0, 8, false, &span), 0);
  EXPECT_EQ(span.available, 4u);
  EXPECT_TRUE(span.ends_file);
}

}  // namespace
}  // namespace songloft::text
