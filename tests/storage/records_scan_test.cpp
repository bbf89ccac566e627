// Sequential reads over many pages while another open of the table adds,
// deletes and rewrites records and memos between the reads: each read gives
// the record after (before) the last one read, with its memo, as the table
// then stands.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "support/DispatchFixtures.h"

namespace songloft::storage {
namespace {

namespace op = driver::op;
namespace error = driver::error;
using testing::PeopleTable;
using testing::TemporaryDirectory;

constexpr int32_t kById = 1;
constexpr size_t kMemoSize = 100;

struct Row {
  int32_t id = 0;
  std::string name;
  std::string memo;  // the memo buffer as read: blanks to its size
};

std::string MemoBuffer(const std::string& text) {
  return text + std::string(kMemoSize - text.size(), ' ');
}

class ScanWhileChanged : public ::testing::Test {
 protected:
  void SetUp() override {
    driver::ClearError();
    driver::ClearValueStack();
    ASSERT_EQ(scanner.Create(), 0);
    ASSERT_EQ(scanner.Open(), 0);
    ASSERT_EQ(other.Open(), 0);
    for (int32_t id = 1; id <= 300; ++id) Add(id * 10);
  }

  // Adds through the other open; every third record has no memo.
  void Add(int32_t id) {
    const std::string memo = id % 3 == 0 ? "" : "memo of " + std::to_string(id);
    other.block.memos[0].buffer = MemoBuffer(memo);
    const uint32_t number = other.Add(id, "N" + std::to_string(id));
    ASSERT_NE(number, 0u);
    rows[number] = {id, "N" + std::to_string(id), MemoBuffer(memo)};
  }

  void Delete(uint32_t number) {
    ASSERT_EQ(other.Call(op::kGetByPointer, {static_cast<int32_t>(number)}), 0);
    ASSERT_EQ(driver::LastError(), 0);
    other.Call(op::kDelete);
    ASSERT_EQ(driver::LastError(), 0);
    rows.erase(number);
  }

  void Rewrite(uint32_t number, const std::string& memo) {
    ASSERT_EQ(other.Call(op::kGetByPointer, {static_cast<int32_t>(number)}), 0);
    other.block.memos[0].buffer = MemoBuffer(memo);
    other.Call(op::kPut);
    ASSERT_EQ(driver::LastError(), 0);
    rows[number].memo = MemoBuffer(memo);
  }

  // The record number of the row with this id.
  uint32_t NumberOf(int32_t id) const {
    for (const auto& [number, row] : rows) {
      if (row.id == id) return number;
    }
    return 0;
  }

  // The first id from `id` on (stepping by `step`) that no record has.
  int32_t UnusedIdFrom(int32_t id, int32_t step) const {
    while (NumberOf(id) != 0) id += step;
    return id;
  }

  TemporaryDirectory directory;
  PeopleTable scanner;
  PeopleTable other;
  std::map<uint32_t, Row> rows;  // by record number
};

TEST_F(ScanWhileChanged, EveryReadFindsItsNeighbourAsTheTableThenStands) {
  struct Case {
    const char* name;
    bool by_id;  // key order by id, else record order
    bool forward;
  };
  const Case cases[] = {
      {"record order forwards", false, true},
      {"record order backwards", false, false},
      {"id order forwards", true, true},
      {"id order backwards", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.by_id) {
      scanner.Call(op::kSetKey, {kById});
    } else {
      scanner.Call(op::kSetFile);
    }
    // The order the scan follows: id, or record number.
    auto order_of = [&](uint32_t number, const Row& row) {
      return c.by_id ? static_cast<int64_t>(row.id) : static_cast<int64_t>(number);
    };
    bool started = false;
    int64_t last = 0;
    int reads = 0;
    for (;;) {
      // What the next read must give: the neighbour of the last one read.
      const Row* expected = nullptr;
      int64_t expected_order = 0;
      for (const auto& [number, row] : rows) {
        const int64_t order = order_of(number, row);
        const bool beyond = !started || (c.forward ? order > last : order < last);
        const bool nearer =
            expected == nullptr || (c.forward ? order < expected_order : order > expected_order);
        if (beyond && nearer) {
          expected = &row;
          expected_order = order;
        }
      }
      scanner.Call(c.forward ? op::kNext : op::kPrevious);
      if (expected == nullptr) {
        EXPECT_EQ(driver::LastError(), error::kRecordNotAvailable);
        driver::ClearError();
        break;
      }
      ASSERT_EQ(driver::LastError(), 0) << "read " << reads;
      EXPECT_EQ(scanner.record.id, expected->id);
      EXPECT_EQ(scanner.Name(), expected->name);
      EXPECT_EQ(scanner.block.memos[0].buffer, expected->memo);
      started = true;
      last = expected_order;
      const int32_t id = expected->id;
      const uint32_t number = NumberOf(id);
      // Now and then the other open changes the records around this one.
      switch (++reads % 5) {
        case 1: {
          // The record that would come next goes.
          const int32_t neighbour = c.forward ? id + 10 : id - 10;
          if (uint32_t gone = NumberOf(neighbour); gone != 0 && c.by_id) Delete(gone);
          if (!c.by_id && rows.count(c.forward ? number + 1 : number - 1)) {
            Delete(c.forward ? number + 1 : number - 1);
          }
          break;
        }
        case 2:
          // A new record: in id order just ahead of this one; in record order
          // at the end.
          Add(UnusedIdFrom(c.forward ? id + 1 : id - 1, c.forward ? 1 : -1));
          break;
        case 3: {
          // The next record's memo changes, grows or goes.
          auto it = rows.find(c.forward ? number + 1 : number - 1);
          if (it != rows.end()) Rewrite(it->first, reads % 2 ? "" : "rewritten " + it->second.name);
          break;
        }
        default:
          break;
      }
      ASSERT_LT(reads, 2000) << "the scan must end";
    }
    EXPECT_GT(reads, 100);
  }
}

}  // namespace
}  // namespace songloft::storage
