// Record operations through the dispatcher: add, put, delete, the direct
// reads, sequences, skip, the end tests, positions and counts.
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "driver/StateCheck.h"
#include "storage/format/Items.h"
#include "storage/pager/PhysicalFile.h"
#include "storage/tables/OpenTable.h"
#include "support/DispatchFixtures.h"

namespace songloft::storage {
namespace {

using testing::FileBytes;

namespace op = driver::op;
namespace error = driver::error;
using testing::PeopleTable;
using testing::TemporaryDirectory;

constexpr int32_t kById = 1;
constexpr int32_t kByName = 2;

// The state is dereferenced unchecked, so the table must be open, and the cast relies on this
// driver having set the state.
OpenTable& StateOf(PeopleTable& people) {
  return static_cast<OpenTable&>(*people.block.state);
}

class Records : public ::testing::Test {
 protected:
  void SetUp() override {
    driver::ClearError();
    driver::ClearValueStack();
    ASSERT_EQ(people.Create(), 0);
    ASSERT_EQ(people.Open(), 0);
  }

  // Reads the whole sequence in one direction; the names in order.
  std::vector<std::string> ReadAll(int32_t code) {
    // The caller sets the sequence first. This reads until a call fails and so leaves the driver's
    // error set, which the caller may test for the reason the sequence ended.
    std::vector<std::string> names;
    while (people.Call(code) == 0 && driver::LastError() == 0) names.push_back(people.Name());
    return names;
  }

