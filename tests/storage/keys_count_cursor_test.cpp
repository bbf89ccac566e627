// Key maintenance through the cursors an open keeps on the count items
// reads and rewrites the counts in place; it must leave the file exactly as
// maintenance without them does, refused duplicates and their undo
// included, byte for byte at every commit.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "keys_fixture.h"
#include "support/PageFileFixture.h"

namespace songloft::storage {
namespace {

using testing::kCountField;
using testing::KeyDeclaration;
using testing::kNumberField;
using testing::kTitleField;
using testing::PageFileTest;
using testing::TestRecord;
using testing::TestTable;

// A unique key (duplicates are refused), a key with duplicates, an
// optional one and an index key left to builds once records are appended.
std::vector<KeyDeclaration> Keys() {
  return {
      KeyDeclaration{0, {{kNumberField, false}}},
      KeyDeclaration{kStoredKeyDuplicates | kStoredKeyNoCase, {{kTitleField, false}}},
      KeyDeclaration{kStoredKeyOptional, {{kTitleField, true}, {kCountField, false}}},
      KeyDeclaration{kStoredKeyDuplicates | kStoredKeyIndex, {{kCountField, false}}},
  };
}

// Places the cursors on the table's count items, as an open does.
void PlaceCountCursors(OpenTable& table) {
  Item item;
  table.count_cursor = std::make_shared<Cursor>();
  ASSERT_TRUE(table.file->FindExact(CountKey(table.table_number, kTableCountIndex), &item,
                                    table.count_cursor.get()));
  for (KeyDescriptor& key : table.keys) {
    key.count_cursor = std::make_shared<Cursor>();
    ASSERT_TRUE(table.file->FindExact(CountKey(table.table_number, key.number), &item,
                                      key.count_cursor.get()));
  }
}

class KeyCountCursors : public PageFileTest {};

TEST_F(KeyCountCursors, MaintenanceLeavesTheFileAsWithoutThem) {
  const std::string with_path = PathOf("with.pgf");
  const std::string without_path = PathOf("without.pgf");
  TestTable with(Keys(), {}, 0, 40, OpenWritable(with_path));
  TestTable without(Keys(), {}, 0, 40, OpenWritable(without_path));
  PlaceCountCursors(with.table());
  ASSERT_FALSE(HasFailure());

  std::mt19937 random(1220);
  std::map<uint32_t, TestRecord> records;
  auto record = [&] {
    TestRecord r;
    r.number = static_cast<int16_t>(random() % 300);  // repeats: refused adds and puts
    r.title = random() % 6 == 0 ? "" : std::string(1 + random() % 30, "abcXYZ"[random() % 6]);
    r.count = static_cast<uint32_t>(random() % 50);
    return r;
  };
  auto pick = [&]() -> uint32_t {
    auto it = records.begin();
    std::advance(it, static_cast<long>(random() % records.size()));
    return it->first;
  };
  int refused = 0;
  for (int step = 0; step < 1500; ++step) {
    SCOPED_TRACE(step);
    const unsigned kind = step % 60 == 59 ? 9 : random() % 8;
    if (kind < 4 || records.empty()) {
      const TestRecord r = record();
      uint32_t a = 0, b = 0;
      const int32_t result = with.Add(r, &a);
      ASSERT_EQ(without.Add(r, &b), result);
      ASSERT_EQ(a, b);
      if (result == 0) records[a] = r;
      refused += result != 0;
    } else if (kind < 6) {
      const uint32_t n = pick();
      const TestRecord r = record();
      const int32_t result = with.Put(n, r);
      ASSERT_EQ(without.Put(n, r), result);
      if (result == 0) records[n] = r;
      refused += result != 0;
    } else if (kind < 8) {
      const uint32_t n = pick();
      with.Delete(n);
      without.Delete(n);
      records.erase(n);
    } else {
      ASSERT_EQ(with.file().Commit(), 0);
      ASSERT_EQ(without.file().Commit(), 0);
      ASSERT_EQ(ReadFileBytes(with_path), ReadFileBytes(without_path));
      // The appended record is not among `records` and has no entries.
      int32_t left_out = 0;
      for (const auto& [n, r] : records) left_out += r.title.empty() && r.count == 0;
      const auto kept = static_cast<int32_t>(records.size());
      EXPECT_EQ(RecordsInKey(with.table(), 0), kept);
      EXPECT_EQ(RecordsInKey(with.table(), 1), kept);
      EXPECT_EQ(RecordsInKey(with.table(), 2), kept - left_out);
    }
    if (step == 1000) {
      // From here on the index key is left to a build.
      const TestRecord r = record();
      ASSERT_EQ(with.Append(r), without.Append(r));
    }
  }
  EXPECT_GT(refused, 20) << "the run refused enough duplicates to exercise the undo";
  ASSERT_EQ(with.file().Commit(), 0);
  ASSERT_EQ(without.file().Commit(), 0);
  EXPECT_EQ(ReadFileBytes(with_path), ReadFileBytes(without_path));
}

}  // namespace
}  // namespace songloft::storage
