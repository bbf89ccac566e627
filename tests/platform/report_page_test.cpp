// Page pictures kept encoded in the page store's temporary file: what is read
// back is the page that was added, and bytes that are not an encoded page
// are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ReportPage.h"

namespace songloft::platform {
namespace {

// The tests share SamplePage as their reference: it is encoded and decoded, cut short, and put in
// page stores, then compared whole with ==. Drawn builds its operations and falls back to this
// font, so an operation only names a font where the font matters to the test.
const ReportFont kArial{"Arial", 10};

struct Box {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// Members a caller leaves out of the braces are zero: {-3} is x = -3 with no y, width or height.
// Alignment, clip and checked are not set here, so they keep DrawOperation's own defaults until a
// caller changes them.
DrawOperation Drawn(DrawKind kind, Box box, std::string text = {}, ReportFont font = kArial) {
  DrawOperation operation;
  operation.kind = kind;
  operation.x = box.x;
  operation.y = box.y;
  operation.width = box.width;
  operation.height = box.height;
  operation.text = std::move(text);
  operation.font = std::move(font);
  return operation;
}

// A page with every kind of operation, font and flag.
PagePicture SamplePage() {
  PagePicture page;
  page.number = 7;
  page.operations = {
      Drawn(DrawKind::Text, {1073, 1271, 3000, 208}, "MASTER LIST",
            {"Arial", 12, true, true, true}),
      Drawn(DrawKind::Text, {4729, 4167, 900, 208}, "12.99"),
      Drawn(DrawKind::Text, {0, 0, 8500, 208}, "caf\xe9 \x80", {"Times New Roman", 9, false, true}),
      Drawn(DrawKind::Check, {2948, 3906, 1198, 208}, "STEREO", {"Arial", 10, true, true}),
      Drawn(DrawKind::Line, {1198, 4385, 5531, 0}),
      Drawn(DrawKind::Box, {6000, 1104, 729, 417}),
      Drawn(DrawKind::Check, {100, 100, 300, 208}),
  };
  // These indexes follow the order of the list above: 1 is "12.99", 2 the text with non-ASCII
  // bytes, 3 the "STEREO" check. Inserting an operation earlier in the list would move the flags
  // to others. The last check is left as it is, so a page holds one that was set and one that was
  // not.
  page.operations[1].alignment = ReportAlignment::Right;
  page.operations[1].clip = true;
  page.operations[2].alignment = ReportAlignment::Centre;
  page.operations[3].checked = true;
  return page;
}

TEST(ReportPage, EncodedPagesDecodeToTheSamePage) {
  const struct {
    const char* name;
    PagePicture page;
  } cases[] = {
      {"every kind, font and flag", SamplePage()},
      {"no operations",
       [] {
         // A width of 0 and a height of -1 must come back unchanged: decoding does not judge the
         // page's size.
         PagePicture page;
         page.width = 0;
         page.height = -1;
         return page;
       }()},
      {"the ends of the coordinates' range",
       [] {
         PagePicture page;
         page.number = INT32_MAX;
         page.width = INT32_MIN;
         // INT32_MIN has no positive counterpart in 32 bits, so an encoding that simply negates a
         // coordinate would lose it. The second operation adds a font with no name.
         page.operations = {Drawn(DrawKind::Line, {INT32_MIN, INT32_MAX, -1, INT32_MIN}),
                            Drawn(DrawKind::Box, {INT32_MAX, INT32_MIN, 0, INT32_MAX}, "", {})};
         return page;
       }()},
      {"long and odd texts",
       [] {
         PagePicture page;
         // 70000 characters do not fit a 16-bit length, nor 300 a single byte. The explicit 4
         // keeps the zero byte inside the text; without it the string would end after "a".
         page.operations = {
             Drawn(DrawKind::Text, {}, std::string(70000, 'w'), {std::string(300, 'F'), -5}),
             Drawn(DrawKind::Text, {0, 2}, std::string("a\0b\xff", 4)),
             Drawn(DrawKind::Text, {-3})};
         return page;
       }()},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    PagePicture decoded;
    // An ASSERT, because comparing a page that was not decoded would say nothing; it ends the
    // test, later cases included.
    ASSERT_TRUE(PagePicture::Decode(test.page.Encode(), &decoded));
    EXPECT_EQ(decoded, test.page);
  }
}

TEST(ReportPage, BytesThatAreNoEncodedPageAreRefused) {
  const std::string bytes = SamplePage().Encode();
  PagePicture decoded;
  // Every proper prefix is tried, the empty one too, so a cut at any field must be noticed.
  for (size_t length = 0; length < bytes.size(); ++length)
    EXPECT_FALSE(PagePicture::Decode(bytes.substr(0, length), &decoded)) << length;
  // One byte too many is refused as well: a page has to use up all its bytes.
  EXPECT_FALSE(PagePicture::Decode(bytes + '\0', &decoded));
  // The first operation's head follows the header, the font table and the count.
  PagePicture one;
  one.operations = {Drawn(DrawKind::Line, {})};
  const std::string line = one.Encode();
  // With zero coordinates and no text each of these seven fields takes one byte, so head + 1 is
  // the font's index and head + 6, the last byte, the text's length. The page has one font, which
  // makes index 1 the first out of range, and a length of 9 has no bytes behind it.
  const size_t head = line.size() - 7;  // head, font, four coordinates, text length
  const struct {
    const char* name;
    size_t at;
    char value;
  } damages[] = {
      {"an alignment beyond Right", head, static_cast<char>(3 << 2)},
      {"a flag no operation has", head, static_cast<char>(0x40)},
      {"a font beyond the page's", head + 1, 1},
      {"a text longer than the bytes left", head + 6, 9},
  };
  // The undamaged bytes must decode first; otherwise the refusals below could have another cause
  // than the changed byte.
  ASSERT_TRUE(PagePicture::Decode(line, &decoded));
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.name);
    std::string damaged = line;
    damaged[damage.at] = damage.value;
    EXPECT_FALSE(PagePicture::Decode(damaged, &decoded));
  }
}

TEST(ReportPage, StoreKeepsPagesInItsFileUntilRemoved) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "songloft-page-store-test";
  std::filesystem::create_directories(folder);
  const struct {
    const char* name;
    std::string folder;
    bool in_memory;
  } stores[] = {
      {"a folder that takes the file", folder.string(), false},
      {"a folder that does not exist", (folder / "missing").string(), true},
  };
  for (const auto& test : stores) {
    SCOPED_TRACE(test.name);
    // Each store lives for one pass of the loop and is gone before the folder is removed at the
    // end.
    PageStore store(test.folder);
    std::vector<std::string> names;
    for (int32_t number = 1; number <= 50; ++number) {
      PagePicture page = SamplePage();
      page.number = number;
      names.push_back(store.Add(page));
      EXPECT_LT(names.back().size(), kPageListEntryLength);
    }
    EXPECT_EQ(store.Count(), 50u);
    EXPECT_EQ(store.BytesInMemory() > 0, test.in_memory);
    // The file holds the pages; nothing of it is left in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    // Read from last to first, so a store that just reads on from its last position would return
    // the wrong page. The pages differ only in their number, which is what shows a mix-up.
    for (int32_t number = 50; number >= 1; --number) {
      const PagePointer page = store.Find(names[number - 1]);
      ASSERT_NE(page, nullptr);
      PagePicture expected = SamplePage();
      expected.number = number;
      EXPECT_EQ(*page, expected);
    }
    store.Remove(names[9]);
    EXPECT_EQ(store.Find(names[9]), nullptr);
    EXPECT_NE(store.Find(names[10]), nullptr);
    // This removes names[9] a second time. The repeat must not be counted: 49 pages are left, and
    // the unsigned count has to end at 0 rather than wrap.
    for (const std::string& name : names) store.Remove(name);
    EXPECT_EQ(store.Count(), 0u);
    EXPECT_EQ(store.BytesInMemory(), 0u);
    // Names are not given twice, even once the store is empty again.
    const std::string again = store.Add(SamplePage());
    EXPECT_EQ(std::count(names.begin(), names.end(), again), 0);
    ASSERT_NE(store.Find(again), nullptr);
    EXPECT_EQ(*store.Find(again), SamplePage());
  }
  std::filesystem::remove_all(folder);
}

