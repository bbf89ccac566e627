// Record holds, watches, table locks and streams between opens on
// different threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "driver/ErrorCodes.h"
#include "driver/FileControlBlock.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "driver/StateCheck.h"
#include "os/Wait.h"
#include "storage/PageFile.h"
#include "storage/pager/PhysicalFile.h"
#include "storage/tables/OpenTable.h"
#include "support/DispatchFixtures.h"

namespace songloft::storage {
namespace {

namespace op = driver::op;
namespace error = driver::error;
using testing::PeopleTable;
using testing::TemporaryDirectory;

// The count sits at namespace scope because CountWait is installed as a plain function and cannot
// capture a fixture member. It is atomic because the holding thread polls it while the waiting
// thread raises it.
std::atomic<int> waits{0};
void CountWait() {
  ++waits;
  std::this_thread::yield();
}

class Locking : public ::testing::Test {
 protected:
  void SetUp() override {
    driver::ClearError();
    ASSERT_EQ(people.Create(), 0);
    ASSERT_EQ(people.Open(), 0);
    first = people.Add(1, "ADA");
    second = people.Add(2, "BOB");
    ASSERT_NE(second, 0u);
    // The counter outlives each fixture, so it is zeroed here; otherwise counts from an earlier
    // test would satisfy this one's checks.
    waits = 0;
  }
  // Runs even when an ASSERT leaves the test early, so the hook never carries over into the next
  // test.
  void TearDown() override { os::SetWaitHook(nullptr); }

  // Runs work on a thread of its own with its own open of the table; the
  // open stays until `done` is set.
  template <typename Work>
  std::thread OnOtherThread(Work work) {
    // The work is copied into the thread, but `this` and whatever the work captured by reference
    // are not. Each test must therefore set `done` and join before its locals and the fixture go
    // away.
    return std::thread([this, work] {
      PeopleTable other;
      if (other.Open() != 0) return;
      work(other);
      while (!done) std::this_thread::yield();
    });
  }

