// Keys and memos through the PAGEFILE dispatcher: what a program sees when
// it adds, appends, changes, deletes, builds and reads in key order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "storage/tables/Keys.h"
#include "support/DispatchFixtures.h"

namespace songloft::storage {
namespace {

namespace op = driver::op;
using testing::PeopleTable;
using testing::TemporaryDirectory;

// Keys are numbered from 1 here, while the storage functions take them from 0.
constexpr int32_t kIdKey = 1;    // unique
constexpr int32_t kNameKey = 2;  // duplicates, letter case aside

using Order = std::vector<uint32_t>;

// The record numbers in key order, read with set-key and next.
Order ReadInKeyOrder(PeopleTable& people, int32_t key) {
  Order order;
  // Setting only the key starts before its first entry, so the first next reads that entry; with
  // an empty key that next fails at once and the order stays empty.
  people.Call(op::kSetKey, {key});
  EXPECT_EQ(driver::LastError(), 0);
  while (true) {
    people.Call(op::kNext);
    if (driver::LastError() != 0) break;
    order.push_back(static_cast<uint32_t>(people.Call(op::kPointerFile)));
  }
  // Error 33 is the end of the records; another code would mean the loop stopped on a real
  // failure.
  EXPECT_EQ(driver::LastError(), 33);
  return order;
}

// Makes the record current and loads it into the buffer. A failed assertion leaves only this
// helper, and the calling test goes on.
void Select(PeopleTable& people, uint32_t record) {
  people.Call(op::kGetByPointer, {static_cast<int32_t>(record)});
  ASSERT_EQ(driver::LastError(), 0);
}

class KeysThroughDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(people.Create(), 0);
    ASSERT_EQ(people.Open(), 0);
  }
  TemporaryDirectory directory;
  PeopleTable people;
};

TEST_F(KeysThroughDispatch, CaseVariantsShareANameAndAnIdStaysUnique) {
  uint32_t lower = people.Add(1, "abc");
  uint32_t upper = people.Add(2, "ABC");
  ASSERT_NE(lower, 0u);
  ASSERT_NE(upper, 0u);
  // Names that differ only in case tie, and ties go by record number.
  EXPECT_EQ(ReadInKeyOrder(people, kNameKey), (Order{lower, upper}));
  EXPECT_EQ(people.Add(1, "other"), 0u);
  EXPECT_EQ(driver::LastError(), 40);
  EXPECT_EQ(people.Call(op::kRecordsFile), 2);
  EXPECT_EQ(people.Call(op::kRecordsKey, {kNameKey}), 2);
  EXPECT_EQ(ReadInKeyOrder(people, kIdKey), (Order{lower, upper}));
  // A change onto a taken id is refused and leaves both keys as they were.
  Select(people, upper);
  // This fills only the buffer; the put then has to check the id against the record lower, which
  // holds 1.
  people.Set(1, "zzz");
  people.Call(op::kPut);
  EXPECT_EQ(driver::LastError(), 40);
  EXPECT_EQ(ReadInKeyOrder(people, kNameKey), (Order{lower, upper}));
  people.Set(1, "abc");
  // The check works on the buffer and writes nothing. The name abc is taken too, but the name key
  // allows duplicates, so the id is what makes the file check answer 1.
  EXPECT_EQ(people.Call(op::kDuplicateKey, {kIdKey}), 1);
  EXPECT_EQ(people.Call(op::kDuplicateFile), 1);
}

