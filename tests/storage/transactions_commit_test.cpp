// Transactions over one and several files: logout, commit through the
// transaction file, rollback, the operations a transaction forbids, and
// where the transaction file lives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "driver/StateCheck.h"
#include "storage/PageFile.h"
#include "storage/format/FileLayout.h"
#include "storage/format/Items.h"
#include "storage/pager/PhysicalFile.h"
#include "storage/pager/TransactionFile.h"
#include "storage/tables/OpenTable.h"
#include "support/DispatchFixtures.h"

namespace songloft::storage {
namespace {

namespace op = driver::op;
namespace error = driver::error;
using testing::PeopleTable;
using testing::RecordsById;
using testing::TemporaryDirectory;

// The numbers a transaction file holds.
size_t NumbersHeld(const std::string& path) {
  // An item is counted per key, starting from the empty key; each key found is handed back so that
  // FindNext moves past it. Without that step the loop would find the first item forever.
  std::shared_ptr<PhysicalFile> file;
  // A file that cannot be opened counts as 0, the same as an empty one, so a caller that cares
  // about the difference has to check that the file exists.
  if (PhysicalFile::Open(path, kTransactionFileRecoveryMode, &file) != 0) return 0;
  size_t count = 0;
  Item item;
  std::string from;
  while (file->FindNext(from, &item)) {
    ++count;
    from = item.key;
  }
  file->EndOperation();
  return count;
}

// The ChangeCount of the header as it stands on disk.
int32_t ChangeCountOnDisk(const std::string& path) {
  // Read through a plain stream, not through PhysicalFile, so the result is what the file itself
  // holds and not what an open table keeps pending.
  std::ifstream in(path, std::ios::binary);
  // Zeroed first, so a missing or short file decodes as zeros and not as stray memory.
  char bytes[kFileHeaderSize] = {};
  in.read(bytes, sizeof bytes);
  FileHeader header;
  const auto* start = reinterpret_cast<const uint8_t*>(bytes);
  DecodeFileHeader(start, start + sizeof bytes, &header);
  return header.change_count;
}

// The cast is unchecked: the block's state must point to an OpenTable, so call this on a table
// that is open.
OpenTable& StateOf(PeopleTable& table) {
  return static_cast<OpenTable&>(*table.block.state);
}

// Each test starts with two open tables holding the same records, 1 ADA and 2 BOB, already
// committed and with no transaction running.
class Transactions : public ::testing::Test {
 protected:
  void SetUp() override {
    driver::ClearError();
    // The path is global to the process, which is why TearDown resets it for the tests that
    // follow.
    SetTransactionFilePath((directory.path() / "songs.tcf").string());
    for (PeopleTable* table : {&one, &two}) {
      ASSERT_EQ(table->Create(), 0);
      ASSERT_EQ(table->Open(), 0);
      ASSERT_NE(table->Add(1, "ADA"), 0u);
      ASSERT_NE(table->Add(2, "BOB"), 0u);
    }
    // Both tables were filled alike, so one snapshot serves for both.
    before = RecordsById(one);
  }
  void TearDown() override { SetTransactionFilePath({}); }

  std::string TransactionFilePathHere() const { return (directory.path() / "songs.tcf").string(); }

  // Logs both tables out, then changes both: an add, a put, a delete.
  void ChangeBoth() {
    // Every table is logged out before the first change is made. With one loop for both steps, ONE
    // would already be changed when TWO joins.
    for (PeopleTable* table : {&one, &two}) {
      table->Call(op::kLogout);
      ASSERT_EQ(driver::LastError(), 0);
    }
    for (PeopleTable* table : {&one, &two}) {
      ASSERT_NE(table->Add(3, "CID"), 0u);
      // Fetching by record number loads the stored record 1 as the current one, which the put then
      // replaces with ANN.
      table->Call(op::kGetByPointer, {static_cast<int32_t>(FirstRecord(*table))});
      table->Set(1, "ANN");
      table->Call(op::kPut);
      ASSERT_EQ(driver::LastError(), 0);
      // The id to look for goes into the record buffer first; the argument of the get names the
      // key to search by. The delete then takes the record found, BOB.
      table->Set(2, "");
      table->Call(op::kGetByKey, {1});
      table->Call(op::kDelete);
      ASSERT_EQ(driver::LastError(), 0);
    }
  }

