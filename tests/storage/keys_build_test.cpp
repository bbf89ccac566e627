// build-key, build-file and build-index: resuming from the build limit,
// duplicates met by a build, batches and intermediate commits, dynamic
// indexes with their components text and filter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "keys_fixture.h"
#include "support/DispatchFixtures.h"

namespace songloft::storage {
namespace {

using testing::kCountField;
using testing::KeyDeclaration;
using testing::kNumberField;
using testing::kTitleField;
using testing::TestRecord;
using testing::TestTable;

using Order = std::vector<uint32_t>;

// Add enters the record in the key at once, while Append only stores it and leaves the entry to
// BuildKey. The build places numbers 3, 1 and 2 around the existing 9, which gives b, c, a, added.
TEST(KeyBuild, AppendLeavesTheKeyToBuildKey) {
  TestTable t({KeyDeclaration{kStoredKeyDuplicates, {{kNumberField, false}}}});
  uint32_t added = 0;
  ASSERT_EQ(t.Add({9, "x"}, &added), 0);
  uint32_t a = t.Append({3, "a"});
  uint32_t b = t.Append({1, "b"});
  uint32_t c = t.Append({2, "c"});
  // The limit is the first record still to be entered, so the appends of b and c do not move it
  // past a.
  EXPECT_EQ(t.Limit(0), a);
  EXPECT_EQ(t.KeyOrder(0), (Order{added}));
  ASSERT_EQ(BuildKey(t.table(), 0), 0);
  EXPECT_EQ(t.KeyOrder(0), (Order{b, c, a, added}));
  EXPECT_EQ(t.Limit(0), 0u);
  EXPECT_EQ(RecordsInKey(t.table(), 0), 4);
}

// A build writes only what is missing. The commit clears the pending changes first, so HasChanges
// afterwards can report only what BuildKey itself wrote.
TEST(KeyBuild, BuildOfACompleteKeyChangesNothing) {
  testing::TemporaryDirectory directory;
  auto disk = testing::NewDiskFile((directory.path() / "KEYS.PGF").string());
  ASSERT_NE(disk, nullptr);
  TestTable t({KeyDeclaration{0, {{kNumberField, false}}}}, {}, 0, testing::kDefaultTitleSize,
              disk);
  ASSERT_EQ(t.Add({1, "a"}), 0);
  ASSERT_EQ(t.file().Commit(), 0);
  ASSERT_FALSE(t.file().HasChanges());
  EXPECT_EQ(BuildKey(t.table(), 0), 0);
  EXPECT_FALSE(t.file().HasChanges());
}

// A refused duplicate does not end the build: it goes on to the last record and then reports 40.
// The result must be the same whether Add or this build entered the first "same".
TEST(KeyBuild, DuplicateFailsWith40AfterAddingEveryOtherEntry) {
  struct Case {
    const char* name;
    bool first_added;  // the first "same" record is added, not appended
  };
  for (const Case& c : {Case{"AmongAppended", false}, Case{"AgainstAnEntry", true}}) {
    SCOPED_TRACE(c.name);
    TestTable t({KeyDeclaration{0, {{kTitleField, false}}}});
    uint32_t same = 0;
    if (c.first_added) {
      ASSERT_EQ(t.Add({0, "same"}, &same), 0);
    } else {
      same = t.Append({0, "same"});
    }
    uint32_t other = t.Append({0, "other"});
    uint32_t again = t.Append({0, "same"});
    uint32_t last = t.Append({0, "zzz"});
    EXPECT_EQ(BuildKey(t.table(), 0), 40);
    // Titles sort as other, same, zzz. The shared title belongs to the earlier record, and again
    // has no entry.
    EXPECT_EQ(t.KeyOrder(0), (Order{other, same, last}));
    EXPECT_EQ(RecordsInKey(t.table(), 0), 3);
    // The limit stays at the refused record although last, which follows it, is already in the
    // key. A later build therefore has to cope with records past the limit that have their
    // entries.
    EXPECT_EQ(t.Limit(0), again);
    // The rest stays incomplete: a second build meets the same duplicate.
    EXPECT_EQ(BuildKey(t.table(), 0), 40);
    EXPECT_EQ(RecordsInKey(t.table(), 0), 3);
  }
}

// Only the key's count is lost here, not its entries. An add must still succeed, the count reads
// as 0 meanwhile, and BuildKey restores it.
TEST(KeyBuild, DamagedCountItemIsBuiltAgainWhole) {
  struct Case {
    const char* name;
    bool remove;  // else malformed
  };
  for (const Case& c : {Case{"Missing", true}, Case{"Malformed", false}}) {
    SCOPED_TRACE(c.name);
    TestTable t({KeyDeclaration{0, {{kNumberField, false}}}});
    uint32_t second = 0, first = 0;
    ASSERT_EQ(t.Add({2, "b"}, &second), 0);
    std::string count_key = CountKey(t.table().table_number, 0);
    if (c.remove) {
      ASSERT_TRUE(t.file().Delete(count_key));
    } else {
      ASSERT_TRUE(t.file().Replace(count_key, "bad"));
    }
    // Changes go on without the counts.
    ASSERT_EQ(t.Add({1, "a"}, &first), 0);
    EXPECT_EQ(RecordsInKey(t.table(), 0), 0);
    ASSERT_EQ(BuildKey(t.table(), 0), 0);
    EXPECT_EQ(t.KeyOrder(0), (Order{first, second}));
    // The 2 includes second, which was entered before the damage; counting only the entries new to
    // this build would miss it.
    EXPECT_EQ(RecordsInKey(t.table(), 0), 2);
    EXPECT_EQ(t.Limit(0), 0u);
  }
}

// An error in one key does not stop the others. Key 0 refuses b for its repeated title, key 1 is
// still built in number order, and key 2 stays empty with its limit at the first appended record.
TEST(KeyBuild, BuildFileBuildsEveryKeyButIndexesAndReturnsTheFirstError) {
  TestTable t({KeyDeclaration{0, {{kTitleField, false}}},
               KeyDeclaration{kStoredKeyDuplicates, {{kNumberField, false}}},
               KeyDeclaration{kStoredKeyIndex | kStoredKeyDuplicates, {{kCountField, false}}}});
  uint32_t a = t.Append({2, "same", 1});
  uint32_t b = t.Append({1, "same", 2});
  EXPECT_EQ(BuildFile(t.table()), 40);
  EXPECT_EQ(t.KeyOrder(0), (Order{a}));
  EXPECT_EQ(t.KeyOrder(1), (Order{b, a}));
  EXPECT_EQ(t.KeyOrder(2), Order{});
  EXPECT_EQ(t.Limit(2), a);
}

TEST(KeyBuild, LargeBuildRunsInBatchesWithCommitsBetween) {
  // 4,000-byte values give batches of 247 records and pages of three
  // entries, so the build commits many times and crosses batch boundaries.
  constexpr uint32_t kTitleSize = 4000;
  constexpr int kRecords = 520;
  constexpr int kStep = 37;  // coprime with kRecords: every title once
  TestTable t({KeyDeclaration{0, {{kTitleField, true}}}}, {}, 0, kTitleSize);
  std::vector<uint32_t> by_title(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    char title[8];
    // Record 1 gets 37, record 14 gets 518 and record 15 wraps to 35, so titles arrive out of key
    // order and the build has to sort them.
    int value = (i * kStep) % kRecords;
    // The zero padding makes text order equal numeric order; without it "100" would sort before
    // "20".
    std::snprintf(title, sizeof title, "%05d", value);
    by_title[value] = t.Append({0, title});
  }
  ASSERT_EQ(BuildKey(t.table(), 0), 0);
  EXPECT_EQ(RecordsInKey(t.table(), 0), kRecords);
  EXPECT_EQ(t.Limit(0), 0u);
  Order descending(by_title.rbegin(), by_title.rend());
  EXPECT_EQ(t.KeyOrder(0), descending);
}

// Names match in either case, a sign may precede them, and blanks may come before a component but
// not before a comma. Blank text gives 8, malformed or unknown components give 76.
TEST(KeyBuild, IndexComponentsText) {
  TestTable t({KeyDeclaration{kStoredKeyIndex | kStoredKeyDynamic | kStoredKeyDuplicates, {}}});
  struct Case {
    const char* text;
    int32_t error;
    std::vector<KeyComponent> components;
  };
  const Case cases[] = {
      {"T:TITLE", 0, {{kTitleField, false}}},
      {"t:title", 0, {{kTitleField, false}}},
      {"-T:COUNT", 0, {{kCountField, true}}},
      {"  +t:Title,  -T:NUMBER,T:COUNT",
       0,
       {{kTitleField, false}, {kNumberField, true}, {kCountField, false}}},
      {"T:NOPE", 76, {}},
      {"T:TITLE,", 76, {}},
      {"T:TITLE ,T:COUNT", 76, {}},
      {"TITLE", 76, {}},
      {"", 8, {}},
      {"   ", 8, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<KeyComponent> components;
    // A failed parse must leave the list empty even when an earlier component was good, as in
    // "T:TITLE,".
    EXPECT_EQ(ParseIndexComponents(t.table(), c.text, &components), c.error);
    ASSERT_EQ(components.size(), c.components.size());
    for (size_t i = 0; i < components.size(); ++i) {
      EXPECT_EQ(components[i].field, c.components[i].field);
      EXPECT_EQ(components[i].descending, c.components[i].descending);
    }
  }
}

class DynamicIndex : public ::testing::Test {
 protected:
  void TearDown() override { SetIndexFilterHook(nullptr); }
};

TEST_F(DynamicIndex, BuildsInMemoryFollowsItsComponentsAndItsFilter) {
  TestTable t({KeyDeclaration{0, {{kTitleField, false}}},
               KeyDeclaration{kStoredKeyIndex | kStoredKeyDynamic | kStoredKeyDuplicates, {}}});
  uint32_t a = 0, b = 0, c = 0;
  ASSERT_EQ(t.Add({1, "a", 30}, &a), 0);
  ASSERT_EQ(t.Add({2, "b", 10}, &b), 0);
  ASSERT_EQ(t.Add({3, "c", 20}, &c), 0);

  ASSERT_EQ(BuildIndex(t.table(), 1, "T:COUNT", ""), 0);
  EXPECT_EQ(t.KeyOrder(1), (Order{b, c, a}));
  EXPECT_EQ(RecordsInKey(t.table(), 1), 3);
  ASSERT_NE(t.table().keys[1].file, nullptr);
  EXPECT_NE(t.table().keys[1].file, t.table().file);
  // No entry of the index reached the table's own tree.
  Item item;
  // FindNext may land on an item of another kind, so a hit counts only if its first five bytes
  // equal the prefix.
  EXPECT_FALSE(t.file().FindNext(KeyEntryPrefix(t.table().table_number, 1), &item) &&
               item.key.compare(0, 5, KeyEntryPrefix(t.table().table_number, 1)) == 0);

  // A new build forgets the old entries; the filter sees each record in the
  // buffer.
  SetIndexFilterHook([](const uint8_t* record, std::string_view filter) {
    // The number is at the very start of the record; copying it avoids reading through a possibly
    // misaligned pointer.
    int16_t number = 0;
    std::memcpy(&number, record, sizeof number);
    return filter == "odd" && number % 2 == 1;
  });
  ASSERT_EQ(BuildIndex(t.table(), 1, "-T:NUMBER", "odd"), 0);
  EXPECT_EQ(t.KeyOrder(1), (Order{c, a}));
  EXPECT_EQ(RecordsInKey(t.table(), 1), 2);

  // Add, change and delete leave the dynamic index alone.
  ASSERT_EQ(t.Add({5, "d", 5}), 0);
  t.Delete(a);
  // Number 5 would pass the filter and come first if d had been entered, and the deleted a keeps
  // its entry in the index.
  EXPECT_EQ(t.KeyOrder(1), (Order{c, a}));
}

TEST_F(DynamicIndex, BadRequestsAreRefused) {
  TestTable t({KeyDeclaration{0, {{kTitleField, false}}},
               KeyDeclaration{kStoredKeyIndex | kStoredKeyDynamic | kStoredKeyDuplicates, {}}});
  EXPECT_EQ(BuildIndex(t.table(), 1, "", ""), 8);
  EXPECT_EQ(BuildIndex(t.table(), 1, "T:MISSING", ""), 76);
  EXPECT_EQ(BuildIndex(t.table(), 0, "T:COUNT", ""), 76);  // a declared key keeps its own
  EXPECT_EQ(BuildIndex(t.table(), 5, "T:COUNT", ""), 77);
  EXPECT_EQ(BuildKey(t.table(), -1), 77);
  EXPECT_EQ(RecordsInKey(t.table(), 1), 0);  // never built
}

}  // namespace
}  // namespace songloft::storage