TEST_F(KeysThroughDispatch, AppendThenBuildKeyOnAClosedTable) {
  for (int32_t id : {3, 1, 2}) {
    people.Set(id, "n" + std::to_string(id));
    people.Call(op::kAppend);
    ASSERT_EQ(driver::LastError(), 0);
  }
  // Append leaves no current record: take the numbers in record order.
  Order numbers;
  people.Call(op::kSetFile);
  while (people.Call(op::kNext), driver::LastError() == 0) {
    numbers.push_back(static_cast<uint32_t>(people.Call(op::kPointerFile)));
  }
  ASSERT_EQ(numbers.size(), 3u);
  uint32_t third = numbers[0], first = numbers[1], second = numbers[2];
  EXPECT_EQ(people.Call(op::kRecordsFile), 3);
  EXPECT_EQ(people.Call(op::kRecordsKey, {kIdKey}), 0);
  EXPECT_EQ(ReadInKeyOrder(people, kIdKey), Order{});
  ASSERT_EQ(people.Close(), 0);
  // The build works without an open table and touches only the key it is given: the name key still
  // counts 0 at the end.
  people.Call(op::kBuildKey, {kIdKey});
  ASSERT_EQ(driver::LastError(), 0);
  ASSERT_EQ(people.Open(), 0);
  EXPECT_EQ(ReadInKeyOrder(people, kIdKey), (Order{first, second, third}));
  EXPECT_EQ(people.Call(op::kRecordsKey, {kIdKey}), 3);
  EXPECT_EQ(people.Call(op::kRecordsKey, {kNameKey}), 0);
}

TEST_F(KeysThroughDispatch, PutAfterNoMemoKeepsTheStoredMemo) {
  // A reference to the memo buffer that reads fill and writes store, so changing notes changes the
  // record's memo. The edits below keep its length of 100.
  std::string& notes = people.block.memos[0].buffer;
  notes.replace(0, 8, "remember");
  uint32_t n = people.Add(1, "memo");
  ASSERT_NE(n, 0u);
  notes.assign(notes.size(), ' ');
  // This holds for the next read only: the Select that follows leaves notes blank, and the one
  // after the put loads them again.
  people.Call(op::kNoMemo);
  Select(people, n);
  EXPECT_EQ(notes, std::string(100, ' '));
  people.Set(1, "renamed");
  // The buffer is blank because the memo was not read. Writing it would erase the stored text, so
  // this put has to leave the memo alone.
  people.Call(op::kPut);
  ASSERT_EQ(driver::LastError(), 0);
  Select(people, n);
  EXPECT_EQ(people.Name(), "renamed");
  EXPECT_EQ(notes.substr(0, 9), "remember ");
  // After a read that loaded them, a put writes the memos.
  notes.replace(0, 8, "replaced");
  people.Call(op::kPut);
  // The read replaces the buffer with what is stored; without it the check would see only the text
  // set above.
  Select(people, n);
  EXPECT_EQ(notes.substr(0, 9), "replaced ");
}

TEST_F(KeysThroughDispatch, RandomChangesKeepBothKeysInOrder) {
  std::mt19937 random(7);
  auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
  std::map<uint32_t, std::pair<int32_t, std::string>> model;
  // except is the record being changed, which may keep its own id. An add passes 0, which is no
  // record number, so nothing is excluded.
  auto taken = [&](int32_t id, uint32_t except) {
    return std::any_of(model.begin(), model.end(), [&](const auto& entry) {
      return entry.first != except && entry.second.first == id;
    });
  };
  auto name = [&] {
    static const char kLetters[] = "aAbB";
    std::string text;
    // pick(3) gives 0 to 2, so names have one to three letters; with so few letters to draw from
    // they often repeat or differ only in case.
    for (int i = pick(3); i >= 0; --i) text += kLetters[pick(4)];
    return text;
  };
  auto expected = [&](int32_t key) {
    Order order;
    for (const auto& entry : model) order.push_back(entry.first);
    // The model is walked by record number and the sort is stable, so equal names stay in record
    // order, as the key has them.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      if (key == kIdKey) return model[a].first < model[b].first;
      std::string x = model[a].second, y = model[b].second;
      for (char& c : x) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (char& c : y) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return x < y;
    });
    return order;
  };
  for (int step = 0; step < 150; ++step) {
    int action = pick(3);
    int32_t id = pick(40) - 20;
    std::string text = name();
    // An empty model forces an add, since pick(0) would divide by zero.
    if (action == 0 || model.empty()) {
      uint32_t n = people.Add(id, text);
      ASSERT_EQ(n == 0, taken(id, 0));
      if (n != 0) model[n] = {id, text};
    } else {
      uint32_t n = std::next(model.begin(), pick(static_cast<int>(model.size())))->first;
      Select(people, n);
      if (action == 1) {
        people.Set(id, text);
        people.Call(op::kPut);
        // A put may repeat the record's own id, hence the exception for n. When it is refused the
        // stored record stays as it was, so the model takes the new values only on success.
        ASSERT_EQ(driver::LastError(), taken(id, n) ? 40 : 0);
        if (driver::LastError() == 0) model[n] = {id, text};
      } else {
        people.Call(op::kDelete);
        ASSERT_EQ(driver::LastError(), 0);
        model.erase(n);
      }
    }
    if (step % 10 == 9) {
      ASSERT_EQ(ReadInKeyOrder(people, kIdKey), expected(kIdKey));
      ASSERT_EQ(ReadInKeyOrder(people, kNameKey), expected(kNameKey));
      ASSERT_EQ(people.Call(op::kRecordsKey, {kIdKey}), static_cast<int32_t>(model.size()));
      ASSERT_EQ(people.Call(op::kRecordsKey, {kNameKey}), static_cast<int32_t>(model.size()));
    }
  }
}

class DynamicIndexThroughDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The third key names no fields, because they come with each build. It has to be in the block
    // before the table is created and opened.
    people.block.keys.push_back(driver::KeyBlock{"PEO:BYANY", "", driver::kKeyIndex, {}});
    ASSERT_EQ(people.Create(), 0);
    ASSERT_EQ(people.Open(), 0);
    for (auto [id, name] : {std::pair{1, "carol"}, std::pair{2, "alice"}, std::pair{3, "bob"}}) {
      numbers.push_back(people.Add(id, name));
      ASSERT_NE(numbers.back(), 0u);
    }
  }
  void TearDown() override { SetIndexFilterHook(nullptr); }

  static constexpr int32_t kDynamicKey = 3;
  TemporaryDirectory directory;
  PeopleTable people;
  Order numbers;  // by id
};

TEST_F(DynamicIndexThroughDispatch, BuildIndexOrdersByTheNamedFieldsAndFilter) {
  people.CallWithText(op::kBuildIndex, "-peo:id", {kDynamicKey});
  ASSERT_EQ(driver::LastError(), 0);
  EXPECT_EQ(ReadInKeyOrder(people, kDynamicKey), (Order{numbers[2], numbers[1], numbers[0]}));
  EXPECT_EQ(people.Call(op::kRecordsKey, {kDynamicKey}), 3);

  SetIndexFilterHook([](const uint8_t* record, std::string_view filter) {
    std::string name(reinterpret_cast<const char*>(record) + 4, 20);
    // rfind from position 0 tests only the start of the name, so the filter passes names that do
    // not begin with carol.
    return filter == "no carol" && name.rfind("carol", 0) != 0;
  });
  // The build takes two texts: the components are pushed first, then the filter goes with the
  // call.
  driver::PushText("PEO:NAME");
  people.CallWithText(op::kBuildIndexWithFilter, "no carol", {kDynamicKey});
  ASSERT_EQ(driver::LastError(), 0);
  EXPECT_EQ(ReadInKeyOrder(people, kDynamicKey), (Order{numbers[1], numbers[2]}));

  people.CallWithText(op::kBuildIndex, "PEO:NOWHERE", {kDynamicKey});
  EXPECT_EQ(driver::LastError(), 76);
  people.CallWithText(op::kBuildIndex, "", {kDynamicKey});
  EXPECT_EQ(driver::LastError(), 8);
}

TEST_F(DynamicIndexThroughDispatch, ReadOnlyOpenCanBuildAnIndex) {
  ASSERT_EQ(people.Close(), 0);
  ASSERT_EQ(people.Open(0x40), 0);
  people.CallWithText(op::kBuildIndex, "PEO:NAME", {kDynamicKey});
  ASSERT_EQ(driver::LastError(), 0);
  EXPECT_EQ(ReadInKeyOrder(people, kDynamicKey), (Order{numbers[1], numbers[2], numbers[0]}));
  // Closing forgets the index.
  ASSERT_EQ(people.Close(), 0);
  ASSERT_EQ(people.Open(0x40), 0);
  EXPECT_EQ(ReadInKeyOrder(people, kDynamicKey), Order{});
}

}  // namespace
}  // namespace songloft::storage