  // Returns the number of the record with id 1. It overwrites the record buffer and moves the
  // table's position, so set any field values after calling it.
  static uint32_t FirstRecord(PeopleTable& table) {
    table.Set(1, "");
    table.Call(op::kGetByKey, {1});
    return static_cast<uint32_t>(table.Call(op::kPointerFile));
  }

  // Declared before the tables, so it is destroyed after them and the folder outlives the open
  // files.
  TemporaryDirectory directory;
  PeopleTable one{"ONE"};
  PeopleTable two{"TWO"};
  std::map<int32_t, std::string> before;
  // What ChangeBoth leaves of {1 ADA, 2 BOB}: 3 CID is added, 1 becomes ANN and 2 is deleted.
  const std::map<int32_t, std::string> after{{1, "ANN"}, {3, "CID"}};
};

TEST_F(Transactions, TwoChangedFilesCommitThroughTheTransactionFileWhichEndsEmpty) {
  ChangeBoth();
  // Nothing is committed before the commit: another open still sees the old state.
  PeopleTable reader{"TWO"};
  ASSERT_EQ(reader.Open(), 0);

  // One call, made on ONE, has to commit TWO as well; the checks below look at both.
  one.Call(op::kCommit);
  ASSERT_EQ(driver::LastError(), 0);

  // Checked before the count, because NumbersHeld also gives 0 for a file that is not there.
  EXPECT_TRUE(std::filesystem::exists(TransactionFilePathHere()));
  EXPECT_EQ(NumbersHeld(TransactionFilePathHere()), 0u);
  EXPECT_EQ(RecordsById(one), after);
  EXPECT_EQ(RecordsById(two), after);
  // This open dates from before the commit, so it must notice that the file has changed beneath
  // it.
  EXPECT_EQ(RecordsById(reader), after);
  // Both files carry the mark of the same commit, naming the transaction file.
  uint32_t numbers[2] = {};
  int index = 0;
  for (PeopleTable* table : {&one, &two}) {
    Item mark;
    ASSERT_TRUE(StateOf(*table).file->FindExact(CommitMarkKey(), &mark));
    std::string path;
    ASSERT_TRUE(ParseCommitMarkData(mark.data, &numbers[index++], &path));
    EXPECT_EQ(path, TransactionFilePathHere());
  }
  EXPECT_EQ(numbers[0], numbers[1]);
  // The commit ended the transaction for both opens.
  for (PeopleTable* table : {&one, &two})
    EXPECT_EQ(StateOf(*table).state_bits & driver::kStateLogout, 0u);
}

TEST_F(Transactions, ChangesReachTheDiskOnlyAtTheCommitAndSurviveReopening) {
  const int32_t committed_before = ChangeCountOnDisk("ONE.PGF");
  ChangeBoth();
  EXPECT_EQ(ChangeCountOnDisk("ONE.PGF"), committed_before);
  // Committed through TWO this time, while the change count watched is that of ONE: either table
  // can end the transaction for both.
  two.Call(op::kCommit);
  ASSERT_EQ(driver::LastError(), 0);
  EXPECT_GT(ChangeCountOnDisk("ONE.PGF"), committed_before);
  // Closing and opening again makes the records come from the files, not from anything the old
  // opens kept.
  ASSERT_EQ(one.Close(), 0);
  ASSERT_EQ(two.Close(), 0);
  for (PeopleTable* table : {&one, &two}) {
    ASSERT_EQ(table->Open(), 0);
    EXPECT_EQ(RecordsById(*table), after);
  }
}

TEST_F(Transactions, OneChangedFileNeverOpensTheTransactionFile) {
  // Both files join but one changes. It is the number of changed files, not of joined ones, that
  // decides whether the transaction file is needed.
  one.Call(op::kLogout);
  two.Call(op::kLogout);
  ASSERT_NE(one.Add(3, "CID"), 0u);
  RecordsById(two);  // read only
  one.Call(op::kCommit);
  ASSERT_EQ(driver::LastError(), 0);
  EXPECT_FALSE(std::filesystem::exists(TransactionFilePathHere()));
  EXPECT_EQ(RecordsById(one).size(), 3u);
  // With no transaction file in play there is no number to name, so the file gets no mark either.
  Item mark;
  EXPECT_FALSE(StateOf(one).file->FindExact(CommitMarkKey(), &mark));
}

TEST_F(Transactions, RollbackForgetsEveryChangeOfEveryFile) {
  ChangeBoth();
  one.Call(op::kRollback);
  ASSERT_EQ(driver::LastError(), 0);
  EXPECT_EQ(RecordsById(one), before);
  EXPECT_EQ(RecordsById(two), before);
  // The rollback came before any commit, so nothing had a reason to create the file.
  EXPECT_FALSE(std::filesystem::exists(TransactionFilePathHere()));
  // Both opens are out of the transaction: their changes commit again at
  // once, which a second open sees.
  ASSERT_NE(two.Add(4, "DOT"), 0u);
  PeopleTable reader{"TWO"};
  ASSERT_EQ(reader.Open(), 0);
  EXPECT_EQ(RecordsById(reader).count(4), 1u);
}

TEST_F(Transactions, ChangesThroughAnotherOpenOfAJoinedFileWaitForTheCommit) {
  PeopleTable other{"ONE"};
  ASSERT_EQ(other.Open(), 0);
  one.Call(op::kLogout);
  ASSERT_NE(one.Add(3, "CID"), 0u);
  // The other open's operation must not commit the transaction's change.
  ASSERT_NE(other.Add(4, "DOT"), 0u);
  // This takes back 4 DOT along with 3 CID, although the other open never logged out: a change to
  // a joined file belongs to the transaction whichever open makes it.
  one.Call(op::kRollback);
  EXPECT_EQ(RecordsById(other), before);
}

TEST_F(Transactions, ClosingOrPackingAnotherOpenOfAJoinedFileCommitsNothing) {
  for (const int32_t code : {op::kClose, op::kPack}) {
    SCOPED_TRACE(code);
    PeopleTable other{"ONE"};
    ASSERT_EQ(other.Open(code == op::kPack ? 0x12 : 0x42), 0);
    one.Call(op::kLogout);
    ASSERT_NE(one.Add(3, "CID"), 0u);
    // The result is left unchecked on purpose of the test's scope: what counts is that record 3
    // can still be rolled back afterwards.
    other.Call(code);
    one.Call(op::kRollback);
    // A fresh open reads the file anew; had the close or pack committed, record 3 would show up
    // here.
    PeopleTable reader{"ONE"};
    ASSERT_EQ(reader.Open(), 0);
    EXPECT_EQ(RecordsById(reader), before);
  }
}

// An open that fails after finding the file (no such table in it, or a
// declaration that does not match) ends only what it began itself.
TEST_F(Transactions, AFailedOpenOfAJoinedFileCommitsNothing) {
  struct Case {
    const char* name;
    bool with_keys;
    int32_t error;
  };
  // The first case names a table the file lacks, the second leaves out the keys, so each open gets
  // as far as the file before it fails.
  for (const Case& failing : {Case{"ONE\\!NOSUCH", true, error::kFileNotFound},
                              Case{"ONE", false, error::kInvalidRecordDeclaration}}) {
    SCOPED_TRACE(failing.name);
    one.Call(op::kLogout);
    ASSERT_NE(one.Add(3, "CID"), 0u);
    PeopleTable other{failing.name, failing.with_keys};
    EXPECT_EQ(other.Open(), failing.error);
    one.Call(op::kRollback);
    PeopleTable reader{"ONE"};
    ASSERT_EQ(reader.Open(), 0);
    EXPECT_EQ(RecordsById(reader), before);
  }
}

TEST_F(Transactions, ARefusedHoldInsideATransactionCommitsNothing) {
  PeopleTable holder{"ONE"};
  ASSERT_EQ(holder.Open(), 0);
  const auto held = static_cast<int32_t>(FirstRecord(holder));
  holder.Call(op::kHold);
  holder.Call(op::kGetByPointer, {held});
  ASSERT_EQ(driver::LastError(), 0);

  one.Call(op::kLogout);
  ASSERT_NE(one.Add(3, "CID"), 0u);
  one.Call(op::kHoldSeconds, {0});
  // The holder still has this record, so the fetch is refused while 3 CID is pending. Cleaning up
  // after the refusal must not end the transaction, or the rollback would come too late.
  one.Call(op::kGetByPointer, {held});
  EXPECT_EQ(driver::LastError(), error::kRecordIsAlreadyHeld);
  one.Call(op::kRollback);
  EXPECT_EQ(RecordsById(one), before);
}

TEST_F(Transactions, CommitOrRollbackWithoutLogoutFailsWithoutAnError) {
  for (int32_t code : {op::kCommit, op::kRollback}) {
    // Cleared in each pass, so the zero checked below cannot hide or inherit an earlier error. The
    // return value 0 is then the caller's one sign of failure.
    driver::ClearError();
    EXPECT_EQ(one.Call(code), 0);
    EXPECT_EQ(driver::LastError(), 0) << "code " << code;
  }
}

TEST_F(Transactions, OperationsForbiddenDuringATransactionFailWith56) {
  // Locked before the logout, so that the unlock among the cases has a real lock to give up and is
  // refused because of the transaction.
  one.Call(op::kLock);
  ASSERT_EQ(driver::LastError(), 0);
  one.Call(op::kLogout);
  ASSERT_EQ(driver::LastError(), 0);
  struct Case {
    const char* name;
    int32_t code;
    driver::Arguments arguments;
  };
  const Case cases[] = {
      {"close", op::kClose, {}},         {"build-file", op::kBuildFile, {}},
      {"build-key", op::kBuildKey, {1}}, {"empty", op::kEmpty, {}},
      {"pack", op::kPack, {}},           {"unlock", op::kUnlock, {}},
      {"logout again", op::kLogout, {}},
  };
  for (const Case& c : cases) {
    // Without this, the error of the previous case would satisfy the check for the next one.
    driver::ClearError();
    one.Call(c.code, c.arguments);
    EXPECT_EQ(driver::LastError(), error::kLogoutAlreadyActive) << c.name;
  }
  // Nothing of that happened: the table is open, locked and whole.
  EXPECT_EQ(RecordsById(one), before);
  // Once the transaction is over, the unlock and close refused above go through.
  one.Call(op::kRollback);
  one.Call(op::kUnlock);
  EXPECT_EQ(driver::LastError(), 0);
  EXPECT_EQ(one.Close(), 0);
}

TEST_F(Transactions, TheTransactionFileDefaultsToTheDataFolderAndFollowsTcf) {
  SetTransactionFilePath({});
  // The working folder here is the test's own directory, as the check on pagefile.tcf after the
  // commit shows.
  EXPECT_EQ(TransactionFilePath(), (std::filesystem::current_path() / "pagefile.tcf").string());
  ChangeBoth();
  one.Call(op::kCommit);
  ASSERT_EQ(driver::LastError(), 0);
  EXPECT_TRUE(std::filesystem::exists(directory.path() / "pagefile.tcf"));

  // A relative name is resolved against the working folder, so elsewhere.tcf lands in the test's
  // directory.
  EXPECT_EQ(one.CallWithText(op::kSend, "TCF=elsewhere.tcf"), 0);
  EXPECT_EQ(TransactionFilePath(), (directory.path() / "elsewhere.tcf").string());
  // Both tables need a change: with a single changed file the commit would not create the
  // transaction file.
  for (PeopleTable* table : {&one, &two}) {
    table->Call(op::kLogout);
    ASSERT_NE(table->Add(6, "FAY"), 0u);
  }
  one.Call(op::kCommit);
  ASSERT_EQ(driver::LastError(), 0);
  EXPECT_TRUE(std::filesystem::exists(directory.path() / "elsewhere.tcf"));
}

TEST_F(Transactions, AnUnusableTransactionFileFailsTheCommitAndChangesNothing) {
  // The folder "missing" is never created, so the transaction file cannot be opened there and the
  // commit has to give up before touching either table.
  SetTransactionFilePath((directory.path() / "missing" / "songs.tcf").string());
  ChangeBoth();
  one.Call(op::kCommit);
  EXPECT_NE(driver::LastError(), 0);
  EXPECT_EQ(RecordsById(one), before);
  EXPECT_EQ(RecordsById(two), before);
  // The transaction is over; the files work on.
  ASSERT_NE(one.Add(5, "EVE"), 0u);
  EXPECT_EQ(RecordsById(one).count(5), 1u);
}

TEST(TransactionNumbers, CountSecondsFromYearZeroWithEveryFourthYearLeap) {
  struct Case {
    int year;
    unsigned month, day;
    int hour, minute, second;
    uint32_t expected;
  };
  // Days times 86400 plus the time of day. 01:02:03 gives 3600 + 120 + 3 = 3723; year 4 starts
  // after 366 + 3 * 365 = 1461 days. For 1 March 1900, 1900 * 365 + 475 leap days + 60 = 694035
  // days. For 2026, 739997 days make 63935740800 seconds, which leaves 3806198656 modulo 2^32.
  const Case cases[] = {
      {0, 1, 1, 0, 0, 0, 0},
      {0, 1, 1, 1, 2, 3, 3723},
      {0, 3, 1, 0, 0, 0, 60u * 86400},  // year 0 is a leap year
      {1, 1, 1, 0, 0, 0, 366u * 86400},
      {4, 1, 1, 0, 0, 0, 1461u * 86400},
      // 1900 counts as a leap year: 1 March follows 29 February.
      {1900, 3, 1, 0, 0, 0, static_cast<uint32_t>(694035ull * 86400 % 4294967296ull)},
      // Kept to 32 bits.
      {2026, 1, 1, 0, 0, 0, 3806198656u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TransactionNumberAt(c.year, c.month, c.day, c.hour, c.minute, c.second), c.expected)
        << c.year << "-" << c.month << "-" << c.day;
  }
  // 28 February to 1 March spans two days because 29 February 1900 is counted. Unsigned
  // subtraction gives the right distance even if the numbers wrap.
  EXPECT_EQ(TransactionNumberAt(1900, 3, 1, 0, 0, 0) - TransactionNumberAt(1900, 2, 28, 0, 0, 0),
            2u * 86400);
}

TEST_F(Transactions, ANumberAlreadyHeldIsSkipped) {
  TransactionFile first;
  ASSERT_EQ(first.Open(TransactionFilePathHere()), 0);
  uint32_t a = 0, b = 0;
  ASSERT_EQ(first.Record(1000, &a), 0);
  // 1000 is taken by the call before, so the same request moves on to 1001 and reports that
  // through the second argument.
  ASSERT_EQ(first.Record(1000, &b), 0);
  EXPECT_EQ(a, 1000u);
  EXPECT_EQ(b, 1001u);
  // Asked by path while the file is still open: a recorded number must be visible to others at
  // once, not first at Close.
  EXPECT_TRUE(TransactionFileHolds(TransactionFilePathHere(), 1001));
  ASSERT_EQ(first.Forget(1000), 0);
  ASSERT_EQ(first.Forget(1001), 0);
  first.Close();
  EXPECT_FALSE(TransactionFileHolds(TransactionFilePathHere(), 1001));
  EXPECT_EQ(NumbersHeld(TransactionFilePathHere()), 0u);
}

TEST(CommitMarkRule, RollsBackOnlyWhileTheTransactionFileHoldsTheNumber) {
  TemporaryDirectory directory;
  const std::string path = (directory.path() / "rule.tcf").string();
  TransactionFile file;
  ASSERT_EQ(file.Open(path), 0);
  uint32_t number = 0;
  ASSERT_EQ(file.Record(77, &number), 0);
  // Closed first, so the decisions below rest on what the file holds and not on this object.
  file.Close();
  struct Case {
    const char* name;
    std::string mark;
    RecoveryDecision expected;
  };
  // Rolling back needs a readable mark, an existing file at the path in the mark, and the number
  // in it. Here 77 is held and 78 is not; whatever fails one of the conditions rolls forward. The
  // path comes from the mark itself, as this test never sets the global one.
  const Case cases[] = {
      {"number held", CommitMarkData(number, path), RecoveryDecision::kRollBack},
      {"number gone", CommitMarkData(number + 1, path), RecoveryDecision::kRollForward},
      {"no such file", CommitMarkData(number, path + ".none"), RecoveryDecision::kRollForward},
      {"truncated mark", std::string("\x4d\x00", 2), RecoveryDecision::kRollForward},
      {"unterminated path", CommitMarkData(number, path).substr(0, 8),
       RecoveryDecision::kRollForward},
  };
  for (const Case& c : cases) EXPECT_EQ(DecideByCommitMark(c.mark), c.expected) << c.name;
}

}  // namespace
}  // namespace songloft::storage
