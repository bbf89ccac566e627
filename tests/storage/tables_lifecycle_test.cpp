// Tables inside page files: numbering, naming, open and create, the stored
// definition, send, close, remove, copy and rename.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "driver/StateCheck.h"
#include "storage/PageFile.h"
#include "storage/format/Items.h"
#include "storage/pager/PhysicalFile.h"
#include "storage/tables/OpenTable.h"
#include "storage/tables/TableOperations.h"
#include "support/DispatchFixtures.h"

namespace songloft::storage {
namespace {

using testing::FileBytes;

namespace op = driver::op;
namespace error = driver::error;
using testing::PeopleTable;
using testing::TemporaryDirectory;

// Drives whole tables through the dispatcher and checks results three ways: the returned value,
// driver::LastError() and the files on disk. A test usually creates a table, opens it, adds
// records and closes it, since create leaves the block closed and copy, rename and remove work
// from a closed block. The error and the value stack outlive a test, so SetUp clears both. The
// directory is a fixture member and outlives the tables in a test body, which therefore close
// before it is deleted.
class Tables : public ::testing::Test {
 protected:
  void SetUp() override {
    driver::ClearError();
    driver::ClearValueStack();
  }
  TemporaryDirectory directory;
};

// The table itself takes number 1, so its records get 2, 3 and 4, while the record count is still
// 3.
TEST_F(Tables, TableAndRecordsAreNumberedFromOneCounter) {
  PeopleTable people;
  ASSERT_EQ(people.Create(), 0);
  ASSERT_EQ(people.Open(), 0);
  EXPECT_EQ(static_cast<OpenTable&>(*people.block.state).table_number, 1u);
  EXPECT_EQ(people.Add(10, "ADA"), 2u);
  EXPECT_EQ(people.Add(11, "BOB"), 3u);
  EXPECT_EQ(people.Add(12, "CY"), 4u);
  EXPECT_EQ(people.Call(op::kRecordsFile), 3);
}

// The part before the separator names the file and the part after it the table, which is stored in
// upper case. kName answers the declared name while the table is closed and the full path of the
// file while it is open.
TEST_F(Tables, ATablePartNamesATableInsideTheFile) {
  PeopleTable people("DATA\\!people");
  ASSERT_EQ(people.Create(), 0);
  EXPECT_TRUE(std::filesystem::exists(directory.path() / "DATA.PGF"));
  EXPECT_EQ(people.CallForText(op::kName), "DATA\\!people");
  ASSERT_EQ(people.Open(), 0);
  EXPECT_EQ(people.CallForText(op::kName), (directory.path() / "DATA.PGF").string());
  EXPECT_EQ(people.CallWithText(op::kSend, "PNM="), 0);
  EXPECT_EQ(driver::PopText(), "PEOPLE");
  // The declared name is kept for the next open.
  ASSERT_EQ(people.Close(), 0);
  EXPECT_EQ(people.block.name, "DATA\\!people");
  EXPECT_EQ(people.Open(), 0);
}

// The refused second open must not replace or drop the state of the first: the record count, the
// open bit and the registration are all checked afterwards.
TEST_F(Tables, OpenOfAnOpenTableFailsAndLeavesItOpen) {
  PeopleTable people;
  ASSERT_EQ(people.Create(), 0);
  ASSERT_EQ(people.Open(), 0);
  people.Add(1, "ADA");
  EXPECT_EQ(people.Open(), error::kFileAlreadyOpen);
  EXPECT_EQ(people.Call(op::kRecordsFile), 1);
  EXPECT_TRUE(people.block.state->state_bits & driver::kStateOpen);
  EXPECT_TRUE(driver::IsRegisteredOpenFile(&people.block));
}

TEST_F(Tables, OpenFailuresLeaveNoState) {
  // 600 bytes of text, so the file exists and can be read but is no page file.
  std::ofstream(directory.path() / "JUNK.PGF", std::ios::binary) << std::string(600, 'x');
  PeopleTable other("OTHER");
  ASSERT_EQ(other.Create(), 0);
  const struct {
    const char* name;
    int32_t error;
  } cases[] = {
      {"MISSING", error::kFileNotFound},     {"OTHER\\!NOSUCH", error::kFileNotFound},
      {"JUNK", error::kInvalidDataFile},     {"", error::kInvalidFilename},
      {"nodir/sub/X", error::kPathNotFound},
  };
  // A program's open never creates the file, whatever its mode says.
  PeopleTable missing("MISSING");
  // Checked before the loop, which opens MISSING again and counts on the file still not being
  // there.
  EXPECT_EQ(missing.Open(0x142), error::kFileNotFound);
  EXPECT_FALSE(std::filesystem::exists(directory.path() / "MISSING.PGF"));
  // A failed open must leave the block as if it had never been tried: no state and no
  // registration.
  for (const auto& c : cases) {
    PeopleTable people(c.name);
    EXPECT_EQ(people.Open(), c.error) << c.name;
    EXPECT_FALSE(people.block.state) << c.name;
    EXPECT_FALSE(driver::IsRegisteredOpenFile(&people.block)) << c.name;
  }
}

// A file that holds nothing (none at all, or a header never written) is a
// new page file; any other without the magic is none, and create keeps it.
TEST_F(Tables, OnlyAFileThatHoldsNothingIsCreatedInto) {
  // The first 300 bytes of a real page file: it starts correctly but ends too early, so it does
  // not count as empty and must be refused.
  std::string header_cut;
  {
    PeopleTable sound("SOUND");
    ASSERT_EQ(sound.Create(), 0);
    header_cut = FileBytes(directory.path() / "SOUND.PGF").substr(0, 300);
  }
  const struct {
    const char* what;
    std::string bytes;
    int32_t error;
  } cases[] = {
      {"no bytes", "", 0},
      {"a header never written", std::string(512, '\0') + std::string(700, 'p'), 0},
      {"zero bytes shorter than a header", std::string(100, '\0'), 0},
      {"a short text", "hello notes\n", error::kInvalidDataFile},
      {"a header cut short", header_cut, error::kInvalidDataFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = directory.path() / "FILE.PGF";
    // The temporary stream is destroyed at the end of this statement, so the bytes are in the file
    // before Create looks at it. Truncation removes what the previous case left.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    PeopleTable people("FILE");
    EXPECT_EQ(people.Create(), c.error);
    if (c.error != 0) {
      // A refused create must not have written a single byte.
      EXPECT_EQ(FileBytes(path), c.bytes);
      continue;
    }
    ASSERT_EQ(people.Open(), 0);
    // Number 2 shows that the table took 1, so counting starts afresh even where 700 old bytes
    // followed the blank header.
    EXPECT_EQ(people.Add(1, "ADA"), 2u);
    ASSERT_EQ(people.Close(), 0);
    // Opening again shows that the new file also reads back after a close, not just while its
    // creator holds it.
    ASSERT_EQ(people.Open(), 0);
    EXPECT_EQ(people.Call(op::kRecordsFile), 1);
  }
}

TEST_F(Tables, ADeclarationThatDiffersFromTheStoredOneIsRefused) {
  {
    PeopleTable people;
    ASSERT_EQ(people.Create(), 0);
    ASSERT_EQ(people.Open(), 0);
    people.Add(1, "ADA");
  }
  // Read after the block above has closed its table. The comparison further down shows that
  // refused opens write nothing.
  const std::string before = FileBytes(directory.path() / "PEOPLE.PGF");
  {
    PeopleTable changed;
    // One key flag is enough to refuse the open, and so is a memo size of 50 where 100 is stored.
    changed.block.keys[1].flags = driver::kKeyDuplicates;  // no longer case-insensitive
    EXPECT_EQ(changed.Open(), error::kInvalidRecordDeclaration);
    EXPECT_FALSE(changed.block.state);
    PeopleTable shorter;
    shorter.block.memos[0].maximum_size = 50;
    EXPECT_EQ(shorter.Open(), error::kInvalidRecordDeclaration);
  }
  EXPECT_EQ(FileBytes(directory.path() / "PEOPLE.PGF"), before);
  // Names and pictures may differ.
  PeopleTable renamed;
  // Renames a field and a key and changes a picture, while types, offsets, sizes and flags stay as
  // stored, so the open succeeds.
  renamed.block.fields[2].name = "PEO:FULLNAME";
  renamed.block.fields[2].picture = "@s10";
  renamed.block.keys[0].name = "PEO:NUMBER";
  ASSERT_EQ(renamed.Open(), 0);
  EXPECT_EQ(renamed.Call(op::kRecordsFile), 1);
}

// The attribute is tested on the block before anything is created. A second create on the same
// name starts an empty table, so the count falls from 1 to 0.
TEST_F(Tables, CreateNeedsTheCreateAttributeAndReplacesAnExistingTable) {
  PeopleTable people;
  people.block.flags = 0;
  EXPECT_EQ(people.Create(), error::kNoCreateAttribute);
  people.block.flags = driver::kDeclaredCreatable;
  ASSERT_EQ(people.Create(), 0);
  ASSERT_EQ(people.Open(), 0);
  people.Add(1, "ADA");
  ASSERT_EQ(people.Close(), 0);
  ASSERT_EQ(people.Create(), 0);
  ASSERT_EQ(people.Open(), 0);
  EXPECT_EQ(people.Call(op::kRecordsFile), 0);
  // The old table's number is not reused.
  EXPECT_GT(static_cast<OpenTable&>(*people.block.state).table_number, 2u);
}

// PNM= followed by a name asks for the table after that name: with A and B in the file, a bare
// PNM= gives A, and both PNM=A and PNM=a give B.
TEST_F(Tables, SendWalksTableNamesAndAnswersOptions) {
  PeopleTable a("F\\!A"), b("F\\!B");
  ASSERT_EQ(a.Create(), 0);
  ASSERT_EQ(b.Create(), 0);
  // Closed: no names.
  a.CallWithText(op::kSend, "PNM=");
  EXPECT_EQ(driver::PopText(), "");
  ASSERT_EQ(a.Open(), 0);
  const struct {
    const char* text;
    const char* answer;
  } cases[] = {
      {"PNM=", "A"},
      {"PNM=A", "B"},
      {"PNM=a", "B"},
      {"PNM=B", ""},
      {"XYZ", "SEND arg not recognised"},
      {"", "SEND arg not recognised"},
  };
  for (const auto& c : cases) {
    // Puts a known error in place first, so that a send which cleared or replaced it would be
    // noticed.
    driver::PostError(error::kRecordNotFound, nullptr);
    a.CallWithText(op::kSend, c.text);
    EXPECT_EQ(driver::PopText(), c.answer) << c.text;
    EXPECT_EQ(driver::LastError(), error::kRecordNotFound) << "send leaves the error: " << c.text;
  }
  // Each send took its argument off the stack and pushed one answer, which the test popped.
  // Anything left over would be read as an argument by a later call.
  EXPECT_EQ(driver::ValueStackDepth(), 0u);

  a.CallWithText(op::kSend, "TCF=" + (directory.path() / "other.tcf").string());
  EXPECT_EQ(driver::PopText(), "");
  EXPECT_EQ(TransactionFilePath(), (directory.path() / "other.tcf").string());
  // A relative path is resolved against the current directory and trailing blanks are dropped.
  a.CallWithText(op::kSend, "TCF=logs/t.tcf  ");
  EXPECT_EQ(driver::PopText(), "");
  EXPECT_EQ(TransactionFilePath(), (directory.path() / "logs/t.tcf").string());
  // Takes back the path set through send, which would otherwise reach later tests, and shows the
  // default name in the current directory.
  SetTransactionFilePath({});
  EXPECT_EQ(TransactionFilePath(), (directory.path() / "pagefile.tcf").string());

  a.CallWithText(op::kSend, "REGISTER");
  const std::string handle = driver::PopText();
  // The answer is the driver's handle as decimal text. The handle and the name PAGEFILE must both
  // lead to the same dispatch function.
  EXPECT_EQ(driver::DriverByHandle(std::stoi(handle)), &PageFileDispatch);
  EXPECT_EQ(driver::FindDriver("PAGEFILE"), &PageFileDispatch);
}

// On a closed table kEof answers 1, so a loop that runs until the end of file stops, while kNext
// answers 0. Both post kFileNotOpen.
TEST_F(Tables, ClosedTablesAnswerTheStateCheck) {
  PeopleTable people;
  ASSERT_EQ(people.Create(), 0);
  EXPECT_EQ(people.Call(op::kEof), 1);
  EXPECT_EQ(driver::LastError(), error::kFileNotOpen);
  EXPECT_EQ(people.Call(op::kNext), 0);
  EXPECT_EQ(driver::LastError(), error::kFileNotOpen);
  ASSERT_EQ(people.Open(), 0);
  EXPECT_EQ(people.Call(op::kNext), 0);
  // The table is open now, but no set call has chosen an order to read in, which gives a different
  // error from the closed table's.
  EXPECT_EQ(driver::LastError(), error::kRecordNotAvailable);
  // Commit and unlock without a transaction or lock fail and post nothing.
  people.Call(op::kSetFile);
  ASSERT_EQ(driver::LastError(), 0);
  EXPECT_EQ(people.Call(op::kCommit), 0);
  EXPECT_EQ(people.Call(op::kUnlock), 0);
  EXPECT_EQ(people.Call(op::kFlush), 0);
  EXPECT_EQ(driver::LastError(), 0);
  EXPECT_EQ(people.Call(op::kViewHandler), 0);
  // Codes the driver does not know answer 0 and post an error, so the value alone does not tell a
  // failure.
  EXPECT_EQ(people.Call(200), 0);
  EXPECT_EQ(driver::LastError(), error::kUnsupportedFileDriverFunction);
  EXPECT_EQ(people.Call(400), 0);
  EXPECT_EQ(driver::LastError(), error::kUnsupportedFileDriverFunction);
}

// Mode 0x42 denies nothing to others, so emptying is refused. After a close and an open with 0x12
// the same call succeeds.
TEST_F(Tables, EmptyNeedsExclusiveAccess) {
  PeopleTable people;
  ASSERT_EQ(people.Create(), 0);
  ASSERT_EQ(people.Open(0x42), 0);
  people.Add(1, "ADA");
  people.Add(2, "BOB");
  people.Call(op::kEmpty);
  EXPECT_EQ(driver::LastError(), error::kExclusiveAccessRequired);
  ASSERT_EQ(people.Close(), 0);
  ASSERT_EQ(people.Open(0x12), 0);
  people.Call(op::kEmpty);
  EXPECT_EQ(driver::LastError(), 0);
  EXPECT_EQ(people.Call(op::kRecordsFile), 0);
  // The entries of key 1 must go together with the records, otherwise reads by key would lead to
  // records that no longer exist.
  EXPECT_EQ(people.Call(op::kRecordsKey, {1}), 0);
  people.Call(op::kSetFile);
  EXPECT_EQ(people.Call(op::kEof), 1);
  // An emptied table has to stay usable without being opened again.
  EXPECT_GT(people.Add(3, "CY"), 0u);
}

// Removing A leaves the file because B is still in it. Removing B, the last table, deletes the
// file, and one more remove finds nothing.
TEST_F(Tables, RemoveDeletesTheTableThenTheFile) {
  PeopleTable a("F\\!A"), b("F\\!B");
  ASSERT_EQ(a.Create(), 0);
  ASSERT_EQ(b.Create(), 0);
  a.Call(op::kRemove);
  EXPECT_EQ(driver::LastError(), 0);
  EXPECT_TRUE(std::filesystem::exists(directory.path() / "F.PGF"));
  EXPECT_EQ(a.Open(), error::kFileNotFound);
  ASSERT_EQ(b.Open(), 0);
  EXPECT_EQ(b.CallForText(op::kSend, {}), "SEND arg not recognised");
  b.CallWithText(op::kSend, "PNM=");
  // With A gone, B is now the first name in the walk.
  EXPECT_EQ(driver::PopText(), "B");
  ASSERT_EQ(b.Close(), 0);
  b.Call(op::kRemove);
  EXPECT_EQ(driver::LastError(), 0);
  EXPECT_FALSE(std::filesystem::exists(directory.path() / "F.PGF"));
  b.Call(op::kRemove);
  EXPECT_EQ(driver::LastError(), error::kFileNotFound);
}

// The two pipes fix the order: the child reports once it has the table open, then waits until the
// parent has tried the remove. The table is closed before the fork, so the child inherits no open
// file of it.
TEST_F(Tables, RemoveLeavesAFileThatAnotherProgramHasOpenAsItWas) {
  PeopleTable people;
  ASSERT_EQ(people.Create(), 0);
  ASSERT_EQ(people.Open(), 0);
  people.Add(1, "ADA");
  ASSERT_EQ(people.Close(), 0);
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // The child opens the file through a block of its own. It leaves with _exit, which skips
    // destructors, so it does not delete the temporary directory the parent still uses.
    PeopleTable theirs;
    char answer = theirs.Open() == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &answer, 1);
    (void)!::read(release[0], &answer, 1);
    ::_exit(0);
  }
  char answer = 0;
  // Blocks until the child has answered, so the remove below cannot run before the other open.
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  people.Call(op::kRemove);
  EXPECT_EQ(driver::LastError(), error::kSystemSharingViolation);
  EXPECT_TRUE(std::filesystem::exists(directory.path() / "PEOPLE.PGF"));
  // The refusal must come before anything is deleted: the table still opens and still has its one
  // record.
  ASSERT_EQ(people.Open(), 0) << "the table is still there";
  EXPECT_EQ(people.Call(op::kRecordsFile), 1);
  ASSERT_EQ(people.Close(), 0);
  (void)!::write(release[1], &answer, 1);
  ::waitpid(child, nullptr, 0);
  for (int end : {ready[0], ready[1], release[0], release[1]}) ::close(end);
  // The child has been waited for, so its hold on the file is gone and the same call now succeeds.
  people.Call(op::kRemove);
  EXPECT_EQ(driver::LastError(), 0);
  EXPECT_FALSE(std::filesystem::exists(directory.path() / "PEOPLE.PGF"));
}

// The same rule within one program. While another block has the file open the error is a sharing
// violation. Once the calling block is open itself it is kFileAlreadyOpen instead. Only when both
// are closed does the remove go through.
TEST_F(Tables, RemoveLeavesAFileThatAnotherOpenStillUses) {
  PeopleTable people, other;
  ASSERT_EQ(people.Create(), 0);
  ASSERT_EQ(other.Open(), 0);
  other.Add(1, "ADA");
  people.Call(op::kRemove);
  EXPECT_EQ(driver::LastError(), error::kSystemSharingViolation);
  EXPECT_EQ(other.Call(op::kRecordsFile), 1);
  ASSERT_EQ(people.Open(), 0);
  people.Call(op::kRemove);
  EXPECT_EQ(driver::LastError(), error::kFileAlreadyOpen);
  ASSERT_EQ(people.Close(), 0);
  ASSERT_EQ(other.Close(), 0);
  people.Call(op::kRemove);
  EXPECT_EQ(driver::LastError(), 0);
  EXPECT_FALSE(std::filesystem::exists(directory.path() / "PEOPLE.PGF"));
}

// Names without a table part make copy and rename act on the file as a whole.
TEST_F(Tables, CopyAndRenameWholeFiles) {
  PeopleTable people;
  ASSERT_EQ(people.Create(), 0);
  ASSERT_EQ(people.Open(), 0);
  people.Add(1, "ADA");
  ASSERT_EQ(people.Close(), 0);

  people.CallWithText(op::kCopy, "COPY");
  EXPECT_EQ(driver::LastError(), 0);
  std::filesystem::create_directory(directory.path() / "archive");
  // The target is an existing directory, so the copy goes inside it under the old file name, as
  // archive/PEOPLE.PGF.
  people.CallWithText(op::kCopy, "archive");
  EXPECT_EQ(driver::LastError(), 0);
  people.CallWithText(op::kRename, "MOVED");
  EXPECT_EQ(driver::LastError(), 0);
  EXPECT_FALSE(std::filesystem::exists(directory.path() / "PEOPLE.PGF"));
  for (const char* name : {"COPY", "archive/PEOPLE.PGF", "MOVED"}) {
    PeopleTable copy(name);
    ASSERT_EQ(copy.Open(), 0) << name;
    EXPECT_EQ(copy.Call(op::kRecordsFile), 1) << name;
  }
}

// In G the old table has number 1 and its five records 2 to 6. The copied records need new numbers
// above these, because one counter serves the whole file.
TEST_F(Tables, CopyATableIntoAnotherFileRenumbersItsRecords) {
  PeopleTable target("G\\!OLD");
  ASSERT_EQ(target.Create(), 0);
  ASSERT_EQ(target.Open(), 0);
  for (int i = 0; i < 5; ++i) target.Add(100 + i, "OLD");
  ASSERT_EQ(target.Close(), 0);

  PeopleTable source("F\\!A");
  ASSERT_EQ(source.Create(), 0);
  ASSERT_EQ(source.Open(), 0);
  const uint32_t first = source.Add(1, "ZED");
  source.Add(2, "ADA");
  ASSERT_EQ(source.Close(), 0);
  source.CallWithText(op::kCopy, "G\\!NEW");
  ASSERT_EQ(driver::LastError(), 0);

  PeopleTable copy("G\\!NEW");
  ASSERT_EQ(copy.Open(), 0);
  EXPECT_EQ(copy.Call(op::kRecordsFile), 2);
  // Key 2 orders by name, so ADA comes first although it was added second.
  copy.Call(op::kSetKey, {2});
  ASSERT_EQ(copy.Call(op::kNext), 0);
  EXPECT_EQ(copy.Name(), "ADA");
  const int32_t renumbered = copy.Call(op::kPointerFile);
  // New numbers lie above every number the target had issued.
  EXPECT_GT(renumbered, 7);
  // Puts ID 1 into the record buffer, where the read by key 1 looks for its value.
  copy.Set(1, "");
  copy.Call(op::kGetByKey, {1});
  EXPECT_EQ(driver::LastError(), 0);
  EXPECT_EQ(copy.Name(), "ZED");
  // ZED was added just before ADA, so its new number is one lower: copying keeps the records'
  // order.
  EXPECT_EQ(copy.Call(op::kPointerFile), renumbered - 1);
  // Records added to the copy keep rising above the copied ones.
  EXPECT_GT(copy.Add(3, "NEW"), static_cast<uint32_t>(renumbered));
  // The source is untouched.
  ASSERT_EQ(source.Open(), 0);
  EXPECT_EQ(source.Call(op::kRecordsFile), 2);
  // The source's first record must still be found under the number it was given before the copy.
  source.Call(op::kGetByPointer, {static_cast<int32_t>(first)});
  EXPECT_EQ(driver::LastError(), 0);

  // Rename refuses an existing table of the new name.
  ASSERT_EQ(source.Close(), 0);
  source.CallWithText(op::kRename, "G\\!NEW");
  EXPECT_EQ(driver::LastError(), error::kAccessDenied);
  // A free name in the same file is accepted. The records move with the table, and the old name no
  // longer opens.
  source.CallWithText(op::kRename, "F\\!RENAMED");
  EXPECT_EQ(driver::LastError(), 0);
  PeopleTable renamed("F\\!RENAMED");
  ASSERT_EQ(renamed.Open(), 0);
  EXPECT_EQ(renamed.Call(op::kRecordsFile), 2);
  EXPECT_EQ(source.Open(), error::kFileNotFound);
}

// A name item whose number does not read is damage that create, copy and
// rename onto that name meet; they refuse it as an open does, leaving the
// file as it was, instead of stopping at the item already there.
TEST_F(Tables, ANameItemThatDoesNotReadIsRefusedByWhatWouldReplaceIt) {
  // Turns an internal error into an exception, which EXPECT_NO_THROW below reports as a failure of
  // the case at hand.
  SetInternalErrorHandler(&ThrowingInternalErrorHandler);
  struct Case {
    const char* name;
    std::function<int32_t()> run;
  };
  const Case cases[] = {
      {"create", [] { return PeopleTable("F\\!A").Create(); }},
      {"copy onto it",
       [] {
         PeopleTable other("F\\!B");
         other.CallWithText(op::kCopy, "F\\!A");
         return driver::LastError();
       }},
      {"rename onto it",
       [] {
         PeopleTable other("F\\!B");
         other.CallWithText(op::kRename, "F\\!A");
         return driver::LastError();
       }},
  };
  for (const Case& c : cases) {
    // Every case starts from a new file with both tables, as the last step of the loop deletes the
    // damaged one.
    for (const char* name : {"F\\!A", "F\\!B"}) ASSERT_EQ(PeopleTable(name).Create(), 0) << c.name;
    {
      std::shared_ptr<PhysicalFile> file;
      ASSERT_EQ(PhysicalFile::Open((directory.path() / "F.PGF").string(), 0x42, &file), 0);
      file->EnterWriteMode();
      // Overwrites the number stored under the name A with text that is not a number. The item
      // itself stays, so a search for the name still finds it.
      ASSERT_TRUE(file->Replace(TableNameKey("A"), "??"));
      ASSERT_EQ(file->EndOperation(), 0);
      file->ReturnToReadMode();
    }
    // Taken after the file pointer above has gone out of scope, so the damage is committed and the
    // test no longer holds the file open.
    const std::string damaged = FileBytes(directory.path() / "F.PGF");
    // Keeps -1 if the run throws, so the check of the error fails as well.
    int32_t result = -1;
    EXPECT_NO_THROW(result = c.run()) << c.name;
    EXPECT_EQ(result, error::kInvalidDataFile) << c.name;
    // Equal bytes show that the refusal came before any change, to table B as well as to A.
    EXPECT_EQ(FileBytes(directory.path() / "F.PGF"), damaged) << c.name;
    std::filesystem::remove(directory.path() / "F.PGF");
  }
  SetInternalErrorHandler(nullptr);
}

}  // namespace
}  // namespace songloft::storage
