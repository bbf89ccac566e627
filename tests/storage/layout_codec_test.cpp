// The bytes on disk: packing of page bodies, item prefix encoding, page
// images, the file header and the big-endian numbers in item keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "storage/format/Coding.h"
#include "storage/format/FileLayout.h"
#include "storage/format/Items.h"
#include "storage/format/PageCodec.h"
#include "support/PageFileFixture.h"

namespace songloft::storage {
namespace {

// Taking int lets values such as 0xC7 be listed without a cast at each use. Appending byte by byte
// also keeps zeros, at which a C string would end.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

// An item whose bytes stay for the rest of the test program.
PageItem MakeItem(std::string_view key, std::string_view data) {
  // Shared by all calls and never released before the program ends, because the returned item
  // points at these bytes instead of owning them.
  static PageArena arena;
  // Key and data lie in one block, the key first; the item tells them apart by the key length
  // alone.
  char* bytes = arena.Allocate(key.size() + data.size());
  std::copy(key.begin(), key.end(), bytes);
  std::copy(data.begin(), data.end(), bytes + key.size());
  return PageItem(bytes, key.size() + data.size(), key.size());
}

// Unpacks into a buffer of exactly the given size. The returned bytes mean something only when *ok
// is true; the refusal tests look at *ok and ignore them.
std::string Unpack(const std::string& packed, size_t size, bool* ok) {
  std::string out(size, '\0');
  const auto* p = reinterpret_cast<const uint8_t*>(packed.data());
  *ok = UnpackBody(p, p + packed.size(), size, reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

TEST(PageBodyPacking, RunOfTwoHundredEqualBytesPacksToOneLiteralAndC701) {
  bool has_run = false;
  std::string packed = PackBody(std::string(200, 'x'), &has_run);
  EXPECT_TRUE(has_run);
  // The first x is a literal and the other 199 are a repeat count. 199 has the low seven bits
  // 0x47, written as 0xC7 because another byte follows, and then 1 for the rest.
  EXPECT_EQ(packed, Bytes({0x01, 'x', 0xC7, 0x01}));
}

TEST(PageBodyPacking, GroupsCarryLiteralsUpToTheRunsFirstByteThenTheRest) {
  struct Case {
    std::string data;
    std::string packed;
    bool has_run;
  };
  // A group is a literal count, the literals and a repeat count for the last literal. "abbbbc"
  // becomes 2, a, b, 3 and then 1, c: the run's first b travels as a literal and 3 more follow.
  // The closing group has no repeat count when the data does not end in a run.
  const Case cases[] = {
      {"abcd", Bytes({4, 'a', 'b', 'c', 'd'}), false},
      {"abbb", Bytes({4, 'a', 'b', 'b', 'b'}), false},  // three equal bytes are no run
      {"abbbbc", Bytes({2, 'a', 'b', 3, 1, 'c'}), true},
      {"bbbb", Bytes({1, 'b', 3}), true},
      {"aaaabbbb", Bytes({1, 'a', 3, 1, 'b', 3}), true},
      {"", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    // Both flags start with the opposite of a value they must take, so a call that leaves them
    // untouched is noticed.
    bool has_run = true;
    EXPECT_EQ(PackBody(c.data, &has_run), c.packed);
    EXPECT_EQ(has_run, c.has_run);
    bool ok = false;
    EXPECT_EQ(Unpack(c.packed, c.data.size(), &ok), c.data);
    EXPECT_TRUE(ok);
  }
}

// Packing one maximal run of equal bytes at a time, the plainest way.
std::string PackPlainly(const std::string& data, bool* has_run) {
  // The reference for PackBody: slow but easy to check by eye. Its output has to match byte for
  // byte, since a round trip alone would also accept a different grouping.
  std::string packed;
  *has_run = false;
  // start is the first byte not yet written and i the start of the run being looked at. Bytes
  // between them are literals waiting for the next group.
  size_t start = 0;
  size_t i = 0;
  while (i < data.size()) {
    size_t j = i + 1;
    while (j < data.size() && data[j] == data[i]) ++j;
    // A shorter run leaves start where it is, so its bytes join the waiting literals.
    if (j - i >= kMinimumRun) {
      *has_run = true;
      // The +1 takes in the run's first byte. For "abbbbc" the run has i = 1 and j = 5: the group
      // says 2 literals, then 5 - 1 - 1 = 3 repeats, and start moves to 5.
      AppendCount(&packed, static_cast<uint32_t>(i - start + 1));
      packed.append(data, start, i - start + 1);
      AppendCount(&packed, static_cast<uint32_t>(j - i - 1));
      start = j;
    }
    i = j;
  }
  // Data that is empty or ends in a run leaves nothing here. Writing a group anyway would give a
  // count of 0, which unpacking refuses.
  if (start < data.size()) {
    AppendCount(&packed, static_cast<uint32_t>(data.size() - start));
    packed.append(data, start);
  }
  return packed;
}

TEST(PageBodyPacking, RunsAreFoundAtEveryPositionAndLength) {
  // Runs of three to twenty bytes at every offset within a word, between
  // bytes that differ, and bodies of every length around a word.
  std::string varied;
  // Steps of 7 through 26 letters reach each letter before any returns, so neighbours differ and
  // these bytes hold no run of their own.
  for (int i = 0; i < 64; ++i) varied.push_back(static_cast<char>('a' + (i * 7) % 26));
  for (size_t offset = 0; offset < 17; ++offset) {
    for (size_t run = 3; run <= 20; ++run) {
      for (size_t tail = 0; tail < 12; ++tail) {
        // The tail begins at index 30, a 'c', so it cannot lengthen the run. The byte at index 6
        // is itself a 'q': at offset 7 it joins the run, and three added bytes become a run of
        // four.
        std::string data =
            varied.substr(0, offset) + std::string(run, 'q') + varied.substr(30, tail);
        SCOPED_TRACE(data);
        bool has_run = false;
        bool plain_has_run = false;
        std::string packed = PackBody(data, &has_run);
        EXPECT_EQ(packed, PackPlainly(data, &plain_has_run));
        EXPECT_EQ(has_run, plain_has_run);
        bool ok = false;
        EXPECT_EQ(Unpack(packed, data.size(), &ok), data);
        EXPECT_TRUE(ok);
      }
    }
  }
}

// Bytes from a few symbols in stretches of random length, so that runs of
// every length begin and end at every offset of a block.
std::string Stretches(size_t length, uint32_t seed) {
  std::string bytes;
  // Unsigned arithmetic wraps, and the state depends on the seed alone, so no outside randomness
  // enters the data.
  uint32_t state = seed * 2654435761u + 1;
  // Hands out the upper half of the state, because the low bits of such a generator repeat after
  // short periods.
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 16;
  };
  while (bytes.size() < length) {
    // A stretch has 1 to 5 bytes, or up to 40 when the other draw is divisible by 4. With three
    // letters to choose from, neighbouring stretches can get the same one and merge into a longer
    // run.
    size_t stretch = 1 + next() % (next() % 4 == 0 ? 40 : 5);
    // The last stretch is cut so that the result has exactly the length asked for.
    bytes.append(std::min(stretch, length - bytes.size()), static_cast<char>('a' + next() % 3));
  }
  return bytes;
}

TEST(PageBodyPacking, RunsAcrossBlockBoundariesPackAsPlainly) {
  struct Case {
    const char* name;
    std::string data;
  };
  // Zeros get cases of their own at the end of the data, where a packer that reads whole blocks
  // could take padding for part of the run.
  std::vector<Case> cases = {
      {"a run ending at the last byte", std::string(29, 'x') + std::string(4, 'y')},
      {"a run of zeros ending the data", "ab" + std::string(40, '\0')},
      {"three equal bytes ending the data", std::string(30, 'a') + "bccc"},
      {"runs of three only", "aaabbbcccdddeeefffggghhhiiijjjkkklllmmmnnnoooppp"},
      {"a literal group beyond one count byte", testing::Varied(300, 1) + std::string(9, 'r')},
      {"a run beyond one count byte", "ab" + std::string(300, 'r') + "c"},
      {"one zero ending the data", "abc" + std::string(1, '\0')},
      {"three zeros ending the data", "abc" + std::string(3, '\0')},
  };
  // A run after literals of every length, then a second after every gap.
  for (size_t offset = 0; offset < 70; ++offset) {
    for (size_t tail = 0; tail < 3; ++tail) {
      // An offset of 0 puts the two runs side by side, so the second group has just its own first
      // byte as a literal.
      std::string literals = testing::Varied(offset, 0);
      cases.push_back({"one run", literals + "qqqq" + testing::Varied(tail, 5)});
      cases.push_back({"two runs", "qqqqq" + literals + "rrrr" + testing::Varied(tail, 5)});
    }
  }
  // Groups around the sizes that unpacking copies and fills in whole blocks,
  // with enough bytes after them to stay on that path.
  for (size_t literals = 28; literals <= 36; ++literals) {
    for (size_t repeats = 60; repeats <= 68; ++repeats) {
      // The first dot is packed as a literal, hence one varied byte fewer and one dot more. For 32
      // literals and 64 repeats, 31 varied bytes are followed by 65 dots.
      cases.push_back({"a block-sized group", testing::Varied(literals - 1, 0) +
                                                  std::string(repeats + 1, '.') +
                                                  testing::Varied(200, 3)});
    }
  }
  for (uint32_t seed = 0; seed < 40; ++seed) {
    // Lengths just below, at and just above multiples of 16 and 32, plus some well away from them:
    // 11 lengths for each of 40 seeds, 440 cases.
    for (size_t length : {15, 16, 17, 31, 32, 33, 47, 64, 65, 97, 250}) {
      cases.push_back({"stretches", Stretches(length, seed)});
    }
  }
  for (const Case& c : cases) {
    // Many cases share a name and some hold zero bytes, so the trace gives the size instead of the
    // data.
    SCOPED_TRACE(::testing::Message() << c.name << " of " << c.data.size());
    bool has_run = false;
    bool plain_has_run = false;
    std::string packed = PackBody(c.data, &has_run);
    EXPECT_EQ(packed, PackPlainly(c.data, &plain_has_run));
    EXPECT_EQ(has_run, plain_has_run);
    bool ok = false;
    EXPECT_EQ(Unpack(packed, c.data.size(), &ok), c.data);
    EXPECT_TRUE(ok);
  }
}

TEST(PageBodyPacking, UnpackingRefusesBytesThatDoNotFillTheSizeExactly) {
  struct Case {
    const char* name;
    std::string packed;
    size_t size;
  };
  // Each entry breaks one rule. {1, a, 9} would give ten bytes where five are wanted; {1, a, 2, 7}
  // fills its three bytes and leaves the 7 unread. In the wide count the fifth byte carries seven
  // bits, but only four of the 32 are left for it.
  const Case cases[] = {
      {"literals beyond the data", Bytes({3, 'a', 'b'}), 3},
      {"repeat beyond the size", Bytes({1, 'a', 9}), 5},
      {"count without its end", Bytes({0x80, 0x80}), 5},
      {"empty literal group", Bytes({0, 3}), 3},
      {"bytes left over", Bytes({1, 'a', 2, 7}), 3},
      {"count wider than 32 bits", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), 3},
      {"too short", Bytes({}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = true;
    Unpack(c.packed, c.size, &ok);
    EXPECT_FALSE(ok);
  }
}

TEST(ItemPrefixEncoding, EqualLengthsAreCarriedOnlyByTheFirstOfTwoItems) {
  // Both items are six bytes long with a key of four, so the second needs neither length. What is
  // shared is counted over key and data together.
  PageItems items = {MakeItem("key1", "da"), MakeItem("key2", "db")};
  std::string body = EncodeItems(items);
  // First: flags 0xC0, total 6, key 4, six bytes. Second: shares "key", flags 3.
  EXPECT_EQ(body, Bytes({0xC0, 6, 0, 4, 0}) + "key1da" + Bytes({0x03}) + "2db");
}

TEST(ItemPrefixEncoding, SharedPrefixIsCappedAtSixtyThreeBytes) {
  std::string common(100, 'p');
  PageItems items = {MakeItem(common + std::string(100, 'a'), ""),
                     MakeItem(common + std::string(100, 'b'), "")};
  // The items agree in 100 bytes, but the count sits in the low six bits of the flag byte, whose
  // upper two bits announce the lengths. 63 is the most it can hold.
  EXPECT_EQ(SharedPrefix(items[0].Bytes(), items[1].Bytes()), 63u);
  std::string body = EncodeItems(items);
  // The first item takes a flag byte, two lengths of two bytes and its 200 bytes, so the second
  // starts at 205. That one takes a flag byte and 200 - 63 = 137 bytes, 343 in all.
  size_t second = 1 + 2 + 2 + 200;
  EXPECT_EQ(static_cast<uint8_t>(body[second]), 63u) << "equal lengths, 63 bytes shared";
  EXPECT_EQ(body.size(), second + 1 + (200 - 63));
  PageItems decoded;
  PageArena arena;
  const auto* p = reinterpret_cast<const uint8_t*>(body.data());
  ASSERT_TRUE(DecodeItems(p, p + body.size(), 2, 0, &arena, &decoded));
  EXPECT_EQ(decoded[1].Bytes(), items[1].Bytes());
}

TEST(ItemPrefixEncoding, SharedCountIsLimitedByTheShorterItem) {
  // The end of the shorter string counts as the first difference, so the comparison must not run
  // on into the longer one's extra bytes.
  EXPECT_EQ(SharedPrefix("abc", "abcdef"), 3u);
  EXPECT_EQ(SharedPrefix("abcdef", "abd"), 2u);
  EXPECT_EQ(SharedPrefix("", "a"), 0u);
}

TEST(ItemPrefixEncoding, SharedCountIsTheFirstDifferenceWhereverItLies) {
  // Every length up to past the cap, a difference at every place or none,
  // against the same bytes or longer ones.
  for (size_t length = 0; length <= 80; ++length) {
    std::string bytes = testing::Varied(length, 2);
    // The last round has differ equal to length and changes nothing, so the strings agree up to
    // the shorter one's end. At length 70 a difference at 65 is still expected to give 63.
    for (size_t differ = 0; differ <= length; ++differ) {
      std::string other = bytes + "tail";
      if (differ < length) other[differ] = '#';
      uint32_t expected = static_cast<uint32_t>(std::min<size_t>(differ, kMaxSharedPrefix));
      // Checked in both directions and then with equal lengths, so the limit comes from the first
      // argument, the second, or both.
      EXPECT_EQ(SharedPrefix(bytes, other), expected) << length << " " << differ;
      EXPECT_EQ(SharedPrefix(other, bytes), expected) << length << " " << differ;
      EXPECT_EQ(SharedPrefix(other.substr(0, length), bytes), expected) << length << " " << differ;
    }
  }
}

TEST(ItemPrefixEncoding, DecodingRefusesInconsistentItems) {
  struct Case {
    const char* name;
    std::string body;
    size_t count;
  };
  // In {C0, 2, 0, 2, 0, a, b, 00, a, a} the second item claims no shared bytes although both keys
  // start with a. Its first stored byte ties with the previous key, and only the second shows that
  // "aa" follows "ab". Looking at one byte after the shared part would let this through.
  const Case cases[] = {
      {"first item without lengths", Bytes({0x00, 'a'}), 1},
      {"key longer than the item", Bytes({0xC0, 1, 0, 2, 0, 'a'}), 1},
      {"shares more than the previous item holds", Bytes({0xC0, 1, 0, 1, 0, 'a', 0x05, 'b'}), 2},
      {"item beyond the body", Bytes({0xC0, 9, 0, 1, 0, 'a'}), 1},
      {"bytes after the last item", Bytes({0xC0, 1, 0, 1, 0, 'a', 'z'}), 1},
      {"item longer than any item may be", Bytes({0xC0, 0xF6, 0x3A, 0, 0}), 1},
      {"keys descending", Bytes({0xC0, 1, 0, 1, 0, 'b', 0x00, 'a'}), 2},
      {"a key shared whole repeats it", Bytes({0xC0, 1, 0, 1, 0, 'a', 0x01}), 2},
      {"descending beyond fewer shared bytes than in common",
       Bytes({0xC0, 2, 0, 2, 0, 'a', 'b', 0x00, 'a', 'a'}), 2},
      {"a longer key before its own prefix", Bytes({0xC0, 2, 0, 2, 0, 'a', 'b', 0xC1, 1, 0, 1, 0}),
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageItems items;
    PageArena arena;
    const auto* p = reinterpret_cast<const uint8_t*>(c.body.data());
    EXPECT_FALSE(DecodeItems(p, p + c.body.size(), c.count, 0, &arena, &items));
  }
}

TEST(ItemPrefixEncoding, DecodedItemsAreRightWhateverTheExpectedSize) {
  PageItems items;
  std::string expected_bytes;
  // Each key has 32 bytes and item i has 3 * i bytes of data, so the items hold 1280 + 2340 = 3620
  // bytes. The first has no data at all.
  for (int i = 0; i < 40; ++i) {
    std::string key = "common-prefix-of-a-long-key-" + std::to_string(1000 + i);
    std::string data(static_cast<size_t>(i * 3), static_cast<char>('a' + i % 26));
    items.push_back(MakeItem(key, data));
    expected_bytes += key + data;
  }
  std::string body = EncodeItems(items);
  // If the body were not smaller, the case that expects no more than the body's size would not be
  // an expectation that is too low.
  ASSERT_LT(body.size(), expected_bytes.size()) << "the keys share bytes";
  const size_t exact = expected_bytes.size();
  // expected is the caller's guess at the decoded size and may be wrong. A guess that is large
  // enough must need one block; a low one may cost up to a block for each of the 40 items, but
  // must not change the result.
  struct Case {
    const char* name;
    size_t expected;
    size_t at_most_blocks;
  };
  const Case cases[] = {
      {"exact", exact, 1},
      {"unknown", 0, 40},
      {"one byte short", exact - 1, 40},
      {"no more than the body", body.size(), 40},
      {"generous", exact * 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageArena arena;
    PageItems decoded;
    const auto* p = reinterpret_cast<const uint8_t*>(body.data());
    ASSERT_TRUE(DecodeItems(p, p + body.size(), items.size(), c.expected, &arena, &decoded));
    ASSERT_EQ(decoded.size(), items.size());
    for (size_t k = 0; k < items.size(); ++k) {
      EXPECT_EQ(decoded[k].Bytes(), items[k].Bytes()) << k;
      EXPECT_EQ(decoded[k].KeyLength(), items[k].KeyLength()) << k;
    }
    // Holds for every guess: the arena counts the bytes the items use, not what was set aside for
    // them.
    EXPECT_EQ(arena.Used(), exact);
    EXPECT_GE(arena.BlockCount(), 1u);
    EXPECT_LE(arena.BlockCount(), c.at_most_blocks);
  }
}

TEST(ItemPrefixEncoding, KeysNeedOnlyAscendWhereverTheyFirstDiffer) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> keys;
  };
  // In the last case the items are "axy" and "ab". As whole items they descend, since b comes
  // before x, but x is data: the keys are "a" and "ab" and ascend. Order has to be judged on the
  // keys alone, and a key that ends first comes first.
  const Case cases[] = {
      {"differ right after the shared bytes",
       Bytes({0xC0, 2, 0, 2, 0, 'a', 'b', 0x01, 'c'}),
       {"ab", "ac"}},
      {"differ beyond fewer shared bytes than in common",
       Bytes({0xC0, 3, 0, 3, 0, 'a', 'b', 'c', 0x00, 'a', 'b', 'd'}),
       {"abc", "abd"}},
      {"a key after its own prefix",
       Bytes({0xC0, 1, 0, 1, 0, 'a', 0xC1, 2, 0, 2, 0, 'b'}),
       {"a", "ab"}},
      {"differ within the data's share only",
       Bytes({0xC0, 3, 0, 1, 0, 'a', 'x', 'y', 0xC1, 2, 0, 2, 0, 'b'}),
       {"a", "ab"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageArena arena;
    PageItems decoded;
    const auto* p = reinterpret_cast<const uint8_t*>(c.body.data());
    ASSERT_TRUE(DecodeItems(p, p + c.body.size(), c.keys.size(), 0, &arena, &decoded));
    ASSERT_EQ(decoded.size(), c.keys.size());
    for (size_t k = 0; k < c.keys.size(); ++k) EXPECT_EQ(decoded[k].Key(), c.keys[k]);
  }
}

TEST(PageImage, StoredPackedOnlyWhenThatSavesAWholeUnit) {
  struct Case {
    const char* name;
    PageItems items;
    bool packed;
  };
  std::string varied;
  for (int i = 0; i < 600; ++i) varied.push_back(static_cast<char>('a' + (i * 7) % 26));
  // In the last case the page has 519 bytes unpacked, three units of 256. Packed, the 400 equal
  // bytes shrink to one literal and a two-byte count, and the page fits into one unit.
  const Case cases[] = {
      {"no run of four", {MakeItem("k", varied)}, false},
      // 159 bytes unpacked, 120 packed: both one unit.
      {"saves less than a unit",
       {MakeItem("k", varied.substr(0, 100) + std::string(40, 'z'))},
       false},
      {"saves a unit", {MakeItem("k", varied.substr(0, 100) + std::string(400, 'z'))}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string image;
    ASSERT_EQ(EncodePage(PageOffset(3), 0, c.items, AccountingSize(0, c.items), &image),
              PageEncodeResult::kOk);
    const auto* header = reinterpret_cast<const uint8_t*>(image.data());
    uint16_t stored = GetLittle16(header + kPageStoredSizeAt);
    uint16_t unpacked = GetLittle16(header + kPageUnpackedSizeAt);
    // The header has no flag for packing; a stored size below the unpacked size is what marks a
    // packed body.
    EXPECT_EQ(stored < unpacked, c.packed);
    EXPECT_EQ(image.size() % kUnitSize, 0u);
    // Holds because none of these pages ends exactly on a unit boundary; one that did would have
    // no filler.
    EXPECT_EQ(static_cast<uint8_t>(image.back()), kPageFiller);
    DecodedPage decoded;
    ASSERT_EQ(DecodePage(image, PageOffset(3), &decoded), PageDecodeResult::kOk);
    ASSERT_EQ(decoded.items.size(), 1u);
    EXPECT_EQ(decoded.items[0].Bytes(), c.items[0].Bytes());
  }
}

// A page image built the plainest way: items byte by byte, the body packed
// by PackPlainly when that saves a unit, then the filler.
std::string PlainImage(uint32_t own_offset, int level, const PageItems& items) {
  std::string body;
  for (size_t k = 0; k < items.size(); ++k) {
    std::string_view bytes = items[k].Bytes();
    size_t shared = 0;
    // The first item has no predecessor to take lengths from, so it carries both and shares
    // nothing.
    uint8_t flags = kFlagTotalLength | kFlagKeyLength;
    if (k > 0) {
      std::string_view previous = items[k - 1].Bytes();
      while (shared < kMaxSharedPrefix && shared < previous.size() && shared < bytes.size() &&
             previous[shared] == bytes[shared]) {
        ++shared;
      }
      flags = static_cast<uint8_t>(shared);
      // A length is written only when it differs from the previous item's. The decoder otherwise
      // takes over that item's value, so each flag must match what follows it.
      if (previous.size() != bytes.size()) flags |= kFlagTotalLength;
      if (items[k - 1].KeyLength() != items[k].KeyLength()) flags |= kFlagKeyLength;
    }
    body.push_back(static_cast<char>(flags));
    if (flags & kFlagTotalLength) AppendLittle16(&body, static_cast<uint16_t>(bytes.size()));
    if (flags & kFlagKeyLength) AppendLittle16(&body, items[k].KeyLength());
    body.append(bytes.substr(shared));
  }
  std::string children;
  // Child numbers stand between the header and the body and stay unpacked, and therefore count
  // towards the prefix in both sizes.
  if (level > 0) {
    for (const PageItem& item : items) AppendLittle32(&children, static_cast<uint32_t>(item.child));
  }
  size_t prefix = kPageHeaderSize + children.size();
  // Rounds up to whole units: 256 bytes need one, 257 need two.
  auto units = [](size_t size) { return (size + kUnitSize - 1) / kUnitSize; };
  bool has_run = false;
  std::string packed = PackPlainly(body, &has_run);
  // Packed bytes are used only if they lower the number of units. A smaller body in the same
  // number of units would take as much room on disk and still need unpacking.
  bool store_packed = has_run && units(prefix + packed.size()) < units(prefix + body.size());
  std::string image;
  // The header in its stored order: own offset, stored size, unpacked size, accounting size, item
  // count and level, 4 + 2 + 2 + 2 + 2 + 1 = 13 bytes.
  AppendLittle32(&image, own_offset);
  AppendLittle16(&image, static_cast<uint16_t>(prefix + (store_packed ? packed : body).size()));
  AppendLittle16(&image, static_cast<uint16_t>(prefix + body.size()));
  AppendLittle16(&image, static_cast<uint16_t>(AccountingSize(level, items)));
  AppendLittle16(&image, static_cast<uint16_t>(items.size()));
  image.push_back(static_cast<char>(level));
  image += children + (store_packed ? packed : body);
  // Adds nothing when the image already ends on a unit boundary.
  image.append(units(image.size()) * kUnitSize - image.size(), static_cast<char>(kPageFiller));
  return image;
}

TEST(PageImage, ImagesAreThoseOfThePlainestEncoding) {
  struct Case {
    std::string name;
    int level;
    PageItems items;
  };
  std::vector<Case> cases = {{"no items", 0, {}}};
  // Keys padded with spaces, sharing more or less than the cap.
  PageItems padded;
  PageItems long_shared;
  // The numbers from 100 to 129 all have three digits, so the keys ascend as text whatever follows
  // them. Behind 70 equal letters the numbers lie beyond the 63 bytes that can be shared and are
  // stored again in each item.
  for (int k = 0; k < 30; ++k) {
    std::string name = Stretches(static_cast<size_t>(5 + k % 7), static_cast<uint32_t>(k / 3));
    padded.push_back(MakeItem(std::to_string(100 + k) + name + std::string(40, ' '), "\1\0\0"));
    long_shared.push_back(MakeItem(std::string(70, 'p') + std::to_string(100 + k), ""));
  }
  cases.push_back({"padded keys", 0, padded});
  cases.push_back({"keys sharing more than the cap", 0, long_shared});
  PageItems index = {MakeItem("", ""), MakeItem("m", std::string(600, '\0')), MakeItem("t", "")};
  // Gives the children 7, 1007 and 2007, so that a mix-up between neighbours shows.
  for (size_t k = 0; k < index.size(); ++k) index[k].child = static_cast<int64_t>(1000 * k + 7);
  cases.push_back({"an index page", 1, index});
  // Items of every length up to past a block, sharing from none of their
  // bytes to all of the previous item's.
  PageItems lengths;
  std::string shared_part = testing::Varied(90, 4);
  for (size_t length = 0; length <= 80; ++length) {
    // Ascending: each key runs on where the one before ends in a low byte.
    std::string key = shared_part.substr(0, length) + "\x01";
    lengths.push_back(MakeItem(key, testing::Varied(length, 1)));
  }
  cases.push_back({"items of every length", 0, lengths});
  // Packed sizes on either side of a unit boundary, runs at every offset.
  for (size_t literals = 200; literals < 260; ++literals) {
    for (size_t run = 4; run < 80; run += 5) {
      std::string data = testing::Varied(literals, 3) + std::string(run, 'z');
      std::string name = "literals " + std::to_string(literals) + ", run " + std::to_string(run);
      cases.push_back({name, 0, {MakeItem("k", data)}});
      cases.push_back({name + ", literals after", 0, {MakeItem("k", data + "end")}});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string image;
    ASSERT_EQ(EncodePage(PageOffset(4), c.level, c.items, AccountingSize(c.level, c.items), &image),
              PageEncodeResult::kOk);
    // Compares whole images, so the choice of packing, the header and the filler must agree as
    // well as the items.
    EXPECT_EQ(image, PlainImage(PageOffset(4), c.level, c.items));
    DecodedPage decoded;
    ASSERT_EQ(DecodePage(image, PageOffset(4), &decoded), PageDecodeResult::kOk);
    ASSERT_EQ(decoded.items.size(), c.items.size());
    for (size_t k = 0; k < c.items.size(); ++k) {
      EXPECT_EQ(decoded.items[k].Bytes(), c.items[k].Bytes()) << k;
      EXPECT_EQ(decoded.items[k].KeyLength(), c.items[k].KeyLength()) << k;
      EXPECT_EQ(decoded.items[k].child, c.items[k].child) << k;
    }
  }
}

TEST(PageImage, EncodingRefusesPagesBeyondTheLargestZoneOrTheirAccounting) {
  // A first item takes a header of five bytes; the others here share nothing
  // and have the same lengths, so one byte.
  const size_t fits = kMaxPageSize - kPageHeaderSize - 5;
  struct Case {
    const char* name;
    std::vector<size_t> sizes;
    uint32_t accounting_less;
    PageEncodeResult result;
  };
  // Sizes are those of whole items, key included. Three of 5028 take 15084 bytes, 5 + 1 + 1 for
  // their flags and lengths and 13 for the header: 15104, a full page. One byte more in each no
  // longer fits.
  const Case cases[] = {
      {"filling the largest zone", {fits}, 0, PageEncodeResult::kOk},
      {"a byte beyond it", {fits + 1}, 0, PageEncodeResult::kTooLarge},
      {"three items filling it", {5028, 5028, 5028}, 0, PageEncodeResult::kOk},
      {"three items beyond it", {5029, 5029, 5029}, 0, PageEncodeResult::kTooLarge},
      {"items far beyond it", {fits, fits, fits}, 0, PageEncodeResult::kTooLarge},
      {"over its accounting size", {100}, 1, PageEncodeResult::kOverAccounting},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageItems items;
    for (size_t k = 0; k < c.sizes.size(); ++k) {
      // Keys "a", "b", ... differ in their first byte.
      items.push_back(MakeItem(std::string(1, static_cast<char>('a' + k)),
                               testing::Varied(c.sizes[k] - 1, static_cast<int>(k))));
    }
    std::string image;
    EXPECT_EQ(
        EncodePage(PageOffset(2), 0, items, AccountingSize(0, items) - c.accounting_less, &image),
        c.result);
    // Each accepted case is built to fill the largest page to its last byte, so one size is right
    // for them all.
    if (c.result == PageEncodeResult::kOk) {
      EXPECT_EQ(image.size(), kMaxPageSize);
    }
  }
}

TEST(PageImage, IndexPageKeepsChildNumbersUnpackedAfterTheHeader) {
  PageItems items = {MakeItem("", ""), MakeItem(std::string(300, 'q'), "")};
  // The second child number has four different bytes, so a swapped byte order would be seen.
  items[0].child = 7;
  items[1].child = 0x01020304;
  std::string image;
  ASSERT_EQ(EncodePage(PageOffset(9), 2, items, AccountingSize(2, items), &image),
            PageEncodeResult::kOk);
  const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
  EXPECT_EQ(GetLittle32(bytes + kPageOwnOffsetAt), PageOffset(9));
  EXPECT_EQ(bytes[kPageLevelAt], 2);
  EXPECT_EQ(GetLittle16(bytes + kPageCountAt), 2);
  // 13 for the header, 9 for each of the two items and the 300 key bytes make 331. The run of q
  // shrinks what is stored but not this figure.
  EXPECT_EQ(GetLittle16(bytes + kPageAccountingAt), 13 + 2 * 9 + 300);
  EXPECT_EQ(GetLittle32(bytes + kPageHeaderSize), 7u);
  EXPECT_EQ(GetLittle32(bytes + kPageHeaderSize + 4), 0x01020304u);
  DecodedPage decoded;
  ASSERT_EQ(DecodePage(image, PageOffset(9), &decoded), PageDecodeResult::kOk);
  EXPECT_EQ(decoded.level, 2);
  EXPECT_EQ(decoded.items[1].child, 0x01020304);
}

TEST(PageImage, CorruptImagesAreRefusedWithoutReadingOutOfBounds) {
  PageItems items = {MakeItem("", ""), MakeItem("abc", std::string(300, 'x'))};
  std::string good;
  ASSERT_EQ(EncodePage(PageOffset(5), 0, items, AccountingSize(0, items), &good),
            PageEncodeResult::kOk);
  // The cases rely on an image of one unit. The 300 equal bytes must have been packed for this, as
  // the page would otherwise take two.
  ASSERT_EQ(good.size(), kUnitSize);
  struct Case {
    const char* name;
    size_t at;
    std::string bytes;
    PageDecodeResult result;
  };
  // The sizes are little-endian: {0, 2} claims 512 bytes for an image of 256, and {0, 0x40} claims
  // 16384, more than the largest page. A stored size of 5 does not even cover the 13 header bytes.
  const Case cases[] = {
      {"stored size of another zone", kPageStoredSizeAt, Bytes({0x00, 0x02}),
       PageDecodeResult::kSizeNotZoneSize},
      {"stored size below the header", kPageStoredSizeAt, Bytes({5, 0}),
       PageDecodeResult::kSizeNotZoneSize},
      {"unpacked size beyond a page", kPageUnpackedSizeAt, Bytes({0x00, 0x40}),
       PageDecodeResult::kBodyDoesNotDecode},
      {"more items than the body holds", kPageCountAt, Bytes({9, 0}),
       PageDecodeResult::kBodyDoesNotDecode},
      {"an index level with children beyond the page", kPageLevelAt, Bytes({1}),
       PageDecodeResult::kBodyDoesNotDecode},
      {"garbage in the packed body", kPageHeaderSize, Bytes({0x7F, 0x7F, 0x7F}),
       PageDecodeResult::kBodyDoesNotDecode},
      {"another page's offset", kPageOwnOffsetAt, Bytes({0, 9, 0, 0}),
       PageDecodeResult::kWrongOffset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string image = good;
    // Overwrites as many bytes as it puts in, so the image keeps its length and only the patched
    // field is wrong.
    image.replace(c.at, c.bytes.size(), c.bytes);
    DecodedPage decoded;
    EXPECT_EQ(DecodePage(image, PageOffset(5), &decoded), c.result);
  }
  DecodedPage decoded;
  // Seven bytes end inside the header, so the length has to be checked before any field behind
  // them is read.
  EXPECT_EQ(DecodePage(good.substr(0, 7), PageOffset(5), &decoded),
            PageDecodeResult::kSizeNotZoneSize);
}

TEST(FileHeaderLayout, FieldsSitAtTheirOffsetsWithLastNumberBigEndian) {
  FileHeader header = EmptyFileHeader();
  header.pending_start = 0x1100;
  header.pending_end = 0x2200;
  header.last_number = 0x01020304;
  header.change_count = -2;
  header.root_page = 6;
  // Zone 1 holds three pages of one unit, at 0 to 2. Zone 59 holds one page of 59 units from 3 up
  // to 62, and the zones between them are left as the empty header has them.
  header.zone_start[1] = 0;
  header.zone_end[1] = 3;
  header.zone_start[59] = 3;
  header.zone_end[59] = 3 + 59;
  uint8_t bytes[kFileHeaderSize];
  EncodeFileHeader(header, bytes);
  EXPECT_EQ(GetLittle16(bytes + kHeaderSizeAt), kFileHeaderSize);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + kMagicAt), 4), "pGfL");
  // The last number is the only field here checked with its high byte first; the others are read
  // as little-endian.
  EXPECT_EQ(Bytes({bytes[20], bytes[21], bytes[22], bytes[23]}), Bytes({1, 2, 3, 4}));
  EXPECT_EQ(GetLittle32(bytes + kChangeCountAt), 0xFFFFFFFEu);
  EXPECT_EQ(GetLittle32(bytes + kZoneEndAt + 4 * 59), 62u);
  FileHeader decoded;
  ASSERT_TRUE(DecodeFileHeader(bytes, bytes + sizeof bytes, &decoded));
  EXPECT_EQ(decoded, header);
  // A header cut off after 100 bytes must be refused, not filled in from whatever lies behind it.
  EXPECT_FALSE(DecodeFileHeader(bytes, bytes + 100, &decoded));
  EXPECT_EQ(UsedEnd(header), PageOffset(62));
  EXPECT_EQ(ZoneOfPage(header, 2), 1);
  EXPECT_EQ(ZoneOfPage(header, 3), 59);
  EXPECT_EQ(ZoneOfPage(header, 4), 0) << "inside a page of zone 59";
  EXPECT_EQ(UsedEnd(EmptyFileHeader()), kFileHeaderSize);
}

TEST(FileHeaderLayout, ZonesMustAscendAndHoldWholePages) {
  FileHeader header = EmptyFileHeader();
  EXPECT_TRUE(ZonesAreConsistent(header));
  header.zone_end[2] = 3;  // one and a half pages of two units
  // Makes the later zones empty and lets them start where zone 2 ends, so the broken page in zone
  // 2 is the only thing left to object to.
  for (int z = 3; z < kZoneCount; ++z) header.zone_start[z] = header.zone_end[z] = 3;
  EXPECT_FALSE(ZonesAreConsistent(header));
  header.zone_end[2] = 4;
  EXPECT_FALSE(ZonesAreConsistent(header)) << "zone 2 overlaps zone 3";
  for (int z = 3; z < kZoneCount; ++z) header.zone_start[z] = header.zone_end[z] = 4;
  EXPECT_TRUE(ZonesAreConsistent(header));
}

TEST(ItemKeys, RecordNumber256IsStoredBigEndianAndSortsAfter255) {
  EXPECT_EQ(NumberBytes(256), Bytes({0, 0, 1, 0}));
  // Items are ordered by comparing key bytes. With the low byte first, 255 would be FF 00 00 00
  // and 256 would be 00 01 00 00, and the larger number would sort first.
  EXPECT_LT(DataKey(1, 255), DataKey(1, 256));
  // Four bytes of table number, a byte for the kind of item and four bytes of record number.
  EXPECT_EQ(DataKey(1, 256), Bytes({0, 0, 0, 1, 0xF3, 0, 0, 1, 0}));
  uint32_t table = 0;
  uint32_t record = 0;
  ASSERT_TRUE(ParseDataKey(DataKey(7, 256), &table, &record));
  EXPECT_EQ(table, 7u);
  EXPECT_EQ(record, 256u);
}

TEST(ItemKeys, KindsOfOneTableFollowInTheOrderOfTheirSecondByte) {
  // Extreme values sit at the borders: an entry of key 0 ending in "zzz" still comes before key 1,
  // and the highest record number still comes before the counts. The table number leads, so
  // everything of table 2 precedes table 3.
  std::vector<std::string> ordered = {KeyEntryPrefix(2, 0) + "zzz",
                                      KeyEntryPrefix(2, 1),
                                      DataKey(2, 0xFFFFFFFF),
                                      CountKey(2, kTableCountIndex),
                                      DefinitionKey(2, 0xFFFF),
                                      MemoKey(2, 1, 0, 0),
                                      MemoKey(2, 1, 0, 256),
                                      KeyEntryPrefix(3, 0),
                                      TableNameKey("A"),
                                      CommitMarkKey()};
  // Comparing neighbours is enough, as the order carries over to pairs further apart.
  for (size_t i = 1; i < ordered.size(); ++i) {
    EXPECT_LT(ordered[i - 1], ordered[i]) << i;
  }
  // Nine bytes of table, kind and record come first. What is left is memo 3 and block 258 as 1, 2,
  // high byte first, so a memo's blocks sort in sequence.
  EXPECT_EQ(MemoKey(2, 1, 3, 258).substr(9), Bytes({3, 1, 2}));
  EXPECT_EQ(DefinitionKey(2, 1).substr(5), Bytes({1, 0})) << "block numbers are little-endian";
}

TEST(ItemKeys, DataPartsRoundTripAndRefuseWrongSizes) {
  uint32_t count = 0;
  uint32_t limit = 0;
  ASSERT_TRUE(ParseCountData(CountData(5, 9), &count, &limit));
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(limit, 9u);
  EXPECT_FALSE(ParseCountData("short", &count, &limit));
  uint32_t transaction = 0;
  std::string path;
  ASSERT_TRUE(ParseCommitMarkData(CommitMarkData(77, "/tmp/t.tcf"), &transaction, &path));
  EXPECT_EQ(transaction, 77u);
  EXPECT_EQ(path, "/tmp/t.tcf");
  // The explicit length is needed: without it the string would end at the first zero, after one
  // byte. The four number bytes are complete, so only the missing zero after the path can cause
  // the refusal.
  EXPECT_FALSE(ParseCommitMarkData(std::string("\1\0\0\0abc", 7), &transaction, &path))
      << "the path must end with its zero";
  uint32_t table = 0;
  EXPECT_TRUE(ParseTableNameData(NumberBytes(12), &table));
  EXPECT_EQ(table, 12u);
}

TEST(Coding, CountsUseSevenBitsAByteAndDecodersStopAtTheLimit) {
  struct Case {
    uint32_t value;
    std::string bytes;
  };
  // 127 is the last value that fits into one byte; 128 needs a second. The largest value takes
  // four full groups of seven bits and leaves four bits, 0x0F, for the fifth byte.
  const Case cases[] = {{0, Bytes({0})},
                        {127, Bytes({0x7F})},
                        {128, Bytes({0x80, 0x01})},
                        {199, Bytes({0xC7, 0x01})},
                        {0xFFFFFFFF, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F})}};
  for (const Case& c : cases) {
    std::string encoded;
    AppendCount(&encoded, c.value);
    EXPECT_EQ(encoded, c.bytes) << c.value;
    const auto* p = reinterpret_cast<const uint8_t*>(encoded.data());
    uint32_t decoded = 0;
    ASSERT_TRUE(DecodeCount(&p, p + encoded.size(), &decoded));
    EXPECT_EQ(decoded, c.value);
    // The successful decode has moved p past the count, so it is set back before the next attempt.
    p = reinterpret_cast<const uint8_t*>(encoded.data());
    if (encoded.size() > 1) {
      // Without its last byte, the count ends in a byte that promises another one. The decoder has
      // to stop at the limit instead of reading on.
      EXPECT_FALSE(DecodeCount(&p, p + encoded.size() - 1, &decoded));
    }
  }
  uint8_t two[2] = {1, 2};
  const uint8_t* p = two;
  uint32_t wide = 0;
  EXPECT_FALSE(DecodeLittle32(&p, two + 2, &wide));
  // A refused read leaves the pointer where it was, so the caller still knows the position of the
  // bytes that did not decode.
  EXPECT_EQ(p, two);
}

}  // namespace
}  // namespace songloft::storage
