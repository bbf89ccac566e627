// Memos and large objects stored beside their records: the chunk items
// written, loading, rewriting only what changed, deleting, the no-memos
// case, character sets, and the large-object operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keys_fixture.h"
#include "storage/format/MemoChunks.h"
#include "storage/tables/MemoryBlocks.h"
#include "support/DispatchFixtures.h"
#include "values/Charset.h"

namespace songloft::storage {
namespace {

using testing::MemoDeclaration;
using testing::TestRecord;
using testing::TestTable;

// These are the flags in a memo's declaration. Text has neither bit set; a raw memo skips the
// character set conversion, and a large object lives in large_object, with a declared size of 0
// here.
constexpr uint8_t kText = 0;
constexpr uint8_t kRaw = 0x02;
constexpr uint8_t kLarge = 0x04;
// Given to the whole table, this flag has text memos converted when stored and converted back when
// loaded.
constexpr uint32_t kOem = 0x20;

// What the key and length of one stored item tell, without its bytes. Memos are numbered from 0
// here, whereas the large-object operations count them from 1.
struct StoredChunk {
  int memo;
  int chunk;
  size_t size;
  friend bool operator==(const StoredChunk&, const StoredChunk&) = default;
};

// GoogleTest finds this operator through the type's namespace and uses it to print readable chunks
// when a comparison fails.
std::ostream& operator<<(std::ostream& out, const StoredChunk& c) {
  return out << "{memo " << c.memo << " chunk " << c.chunk << " size " << c.size << "}";
}

// Every memo item of the record, in key order.
std::vector<StoredChunk> Chunks(TestTable& t, uint32_t record) {
  std::vector<StoredChunk> chunks;
  std::string prefix = MemoRecordPrefix(t.table().table_number, record);
  std::string after = prefix;
  Item item;
  // The bare prefix sorts before every longer key that begins with it, so the search starts there
  // and stops at the first key outside it. Items of other records are thus never counted.
  while (t.file().FindNext(after, &item) && item.key.compare(0, prefix.size(), prefix) == 0) {
    uint32_t table = 0, number = 0;
    uint8_t memo = 0;
    uint16_t chunk = 0;
    EXPECT_TRUE(ParseMemoKey(item.key, &table, &number, &memo, &chunk));
    chunks.push_back({memo, chunk, item.data.size()});
    // Moving on to the key just read is what advances the loop.
    after = item.key;
  }
  return chunks;
}

std::string ChunkData(TestTable& t, uint32_t record, uint8_t memo, uint16_t chunk) {
  Item item;
  t.file().FindExact(MemoKey(t.table().table_number, record, memo, chunk), &item);
  return item.data;
}

// The 26-character cycle does not divide 256, so neighbouring full chunks differ: the second
// starts 22 places into the cycle, at 'w' when first is 'a'. Another first character tells memos
// or records apart.
std::string Text(size_t size, char first = 'a') {
  std::string text(size, ' ');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>(first + i % 26);
  return text;
}

// Keeps the buffer's length, as a declared memo size requires: all blanks first, then the text
// over the front. The text must not be longer than the buffer, or the buffer would grow.
void Fill(std::string& buffer, const std::string& text) {
  buffer.assign(buffer.size(), ' ');
  buffer.replace(0, text.size(), text);
}

TEST(MemoStore, ShortWordInALongMemoIsStoredAsItsFiveBytes) {
  TestTable t({}, {MemoDeclaration{1000, kText}});
  Fill(t.memo(0), "hello");
  uint32_t n = 0;
  ASSERT_EQ(t.Add({}, &n), 0);
  EXPECT_EQ(Chunks(t, n), (std::vector<StoredChunk>{{0, 0, 5}}));
  // Overwriting the whole buffer proves that loading restores the 995 trailing blanks as well as
  // the word.
  t.memo(0).assign(1000, 'x');
  LoadMemos(t.table(), n);
  EXPECT_EQ(t.memo(0), "hello" + std::string(995, ' '));
}

TEST(MemoStore, ChunksOfEveryMemoAreNumberedFromZero) {
  TestTable t(
      {}, {MemoDeclaration{1000, kText}, MemoDeclaration{50, kText}, MemoDeclaration{0, kLarge}});
  Fill(t.memo(0), Text(600));
  Fill(t.memo(1), "");
  t.table().memos[2].large_object = Text(300, 'A');
  uint32_t n = 0;
  ASSERT_EQ(t.Add({}, &n), 0);
  // The blank second memo has no items, so the list goes from memo 0 to memo 2; the keys still
  // carry each memo's place in the declaration.
  EXPECT_EQ(Chunks(t, n), (std::vector<StoredChunk>{
                              {0, 0, 256}, {0, 1, 256}, {0, 2, 88}, {2, 0, 4 + 256}, {2, 1, 44}}));
  // Chunk 2 starts at byte 2 * 256 = 512.
  EXPECT_EQ(ChunkData(t, n, 0, 2), Text(600).substr(512));
  EXPECT_EQ(ChunkData(t, n, 2, 0).substr(0, 4), std::string("\x2C\x01\x00\x00", 4));

  t.memo(0).assign(1000, '?');
  t.memo(1).assign(50, '?');
  t.table().memos[2].large_object = "stale";
  LoadMemos(t.table(), n);
  EXPECT_EQ(t.memo(0), Text(600) + std::string(400, ' '));
  EXPECT_EQ(t.memo(1), std::string(50, ' '));
  EXPECT_EQ(t.table().memos[2].large_object, Text(300, 'A'));
}

// Loading fills the same buffer record after record: each load leaves
// exactly that record's chunks joined in key order, cut at the declared
// size and padded, whatever an earlier, longer memo left there; items under
// the memo's prefix that are not chunk items are passed over.
TEST(MemoStore, LoadingRecordAfterRecordLeavesOnlyEachRecordsMemo) {
  constexpr uint32_t kSize = 300;
  TestTable t({}, {MemoDeclaration{kSize, kText}});
  struct Case {
    size_t length;
    std::string extra_chunk;  // stored as chunk 3 beside the memo's own
    std::string stray_key;    // appended to the memo's prefix, data "stray"
  };
  const std::vector<Case> cases = {
      {kSize, "", ""}, {0, "", ""},       {1, "", ""},      {256, "", ""},
      {257, "", ""},   {10, "XYZ", ""},   {kSize, "Q", ""}, {40, "", std::string("\0\0\0", 3)},
      {0, "tail", ""}, {255, "", "\x01"},
  };
  std::vector<uint32_t> numbers;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    // The count of records so far shifts the starting character, so text left over from another
    // record would differ from what is expected.
    Fill(t.memo(0), Text(c.length, 'a' + static_cast<char>(numbers.size())));
    uint32_t n = 0;
    ASSERT_EQ(t.Add({}, &n), 0);
    std::string joined = Text(c.length, 'a' + static_cast<char>(numbers.size()));
    t.file().EnterWriteMode();
    if (!c.extra_chunk.empty()) {
      // Chunk 3 may follow a gap: after a 10-byte memo only chunks 0 and 3 exist, and loading must
      // still join them to 13 bytes. With an empty memo it is the only chunk.
      t.file().Insert(MemoKey(t.table().table_number, n, 0, 3), c.extra_chunk);
      joined += c.extra_chunk;
    }
    if (!c.stray_key.empty()) {
      // The added ending is three bytes in one case and one byte in the other, and "stray" must
      // not turn up in the loaded text.
      t.file().Insert(MemoPrefix(t.table().table_number, n, 0) + c.stray_key, "stray");
    }
    // This both pads and cuts: 10 + 3 bytes grow to 300, while 300 + 1 bytes lose the "Q".
    joined.resize(kSize, ' ');
    numbers.push_back(n);
    expected.push_back(joined.substr(0, kSize));
  }
  // Longest first and back again, so that every load follows a different one.
  std::vector<size_t> order;
  for (size_t k = 0; k < cases.size(); ++k) order.push_back(k);
  for (size_t k = cases.size(); k-- > 0;) order.push_back(k);
  // Each record is loaded twice, after different lengths: the blank record 1 comes after the full
  // 300 bytes on the way up, where leftovers would show, and after a single character on the way
  // down.
  for (size_t k : order) {
    SCOPED_TRACE(k);
    LoadMemos(t.table(), numbers[k]);
    EXPECT_EQ(t.memo(0), expected[k]);
  }
}

TEST(MemoStore, RewritingKeepsUnchangedChunksAndDropsSurplusOnes) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
    std::vector<StoredChunk> chunks;
  };
  const std::string three = Text(600);
  std::string last_changed = three;
  // Byte 599 lies in chunk 2, as 599 / 256 is 2, so the first two chunks equal those already
  // stored.
  last_changed[599] = '#';
  const Case cases[] = {
      {"LastChunkChanged", three, last_changed, {{0, 0, 256}, {0, 1, 256}, {0, 2, 88}}},
      {"ShortenedToOneChunk", three, "short", {{0, 0, 5}}},
      {"Blanked", three, "", {}},
      {"Lengthened", "short", three, {{0, 0, 256}, {0, 1, 256}, {0, 2, 88}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestTable t({}, {MemoDeclaration{1000, kText}});
    Fill(t.memo(0), c.before);
    uint32_t n = 0, neighbour = 0;
    ASSERT_EQ(t.Add({}, &n), 0);
    // The neighbour stores the same memo before the buffer changes, so a rewrite that reached
    // beyond record n would alter its chunk count.
    ASSERT_EQ(t.Add({}, &neighbour), 0);
    Fill(t.memo(0), c.after);
    WriteMemos(t.table(), n);
    // Surplus chunks have to be deleted, not just left behind: loading joins whatever chunks it
    // finds, so old text would reappear after "short".
    EXPECT_EQ(Chunks(t, n), c.chunks);
    EXPECT_EQ(Chunks(t, neighbour).size(), CutTextMemo(StoredTextMemo(c.before)).size());
    LoadMemos(t.table(), n);
    EXPECT_EQ(StoredTextMemo(t.memo(0)), StoredTextMemo(c.after));
  }
}

TEST(MemoStore, BufferGrownPastItsSizeStoresOnlyTheDeclaredPart) {
  TestTable t({}, {MemoDeclaration{10, kText}});
  // Assigned directly because Fill would expect the text to fit. The declared size of 10 limits
  // what is stored, not the buffer's length of 600.
  t.memo(0) = Text(600);
  uint32_t n = 0;
  ASSERT_EQ(t.Add({}, &n), 0);
  EXPECT_EQ(Chunks(t, n), (std::vector<StoredChunk>{{0, 0, 10}}));
}

TEST(MemoStore, UnchangedMemosAreNotRewritten) {
  // Declared first and so destroyed last, after the table and the file that use the directory.
  testing::TemporaryDirectory directory;
  auto disk = testing::NewDiskFile((directory.path() / "MEMOS.PGF").string());
  ASSERT_NE(disk, nullptr);
  TestTable t({}, {MemoDeclaration{1000, kText}, MemoDeclaration{0, kLarge}}, 0,
              testing::kDefaultTitleSize, disk);
  Fill(t.memo(0), Text(600));
  t.table().memos[1].large_object = Text(300);
  uint32_t n = 0;
  ASSERT_EQ(t.Add({}, &n), 0);
  ASSERT_EQ(t.file().Commit(), 0);
  // Nothing differs from the committed chunks, so the write must leave the file without changes;
  // storing equal bytes again would mark pages changed.
  WriteMemos(t.table(), n);
  EXPECT_FALSE(t.file().HasChanges());
}

TEST(MemoStore, ChangingTheLastChunkRewritesOnlyItsPage) {
  testing::TemporaryDirectory directory;
  auto disk = testing::NewDiskFile((directory.path() / "MEMOS.PGF").string());
  ASSERT_NE(disk, nullptr);
  // 250 chunks spread over several pages.
  TestTable t({}, {MemoDeclaration{64000, kText}}, 0, testing::kDefaultTitleSize, disk);
  Fill(t.memo(0), Text(64000));
  uint32_t n = 0;
  ASSERT_EQ(t.Add({}, &n), 0);
  ASSERT_EQ(t.file().Commit(), 0);
  // The last byte belongs to chunk 249, which starts at 249 * 256 = 63744. The other 249 chunks
  // stay equal, so a single page may change.
  t.memo(0)[63999] = '#';
  WriteMemos(t.table(), n);
  EXPECT_EQ(t.file().ChangedPageCount(), 1u);
  ASSERT_EQ(t.file().Commit(), 0);
  // Every chunk changed touches every page they lie in.
  for (size_t i = 0; i < 64000; i += 256) t.memo(0)[i] = '#';
  WriteMemos(t.table(), n);
  EXPECT_GT(t.file().ChangedPageCount(), 3u);
  LoadMemos(t.table(), n);
  // This '#' comes from the first rewrite; the loop above set only the first byte of each chunk,
  // so it must have survived the second one.
  EXPECT_EQ(t.memo(0)[63999], '#');
}

TEST(MemoStore, PutAfterNoMemosKeepsTheStoredMemo) {
  TestTable t({}, {MemoDeclaration{100, kText}});
  Fill(t.memo(0), "kept");
  uint32_t n = 0;
  ASSERT_EQ(t.Add({}, &n), 0);
  // A read with no memos requested leaves the buffer as it was: blank here.
  Fill(t.memo(0), "");
  // The flag tells Put that the buffer does not reflect the stored memo. Without it the blank
  // buffer would count as an emptied memo and its chunk would be deleted.
  t.table().memos_not_loaded = true;
  ASSERT_EQ(t.Put(n, {1, "changed"}), 0);
  EXPECT_EQ(Chunks(t, n), (std::vector<StoredChunk>{{0, 0, 4}}));
  t.table().memos_not_loaded = false;
  LoadMemos(t.table(), n);
  EXPECT_EQ(StoredTextMemo(t.memo(0)), "kept");
}

TEST(MemoStore, DeleteRemovesOnlyTheRecordsMemos) {
  TestTable t({}, {MemoDeclaration{1000, kText}, MemoDeclaration{0, kLarge}});
  Fill(t.memo(0), Text(300));
  t.table().memos[1].large_object = "object";
  uint32_t first = 0, second = 0;
  ASSERT_EQ(t.Add({}, &first), 0);
  ASSERT_EQ(t.Add({}, &second), 0);
  t.Delete(first);
  EXPECT_TRUE(Chunks(t, first).empty());
  // 300 bytes of text make two chunks and the short object one. Both records were added from the
  // same buffers, so the second must keep all three.
  EXPECT_EQ(Chunks(t, second).size(), 3u);
}

TEST(MemoStore, OemTableConvertsAllButRawMemos) {
  TestTable t({}, {MemoDeclaration{10, kText}, MemoDeclaration{10, kRaw}}, kOem);
  const std::string ansi = "caf\xE9";  // é in the Windows set
  Fill(t.memo(0), ansi);
  Fill(t.memo(1), ansi);
  uint32_t n = 0;
  ASSERT_EQ(t.Add({}, &n), 0);
  EXPECT_EQ(ChunkData(t, n, 0, 0), values::AnsiToOem(ansi));
  // Guards the check above: if the conversion left this text alone, that check would pass even
  // without any conversion.
  EXPECT_NE(values::AnsiToOem(ansi), ansi);
  EXPECT_EQ(ChunkData(t, n, 1, 0), ansi);
  Fill(t.memo(0), "");
  Fill(t.memo(1), "");
  LoadMemos(t.table(), n);
  EXPECT_EQ(StoredTextMemo(t.memo(0)), ansi);
  EXPECT_EQ(StoredTextMemo(t.memo(1)), ansi);
}

TEST(LargeObjectOperations, RangesSizesAndProperties) {
  TestTable t({}, {MemoDeclaration{20, kText}, MemoDeclaration{0, kLarge}});
  constexpr int32_t kObject = 2;  // memo numbers count from 1
  // Positions 2 to 4 hold three bytes, so "abcdef" is cut to "abc". The object was empty, so two
  // zero bytes come first and the size is 5.
  EXPECT_EQ(LargeObjectPut(t.table(), kObject, 2, 4, "abcdef"), 0);
  EXPECT_EQ(LargeObjectSize(t.table(), kObject), 5);
  EXPECT_EQ(LargeObjectGet(t.table(), kObject, 2, 100), "abc");
  EXPECT_EQ(LargeObjectGet(t.table(), kObject, 10, 5), "");
  // Property "31929" is the object's size as text. Setting it resizes the object by the digits in
  // the value, so "size 3" keeps three bytes.
  EXPECT_EQ(LargeObjectGetProperty(t.table(), kObject, "31929"), "5");
  EXPECT_EQ(LargeObjectSetProperty(t.table(), kObject, "31929", "size 3"), 0);
  EXPECT_EQ(t.table().memos[1].large_object, std::string("\0\0a", 3));
  // A property number that is not known reads as "0".
  EXPECT_EQ(LargeObjectGetProperty(t.table(), kObject, "12345"), "0");
  // A memo that is not a large object, and numbers outside the memos.
  for (int32_t memo : {0, 1, 3}) {
    SCOPED_TRACE(memo);
    EXPECT_EQ(LargeObjectPut(t.table(), memo, 0, 3, "zz"), 0);
    EXPECT_EQ(LargeObjectSize(t.table(), memo), 0);
    EXPECT_EQ(LargeObjectGet(t.table(), memo, 0, 3), "");
  }
  // Memo 1 is a text memo, so the refused writes above must not have reached its buffer, although
  // they returned 0.
  EXPECT_EQ(t.memo(0), std::string(20, ' '));
}

TEST(LargeObjectOperations, MemoryHandlesHandObjectsOverBothWays) {
  TestTable t({}, {MemoDeclaration{0, kLarge}, MemoDeclaration{0, kLarge}});
  t.table().memos[0].large_object = "first object";
  // Reading property "31894" puts the object's bytes in a memory block and gives the block's
  // handle as decimal text.
  std::string handle_text = LargeObjectGetProperty(t.table(), 1, "31894");
  MemoryHandle handle = static_cast<MemoryHandle>(std::stoul(handle_text));
  ASSERT_NE(handle, kNoMemoryHandle);
  ASSERT_NE(LockMemoryBlock(handle), nullptr);
  EXPECT_EQ(*LockMemoryBlock(handle), "first object");
  // The same object keeps its block.
  EXPECT_EQ(LargeObjectGetProperty(t.table(), 1, " 31894 "), handle_text);

  // Setting the property goes the other way: the second object takes its content from the block
  // that the handle names. A handle of "0" empties the object.
  EXPECT_EQ(LargeObjectSetProperty(t.table(), 2, "31894", handle_text), 0);
  EXPECT_EQ(t.table().memos[1].large_object, "first object");
  EXPECT_EQ(LargeObjectSetProperty(t.table(), 2, "31894", "0"), 0);
  EXPECT_EQ(t.table().memos[1].large_object, "");
  // Allocating and freeing a block yields a number that no longer names one. Setting it must give
  // 8 and keep the object's content.
  MemoryHandle unused = AllocateMemoryBlock(0);
  ASSERT_TRUE(FreeMemoryBlock(unused));
  t.table().memos[1].large_object = "unchanged";
  EXPECT_EQ(LargeObjectSetProperty(t.table(), 2, "31894", std::to_string(unused)), 8);
  EXPECT_EQ(t.table().memos[1].large_object, "unchanged");

  size_t blocks = MemoryBlockCount();
  ReleaseLargeObjects(t.table());
  // One block goes: the one made for the first object. The second object only received content, so
  // it has none to release.
  EXPECT_EQ(MemoryBlockCount(), blocks - 1);
  EXPECT_EQ(LockMemoryBlock(handle), nullptr);
}

TEST(LargeObjectOperations, StoredObjectSurvivesPutAndLoad) {
  TestTable t({}, {MemoDeclaration{0, kLarge}});
  uint32_t n = 0;
  ASSERT_EQ(t.Add({}, &n), 0);
  EXPECT_TRUE(Chunks(t, n).empty());
  ASSERT_EQ(LargeObjectPut(t.table(), 1, 0, 299, Text(300)), 0);
  WriteMemos(t.table(), n);
  EXPECT_EQ(Chunks(t, n), (std::vector<StoredChunk>{{0, 0, 260}, {0, 1, 44}}));
  // This empties the object in memory only. The chunks written before remain in the file, and
  // loading brings all 300 bytes back.
  ASSERT_EQ(LargeObjectSetProperty(t.table(), 1, "31929", "0"), 0);
  LoadMemos(t.table(), n);
  EXPECT_EQ(t.table().memos[0].large_object, Text(300));
}

}  // namespace
}  // namespace songloft::storage