  // Declared ahead of the table, so it is constructed first and destroyed last, after the table is
  // gone.
  TemporaryDirectory directory;
  PeopleTable people;
  uint32_t first = 0, second = 0;
  std::atomic<bool> done{false};
};

TEST_F(Locking, AHoldWithSecondsGivesUpWith43AfterItsTime) {
  std::promise<void> holding;
  std::thread other = OnOtherThread([&](PeopleTable& table) {
    // The hold names no record by itself; it applies to the read that follows, so the two calls
    // must stay together and in this order.
    table.Call(op::kHold);
    table.Call(op::kGetByPointer, {static_cast<int32_t>(second)});
    holding.set_value();
  });
  // Without this wait the main thread could read the record before the other thread holds it, and
  // nothing would be refused.
  holding.get_future().wait();

  const auto start = std::chrono::steady_clock::now();
  people.Call(op::kHoldSeconds, {2});
  people.Call(op::kGetByPointer, {static_cast<int32_t>(second)});
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(driver::LastError(), error::kRecordIsAlreadyHeld);
  EXPECT_GE(elapsed, std::chrono::seconds(2));
  // The upper bound is loose, so that a slow machine passes while a wait without end or a badly
  // overlong one does not.
  EXPECT_LT(elapsed, std::chrono::seconds(20));
  // The one-shot hold is gone: a plain read now succeeds.
  people.Call(op::kGetByPointer, {static_cast<int32_t>(second)});
  EXPECT_EQ(driver::LastError(), 0);
  // Must come before the join: the other thread loops until it sees `done`, so joining first would
  // hang.
  done = true;
  other.join();
}

TEST_F(Locking, AHoldWithoutSecondsWaitsUntilTheOtherThreadReleases) {
  std::promise<void> holding;
  std::thread other = std::thread([&] {
    PeopleTable table;
    if (table.Open() != 0) return;
    table.Call(op::kHold);
    table.Call(op::kGetByPointer, {static_cast<int32_t>(second)});
    holding.set_value();
    // Let go only once the reader is seen waiting.
    while (waits < 5) std::this_thread::yield();
    // The table stays open after this until `done` is set, so it is the release, not a close, that
    // lets the waiting reader through.
    table.Call(op::kRelease);
    while (!done) std::this_thread::yield();
  });
  holding.get_future().wait();
  // Installed only once the record is held. Each wait of the read below then adds one, and the
  // fifth lets the holder release, so a hold that was granted at once would leave the count short.
  os::SetWaitHook(&CountWait);
  people.Call(op::kHold);
  people.Call(op::kGetByPointer, {static_cast<int32_t>(second)});
  EXPECT_EQ(driver::LastError(), 0);
  EXPECT_GE(waits.load(), 5);
  EXPECT_EQ(people.Name(), "BOB");
  done = true;
  other.join();
}

TEST_F(Locking, ARecordHeldElsewhereRefusesPutWith5AndDeleteWith33) {
  std::promise<void> holding;
  std::thread other = OnOtherThread([&](PeopleTable& table) {
    table.Call(op::kHold);
    table.Call(op::kGetByPointer, {static_cast<int32_t>(second)});
    holding.set_value();
  });
  holding.get_future().wait();
  struct Case {
    const char* name;
    int32_t code;
    int32_t expected;
  };
  for (const Case& c : {Case{"put", op::kPut, error::kAccessDenied},
                        Case{"delete", op::kDelete, error::kRecordNotAvailable}}) {
    // Reading afresh in each round makes the record current again and replaces the "BEA" left in
    // the buffer by the refused put. The read itself passes, since a hold does not stop plain
    // reads.
    people.Call(op::kGetByPointer, {static_cast<int32_t>(second)});
    people.Set(2, "BEA");
    people.Call(c.code);
    EXPECT_EQ(driver::LastError(), c.expected) << c.name;
  }
  people.Call(op::kGetByPointer, {static_cast<int32_t>(second)});
  EXPECT_EQ(people.Name(), "BOB");
  done = true;
  other.join();
}

TEST_F(Locking, AWatchedRecordChangedElsewhereFailsWith89UntilReadAgain) {
  people.Call(op::kWatch);
  people.Call(op::kGetByPointer, {static_cast<int32_t>(first)});
  ASSERT_EQ(driver::LastError(), 0);

  // Carries the other thread's error code out, so the code is read on the thread that made the
  // put.
  std::promise<int32_t> changed;
  std::thread other = OnOtherThread([&](PeopleTable& table) {
    table.Call(op::kGetByPointer, {static_cast<int32_t>(first)});
    table.Set(1, "ANN");
    table.Call(op::kPut);
    changed.set_value(driver::LastError());
  });
  ASSERT_EQ(changed.get_future().get(), 0);

  people.Set(1, "AMY");
  people.Call(op::kPut);
  EXPECT_EQ(driver::LastError(), error::kRecordChangedByAnotherStation);
  // Nothing was changed.
  PeopleTable reader;
  ASSERT_EQ(reader.Open(), 0);
  // Checking through a separate open leaves "AMY" in the buffer of `people`. Reading through
  // `people` would replace it with "ANN", and the second put would have nothing new to write.
  reader.Call(op::kGetByPointer, {static_cast<int32_t>(first)});
  EXPECT_EQ(reader.Name(), "ANN");

  // The failed put ended the watch: a second put goes through.
  people.Call(op::kPut);
  EXPECT_EQ(driver::LastError(), 0);
  reader.Call(op::kGetByPointer, {static_cast<int32_t>(first)});
  EXPECT_EQ(reader.Name(), "AMY");

  // Read again with a watch, and the put succeeds.
  people.Call(op::kWatch);
  people.Call(op::kGetByPointer, {static_cast<int32_t>(first)});
  people.Set(1, "ZED");
  people.Call(op::kPut);
  EXPECT_EQ(driver::LastError(), 0);
  reader.Call(op::kGetByPointer, {static_cast<int32_t>(first)});
  EXPECT_EQ(reader.Name(), "ZED");
  done = true;
  other.join();
}

// Both opens live on one thread here, so the refusal shows that holds are kept apart by open and
// not merely by thread.
TEST_F(Locking, APutRefusedBecauseTheRecordIsHeldStillEndsTheWatch) {
  PeopleTable other;
  ASSERT_EQ(other.Open(), 0);
  people.Call(op::kWatch);
  people.Call(op::kGetByPointer, {static_cast<int32_t>(first)});
  // Changed elsewhere, then held there.
  other.Call(op::kGetByPointer, {static_cast<int32_t>(first)});
  other.Set(1, "ANN");
  other.Call(op::kPut);
  other.Call(op::kHold);
  other.Call(op::kGetByPointer, {static_cast<int32_t>(first)});
  ASSERT_EQ(driver::LastError(), 0);

  people.Set(1, "AMY");
  people.Call(op::kPut);
  // The record is both changed and held at this point, and the hold is what gets reported.
  EXPECT_EQ(driver::LastError(), error::kAccessDenied);
  other.Call(op::kRelease);
  people.Call(op::kPut);
  // The put succeeds with no new read in between, overwriting "ANN". A watch still in force would
  // have failed it with the changed-record error, as in the test before.
  EXPECT_EQ(driver::LastError(), 0);
  other.Call(op::kGetByPointer, {static_cast<int32_t>(first)});
  EXPECT_EQ(other.Name(), "AMY");
}

TEST_F(Locking, LockSecondsOnALockedTableFailsWith32AfterItsTime) {
  std::promise<int32_t> locked;
  // Separate from `done` so that the other thread can give up the lock while its table stays open.
  std::atomic<bool> unlock{false};
  std::thread other = std::thread([&] {
    PeopleTable table;
    if (table.Open() != 0) return;
    table.Call(op::kLock);
    locked.set_value(driver::LastError());
    while (!unlock) std::this_thread::yield();
    table.Call(op::kUnlock);
    while (!done) std::this_thread::yield();
  });
  ASSERT_EQ(locked.get_future().get(), 0);
  os::SetWaitHook(&CountWait);

  // 0 seconds: one try, no wait.
  people.Call(op::kLockSeconds, {0});
  EXPECT_EQ(driver::LastError(), error::kFileIsAlreadyLocked);
  EXPECT_EQ(waits.load(), 0);
  // 1 second: the program is let look at its messages between tries.
  people.Call(op::kLockSeconds, {1});
  EXPECT_EQ(driver::LastError(), error::kFileIsAlreadyLocked);
  EXPECT_GT(waits.load(), 0);
  // A table lock keeps out only other table locks.
  ASSERT_NE(people.Add(3, "CID"), 0u);

  unlock = true;
  // The other thread may not have unlocked yet; a lock without seconds waits for it, so no further
  // signal is needed.
  people.Call(op::kLock);
  EXPECT_EQ(driver::LastError(), 0);
  const uint32_t bits = static_cast<OpenTable&>(*people.block.state).state_bits;
  EXPECT_EQ(bits & (driver::kStateLocked | driver::kStateExclusive),
            driver::kStateLocked | driver::kStateExclusive);
  // Lock while locked fails without an error; unlock then releases it.
  EXPECT_EQ(people.Call(op::kLockSeconds, {0}), 0);
  EXPECT_EQ(driver::LastError(), 0);
  people.Call(op::kUnlock);
  EXPECT_EQ(driver::LastError(), 0);
  people.Call(op::kLockSeconds, {0});
  EXPECT_EQ(driver::LastError(), 0);
  done = true;
  other.join();
}

// A table whose records fill most of a page, so that every add changes
// pages of its own.
constexpr uint32_t kBulkyLength = 6000;

struct BulkyTable {
  BulkyTable() {
    block.dispatch = PageFileDispatch;
    block.name = "BULKY";
    block.record = record.data();
    block.record_length = kBulkyLength;
    block.flags = driver::kDeclaredCreatable;
    // Two entries describe the same 6000 bytes: a group spanning the whole record and one string
    // field that fills it.
    driver::FieldEntry group;
    group.name = "BUL:RECORD";
    group.element_size = kBulkyLength;
    group.member_count = 1;
    driver::FieldEntry text;
    text.type = driver::field_type::kString;
    text.name = "BUL:TEXT";
    text.element_size = kBulkyLength;
    text.string_length = kBulkyLength;
    text.picture = "@s255";
    block.fields = {group, text};
  }
  ~BulkyTable() {
    // The table is closed before its block is unregistered. Both members are still alive here,
    // since they are destroyed only after this body ends.
    if (block.state) Call(op::kClose);
    driver::UnregisterOpenFile(&block);
  }
  int32_t Call(int32_t code, driver::Arguments arguments = {}) {
    return block.dispatch(code, block, arguments).value;
  }
  // `block.record` points into this buffer, so it must not be resized, and a copy of the struct
  // would still point at the original's bytes. Being declared before `block`, it also outlives it.
  std::vector<uint8_t> record = std::vector<uint8_t>(kBulkyLength, ' ');
  driver::FileControlBlock block;
};

TEST(Streams, AStreamCommitsAboutEveryFortyChangedPagesAndFlushCommitsTheRest) {
  TemporaryDirectory directory;
  BulkyTable table;
  table.Call(op::kCreate);
  table.Call(op::kOpen, {0x42});
  ASSERT_EQ(driver::LastError(), 0);
  PhysicalFile& file = *static_cast<OpenTable&>(*table.block.state).file;
  // Taken before the stream starts, so the difference at the end counts only the commits made by
  // the adds and the flush.
  const int32_t start_count = file.ChangeCount();

  table.Call(op::kStream);
  ASSERT_EQ(driver::LastError(), 0);
  std::vector<size_t> pages_before_commit;
  size_t previous = 0;
  for (int i = 0; i < 100; ++i) {
    std::memset(table.record.data(), 'A' + i % 26, kBulkyLength);
    table.Call(op::kAdd);
    ASSERT_EQ(driver::LastError(), 0) << i;
    const size_t changed = file.ChangedPageCount();
    EXPECT_LT(changed, kStreamCommitPages) << "an operation ended over the limit at " << i;
    // A commit empties the set of changed pages, so a count lower than the last one means that a
    // commit ran during this add. For counts of 30, 33 and then 2, the value kept is 33.
    if (changed < previous) pages_before_commit.push_back(previous);
    previous = changed;
  }
  // Far fewer commits than adds, each after many changed pages.
  ASSERT_GE(pages_before_commit.size(), 1u);
  EXPECT_LE(pages_before_commit.size(), 5u);
  for (size_t pages : pages_before_commit) EXPECT_GE(pages, kStreamCommitPages / 2);
  // Some pages must still be uncommitted after the last add, or the flush below would have nothing
  // to prove.
  EXPECT_GT(previous, 0u);

  table.Call(op::kFlush);
  EXPECT_EQ(driver::LastError(), 0);
  EXPECT_EQ(file.ChangedPageCount(), 0u);
  // One change is expected per commit seen in the loop, plus one for the flush: three drops in the
  // loop would mean a difference of 4.
  EXPECT_EQ(file.ChangeCount() - start_count, static_cast<int32_t>(pages_before_commit.size()) + 1);
  // The flush also ends the stream, not just the pending commit.
  EXPECT_EQ(static_cast<OpenTable&>(*table.block.state).state_bits & driver::kStateStream, 0u);
  EXPECT_EQ(table.Call(op::kRecordsFile), 100);
}

}  // namespace
}  // namespace songloft::storage
