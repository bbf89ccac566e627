// Threads with their own copies of a block share one physical file. As in
// the program, one thread at a time runs an operation (the program lock);
// operations of different threads interleave.
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "support/DispatchFixtures.h"

namespace songloft::storage {
namespace {

namespace op = driver::op;
using testing::PeopleTable;
using testing::TemporaryDirectory;

TEST(Threads, EachThreadsCopyOfABlockWorksOnTheSameFile) {
  TemporaryDirectory directory;
  {
    PeopleTable people;
    ASSERT_EQ(people.Create(), 0);
  }
  constexpr int kThreads = 4;
  constexpr int kRecordsEach = 25;
  std::vector<int> failures(kThreads, 0);
  std::mutex program_lock;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures, &program_lock] {
      PeopleTable people;
      people.block.flags |= driver::kDeclaredThreaded;
      {
        std::lock_guard lock(program_lock);
        if (people.Open() != 0) ++failures[t];
      }
      for (int i = 0; i < kRecordsEach; ++i) {
        std::lock_guard lock(program_lock);
        if (people.Add(t * 1000 + i, "T" + std::to_string(t)) == 0) ++failures[t];
      }
      // Every thread reads back its own records by key.
      for (int i = 0; i < kRecordsEach; ++i) {
        std::lock_guard lock(program_lock);
        people.Set(t * 1000 + i, "");
        people.Call(op::kGetByKey, {1});
        if (driver::LastError() != 0 || people.Name() != "T" + std::to_string(t)) ++failures[t];
      }
      std::lock_guard lock(program_lock);
      people.Close();
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));

  PeopleTable people;
  ASSERT_EQ(people.Open(), 0);
  EXPECT_EQ(people.Call(op::kRecordsFile), kThreads * kRecordsEach);
  EXPECT_EQ(people.Call(op::kRecordsKey, {1}), kThreads * kRecordsEach);
  EXPECT_EQ(people.Call(op::kRecordsKey, {2}), kThreads * kRecordsEach);
}

}  // namespace
}  // namespace songloft::storage
