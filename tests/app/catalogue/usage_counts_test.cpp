// The usage counts shared by every thread: a file opened by its first user
// and closed by its last, whichever threads they run on, and the names a
// first open makes known to filter expressions.
#include "app/catalogue/UsageCounts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <latch>
#include <thread>
#include <vector>

#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/FieldRegistry.h"
#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "driver/StateCheck.h"
#include "platform/FilterExpression.h"
#include "support/CatalogueFixture.h"

namespace songloft::app {
namespace {

namespace op = driver::op;

// Follows one shared file through uses and releases, on one thread, on two in a fixed order and on
// two at once. Two counts are compared throughout: UsageCount adds up the uses of all threads,
// while ThreadUsageCount covers the calling thread, whose own copy ThreadCopyWorks probes. The
// later tests open the tracks file and look up its fields by name, directly and through a compiled
// filter, to show that a name leads to the buffer of the thread that asks. Each successful UseFile
// needs its ReleaseFile, or the closing counts do not return to zero.
constexpr CatalogueFileId kFile = CatalogueFileId::kRecordings;

// Whether this thread's copy is open and answers a request.
bool ThreadCopyWorks() {
  driver::FileControlBlock& block = ThreadBlock(kFile);
  // A block without state has nothing to test, so that check comes first. The open bit alone is
  // not enough for a yes: the request below must also be answered without error.
  if (!block.state || (block.state->state_bits & driver::kStateOpen) == 0) return false;
  return driver::Perform(block, op::kRecordsFile).error == 0;
}

class UsageCountsTest : public testing::DataFolderTest {};

TEST_F(UsageCountsTest, AFileIsClosedByItsLastUserOnWhicheverThread) {
  ReleaseFile(kFile);  // without a use: nothing happens
  EXPECT_EQ(UsageCount(kFile), 0);

  ASSERT_TRUE(UseFile(kFile));
  ASSERT_TRUE(UseFile(kFile));
  EXPECT_EQ(UsageCount(kFile), 2);
  EXPECT_EQ(ThreadUsageCount(kFile), 2);
  ReleaseFile(kFile);
  EXPECT_EQ(UsageCount(kFile), 1);
  EXPECT_TRUE(ThreadCopyWorks()) << "closed while still in use";

  // Another thread uses and releases the file while this one holds it.
  std::latch used(1);
  // The two latches hold the other thread between its use and its release, so the checks in
  // between see both threads using the file. Waiting on the first latch also makes the values the
  // other thread wrote visible here.
  std::latch checked(1);
  bool other_works = false;
  int other_thread_count = -1;
  std::thread other([&] {
    if (UseFile(kFile)) other_works = ThreadCopyWorks();
    other_thread_count = ThreadUsageCount(kFile);
    used.count_down();
    checked.wait();
    ReleaseFile(kFile);
  });
  used.wait();
  EXPECT_TRUE(other_works);
  EXPECT_EQ(other_thread_count, 1);
  // One use here and one there make 2 in all, while this thread's own count stays 1.
  EXPECT_EQ(UsageCount(kFile), 2);
  EXPECT_EQ(ThreadUsageCount(kFile), 1);
  checked.count_down();
  other.join();
  EXPECT_EQ(UsageCount(kFile), 1);
  EXPECT_TRUE(ThreadCopyWorks()) << "the other thread's release closed this thread's file";

  {
    const FileUse scoped(kFile);
    EXPECT_TRUE(scoped.Used());
    EXPECT_EQ(UsageCount(kFile), 2);
  }
  EXPECT_EQ(UsageCount(kFile), 1);
  EXPECT_TRUE(ThreadCopyWorks());

  ReleaseFile(kFile);
  EXPECT_EQ(UsageCount(kFile), 0);
  EXPECT_FALSE(ThreadCopyWorks());
  // The driver's count covers the other thread's copy too, so zero shows that both copies were
  // closed.
  EXPECT_EQ(driver::OpenFileCount(), 0u);
  EXPECT_TRUE(testing::ProcessExits().empty());
}

TEST_F(UsageCountsTest, TwoThreadsUsingAndReleasingAtOnceKeepTheCountRight) {
  constexpr int kThreads = 2;
  constexpr int kRounds = 200;
  std::atomic<int> failures{0};
  // The barrier lets both threads begin their rounds together, so that first opens and last closes
  // can overlap.
  std::barrier start(kThreads);
  auto user = [&] {
    start.arrive_and_wait();
    for (int round = 0; round < kRounds; ++round) {
      if (!UseFile(kFile)) {
        ++failures;
        // A use that failed must not be released, so the round ends here.
        continue;
      }
      // The other thread may hold up to two uses at this moment, so the total can be 1 to 3. Only
      // the lower bound can be checked.
      if (UsageCount(kFile) < 1 || !ThreadCopyWorks()) ++failures;
      // A nested use on the same thread, as a form called from a browse.
      if (round % 3 == 0 && UseFile(kFile)) {
        if (!ThreadCopyWorks()) ++failures;
        ReleaseFile(kFile);
        if (!ThreadCopyWorks()) ++failures;
      }
      ReleaseFile(kFile);
    }
    if (ThreadUsageCount(kFile) != 0) ++failures;
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back(user);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(UsageCount(kFile), 0);
  EXPECT_EQ(driver::OpenFileCount(), 0u) << "a copy was left open";
  EXPECT_TRUE(testing::ProcessExits().empty());
}

TEST_F(UsageCountsTest, OpeningAFileMakesItsFieldsAndMemoKnownByName) {
  ASSERT_TRUE(UseFile(CatalogueFileId::kTracks));
  struct Case {
    const char* name;  // as a filter may write it
    uint8_t type;
    uint32_t offset;
    uint32_t size;
    const char* picture;
  };
  // The names are written in differing case on purpose, as the lookup must not depend on it. The
  // memo has no place in the record, so its offset is 0 and its picture empty.
  const Case cases[] = {
      {"TRA:REFERENCE_NUMBER", driver::field_type::kShort, 0, 2, "n_6"},
      {"tra:track_number", driver::field_type::kShort, 2, 2, "n_3"},
      {"Tra:Title", driver::field_type::kString, 6, 50, "s50"},
      {"TRA:NOTES", driver::field_type::kMemo, 0, 250, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::optional<BoundField> field = FindBoundField(test.name);
    ASSERT_TRUE(field.has_value());
    EXPECT_EQ(field->file, CatalogueFileId::kTracks);
    EXPECT_EQ(field->type, test.type);
    EXPECT_EQ(field->offset, test.offset);
    EXPECT_EQ(field->size, test.size);
    EXPECT_EQ(field->picture, test.picture);
  }
  EXPECT_FALSE(FindBoundField("TRA:TITLES").has_value()) << "a key is not a field";

  // The names reach this thread's buffers.
  const BoundField title = *FindBoundField("TRA:TITLE");
  AssignText(Tracks().record.title, "SO WHAT");
  // A bound field has either an address in the record or a memo text. The accessor of the other
  // kind gives null, as the title and the notes show in turn.
  EXPECT_EQ(BoundFieldAddress(title), reinterpret_cast<uint8_t*>(Tracks().record.title));
  EXPECT_EQ(BoundMemoText(title), nullptr);
  const BoundField notes = *FindBoundField("TRA:NOTES");
  EXPECT_EQ(BoundMemoText(notes), &Tracks().Notes());
  EXPECT_EQ(BoundFieldAddress(notes), nullptr);
  ReleaseFile(CatalogueFileId::kTracks);
}

TEST_F(UsageCountsTest, FiltersReadTheOpenedFilesFieldsInThisThreadsBuffers) {
  ASSERT_TRUE(UseFile(CatalogueFileId::kTracks));
  // Compiled after UseFile, because the names become known when the file is first opened.
  const platform::FilterExpression filter =
      platform::FilterExpression::Compile("TRA:TRACK_NUMBER = 7 AND TRA:TITLE = 'SO WHAT'");
  ASSERT_TRUE(filter.ok()) << filter.error();
  Tracks().record.track_number = 7;
  AssignText(Tracks().record.title, "SO WHAT");
  EXPECT_TRUE(filter.Holds());
  // The filter reads the buffer anew at each call, so changing 7 to 8 turns the result without
  // compiling again.
  Tracks().record.track_number = 8;
  EXPECT_FALSE(filter.Holds());

  // Another thread's buffer is its own: the same filter reads that one.
  bool other_thread_holds = true;
  std::thread other([&] {
    AssignText(Tracks().record.title, "BLUE IN GREEN");
    Tracks().record.track_number = 7;
    other_thread_holds = filter.Holds();
  });
  other.join();
  EXPECT_FALSE(other_thread_holds);
  ReleaseFile(CatalogueFileId::kTracks);
}

}  // namespace
}  // namespace songloft::app
