// Two programs, each running its own transactions over the same two files:
// every transaction adds one record to each file with the same id, and
// reads both files first. Neither may ever see one file of the other's
// commit without the other.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>

#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "storage/PageFile.h"
#include "support/DispatchFixtures.h"

namespace songloft::storage {
namespace {

namespace op = driver::op;
using testing::PeopleTable;
using testing::TemporaryDirectory;

constexpr int kTransactionsPerProgram = 25;

std::set<int32_t> Ids(PeopleTable& table) {
  std::set<int32_t> ids;
  table.Call(op::kSetFile);
  for (;;) {
    table.Call(op::kNext);
    if (driver::LastError() != 0) break;
    ids.insert(table.record.id);
  }
  driver::ClearError();
  return ids;
}

// One program's work; 0 when it never saw half a commit.
int RunProgram(int program) {
  PeopleTable music{"MUSIC"}, links{"LINKS"};
  if (music.Open() != 0 || links.Open() != 0) return 2;
  for (int i = 0; i < kTransactionsPerProgram; ++i) {
    music.Call(op::kLogout);
    links.Call(op::kLogout);
    if (driver::LastError() != 0) return 3;
    if (Ids(music) != Ids(links)) {
      std::fprintf(stderr, "program %d saw half a commit\n", program);
      return 1;
    }
    const int32_t id = (program + 1) * 1000 + i;
    if (music.Add(id, "M") == 0 || links.Add(id, "L") == 0) return 4;
    music.Call(op::kCommit);
    if (driver::LastError() != 0) return 5;
  }
  return 0;
}

TEST(TransactionsOfTwoPrograms, NeitherSeesHalfOfTheOthersCommit) {
  TemporaryDirectory directory;
  SetTransactionFilePath((directory.path() / "shared.tcf").string());
  {
    PeopleTable music{"MUSIC"}, links{"LINKS"};
    ASSERT_EQ(music.Create(), 0);
    ASSERT_EQ(links.Create(), 0);
  }
  pid_t children[2];
  for (int program = 0; program < 2; ++program) {
    children[program] = ::fork();
    ASSERT_GE(children[program], 0);
    if (children[program] == 0) ::_exit(RunProgram(program));
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  PeopleTable music{"MUSIC"}, links{"LINKS"};
  ASSERT_EQ(music.Open(), 0);
  ASSERT_EQ(links.Open(), 0);
  const std::set<int32_t> ids = Ids(music);
  EXPECT_EQ(ids.size(), 2u * kTransactionsPerProgram);
  EXPECT_EQ(ids, Ids(links));
  SetTransactionFilePath({});
}

}  // namespace
}  // namespace songloft::storage
