// Sequential reads keep one reader lock across a run of records. A reader
// that stops part way through must not keep another program's writer out
// for longer than a run, and must see that program's commit when it reads
// on. The other program is a forked child driven through pipes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "support/ChildProgram.h"
#include "support/DispatchFixtures.h"

namespace songloft::storage {
namespace {

namespace op = driver::op;
using testing::Child;
using testing::PeopleTable;
using testing::TemporaryDirectory;

std::vector<std::string> ReadOn(PeopleTable& people) {
  std::vector<std::string> names;
  while (people.Call(op::kNext), driver::LastError() == 0) names.push_back(people.Name());
  return names;
}

TEST(ReadRuns, AReaderThatStopsLetsAnotherProgramWriteAndThenReadsItsRecord) {
  struct Case {
    const char* name;
    int32_t start;  // the starting form
    driver::Arguments arguments;
    std::vector<std::string> after_first;
  };
  const Case cases[] = {
      {"record order", op::kSetFile, {}, {"BOB", "CID", "DOT"}},
      {"key order", op::kSetKey, {2}, {"BOB", "CID", "DOT"}},
  };
  for (const Case& c : cases) {
    TemporaryDirectory directory;
    {
      PeopleTable people;
      ASSERT_EQ(people.Create(), 0);
      ASSERT_EQ(people.Open(), 0);
      people.Add(1, "ADA");
      people.Add(2, "BOB");
      people.Add(3, "CID");
    }
    // Forked before this program opens the file, so that it inherits no handle.
    Child writer([](Child& self) {
      self.Command();
      PeopleTable people;
      const bool added = people.Open() == 0 && people.Add(4, "DOT") != 0;
      self.Report(added ? 'D' : 'F');
    });
    ASSERT_TRUE(writer.Started());
    PeopleTable people;
    ASSERT_EQ(people.Open(), 0);
    people.Call(c.start, c.arguments);
    people.Call(op::kNext);
    ASSERT_EQ(driver::LastError(), 0) << c.name;
    EXPECT_EQ(people.Name(), "ADA") << c.name;
    // The scan stops here, its run's reader lock possibly still kept.
    writer.Send('w');
    char report = writer.Next();
    if (report == 'W') report = writer.Next();  // it waited for the run to end
    EXPECT_EQ(report, 'D') << c.name << ": the writer got in";
    EXPECT_EQ(writer.Finish(), 0);
    EXPECT_EQ(ReadOn(people), c.after_first) << c.name;
    EXPECT_EQ(driver::LastError(), driver::error::kRecordNotAvailable) << c.name;
  }
}

}  // namespace
}  // namespace songloft::storage
