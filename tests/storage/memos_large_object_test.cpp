// Large-object ranges, properties and the memory block table.
#include <gtest/gtest.h>

#include <string>

#include "storage/tables/LargeObject.h"
#include "storage/tables/MemoryBlocks.h"

namespace songloft::storage {
namespace {

TEST(LargeObjectRange, ReadsInclusiveRangesCutAtTheEnd) {
  struct Case {
    int64_t start, end;
    std::string expected;
  };
  // Positions count from 0 and the end is included, so 3 to 5 is three bytes. A start at the
  // length of 10 or beyond gives an empty result, as do backward ranges and negative starts.
  const Case cases[] = {
      {0, 0, "a"},  {0, 9, "abcdefghij"}, {3, 5, "def"}, {8, 100, "ij"},
      {10, 12, ""}, {10, 5, ""},          {5, 4, ""},    {-1, 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
    EXPECT_EQ(LargeObjectRange("abcdefghij", c.start, c.end), c.expected);
  }
}

TEST(LargeObjectRange, WritesPaddedOrCutValuesAndGrows) {
  struct Case {
    const char* name;
    std::string object;
    int64_t start, end;
    std::string value;
    std::string expected;
  };
  // The range decides how many bytes are written, not the value: 1 to 4 is four bytes, so "X" is
  // followed by three blanks. A gap before the start is filled with zero bytes instead.
  const Case cases[] = {
      {"Inside", "abcdef", 1, 3, "XYZ", "aXYZef"},
      {"ValueCut", "abcdef", 1, 2, "XYZ", "aXYdef"},
      {"ValuePadded", "abcdef", 1, 4, "X", "aX   f"},
      {"GrowsWithZeros", "ab", 4, 5, "XY", std::string("ab\0\0XY", 6)},
      {"GrowsFromEmpty", "", 0, 2, "XYZ", "XYZ"},
      {"BackwardRangeChangesNothing", "abc", 2, 1, "X", "abc"},
      {"NegativeStartChangesNothing", "abc", -1, 1, "X", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string object = c.object;
    // The result is 0 even for ranges that change nothing, so callers cannot tell them from a
    // write by the return value.
    EXPECT_EQ(WriteLargeObjectRange(object, c.start, c.end, c.value), 0);
    EXPECT_EQ(object, c.expected);
  }
}

TEST(LargeObjectRange, HugeRangeIsRefusedAsInsufficientMemory) {
  std::string object = "abc";
  // With the end included, this range needs 2^40 + 1 bytes. The refusal is 8, and the object keeps
  // its old content.
  EXPECT_EQ(WriteLargeObjectRange(object, 0, int64_t{1} << 40, "x"), 8);
  EXPECT_EQ(object, "abc");
}

TEST(LargeObjectSize, SizeTextKeepsOnlyItsDigits) {
  struct Case {
    const char* text;
    int32_t error;
    std::string expected;
  };
  // " 1,0 bytes" reads as 10, so six bytes grow to ten with zero bytes. Text with no digits counts
  // as 0 and empties the object; a number too large gives 8 and changes nothing.
  const Case cases[] = {
      {"3", 0, "abc"},
      {" 1,0 bytes", 0, std::string("abcdef\0\0\0\0", 10)},
      {"none", 0, ""},
      {"99999999999999999999999", 8, "abcdef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string object = "abcdef";
    EXPECT_EQ(ResizeLargeObject(object, c.text), c.error);
    EXPECT_EQ(object, c.expected);
  }
}

TEST(MemoryBlocks, HandlesNameTheirOwnBlocksUntilFreed) {
  // Other code may already hold blocks, so the counts below are relative to this one.
  size_t before = MemoryBlockCount();
  MemoryHandle first = AllocateMemoryBlock(3);
  MemoryHandle second = AllocateMemoryBlock(0);
  ASSERT_NE(first, kNoMemoryHandle);
  // A block of no bytes still gets a handle of its own.
  ASSERT_NE(second, kNoMemoryHandle);
  EXPECT_NE(first, second);
  EXPECT_EQ(MemoryBlockCount(), before + 2);
  auto bytes = LockMemoryBlock(first);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(*bytes, std::string(3, '\0'));
  *bytes = "held";
  // Locking again reaches the same bytes, so what was written through the first pointer is seen
  // here.
  EXPECT_EQ(*LockMemoryBlock(first), "held");
  EXPECT_TRUE(FreeMemoryBlock(first));
  EXPECT_FALSE(FreeMemoryBlock(first));
  EXPECT_EQ(LockMemoryBlock(first), nullptr);
  EXPECT_EQ(*bytes, "held");  // a locked block outlives its handle
  EXPECT_TRUE(FreeMemoryBlock(second));
  EXPECT_EQ(MemoryBlockCount(), before);
}

TEST(MemoryBlocks, OversizedRequestIsRefused) {
  EXPECT_EQ(AllocateMemoryBlock(kMaximumMemoryBlockSize + 1), kNoMemoryHandle);
  EXPECT_EQ(LockMemoryBlock(kNoMemoryHandle), nullptr);
}

}  // namespace
}  // namespace songloft::storage