TEST(ReportPage, NamesNotGivenByTheStoreFindNothing) {
  PageStore store;
  const std::string name = store.Add(SamplePage());
  ASSERT_EQ(name, "~PAGE1.PGP");
  // A name has to match exactly, not just contain a known number: "~PAGE01.PGP" would also parse
  // as 1. The one with twenty nines exceeds 64 bits and must not wrap round to a page that exists.
  for (const char* other :
       {"", "~PAGE.PGP", "~PAGE01.PGP", "~PAGE1.PGPX", "PAGE1.PGP", "~PAGE2.PGP", "~PAGE1x.PGP",
        "~PAGE99999999999999999999.PGP", "picture.bmp"})
    EXPECT_EQ(store.Find(other), nullptr) << other;
  EXPECT_NE(store.Find(name), nullptr);
}

TEST(ReportPage, SequenceOfStoredPagesReadsEachWhenReached) {
  // OfStored is given names but no store, so the pages go into the shared instance. They are
  // removed again below because that instance outlives this test.
  PageStore& store = PageStore::Instance();
  PagePicture first = SamplePage();
  first.number = 1;
  PagePicture second = SamplePage();
  second.number = 2;
  const std::vector<std::string> names = {store.Add(first), store.Add(second)};
  const PageSequence stored = PageSequence::OfStored(names);
  ASSERT_EQ(stored.size(), 2u);
  ASSERT_NE(stored[1], nullptr);
  EXPECT_EQ(*stored[1], second);
  EXPECT_EQ(stored[2], nullptr);
  store.Remove(names[0]);
  // The sequence was made while this page still existed, so a null here shows that the store is
  // asked at each access.
  EXPECT_EQ(stored[0], nullptr);
  store.Remove(names[1]);

  const PageSequence held(std::vector<PagePointer>{std::make_shared<PagePicture>(first)});
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(*held[0], first);
  EXPECT_TRUE(PageSequence().empty());
}

}  // namespace
}  // namespace songloft::platform