  // Declared before people so that it is made first and removed last, when the table is already
  // gone.
  TemporaryDirectory directory;
  PeopleTable people;
};

TEST_F(Records, PutWithoutAChangeWritesNothing) {
  people.Add(1, "ADA");
  // The first record added gets number 2, as the table itself has number 1.
  ASSERT_EQ(people.Call(op::kGetByPointer, {2}), 0);
  ASSERT_EQ(driver::LastError(), 0);
  const std::string before = FileBytes(directory.path() / "PEOPLE.PGF");
  const int32_t changes = StateOf(people).file->ChangeCount();
  people.Call(op::kPut);
  EXPECT_EQ(driver::LastError(), 0);
  EXPECT_EQ(FileBytes(directory.path() / "PEOPLE.PGF"), before);
  EXPECT_EQ(StateOf(people).file->ChangeCount(), changes);

  people.Set(1, "ADELE");
  people.Call(op::kPut);
  EXPECT_EQ(driver::LastError(), 0);
  EXPECT_NE(FileBytes(directory.path() / "PEOPLE.PGF"), before);
  people.Set(0, "");
  people.Call(op::kGetByPointer, {2});
  EXPECT_EQ(people.Name(), "ADELE");
}

TEST_F(Records, NextPastTheEndEndsTheSequence) {
  people.Add(1, "ADA");
  people.Add(2, "BOB");
  people.Call(op::kSetFile);
  EXPECT_EQ(ReadAll(op::kNext), (std::vector<std::string>{"ADA", "BOB"}));
  EXPECT_EQ(driver::LastError(), error::kRecordNotAvailable);
  EXPECT_FALSE(people.block.state->state_bits & driver::kStateSequence);
  EXPECT_FALSE(people.block.state->state_bits & driver::kStateCurrent);
  // The state check now refuses: the sequence is gone.
  driver::ClearError();
  people.Call(op::kNext);
  EXPECT_EQ(driver::LastError(), error::kRecordNotAvailable);
  EXPECT_EQ(people.Call(op::kEof), 1);
}

TEST_F(Records, SequencesInRecordAndKeyOrderBothWays) {
  // Added in this order the records are cy 2, ADA 3, bob 4 and Bob 5. By id they read ADA, bob,
  // cy, Bob; by name, bob and Bob are equal but for case and keep the order 4, 5, or 5, 4 when
  // read backward.
  for (auto [id, name] : {std::pair{3, "cy"}, {1, "ADA"}, {2, "bob"}, {4, "Bob"}})
    people.Add(id, name);
  people.Call(op::kSetFile);
  EXPECT_EQ(ReadAll(op::kNext), (std::vector<std::string>{"cy", "ADA", "bob", "Bob"}));
  people.Call(op::kSetFile);
  EXPECT_EQ(ReadAll(op::kPrevious), (std::vector<std::string>{"Bob", "bob", "ADA", "cy"}));
  people.Call(op::kSetKey, {kById});
  EXPECT_EQ(ReadAll(op::kNext), (std::vector<std::string>{"ADA", "bob", "cy", "Bob"}));
  // Case-insensitive with duplicates: equal names in record order.
  people.Call(op::kSetKey, {kByName});
  EXPECT_EQ(ReadAll(op::kNext), (std::vector<std::string>{"ADA", "bob", "Bob", "cy"}));
  EXPECT_EQ(people.Call(op::kAccessKeyNumber), kByName);
  people.Call(op::kSetKey, {kByName});
  EXPECT_EQ(ReadAll(op::kPrevious), (std::vector<std::string>{"cy", "Bob", "bob", "ADA"}));
  // set-key-value starts at the buffer's value; set-file-key then follows
  // record order from that record.
  people.Set(0, "BOB");
  people.Call(op::kSetKeyValue, {kByName});
  EXPECT_EQ(ReadAll(op::kNext), (std::vector<std::string>{"bob", "Bob", "cy"}));
  people.Set(0, "BOB");
  // The key finds the first match, record 4, and the sequence then runs by record number: 4 and 5,
  // without cy, which is record 2. An access key of 0 stands for record order.
  people.Call(op::kSetFileKey, {kByName});
  EXPECT_EQ(ReadAll(op::kNext), (std::vector<std::string>{"bob", "Bob"}));
  EXPECT_EQ(people.Call(op::kAccessKeyNumber), 0);
  people.Set(2, "");
  // Id 2 is record 4, so going backward gives records 4, 3 and 2.
  people.Call(op::kSetFileKey, {kById});
  EXPECT_EQ(ReadAll(op::kPrevious), (std::vector<std::string>{"bob", "ADA", "cy"}));
}

TEST_F(Records, PointerStartsAndTheirLimits) {
  for (int i = 1; i <= 4; ++i)
    people.Add(i, std::string(1, static_cast<char>('A' + i - 1)));  // records 2..5
  // Records A to D have numbers 2 to 5. A start beyond the last one rests on the last record, so
  // 1000 gives D alone forward and all four backward; a start in key order from the missing record
  // 99 also gives D. Pointer 0 starts at the end from which the direction reads.
  const struct {
    const char* what;
    int32_t code;
    driver::Arguments arguments;
    int32_t direction;
    std::vector<std::string> names;
  } cases[] = {
      {"set-file-pointer to a record", op::kSetFilePointer, {3}, op::kNext, {"B", "C", "D"}},
      {"set-file-pointer beyond the last", op::kSetFilePointer, {1000}, op::kNext, {"D"}},
      {"set-file-pointer beyond, backward",
       op::kSetFilePointer,
       {1000},
       op::kPrevious,
       {"D", "C", "B", "A"}},
      {"set-file-pointer 0 works as set-file",
       op::kSetFilePointer,
       {0},
       op::kNext,
       {"A", "B", "C", "D"}},
      {"set-key-pointer from a record", op::kSetKeyPointer, {kById, 4}, op::kNext, {"C", "D"}},
      {"set-key-pointer to a missing record", op::kSetKeyPointer, {kById, 99}, op::kNext, {"D"}},
      {"set-key-pointer 0 works as set-key",
       op::kSetKeyPointer,
       {kById, 0},
       op::kPrevious,
       {"D", "C", "B", "A"}},
  };
  for (const auto& c : cases) {
    people.Call(c.code, c.arguments);
    EXPECT_EQ(ReadAll(c.direction), c.names) << c.what;
  }
}

TEST_F(Records, SkipStopsAtTheEnd) {
  for (int i = 1; i <= 6; ++i) people.Add(i, std::string(1, static_cast<char>('A' + i - 1)));
  people.Call(op::kSetFile);
  for (int i = 0; i < 3; ++i) people.Call(op::kNext);
  EXPECT_EQ(people.Name(), "C");
  // Three records remain after C, so a skip of 5 runs out. That is no error of the skip: it leaves
  // no current record, and the next read reports the end.
  people.Call(op::kSkip, {5});
  EXPECT_EQ(driver::LastError(), 0);
  EXPECT_FALSE(people.block.state->state_bits & driver::kStateCurrent);
  people.Call(op::kNext);
  EXPECT_EQ(driver::LastError(), error::kRecordNotAvailable);

  people.Call(op::kSetFile);
  people.Call(op::kSkip, {2});
  people.Call(op::kNext);
  EXPECT_EQ(people.Name(), "C");
  // Two back from C is A, and next then reads B.
  people.Call(op::kSkip, {-2});
  people.Call(op::kNext);
  EXPECT_EQ(people.Name(), "B");
}

TEST_F(Records, EndTestsNeitherReadNorMove) {
  people.Call(op::kSetKey, {kByName});
  EXPECT_EQ(people.Call(op::kEof), 1);
  EXPECT_EQ(people.Call(op::kBof), 1);
  people.Add(1, "ADA");
  people.Add(2, "BOB");
  // Two records lie ahead before the first read. After both are read the sequence is at its end
  // but not at its beginning, since ADA lies before BOB.
  people.Call(op::kSetFile);
  EXPECT_EQ(people.Call(op::kEof), 0);
  people.Call(op::kNext);
  people.Call(op::kNext);
  EXPECT_EQ(people.Call(op::kEof), 1);
  EXPECT_EQ(people.Call(op::kBof), 0);
  // Filled with other values so that the name compared below is sure to come from the read.
  // Previous giving ADA shows that the end tests left the position on BOB.
  people.Set(9, "XX");
  people.Call(op::kPrevious);
  EXPECT_EQ(people.Name(), "ADA");
}

TEST_F(Records, DirectReadsAndPointers) {
  people.Add(1, "ADA");
  people.Add(2, "BOB");
  people.Call(op::kGetByPointer, {3});
  EXPECT_EQ(people.Name(), "BOB");
  EXPECT_EQ(people.Call(op::kPointerFile), 3);
  EXPECT_EQ(people.Call(op::kBytes), 24);
  // get-by-pointer 0 finds nothing and leaves no current record.
  people.Set(7, "KEEP");
  people.Call(op::kGetByPointer, {0});
  EXPECT_EQ(driver::LastError(), error::kRecordNotFound);
  // A failed read leaves the buffer as it was, though the current record is gone.
  EXPECT_EQ(people.Name(), "KEEP");
  EXPECT_EQ(people.Call(op::kPointerFile), 0);
  EXPECT_EQ(driver::LastError(), error::kRecordNotAvailable);
  EXPECT_EQ(people.Call(op::kBytes), 48);
  // The table's own number is not a record.
  people.Call(op::kGetByPointer, {1});
  EXPECT_EQ(driver::LastError(), error::kRecordNotFound);
  people.Call(op::kGetByKeyPointer, {kByName, 2});
  EXPECT_EQ(people.Name(), "ADA");

  people.Set(0, "bob");
  people.Call(op::kGetByKey, {kByName});
  EXPECT_EQ(driver::LastError(), 0);
  EXPECT_EQ(people.Name(), "BOB");
  people.Set(2, "");
  people.Call(op::kGetByKey, {kById});
  EXPECT_EQ(people.Name(), "BOB");
  people.Set(5, "");
  people.Call(op::kGetByKey, {kById});
  EXPECT_EQ(driver::LastError(), error::kRecordNotFound);
  people.Call(op::kGetByKey, {3});
  EXPECT_EQ(driver::LastError(), error::kUnableToAccessIndex);
}

TEST_F(Records, PositionsLeadBackToTheirRecords) {
  people.Add(1, "ADA");
  people.Add(2, "BOB");
  people.Add(3, "CY");
  people.Call(op::kGetByPointer, {3});
  const std::string file_position = people.CallForText(op::kPositionFile);
  // A file position is the record number in four bytes, highest first: record 3 is 00 00 00 03.
  // The length is given because the text holds zero bytes.
  EXPECT_EQ(file_position, std::string("\0\0\0\x03", 4));
  const std::string key_position = people.CallForText(op::kPositionKey, {kByName});
  // A key position is the same four bytes followed by the 20 of the key value.
  EXPECT_EQ(key_position.size(), 4u + 20u);

  people.Call(op::kGetByPointer, {2});
  driver::PushText(file_position);
  people.Call(op::kRegetFile);
  EXPECT_EQ(people.Name(), "BOB");
  people.Call(op::kGetByPointer, {2});
  driver::PushText(key_position);
  people.Call(op::kRegetKey, {kByName});
  EXPECT_EQ(people.Name(), "BOB");
  // Record 4 exists but is CY, so number 4 joined to BOB's value matches no entry. Number and
  // value must agree; the number alone does not bring back the record.
  driver::PushText(std::string("\0\0\0\x04", 4) + key_position.substr(4));
  people.Call(op::kRegetKey, {kByName});
  EXPECT_EQ(driver::LastError(), error::kRecordNotFound);
  driver::PushText("ab");
  people.Call(op::kRegetFile);
  EXPECT_EQ(driver::LastError(), error::kRecordNotFound);

  driver::PushText(key_position);
  people.Call(op::kResetKey, {kByName});
  EXPECT_EQ(ReadAll(op::kNext), (std::vector<std::string>{"BOB", "CY"}));
  driver::PushText(file_position);
  people.Call(op::kResetFile);
  EXPECT_EQ(ReadAll(op::kPrevious), (std::vector<std::string>{"BOB", "ADA"}));
  // Each text pushed was taken off, those of the refused regets included.
  EXPECT_EQ(driver::ValueStackDepth(), 0u);
}

TEST_F(Records, DeleteRemovesTheRecordAndItsEntries) {
  people.Add(1, "ADA");
  people.Add(2, "BOB");
  people.Call(op::kGetByPointer, {2});
  people.Call(op::kDelete);
  EXPECT_EQ(driver::LastError(), 0);
  people.Call(op::kDelete);
  EXPECT_EQ(driver::LastError(), error::kRecordNotAvailable);
  EXPECT_EQ(people.Call(op::kRecordsFile), 1);
  EXPECT_EQ(people.Call(op::kRecordsKey, {kByName}), 1);
  people.Call(op::kGetByPointer, {2});
  EXPECT_EQ(driver::LastError(), error::kRecordNotFound);
  people.Call(op::kSetKey, {kByName});
  EXPECT_EQ(ReadAll(op::kNext), (std::vector<std::string>{"BOB"}));
  // Numbers are never reused.
  EXPECT_EQ(people.Add(3, "CY"), 4u);
}

TEST_F(Records, KeyOrderPassesOverEntriesOfDeletedRecords) {
  // An index key's entries are left alone by delete, so they outlive their
  // records until the next build.
  PeopleTable indexed("INDEXED");
  indexed.block.keys[1].flags |= driver::kKeyIndex;
  ASSERT_EQ(indexed.Create(), 0);
  ASSERT_EQ(indexed.Open(0x12), 0);
  for (int i = 1; i <= 3; ++i) indexed.Add(i, std::string(1, static_cast<char>('A' + i - 1)));
  indexed.Call(op::kBuildKey, {kByName});
  ASSERT_EQ(driver::LastError(), 0);
  // Record 3 is B. Its entry stays in the index, and next has to step over it to reach C.
  indexed.Call(op::kGetByPointer, {3});
  indexed.Call(op::kDelete);
  ASSERT_EQ(driver::LastError(), 0);
  std::vector<std::string> names;
  indexed.Call(op::kSetKey, {kByName});
  while (indexed.Call(op::kNext) == 0 && driver::LastError() == 0) names.push_back(indexed.Name());
  EXPECT_EQ(names, (std::vector<std::string>{"A", "C"}));
  indexed.Call(op::kSetKey, {kByName});
  // The two records skipped are A and C. Were B's leftover entry counted, the skip would stop
  // before C and the end test would answer 0.
  indexed.Call(op::kSkip, {2});
  EXPECT_EQ(indexed.Call(op::kEof), 1);
}

TEST_F(Records, ADuplicateKeyRefusesTheAddAndUsesUpItsNumber) {
  EXPECT_EQ(people.Add(1, "ADA"), 2u);
  EXPECT_EQ(people.Add(1, "ANN"), 0u);
  EXPECT_EQ(driver::LastError(), error::kCreatesDuplicateKey);
  EXPECT_EQ(people.Call(op::kRecordsFile), 1);
  EXPECT_EQ(people.Call(op::kRecordsKey, {kByName}), 1);
  // The refused add had taken number 3, so this one gets 4. The count of 1 by name just above
  // shows that the refused record left no entry in the other key either.
  EXPECT_EQ(people.Add(2, "ANN"), 4u);
  // A put that would repeat a value changes nothing.
  people.Call(op::kGetByPointer, {4});
  // Id 1 belongs to record 2, so the whole put is refused, the changed name with it.
  people.Set(1, "CHANGED");
  people.Call(op::kPut);
  EXPECT_EQ(driver::LastError(), error::kCreatesDuplicateKey);
  people.Call(op::kGetByPointer, {4});
  EXPECT_EQ(people.Name(), "ANN");
}

TEST_F(Records, AppendLeavesKeysToABuild) {
  for (int i = 1; i <= 3; ++i) {
    people.Set(i, "P" + std::to_string(i));
    people.Call(op::kAppend);
    ASSERT_EQ(driver::LastError(), 0);
  }
  EXPECT_EQ(people.Call(op::kRecordsFile), 3);
  // Append stores the records and leaves the keys empty, so the key counts none of them until the
  // build below has filled it from the records.
  EXPECT_EQ(people.Call(op::kRecordsKey, {kById}), 0);
  ASSERT_EQ(people.Close(), 0);
  people.Call(op::kBuildFile);
  EXPECT_EQ(driver::LastError(), 0);
  ASSERT_EQ(people.Open(), 0);
  EXPECT_EQ(people.Call(op::kRecordsKey, {kById}), 3);
  people.Call(op::kSetKey, {kById});
  EXPECT_EQ(ReadAll(op::kPrevious), (std::vector<std::string>{"P3", "P2", "P1"}));
}

TEST_F(Records, PutPointerRewritesAGivenRecord) {
  people.Add(1, "ADA");
  people.Add(2, "BOB");
  people.Set(5, "EVE");
  people.Call(op::kPutPointer, {3});
  EXPECT_EQ(driver::LastError(), 0);
  people.Set(0, "");
  people.Call(op::kGetByPointer, {3});
  EXPECT_EQ(people.Name(), "EVE");
  // A missing record is refused, not created, and the current record is lost.
  people.Call(op::kPutPointer, {42});
  EXPECT_EQ(driver::LastError(), error::kRecordNotAvailable);
  EXPECT_FALSE(people.block.state->state_bits & driver::kStateCurrent);
}

TEST_F(Records, MemosTravelWithTheirRecordUnlessNoMemoIsAsked) {
  people.Set(1, "ADA");
  // Replaced in place to keep the buffer at its 100 characters, the rest of them spaces.
  people.block.memos[0].buffer.replace(0, 5, "NOTES");
  people.Call(op::kAdd);
  ASSERT_EQ(driver::LastError(), 0);
  // The x filling shows that the read sets the whole buffer, the trailing spaces included.
  people.block.memos[0].buffer.assign(100, 'x');
  people.Call(op::kGetByPointer, {2});
  EXPECT_EQ(people.block.memos[0].buffer, "NOTES" + std::string(95, ' '));

  people.Call(op::kNoMemo);
  // With no memo asked, the read leaves the y filling alone and the put does not store it. The
  // last read loads the memo again without another call, so the request no longer holds by then.
  people.block.memos[0].buffer.assign(100, 'y');
  people.Call(op::kGetByPointer, {2});
  EXPECT_EQ(people.block.memos[0].buffer, std::string(100, 'y'));
  people.Set(1, "ADELE");
  people.Call(op::kPut);
  EXPECT_EQ(driver::LastError(), 0);
  people.Call(op::kGetByPointer, {2});
  EXPECT_EQ(people.Name(), "ADELE");
  EXPECT_EQ(people.block.memos[0].buffer, "NOTES" + std::string(95, ' '));
}

TEST_F(Records, OemTablesStoreStringsInTheOemSet) {
  PeopleTable oem("OEM");
  oem.block.flags |= driver::kDeclaredOem;
  ASSERT_EQ(oem.Create(), 0);
  ASSERT_EQ(oem.Open(), 0);
  const uint32_t number = oem.Add(1, "caf\xE9");  // e acute in the Windows set
  Item item;
  ASSERT_TRUE(StateOf(oem).file->FindExact(DataKey(StateOf(oem).table_number, number), &item));
  // The name starts at byte 4 of the stored data.
  EXPECT_EQ(item.data.substr(4, 4), "caf\x82");  // and in the OEM set
  oem.Set(0, "");
  oem.Call(op::kGetByPointer, {static_cast<int32_t>(number)});
  EXPECT_EQ(oem.Name(), "caf\xE9");
  // An unchanged record is recognised as such after the round trip.
  const int32_t changes = StateOf(oem).file->ChangeCount();
  // The stored and the buffered text differ in one byte, 0x82 against 0xE9, so the two have to be
  // compared in one character set; otherwise this put would count as a change.
  oem.Call(op::kPut);
  EXPECT_EQ(StateOf(oem).file->ChangeCount(), changes);
}

TEST_F(Records, WatchedRecordsChangedElsewhereAreNotOverwritten) {
  people.Add(1, "ADA");
  PeopleTable other;
  ASSERT_EQ(other.Open(), 0);
  // Asked for before the read; the put then refuses if the record has changed since that read. The
  // second read and put below succeed, as nothing came between them.
  people.Call(op::kWatch);
  people.Call(op::kGetByPointer, {2});
  other.Call(op::kGetByPointer, {2});
  other.Set(1, "ANN");
  other.Call(op::kPut);
  ASSERT_EQ(driver::LastError(), 0);
  people.Set(1, "AMY");
  people.Call(op::kPut);
  EXPECT_EQ(driver::LastError(), error::kRecordChangedByAnotherStation);
  people.Call(op::kGetByPointer, {2});
  EXPECT_EQ(people.Name(), "ANN");
  people.Set(1, "AMY");
  people.Call(op::kPut);
  EXPECT_EQ(driver::LastError(), 0);
}

TEST_F(Records, HeldRecordsRefuseOtherHolders) {
  people.Add(1, "ADA");
  PeopleTable other;
  ASSERT_EQ(other.Open(), 0);
  people.Call(op::kHold);
  people.Call(op::kGetByPointer, {2});
  ASSERT_EQ(driver::LastError(), 0);

  other.Call(op::kGetByPointer, {2});
  ASSERT_EQ(driver::LastError(), 0);
  other.Set(1, "BOB");
  // A plain read passes a held record, but the put is refused and costs the other table its
  // current record, which is why the delete after it finds none.
  other.Call(op::kPut);
  EXPECT_EQ(driver::LastError(), error::kAccessDenied);
  other.Call(op::kDelete);
  EXPECT_EQ(driver::LastError(), error::kRecordNotAvailable);
  // A limit of 0 makes the read give up at once. The holder is in this same thread, so a wait
  // without limit would not end.
  other.Call(op::kHoldSeconds, {0});
  other.Call(op::kGetByPointer, {2});
  EXPECT_EQ(driver::LastError(), error::kRecordIsAlreadyHeld);

  people.Call(op::kRelease);
  other.Call(op::kHoldSeconds, {0});
  other.Call(op::kGetByPointer, {2});
  EXPECT_EQ(driver::LastError(), 0);
  other.Set(1, "BOB");
  other.Call(op::kPut);
  EXPECT_EQ(driver::LastError(), 0);
}

TEST_F(Records, TableLocksExcludeEachOther) {
  PeopleTable other;
  ASSERT_EQ(other.Open(), 0);
  people.Call(op::kLock);
  ASSERT_EQ(driver::LastError(), 0);
  EXPECT_TRUE(people.block.state->state_bits & driver::kStateExclusive);
  // Both tables are used from one thread, so 0 seconds asks once instead of waiting for an unlock
  // that could not come.
  other.Call(op::kLockSeconds, {0});
  EXPECT_EQ(driver::LastError(), error::kFileIsAlreadyLocked);
  people.Call(op::kUnlock);
  other.Call(op::kLockSeconds, {0});
  EXPECT_EQ(driver::LastError(), 0);
}

}  // namespace
}  // namespace songloft::storage
