// Memo chunking: how much is stored, where chunks are cut, and reassembly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/format/MemoChunks.h"

namespace songloft::storage {
namespace {

// One comparison of lengths checks both the number of chunks and every cut point; the tests check
// the bytes themselves by joining the chunks again.
std::vector<size_t> Sizes(const std::vector<std::string>& chunks) {
  std::vector<size_t> sizes;
  for (const std::string& chunk : chunks) sizes.push_back(chunk.size());
  return sizes;
}

// The period of 23 does not divide the chunk size of 256, so neighbouring full chunks start on
// different letters: byte 256 is 'd', as 256 % 23 is 3. Swapped or repeated chunks therefore show
// up after joining. The pattern holds no blanks, so trimming cannot shorten it.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
  return bytes;
}

TEST(MemoChunks, ShortWordInALongMemoIsOneSmallChunk) {
  std::string buffer = "hello" + std::string(995, ' ');
  std::vector<std::string> chunks = CutTextMemo(StoredTextMemo(buffer));
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0], "hello");
  EXPECT_EQ(JoinTextMemo(chunks, 1000), buffer);
}

TEST(MemoChunks, TextIsCutEvery256Bytes) {
  struct Case {
    size_t length;
    std::vector<size_t> sizes;
  };
  const Case cases[] = {
      {0, {}}, {1, {1}}, {256, {256}}, {257, {256, 1}}, {600, {256, 256, 88}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string text = Pattern(c.length);
    std::vector<std::string> chunks = CutTextMemo(StoredTextMemo(text));
    // 600 bytes give 256 + 256 + 88. Exactly 256 bytes give one chunk with no empty one behind it,
    // and empty text gives none.
    EXPECT_EQ(Sizes(chunks), c.sizes);
    EXPECT_EQ(JoinTextMemo(chunks, c.length), text);
  }
}

TEST(MemoChunks, BlankMemoStoresNothingAndLoadsBlank) {
  EXPECT_TRUE(CutTextMemo(StoredTextMemo(std::string(50, ' '))).empty());
  EXPECT_EQ(JoinTextMemo({}, 7), std::string(7, ' '));
  // Blanks inside the text are kept; only trailing ones are dropped.
  EXPECT_EQ(StoredTextMemo("  a b  "), "  a b");
}

TEST(MemoChunks, TrailingBlanksEndAtTheLastOtherCharacterWhereverItFalls) {
  // Every length and every place of the last character, across the words
  // the blanks are skipped by; tabs and zero bytes are not blanks.
  for (size_t length = 0; length <= 40; ++length) {
    for (size_t last = 0; last < length; ++last) {
      for (char c : {'x', '\t', '\0'}) {
        std::string buffer(length, ' ');
        buffer[last] = c;
        // A second non-blank three places earlier catches a search that stops too far left: with
        // last at 10 the 'y' is at 7, and 11 bytes must remain, blanks 8 and 9 included.
        if (last > 3) buffer[last - 3] = 'y';
        EXPECT_EQ(StoredTextMemo(buffer), std::string_view(buffer).substr(0, last + 1))
            << "length " << length << ", last " << last;
      }
    }
    EXPECT_EQ(StoredTextMemo(std::string(length, ' ')), "") << "length " << length;
  }
}

TEST(MemoChunks, LongRunsOfTrailingBlanksAreSkippedToTheLastOtherCharacter) {
  // Lengths around the runs of blanks skipped at once, the last other
  // character at each place.
  for (size_t length : {31u, 32u, 33u, 63u, 64u, 65u, 100u, 1000u}) {
    for (size_t last = 0; last < length; ++last) {
      std::string buffer(length, ' ');
      buffer[last] = 'x';
      // The buffer holds a single non-blank, so the size alone tells where trimming stopped.
      EXPECT_EQ(StoredTextMemo(buffer).size(), last + 1) << "length " << length;
    }
  }
}

TEST(MemoChunks, StoredTextLongerThanTheBufferIsCut) {
  EXPECT_EQ(JoinTextMemo({"abcdef", "ghi"}, 4), "abcd");
}

TEST(MemoChunks, LargeObjectFirstChunkCarriesTheSize) {
  std::string object = Pattern(300);
  object[7] = ' ';  // blanks at any place belong to an object
  object[299] = ' ';
  std::vector<std::string> chunks = CutLargeObject(object);
  EXPECT_EQ(Sizes(chunks), (std::vector<size_t>{4 + 256, 44}));
  // 300 is 0x012C, stored low byte first. The explicit length 4 keeps the zero bytes, which would
  // otherwise end the literal.
  EXPECT_EQ(chunks[0].substr(0, 4), std::string("\x2C\x01\x00\x00", 4));
  EXPECT_EQ(JoinLargeObject(chunks), object);
}

TEST(MemoChunks, LargeObjectsRoundTripAtChunkBoundaries) {
  for (size_t size : {0u, 1u, 255u, 256u, 257u, 512u, 70000u}) {
    SCOPED_TRACE(size);
    std::string object = Pattern(size);
    std::vector<std::string> chunks = CutLargeObject(object);
    // The division rounds up and ignores the four size bytes: 257 bytes give 2 chunks, and an
    // empty object gives 0, without even a chunk for its size.
    EXPECT_EQ(chunks.size(), (size + 255) / 256);
    EXPECT_EQ(JoinLargeObject(chunks), object);
  }
}

TEST(MemoChunks, DamagedLargeObjectChunksGiveWhatIsStored) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::string object;
  };
  const Case cases[] = {
      {"SizeBeyondData", {std::string("\xFF\xFF\xFF\xFF", 4) + "abc", "de"}, "abcde"},
      {"SizeShorterThanData", {std::string("\x02\x00\x00\x00", 4) + "abc", "de"}, "ab"},
      {"PrefixCutShort", {std::string("\x05\x00", 2)}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stored size only limits the result: 2 keeps "ab" of five bytes, while a size far beyond
    // the data yields the five bytes present. A first chunk too short for its size yields nothing.
    EXPECT_EQ(JoinLargeObject(c.chunks), c.object);
  }
}

}  // namespace
}  // namespace songloft::storage
