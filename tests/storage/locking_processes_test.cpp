// Table locks and record holds taken by another program: refused here as
// they are between opens of one program, and gone when that program ends.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Forks a child that locks the table and holds one record, then checks from the parent which calls
// are refused while the child lives and that they succeed once it has exited. Two pipes keep the
// order: the child reports on one when its locks are in place, then blocks on the other until the
// parent closes its end. The record is written and that table object destroyed before the fork, so
// each process opens the table for itself.
TEST(LocksOfAnotherProgram, AreRefusedUntilItEnds) {
  TemporaryDirectory directory;
  uint32_t record = 0;
  {
    PeopleTable people;
    ASSERT_EQ(people.Create(), 0);
    ASSERT_EQ(people.Open(), 0);
    people.Add(1, "ADA");
    record = people.Add(2, "BOB");
    ASSERT_NE(record, 0u);
  }
  int ready[2], finish[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(finish), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(finish[1]);
    PeopleTable people;
    char answer = 'x';
    if (people.Open() == 0) {
      people.Call(op::kLock);
      people.Call(op::kHold);
      people.Call(op::kGetByPointer, {static_cast<int32_t>(record)});
      if (driver::LastError() == 0) answer = 'y';
    }
    if (::write(ready[1], &answer, 1) != 1) ::_exit(2);
    char byte;
    // The parent writes nothing here. The read returns 0 only when no process has the write end
    // open, which is why the child closed its own copy above.
    while (::read(finish[0], &byte, 1) > 0) {
    }
    ::_exit(0);  // ends without closing: the program's locks go with it
  }
  ::close(ready[1]);
  ::close(finish[0]);
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');

  PeopleTable people;
  ASSERT_EQ(people.Open(), 0);
  struct Case {
    const char* name;
    int32_t code;
    driver::Arguments arguments;
    int32_t expected;
  };
  const auto number = static_cast<int32_t>(record);
  const Case refused[] = {
      {"lock-seconds 0", op::kLockSeconds, {0}, error::kFileIsAlreadyLocked},
      {"put", op::kPut, {}, error::kAccessDenied},
      {"delete", op::kDelete, {}, error::kRecordNotAvailable},
      {"hold-seconds 0", op::kGetByPointer, {number}, error::kRecordIsAlreadyHeld},
  };
  for (const Case& c : refused) {
    people.Call(op::kGetByPointer, {number});
    // The hold is asked for ahead of the read that takes it, so the refusal shows on the second
    // read. For the other cases the plain read above makes the record current.
    if (c.code == op::kGetByPointer) people.Call(op::kHoldSeconds, {0});
    people.Set(2, "BEA");
    people.Call(c.code, c.arguments);
    EXPECT_EQ(driver::LastError(), c.expected) << c.name;
  }
  // Reading and writing records nobody holds goes on.
  EXPECT_NE(people.Add(3, "CID"), 0u);

  ::close(finish[1]);
  int status = 0;
  // Waiting for the exit comes first: until the child has ended its locks may still stand, and the
  // calls below would race with it.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(ready[0]);
  people.Call(op::kLockSeconds, {0});
  EXPECT_EQ(driver::LastError(), 0);
  people.Call(op::kHoldSeconds, {0});
  people.Call(op::kGetByPointer, {number});
  EXPECT_EQ(driver::LastError(), 0);
  people.Set(2, "BEA");
  people.Call(op::kPut);
  EXPECT_EQ(driver::LastError(), 0);
  people.Call(op::kUnlock);
  EXPECT_EQ(driver::LastError(), 0);
}

}  // namespace
}  // namespace songloft::storage
