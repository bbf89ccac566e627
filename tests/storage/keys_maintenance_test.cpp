// Key entries kept on add, change and delete; duplicates and their undo;
// optional keys; counts and build limits.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "keys_fixture.h"
#include "storage/pager/InternalError.h"

namespace songloft::storage {
namespace {

using testing::kCountField;
using testing::KeyDeclaration;
using testing::kNumberField;
using testing::kTitleField;
using testing::TestRecord;
using testing::TestTable;

using Order = std::vector<uint32_t>;

// Steps through the file from key to key and collects the items in a map, so that two snapshots
// can be compared with one check. Counts, key entries and records all take part, whatever their
// kind.
std::map<std::string, std::string> AllItems(PhysicalFile& file) {
  std::map<std::string, std::string> items;
  Item item;
  std::string after;
  while (file.FindNext(after, &item)) {
    items[item.key] = item.data;
    // The next search starts after the key just found. Without this the same item would be found
    // again and the loop would not end.
    after = item.key;
  }
  return items;
}

TEST(KeyMaintenance, Signed16MinusOneZeroOneSortInOrder) {
  TestTable t({KeyDeclaration{0, {{kNumberField, false}}}});
  uint32_t one = 0, minus_one = 0, zero = 0;
  // The adds come in neither number order nor key order. -1 lies in the record as the bytes FF FF,
  // which as an unsigned number would come after 1, so the expected order needs the sign to be
  // honoured.
  ASSERT_EQ(t.Add({1, "a"}, &one), 0);
  ASSERT_EQ(t.Add({-1, "b"}, &minus_one), 0);
  ASSERT_EQ(t.Add({0, "c"}, &zero), 0);
  // The parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(t.KeyOrder(0), (Order{minus_one, zero, one}));
  EXPECT_EQ(RecordsInKey(t.table(), 0), 3);
}

TEST(KeyMaintenance, DescendingUnsignedComponentSortsTwoBeforeOne) {
  // The second value of a component asks for descending order. The record with 2 is also added
  // last, so the order of adding cannot give the expected result.
  TestTable t({KeyDeclaration{0, {{kCountField, true}}}});
  uint32_t one = 0, two = 0;
  ASSERT_EQ(t.Add({0, "a", 1}, &one), 0);
  ASSERT_EQ(t.Add({0, "b", 2}, &two), 0);
  EXPECT_EQ(t.KeyOrder(0), (Order{two, one}));
}

TEST(KeyMaintenance, CaseVariantsInACaseInsensitiveKey) {
  struct Case {
    const char* name;
    uint8_t flags;
    int32_t second_add;
    size_t entries;
  };
  const Case cases[] = {
      {"WithDuplicates", kStoredKeyDuplicates | kStoredKeyNoCase, 0, 2},
      {"WithoutDuplicates", kStoredKeyNoCase, 40, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Key 0 takes its entry first, so a refused add must undo it.
    TestTable t({KeyDeclaration{0, {{kCountField, false}}},
                 KeyDeclaration{c.flags, {{kTitleField, false}}}});
    uint32_t first = 0, second = 0;
    // The counts 1 and 2 differ, so key 0 accepts both records and a refusal can come only from
    // the title key.
    ASSERT_EQ(t.Add({0, "abc", 1}, &first), 0);
    EXPECT_EQ(t.Add({0, "ABC", 2}, &second), c.second_add);
    // Braces make a list holding this one record number; round brackets would make a list of that
    // many zeros.
    Order expected{first};
    if (c.entries == 2) expected.push_back(second);
    EXPECT_EQ(t.KeyOrder(1), expected);
    EXPECT_EQ(t.KeyOrder(0).size(), c.entries);
    // The count is stored apart from the entries, so undoing a refused add has to put both right.
    EXPECT_EQ(RecordsInKey(t.table(), 0), static_cast<int32_t>(c.entries));
    EXPECT_EQ(RecordsInKey(t.table(), 1), static_cast<int32_t>(c.entries));
  }
}

TEST(KeyMaintenance, OptionalKeyLeavesOutAllBlankRecords) {
  TestTable t({KeyDeclaration{kStoredKeyOptional | kStoredKeyDuplicates, {{kTitleField, false}}}});
  uint32_t named = 0, blank = 0;
  ASSERT_EQ(t.Add({1, "named"}, &named), 0);
  // The empty title is stored as eight blanks. The number 2 does not bring the record into the
  // key, because only the title is a component.
  ASSERT_EQ(t.Add({2, ""}, &blank), 0);
  EXPECT_EQ(t.KeyOrder(0), (Order{named}));
  EXPECT_EQ(RecordsInKey(t.table(), 0), 1);
  // Giving the blank record a title adds its entry; blanking removes it.
  ASSERT_EQ(t.Put(blank, {2, "late"}), 0);
  // "late" sorts before "named", so the record added second now comes first.
  EXPECT_EQ(t.KeyOrder(0), (Order{blank, named}));
  ASSERT_EQ(t.Put(named, {1, ""}), 0);
  EXPECT_EQ(t.KeyOrder(0), (Order{blank}));
  EXPECT_EQ(RecordsInKey(t.table(), 0), 1);
}

TEST(KeyMaintenance, ChangeMovesTheEntryAndRefusedChangeLeavesEveryKey) {
  TestTable t({KeyDeclaration{kStoredKeyDuplicates, {{kCountField, false}}},
               KeyDeclaration{0, {{kTitleField, false}}}});
  uint32_t a = 0, b = 0;
  ASSERT_EQ(t.Add({0, "a", 5}, &a), 0);
  ASSERT_EQ(t.Add({0, "b", 6}, &b), 0);
  // Both values pass those of b: the count goes from 5 to 7 past 6, the title from "a" to "c" past
  // "b". Both entries therefore have to move.
  ASSERT_EQ(t.Put(a, {0, "c", 7}), 0);
  EXPECT_EQ(t.KeyOrder(0), (Order{b, a}));
  EXPECT_EQ(t.KeyOrder(1), (Order{b, a}));
  // Taking b's title is refused after key 0 was already changed.
  EXPECT_EQ(t.Put(a, {0, "b", 1}), 40);
  // Count 1 would have put a before b, so the unchanged order shows that key 0 was set back.
  EXPECT_EQ(t.KeyOrder(0), (Order{b, a}));
  EXPECT_EQ(t.KeyOrder(1), (Order{b, a}));
  EXPECT_EQ(RecordsInKey(t.table(), 0), 2);
  EXPECT_EQ(RecordsInKey(t.table(), 1), 2);
  // A change that leaves the key value alone keeps the record's own value.
  EXPECT_EQ(t.Put(a, {9, "c", 7}), 0);
  t.Delete(b);
  EXPECT_EQ(t.KeyOrder(0), (Order{a}));
  EXPECT_EQ(RecordsInKey(t.table(), 1), 1);
}

TEST(KeyMaintenance, EachRefusedChangeLeavesTheFileAsBeforeWhateverCameBefore) {
  // Refusals by the first and by the last key, after changes that touched
  // more keys and after ones that touched fewer, each leave every item as
  // it was; the accepted ones keep every key in step with the records.
  TestTable t({KeyDeclaration{0, {{kNumberField, false}}},
               KeyDeclaration{kStoredKeyDuplicates, {{kCountField, false}}},
               KeyDeclaration{0, {{kTitleField, false}}}});
  uint32_t a = 0, b = 0;
  ASSERT_EQ(t.Add({1, "a", 5}, &a), 0);
  ASSERT_EQ(t.Add({2, "b", 5}, &b), 0);
  struct Case {
    const char* name;
    uint32_t put;  // 0 for an add
    TestRecord record;
    bool refused;
  };
  // The cases run in this order on one table and build on each other. Once a has moved to number
  // 7, b is refused that number; once "d" has been added, a is refused that title. Reordering them
  // changes which ones are refused.
  const Case cases[] = {
      {"AddTakingTheLastKeysValue", 0, {3, "a", 6}, true},
      {"AddTakingTheFirstKeysValue", 0, {1, "c", 7}, true},
      {"AddTakingBoth", 0, {2, "a", 5}, true},
      {"PutTakingTheLastKeysValue", a, {1, "b", 9}, true},
      {"PutMovingEveryKey", a, {7, "g", 9}, false},
      {"PutTakingTheFirstKeysValue", b, {7, "h", 1}, true},
      {"PutChangingOnlyTheLastKey", b, {2, "i", 5}, false},
      {"AddAfterThem", 0, {4, "d", 5}, false},
      {"PutTakingTheLastAfterAnAdd", a, {7, "d", 9}, true},
  };
  size_t records = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, since accepted cases change the file. Add has already drawn a
    // record number when its keys refuse it; the comparison looks at items only.
    std::map<std::string, std::string> before = AllItems(t.file());
    int32_t error = c.put != 0 ? t.Put(c.put, c.record) : t.Add(c.record);
    if (c.refused) {
      EXPECT_NE(error, 0);
      EXPECT_EQ(AllItems(t.file()), before);
      continue;
    }
    ASSERT_EQ(error, 0);
    if (c.put == 0) ++records;
    // None of the three keys is optional or left to a build, so each must hold one entry for every
    // record.
    for (int key = 0; key < 3; ++key) {
      EXPECT_EQ(t.KeyOrder(key).size(), records) << "key " << key;
      EXPECT_EQ(RecordsInKey(t.table(), key), static_cast<int32_t>(records)) << "key " << key;
    }
  }
}

TEST(KeyMaintenance, DuplicateChecksIgnoreTheCurrentRecord) {
  TestTable t({KeyDeclaration{kStoredKeyDuplicates, {{kCountField, false}}},
               KeyDeclaration{kStoredKeyOptional, {{kTitleField, false}}}});
  uint32_t a = 0;
  ASSERT_EQ(t.Add({0, "taken", 5}, &a), 0);
  struct Case {
    const char* name;
    TestRecord buffer;
    uint32_t current;
    int32_t title_key;
  };
  const Case cases[] = {
      {"TakenByAnother", {0, "taken", 5}, 0, 1},
      {"TakenByItself", {0, "taken", 5}, a, 0},
      {"Free", {0, "free", 5}, 0, 0},
      {"LeftOutAsEmpty", {0, "", 5}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The duplicate checks take no record as an argument: they work from the table's buffer and
    // its current record, which are set here.
    t.Select(c.buffer, c.current);
    EXPECT_EQ(DuplicateKey(t.table(), 0), 0);  // duplicates allowed
    EXPECT_EQ(DuplicateKey(t.table(), 1), c.title_key);
    // Key 0 allows duplicates and reports none, so the answer for the whole table equals that of
    // the title key.
    EXPECT_EQ(DuplicateFile(t.table()), c.title_key);
  }
  // The table has keys 0 and 1 only; asking for one beyond them answers 0.
  EXPECT_EQ(DuplicateKey(t.table(), 7), 0);
}

TEST(KeyMaintenance, IndexKeyIsLeftToABuild) {
  TestTable t({KeyDeclaration{kStoredKeyIndex | kStoredKeyDuplicates, {{kNumberField, false}}}});
  uint32_t first = 0, second = 0;
  ASSERT_EQ(t.Add({5, "a"}, &first), 0);
  ASSERT_EQ(t.Add({3, "b"}, &second), 0);
  EXPECT_EQ(t.KeyOrder(0), Order{});
  // The limit is the lowest record number touched since the last build, so adding the second
  // record does not raise it.
  EXPECT_EQ(t.Limit(0), first);
  ASSERT_EQ(BuildKey(t.table(), 0), 0);
  EXPECT_EQ(t.KeyOrder(0), (Order{second, first}));
  EXPECT_EQ(t.Limit(0), 0u);
  // A later change leaves a stale entry that the next build replaces.
  ASSERT_EQ(t.Put(first, {1, "a"}), 0);
  // The build had set the limit to 0, and the change brings it back to the changed record. The
  // entry still sorts by the old number 5, behind 3, until the next build sorts it by 1.
  EXPECT_EQ(t.Limit(0), first);
  EXPECT_EQ(t.KeyOrder(0), (Order{second, first}));
  ASSERT_EQ(BuildKey(t.table(), 0), 0);
  EXPECT_EQ(t.KeyOrder(0), (Order{first, second}));
  EXPECT_EQ(RecordsInKey(t.table(), 0), 2);
}

TEST(KeyMaintenance, EntryLongerThanAnItemStopsTheEngine) {
  SetInternalErrorHandler(ThrowingInternalErrorHandler);
  {
    // The short title is padded to 15100 characters, so the entry is too long whatever the text.
    // Add makes the key entries before it inserts the record, so the entry is what stops it.
    TestTable t({KeyDeclaration{0, {{kTitleField, false}}}}, {}, 0, 15100);
    try {
      t.Add({0, "long"});
      // Without this the test would pass when nothing is thrown.
      ADD_FAILURE() << "the add went through";
    } catch (const InternalErrorStop& stop) {
      EXPECT_EQ(stop.check, static_cast<int>(InternalCheck::kItemTooLong));
    }
  }
  // Done after the inner block, so the table is destroyed while the throwing handler is still set,
  // and later tests do not inherit it.
  SetInternalErrorHandler(nullptr);
}

}  // namespace
}  // namespace songloft::storage
