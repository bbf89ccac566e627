// How the dispatcher hands integer and text arguments to the key and memo
// operations, and the starting form that takes a value and a pointer.
#include <vector>

#include <gtest/gtest.h>

#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "storage/tables/LargeObject.h"
#include "support/DispatchFixtures.h"

namespace songloft::storage {
namespace {

namespace op = driver::op;
namespace error = driver::error;
using testing::PeopleTable;
using testing::TemporaryDirectory;

constexpr int32_t kById = 1;
constexpr int32_t kByName = 2;

class Arguments : public ::testing::Test {
 protected:
  void SetUp() override {
    // The error and the value stack belong to the driver, not to a table, so each test clears what
    // an earlier one may have left.
    driver::ClearError();
    driver::ClearValueStack();
  }
  TemporaryDirectory directory;
};

TEST_F(Arguments, SetKeyValuePointerStartsAtTheValueAndRecord) {
  PeopleTable people;
  ASSERT_EQ(people.Create(), 0);
  ASSERT_EQ(people.Open(), 0);
  people.Add(1, "ANN");  // 2
  people.Add(2, "BOB");  // 3
  people.Add(3, "BOB");  // 4
  people.Add(4, "CY");   // 5
  // In name order the records are ANN 2, BOB 3, BOB 4, CY 5, and the start is the place of value
  // and record number together. BOB with 4 begins at the second BOB and reads ids 3 and 4 forward;
  // with 0 it sorts before both. BIG falls between ANN and BOB whatever its pointer, so backward
  // finds ANN alone.
  const struct {
    const char* name;
    int32_t pointer;
    int32_t direction;
    std::vector<int32_t> ids;
  } cases[] = {
      {"BOB", 4, op::kNext, {3, 4}},    {"BOB", 3, op::kNext, {2, 3, 4}},
      {"BOB", 0, op::kNext, {2, 3, 4}}, {"BOB", 4, op::kPrevious, {3, 2, 1}},
      {"BIG", 9, op::kNext, {2, 3, 4}}, {"BIG", 9, op::kPrevious, {1}},
  };
  for (const auto& c : cases) {
    people.Set(0, c.name);
    people.Call(op::kSetKeyValuePointer, {kByName, c.pointer});
    EXPECT_EQ(people.Call(op::kAccessKeyNumber), kByName);
    std::vector<int32_t> ids;
    while (people.Call(c.direction) == 0 && driver::LastError() == 0)
      ids.push_back(people.record.id);
    EXPECT_EQ(ids, c.ids) << c.name << " " << c.pointer;
  }
}

TEST_F(Arguments, DuplicateChecksAnswerForTheBuffer) {
  PeopleTable people;
  ASSERT_EQ(people.Create(), 0);
  ASSERT_EQ(people.Open(), 0);
  people.Add(1, "ANN");
  // The record just added is current: its own value is no duplicate.
  people.Set(1, "OTHER");
  EXPECT_EQ(people.Call(op::kDuplicateKey, {kById}), 0);
  // Pointer 0 finds no record and clears the current one, so the same buffer now counts as a new
  // record whose id 1 repeats that of record 2.
  people.Call(op::kGetByPointer, {0});
  people.Set(1, "OTHER");
  EXPECT_EQ(people.Call(op::kDuplicateKey, {kById}), 1);
  EXPECT_EQ(people.Call(op::kDuplicateFile), 1);
  people.Set(2, "ANN");
  EXPECT_EQ(people.Call(op::kDuplicateKey, {kById}), 0);
  EXPECT_EQ(people.Call(op::kDuplicateKey, {kByName}), 0);  // duplicates allowed
  EXPECT_EQ(people.Call(op::kDuplicateFile), 0);
  people.Call(op::kDuplicateKey, {0});
  EXPECT_EQ(driver::LastError(), error::kUnableToAccessIndex);
}

TEST_F(Arguments, LargeObjectOperationsTakeTheirTextsInOrder) {
  PeopleTable people("BLOBS");
  people.block.memos[0].flags = driver::kMemoLargeObject;
  people.block.memos[0].maximum_size = 0;
  ASSERT_EQ(people.Create(), 0);
  ASSERT_EQ(people.Open(), 0);
  people.Add(1, "ANN");
  people.Call(op::kGetByPointer, {2});

  driver::PushText("hello");
  // Offsets count from 0 and the last argument names the last byte, so 0 to 4 stores the five
  // bytes of hello.
  people.Call(op::kLargeObjectPut, {1, 0, 4});
  EXPECT_EQ(driver::LastError(), 0);
  EXPECT_EQ(driver::ValueStackDepth(), 0u);
  EXPECT_EQ(people.Call(op::kLargeObjectSize, {1}), 5);
  EXPECT_EQ(people.CallForText(op::kLargeObjectGet, {1, 1, 3}), "ell");
  // The start lies beyond the five bytes, so there is nothing to give.
  EXPECT_EQ(people.CallForText(op::kLargeObjectGet, {1, 10, 5}), "");

  // Property set takes the value first, then the property.
  driver::PushText("3");
  driver::PushText(std::to_string(kLargeObjectSizeProperty));
  people.Call(op::kLargeObjectPropertySet, {1});
  EXPECT_EQ(driver::ValueStackDepth(), 0u);
  EXPECT_EQ(people.Call(op::kLargeObjectSize, {1}), 3);
  driver::PushText(std::to_string(kLargeObjectSizeProperty));
  EXPECT_EQ(people.CallForText(op::kLargeObjectPropertyGet, {1}), "3");

  // The put stores the shortened object with the record. Reading the record again shows that hel
  // comes from the file, and the end at 100 is cut to what is there.
  people.Call(op::kPut);
  EXPECT_EQ(driver::LastError(), 0);
  people.Call(op::kGetByPointer, {2});
  EXPECT_EQ(people.CallForText(op::kLargeObjectGet, {1, 0, 100}), "hel");
}

}  // namespace
}  // namespace songloft::storage
