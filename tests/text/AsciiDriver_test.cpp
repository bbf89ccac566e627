// The ASCII driver through its dispatcher, on real files: reading lines,
// record pointers and positions, writing with clip, the options, locks,
// the file-level operations and the declaration checks.
#include "text/AsciiDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "os/Wait.h"
#include "support/TextFileFixture.h"
#include "text/TextPosition.h"

namespace songloft::text {
namespace {

namespace op = driver::op;
namespace error = driver::error;
using testing::TextFile;

// The low digit of a mode is the access, 0 to read and 2 to read and write; the high digit is what
// other opens are denied. 0x12 is therefore 0x10 (deny all) with 0x02 (read and write).
constexpr std::int32_t kReadDenyWrite = 0x20;
constexpr std::int32_t kReadDenyAll = 0x10;
constexpr std::int32_t kReadWriteDenyAll = 0x12;
constexpr std::int32_t kReadWriteDenyNone = 0x42;
constexpr std::int32_t kReadDenyNone = 0x40;

// Tests look at two things after a call: the value that Call returns and the error in
// driver::LastError(). The value alone is not enough, since a failed next returns 0 and so do many
// operations that succeed.
class AsciiDriverTest : public testing::TextFileFixture {
 protected:
  // Opens `file` and starts a sequence at the first line.
  void OpenAtStart(TextFile& file, std::int32_t mode = kReadDenyAll) {
    // An ASSERT in this helper leaves the helper and not the test that called it; the test is
    // marked as failed but runs on.
    ASSERT_EQ(Call(file, op::kOpen, {mode}), 0);
    ASSERT_EQ(driver::LastError(), 0);
    // Opening does not start a sequence. Without this call the first next would fail with
    // kRecordNotAvailable.
    Call(file, op::kSetFile);
    ASSERT_EQ(driver::LastError(), 0);
  }

  // Reads lines with next until it fails; the lines without trailing blanks.
  std::vector<std::string> ReadAll(TextFile& file) {
    std::vector<std::string> lines;
    // The bound ends the loop if the driver never reports the end of the file. The error of the
    // last next stays posted for the caller.
    for (int guard = 0; guard < 10000; ++guard) {
      Call(file, op::kNext);
      if (driver::LastError() != 0) break;
      lines.push_back(file.Line());
    }
    return lines;
  }
};

TEST_F(AsciiDriverTest, LastLineWithoutTerminatorIsReadToTheEndOfTheFile) {
  WriteFile("a.txt", "one\r\ntwo\r\nthree");
  TextFile file(PathOf("a.txt"), 20);
  OpenAtStart(file);
  Call(file, op::kNext);
  Call(file, op::kNext);
  Call(file, op::kNext);
  EXPECT_EQ(driver::LastError(), 0);
  EXPECT_EQ(file.Line(), "three");
  // Five bytes for the text alone; a terminated line would count two more.
  EXPECT_EQ(Call(file, op::kBytes), 5);
  EXPECT_EQ(Call(file, op::kEof), 1);
  EXPECT_EQ(Call(file, op::kNext), 0);
  EXPECT_EQ(driver::LastError(), error::kRecordNotAvailable);
}

TEST_F(AsciiDriverTest, LineLongerThanTheRecordIsCutAndNextReadsTheFollowingLine) {
  WriteFile("long.txt", "abcdefghij\r\nxy\r\n");
  TextFile file(PathOf("long.txt"), 4);
  OpenAtStart(file);
  Call(file, op::kNext);
  EXPECT_EQ(file.Record(), "abcd");
  // The record keeps 4 characters, but the line took 12 bytes from the file: 10 of text and 2 of
  // terminator. That is why the next line starts at 13.
  EXPECT_EQ(Call(file, op::kBytes), 12);
  Call(file, op::kNext);
  EXPECT_EQ(file.Record(), "xy  ");
  EXPECT_EQ(Call(file, op::kPointerFile), 13);
}

TEST_F(AsciiDriverTest, TabSettingFromTheDriverTextOrSendExpandsTabs) {
  WriteFile("tabs.txt", "abc\td\r\n");
  // A positive setting moves to the next multiple: after "abc", 8 gives five blanks and 4 gives
  // one. Zero drops the tab, -2 puts two blanks whatever the column, and -100 leaves the tab as it
  // is.
  const struct {
    const char* driverText;
    const char* send;
    std::string expected;
  } cases[] = {
      {"", "", "abc     d"},      {"/TAB=8", "", "abc     d"},
      {"/TAB=0", "", "abcd"},     {"/CLIP=ON/TAB=-100", "", "abc\td"},
      {"", "tab = -2", "abc  d"}, {"/TAB=0", "TAB=4", "abc d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.driverText) + " " + c.send);
    TextFile file(PathOf("tabs.txt"), 20);
    file.block.option = c.driverText;
    OpenAtStart(file);
    // The setting must be sent before the line is read, because tabs are expanded during the read.
    // It overrides the one from the driver text, as the last case shows.
    if (*c.send != '\0') CallText(file, op::kSend, {c.send});
    Call(file, op::kNext);
    EXPECT_EQ(file.Line(), c.expected);
    Call(file, op::kClose);
  }
}

TEST_F(AsciiDriverTest, FileEndingInByte26IsAtItsEndAtThatByte) {
  WriteFile("mark.txt", "ab\r\n\x1a");
  TextFile file(PathOf("mark.txt"), 10);
  OpenAtStart(file);
  EXPECT_EQ(Call(file, op::kEof), 0);
  Call(file, op::kNext);
  EXPECT_EQ(file.Line(), "ab");
  // One byte is still unread here, the mark itself, yet the file counts as ended and next finds no
  // line.
  EXPECT_EQ(Call(file, op::kEof), 1);
  EXPECT_EQ(Call(file, op::kNext), 0);
  EXPECT_EQ(driver::LastError(), error::kRecordNotAvailable);
}

TEST_F(AsciiDriverTest, EndOfRecordSetToLineFeedReadsUnixLines) {
  WriteFile("unix.txt", "first\nsecond\n\nlast\n");
  TextFile file(PathOf("unix.txt"), 10);
  OpenAtStart(file);
  // The value is a count followed by that many byte codes, so 1,10 means one byte, a line feed.
  // The answer is the setting before the change, here the default pair.
  EXPECT_EQ(CallText(file, op::kSend, {"ENDOFRECORD=1,10"}), "\r\n");
  EXPECT_EQ(CallText(file, op::kSend, {"ENDOFRECORD"}), "\n");
  EXPECT_EQ(ReadAll(file), (std::vector<std::string>{"first", "second", "", "last"}));
}

TEST_F(AsciiDriverTest, LineFeedOptionTakesLinuxAndWindowsLineEndsAlike) {
  WriteFile("mixed.txt", "first\nsecond\r\n\nlast\n");
  TextFile file(PathOf("mixed.txt"), 10);
  file.block.option = "/LINEFEED=ON";
  OpenAtStart(file);
  // The option changes what ends a line on reading and leaves the terminator setting itself alone.
  EXPECT_EQ(CallText(file, op::kSend, {"ENDOFRECORD"}), "\r\n");
  EXPECT_EQ(ReadAll(file), (std::vector<std::string>{"first", "second", "", "last"}));
  // Written lines keep the terminator.
  Call(file, op::kClose);
  // The first open was for reading only, so adding a line needs a new one. The option comes from
  // the driver text again, as the next check confirms.
  ASSERT_EQ(Call(file, op::kOpen, {kReadWriteDenyAll}), 0);
  EXPECT_EQ(CallText(file, op::kSend, {"LINEFEED"}), "ON");
  file.SetRecord("added");
  Call(file, op::kAdd);
  EXPECT_EQ(driver::LastError(), 0);
  Call(file, op::kClose);
  EXPECT_EQ(ReadFile("mixed.txt"), "first\nsecond\r\n\nlast\nadded\r\n");
}

TEST_F(AsciiDriverTest, BytesIsTheFileSizeUntilALineIsRead) {
  WriteFile("size.txt", "12345\r\n123\r\n");
  TextFile file(PathOf("size.txt"), 10);
  ASSERT_EQ(Call(file, op::kOpen, {kReadDenyAll}), 0);
  // Before a read this is the whole file: 7 bytes for the first line and 5 for the second. After
  // each next it is the size of that line with its terminator.
  EXPECT_EQ(Call(file, op::kBytes), 12);
  Call(file, op::kSetFile);
  Call(file, op::kNext);
  EXPECT_EQ(Call(file, op::kBytes), 7);
  Call(file, op::kNext);
  EXPECT_EQ(Call(file, op::kBytes), 5);
}

TEST_F(AsciiDriverTest, AddWithClipWritesTheTextAndTheTerminatorOnly) {
  WriteFile("out.txt", "");
  TextFile file(PathOf("out.txt"), 10);
  ASSERT_EQ(Call(file, op::kOpen, {kReadWriteDenyAll}), 0);
  file.SetRecord("AB");
  Call(file, op::kAdd);
  ASSERT_EQ(driver::LastError(), 0);
  // With clip on, the eight trailing blanks of the record are not written: two characters and two
  // bytes of terminator.
  EXPECT_EQ(Call(file, op::kBytes), 4);
  EXPECT_EQ(CallText(file, op::kSend, {"CLIP=OFF"}), "ON");
  file.SetRecord("CD");
  Call(file, op::kAppend);
  file.SetRecord("EFGH");
  // An explicit length decides what is written even with clip off: three characters of "EFGH",
  // with no padding up to the record size of 10.
  Call(file, op::kAddLength, {3});
  Call(file, op::kClose);
  EXPECT_EQ(ReadFile("out.txt"), "AB\r\nCD        \r\nEFG\r\n");
}

TEST_F(AsciiDriverTest, PutWritesOverTheCurrentLineInPlace) {
  WriteFile("put.txt", "aaaa\r\nbbbb\r\n");
  // The same writes must give the same file with exclusive and with shared access. The file is
  // written anew for each mode because the first pass changes it.
  for (std::int32_t mode : {kReadWriteDenyAll, kReadWriteDenyNone}) {
    SCOPED_TRACE(mode);
    WriteFile("put.txt", "aaaa\r\nbbbb\r\n");
    TextFile file(PathOf("put.txt"), 10);
    OpenAtStart(file, mode);
    Call(file, op::kNext);
    Call(file, op::kNext);
    file.SetRecord("xy");
    Call(file, op::kPut);
    EXPECT_EQ(driver::LastError(), 0);
    file.SetRecord("Q");
    // Writing "Q" and its terminator at byte 2 covers bytes 2 to 4. The old terminator at bytes 5
    // and 6 stays and now reads as an empty line.
    Call(file, op::kPutPointer, {2});
    file.SetRecord("ZZZZ");
    Call(file, op::kPutPointerLength, {11, 0});
    Call(file, op::kClose);
    // Ten of the twelve bytes are left. "xy" and its terminator fill bytes 7 to 10, nothing
    // remains from byte 11 on, and "ZZZZ", written with length 0, leaves no trace.
    EXPECT_EQ(ReadFile("put.txt"), "aQ\r\n\r\nxy\r\n");
  }
}

TEST_F(AsciiDriverTest, WritesAreRefusedWithoutWriteAccess) {
  WriteFile("ro.txt", "line\r\n");
  TextFile file(PathOf("ro.txt"), 10);
  OpenAtStart(file, kReadDenyWrite);
  // Reading is allowed in this mode. With a current line in place, a refused put is due to the
  // access and not to a missing record.
  Call(file, op::kNext);
  const std::int32_t writes[] = {op::kAdd, op::kAppendLength, op::kAddLength, op::kPut,
                                 op::kPutPointer};
  for (std::int32_t code : writes) {
    SCOPED_TRACE(code);
    // A stale kAccessDenied from the previous round would otherwise satisfy the check below.
    driver::ClearError();
    EXPECT_EQ(Call(file, code, {1, 4}), 0);
    EXPECT_EQ(driver::LastError(), error::kAccessDenied);
  }
  Call(file, op::kClose);
  EXPECT_EQ(ReadFile("ro.txt"), "line\r\n");
}

TEST_F(AsciiDriverTest, PointersAndPositionsFindTheSameLineAgain) {
  WriteFile("pos.txt", "zero\r\none\r\ntwo\r\n");
  TextFile file(PathOf("pos.txt"), 8);
  OpenAtStart(file);
  // Pointers count bytes from 1, so 0 means that no line has been read. The three lines start at
  // 1, 7 and 12, and the file ends at byte 16.
  EXPECT_EQ(Call(file, op::kPointerFile), 0);
  Call(file, op::kNext);
  Call(file, op::kNext);
  EXPECT_EQ(file.Line(), "one");
  EXPECT_EQ(Call(file, op::kPointerFile), 7);
  const std::string position = CallText(file, op::kPositionFile);
  EXPECT_EQ(DecodePosition(position), 7u);
  Call(file, op::kNext);

  // Reget reads the line at the position at once, while reset further down only places the
  // sequence there and needs a next to read it.
  Call(file, op::kRegetFile, {}, {position});
  EXPECT_EQ(file.Line(), "one");
  Call(file, op::kGetByPointer, {12});
  EXPECT_EQ(file.Line(), "two");
  // The length of 2 does not shorten what is read: the whole line arrives in the record.
  Call(file, op::kGetPointerLength, {1, 2});
  EXPECT_EQ(file.Line(), "zero");

  Call(file, op::kResetFile, {}, {position});
  Call(file, op::kNext);
  EXPECT_EQ(file.Line(), "one");
  Call(file, op::kSetFilePointer, {12});
  Call(file, op::kNext);
  EXPECT_EQ(file.Line(), "two");
  EXPECT_EQ(driver::LastError(), 0);

  // Reading at 0 succeeds without a record; beyond the end is not available.
  Call(file, op::kGetByPointer, {0});
  EXPECT_EQ(driver::LastError(), 0);
  EXPECT_EQ(Call(file, op::kPointerFile), 0);
  // The file has 16 bytes, so 17 is the first pointer past its end.
  Call(file, op::kGetByPointer, {17});
  EXPECT_EQ(driver::LastError(), error::kRecordNotAvailable);
}

TEST_F(AsciiDriverTest, OperationsTheDriverLacksAreUnsupported) {
  WriteFile("x.txt", "x\r\n");
  TextFile file(PathOf("x.txt"), 4);
  OpenAtStart(file, kReadWriteDenyAll);
  // The result matters as well as the error. Bof answers 1, so a loop that runs until the start of
  // the file ends even though the driver cannot step back.
  const struct {
    std::int32_t code;
    std::int32_t result;
  } cases[] = {
      {op::kPrevious, 0}, {op::kBof, 1},  {op::kSkip, 0},   {op::kDelete, 0}, {op::kRecordsFile, 0},
      {op::kUnused35, 0}, {op::kHold, 0}, {op::kSetKey, 0}, {200, 0},         {400, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // A failure clears the sequence and the current record; give both back.
    Call(file, op::kSetFile);
    Call(file, op::kGetByPointer, {1});
    driver::ClearError();
    EXPECT_EQ(Call(file, c.code), c.result);
    EXPECT_EQ(driver::LastError(), error::kUnsupportedFileDriverFunction);
  }
  EXPECT_EQ(Call(file, op::kAccessKeyNumber), 0);
}

TEST_F(AsciiDriverTest, OpenAndSequenceErrorsFollowTheStateCheck) {
  WriteFile("e.txt", "x\r\n");
  TextFile missing(PathOf("missing.txt"), 4);
  EXPECT_EQ(Call(missing, op::kOpen, {kReadDenyAll}), 0);
  EXPECT_EQ(driver::LastError(), error::kFileNotFound);
  // A failed open must leave no state behind, or later calls would take the file for open.
  EXPECT_EQ(missing.block.state, nullptr);

  TextFile unnamed("   ", 4);
  Call(unnamed, op::kOpen, {kReadDenyAll});
  EXPECT_EQ(driver::LastError(), error::kInvalidFilename);
  TextFile tooLong(std::string(144, 'n'), 4);
  Call(tooLong, op::kOpen, {kReadDenyAll});
  EXPECT_EQ(driver::LastError(), error::kInvalidFilename);

  TextFile file(PathOf("e.txt"), 4);
  Call(file, op::kNext);
  EXPECT_EQ(driver::LastError(), error::kFileNotOpen);
  // A file that is not open counts as being at its end, which stops a loop that reads until eof.
  EXPECT_EQ(Call(file, op::kEof), 1);
  ASSERT_EQ(Call(file, op::kOpen, {kReadDenyAll}), 0);
  Call(file, op::kNext);
  EXPECT_EQ(driver::LastError(), error::kRecordNotAvailable);  // no sequence yet
  // The second open is refused and must not disturb the first: set and next still work afterwards.
  Call(file, op::kOpen, {kReadDenyAll});
  EXPECT_EQ(driver::LastError(), error::kFileAlreadyOpen);
  Call(file, op::kSetFile);
  Call(file, op::kNext);
  EXPECT_EQ(driver::LastError(), 0);
  EXPECT_EQ(CallText(file, op::kName), PathOf("e.txt"));
  Call(file, op::kClose);
  // The name stays available after the close, still as the full path.
  EXPECT_EQ(CallText(file, op::kName), PathOf("e.txt"));
  EXPECT_EQ(driver::LastError(), 0);
}

TEST_F(AsciiDriverTest, RelativeNamesResolveAgainstTheCurrentDirectory) {
  WriteFile("README.TXT", "hello\r\n");
  const std::filesystem::path previous = std::filesystem::current_path();
  // The current directory belongs to the whole process, so it is put back at the end. The checks
  // in between are EXPECTs, which go on after a failure and so cannot skip that step.
  std::filesystem::current_path(directory_);
  // Padded as the program's name variable is; no extension is added.
  TextFile file("README.TXT" + std::string(70, ' '), 10);
  EXPECT_EQ(Call(file, op::kOpen, {kReadDenyAll}), 0);
  EXPECT_EQ(driver::LastError(), 0);
  // The expected path is built from the directory as the system reports it, which may be spelled
  // differently from `directory_`, for example through a symbolic link.
  EXPECT_EQ(CallText(file, op::kName), (std::filesystem::current_path() / "README.TXT").string());
  Call(file, op::kClose);
  TextFile bare("README", 10);
  Call(bare, op::kOpen, {kReadDenyAll});
  EXPECT_EQ(driver::LastError(), error::kFileNotFound);
  std::filesystem::current_path(previous);
}

TEST_F(AsciiDriverTest, EmptyNeedsExclusiveAccessAndCutsTheFile) {
  WriteFile("e.txt", "some text\r\n");
  TextFile shared(PathOf("e.txt"), 10);
  OpenAtStart(shared, kReadWriteDenyNone);
  Call(shared, op::kEmpty);
  EXPECT_EQ(driver::LastError(), error::kExclusiveAccessRequired);
  // The shared open has to go first, since an open that denies everything is refused while another
  // one holds the file.
  Call(shared, op::kClose);

  TextFile file(PathOf("e.txt"), 10);
  OpenAtStart(file, kReadWriteDenyAll);
  Call(file, op::kNext);
  Call(file, op::kEmpty);
  EXPECT_EQ(driver::LastError(), 0);
  // The line read before is no longer current, so this is the size of the file again, now 0.
  EXPECT_EQ(Call(file, op::kBytes), 0);
  EXPECT_EQ(Call(file, op::kEof), 1);
  Call(file, op::kClose);
  EXPECT_EQ(ReadFile("e.txt"), "");
}

TEST_F(AsciiDriverTest, CreateAndRemoveWorkOnTheWholeFile) {
  WriteFile("c.txt", "old contents\r\n");
  TextFile plain(PathOf("c.txt"), 10);
  Call(plain, op::kCreate);
  EXPECT_EQ(driver::LastError(), error::kNoCreateAttribute);
  // The refused create must not have touched the old contents, which a permitted create discards.
  EXPECT_EQ(ReadFile("c.txt"), "old contents\r\n");

  TextFile file(PathOf("c.txt"), 10, driver::kDeclaredCreatable);
  Call(file, op::kCreate);
  EXPECT_EQ(driver::LastError(), 0);
  EXPECT_EQ(ReadFile("c.txt"), "");
  TextFile fresh(PathOf("new.txt"), 10, driver::kDeclaredCreatable);
  Call(fresh, op::kCreate);
  EXPECT_TRUE(FileExists("new.txt"));

  Call(file, op::kRemove);
  EXPECT_EQ(driver::LastError(), 0);
  EXPECT_FALSE(FileExists("c.txt"));
  // The first remove took the file away, so a second one has nothing to find.
  Call(file, op::kRemove);
  EXPECT_EQ(driver::LastError(), error::kFileNotFound);

  TextFile open(PathOf("new.txt"), 10);
  ASSERT_EQ(Call(open, op::kOpen, {kReadDenyAll}), 0);
  // Here the same file block holds the open, which gives kFileAlreadyOpen. When another block
  // holds it, remove answers kAccessDenied instead.
  Call(open, op::kRemove);
  EXPECT_EQ(driver::LastError(), error::kFileAlreadyOpen);
}

TEST_F(AsciiDriverTest, CopyAndRenameMoveTheWholeFile) {
  WriteFile("src.txt", "data\r\n");
  std::filesystem::create_directory(PathOf("sub"));
  TextFile file(PathOf("src.txt"), 10);

  // A target that is a directory receives the file under its own name. A target without an
  // extension, as in the next copy, takes over the source's, so "copy" becomes copy.txt.
  Call(file, op::kCopy, {}, {PathOf("sub")});
  EXPECT_EQ(driver::LastError(), 0);
  EXPECT_EQ(ReadFile("sub/src.txt"), "data\r\n");
  Call(file, op::kCopy, {}, {PathOf("copy")});
  EXPECT_EQ(ReadFile("copy.txt"), "data\r\n");

  // Rename does not replace an existing file: it is refused and the source stays where it was.
  Call(file, op::kRename, {}, {PathOf("copy.txt")});
  EXPECT_EQ(driver::LastError(), error::kAccessDenied);
  EXPECT_TRUE(FileExists("src.txt"));
  Call(file, op::kRename, {}, {PathOf("moved.txt")});
  EXPECT_EQ(driver::LastError(), 0);
  EXPECT_FALSE(FileExists("src.txt"));
  EXPECT_EQ(ReadFile("moved.txt"), "data\r\n");
  // The rename did not change the name held by the block. It still says src.txt, which no longer
  // exists.
  Call(file, op::kCopy, {}, {PathOf("again.txt")});
  EXPECT_EQ(driver::LastError(), error::kFileNotFound);
}

TEST_F(AsciiDriverTest, SendAnswersTheValueBeforeTheChange) {
  WriteFile("s.txt", "x\r\n");
  WriteFile("t.txt", "x\r\n");
  TextFile exclusive(PathOf("s.txt"), 10);
  ASSERT_EQ(Call(exclusive, op::kOpen, {kReadDenyAll}), 0);
  TextFile shared(PathOf("t.txt"), 1000);
  ASSERT_EQ(Call(shared, op::kOpen, {kReadDenyNone}), 0);
  // The order of the cases matters, because a setting sent in one is the answer in a later one.
  // Case and blanks do not count, and a word other than on or off leaves the setting as it is.
  // File buffers are given in units of 512 bytes and answered in bytes: 3 becomes 1536.
  const struct {
    TextFile* file;
    const char* send;
    std::string answer;
  } cases[] = {
      {&exclusive, "CLIP", "ON"},
      {&exclusive, "clip=off", "ON"},
      {&exclusive, "CLIP=maybe", "OFF"},
      {&exclusive, "CLIP", "OFF"},
      {&exclusive, "TAB=-7", "8"},
      {&exclusive, "TAB", "-7"},
      {&exclusive, "QUICKSCAN", "ON"},
      {&shared, "QUICKSCAN=ON", "OFF"},
      {&exclusive, "FILEBUFFERS", "1024"},
      {&exclusive, "FILEBUFFERS=3", "1024"},
      {&exclusive, "FILEBUFFERS", "1536"},
      {&shared, "FILEBUFFERS", "2000"},  // at least twice the record
      {&exclusive, "ENDOFRECORD=2,13,10", "\r\n"},
      {&exclusive, "LINEFEED", "OFF"},
      {&exclusive, "linefeed = on", "OFF"},
      {&exclusive, "LINEFEED=yes", "ON"},
      {&exclusive, "LINEFEED", "ON"},
      {&exclusive, "NOSUCHOPTION", ""},
      {&exclusive, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.send);
    EXPECT_EQ(CallText(*c.file, op::kSend, {c.send}), c.answer);
    EXPECT_EQ(driver::LastError(), 0);
  }
  // The handle arrives as decimal text and must lead back to the same dispatcher that a search by
  // name finds.
  const std::int32_t handle = std::stoi(CallText(exclusive, op::kSend, {"REGISTER"}));
  EXPECT_EQ(driver::DriverByHandle(handle), &AsciiDispatch);
  EXPECT_EQ(driver::FindDriver("ASCII"), &AsciiDispatch);
}

// Lets the other holder go the first time a lock request waits.
TextFile* gHolder = nullptr;
int gWaits = 0;
void ReleaseHolderOnWait() {
  if (++gWaits == 1 && gHolder != nullptr) {
    AsciiDispatch(op::kUnlock, gHolder->block, {});
  }
}

TEST_F(AsciiDriverTest, AnOpenConflictingWithAnotherOpensSharingIsRefused) {
  // Deny write and deny read leave others nothing; compatible leaves all.
  struct Case {
    std::int32_t first;
    std::int32_t second;
    bool allowed;
  };
  // Either side's denial is enough, so the pairs are tried in both orders. Denying write conflicts
  // even with an open that only reads, and mode 0x00 gets along with a shared writer.
  const Case cases[] = {
      {kReadDenyNone, kReadWriteDenyNone, true},
      {0x00, kReadWriteDenyNone, true},
      {kReadDenyAll, kReadDenyNone, false},
      {kReadDenyNone, kReadDenyAll, false},
      {kReadDenyWrite, kReadDenyNone, false},
      {kReadDenyNone, kReadDenyWrite, false},
      {0x30, kReadDenyNone, false},
      {kReadWriteDenyAll, 0x00, false},
      {0x01 | 0x40, 0x01 | 0x40, true},
  };
  WriteFile("s.txt", "line\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
    TextFile first(PathOf("s.txt"), 10);
    TextFile second(PathOf("s.txt"), 10);
    ASSERT_EQ(Call(first, op::kOpen, {c.first}), 0);
    Call(second, op::kOpen, {c.second});
    EXPECT_EQ(driver::LastError(), c.allowed ? 0 : error::kSystemSharingViolation);
    Call(second, op::kClose);
    Call(first, op::kClose);
  }
  // Emptying and removing the file are refused while an open holds it.
  TextFile holder(PathOf("s.txt"), 10);
  // Declared creatable, so that the refusal of create comes from the other open and not from a
  // missing attribute.
  TextFile other(PathOf("s.txt"), 10, driver::kDeclaredCreatable);
  ASSERT_EQ(Call(holder, op::kOpen, {kReadDenyWrite}), 0);
  Call(other, op::kCreate);
  EXPECT_EQ(driver::LastError(), error::kAccessDenied);
  Call(other, op::kRemove);
  EXPECT_EQ(driver::LastError(), error::kAccessDenied);
  EXPECT_EQ(ReadFile("s.txt"), "line\r\n");
  Call(holder, op::kClose);
  // The same call succeeds once the holder has closed, which shows that the open alone stood in
  // the way.
  Call(other, op::kRemove);
  EXPECT_EQ(driver::LastError(), 0);
}

TEST_F(AsciiDriverTest, LockIsRefusedWhileAnotherHolderHasIt) {
  WriteFile("l.txt", "line\r\n");
  TextFile first(PathOf("l.txt"), 10);
  TextFile second(PathOf("l.txt"), 10);
  OpenAtStart(first, kReadWriteDenyNone);
  OpenAtStart(second, kReadWriteDenyNone);

  Call(first, op::kLock);
  ASSERT_EQ(driver::LastError(), 0);
  // Zero seconds means no waiting: the refusal comes at once and the wait hook is not needed.
  EXPECT_EQ(Call(second, op::kLockSeconds, {0}), 0);
  EXPECT_EQ(driver::LastError(), error::kFileIsAlreadyLocked);
  // A shared write needs the lock for its duration.
  second.SetRecord("more");
  Call(second, op::kAdd);
  EXPECT_EQ(driver::LastError(), error::kAccessDenied);
  // The holder itself still writes.
  first.SetRecord("mine");
  Call(first, op::kAdd);
  EXPECT_EQ(driver::LastError(), 0);

  // The hook makes the first holder unlock as soon as the second has to wait, so one thread can
  // play both sides. Sixty seconds is just an upper limit, and a count of exactly 1 shows that the
  // retry after the first wait got the lock.
  gHolder = &first;
  gWaits = 0;
  os::SetWaitHook(&ReleaseHolderOnWait);
  Call(second, op::kLockSeconds, {60});
  os::SetWaitHook(nullptr);
  gHolder = nullptr;
  EXPECT_EQ(driver::LastError(), 0);
  EXPECT_EQ(gWaits, 1);
  // The record still holds "more" from the refused attempt. It appears once in the file, after
  // "mine", so the refused add wrote nothing.
  Call(second, op::kAdd);
  EXPECT_EQ(driver::LastError(), 0);
  Call(second, op::kUnlock);
  EXPECT_EQ(driver::LastError(), 0);
  Call(first, op::kClose);
  Call(second, op::kClose);
  EXPECT_EQ(ReadFile("l.txt"), "line\r\nmine\r\nmore\r\n");
}

TEST_F(AsciiDriverTest, SharedReaderSeesLinesAddedByAnotherHolder) {
  // With FILEBUFFERS=1 the shared opens are buffered too, and a line added by one holder must
  // still reach a reader whose buffer was filled earlier.
  for (const char* option : {"", "/FILEBUFFERS=1"}) {
    SCOPED_TRACE(option);
    WriteFile("g.txt", "first\r\n");
    TextFile reader(PathOf("g.txt"), 10);
    reader.block.option = option;
    TextFile writer(PathOf("g.txt"), 10);
    writer.block.option = option;
    OpenAtStart(reader, kReadDenyNone);
    OpenAtStart(writer, kReadWriteDenyNone);
    EXPECT_EQ(ReadAll(reader), std::vector<std::string>{"first"});
    EXPECT_EQ(Call(reader, op::kEof), 1);
    ReadAll(writer);  // so that a buffered writer holds the end in its window
    writer.SetRecord("second");
    Call(writer, op::kAdd);
    ASSERT_EQ(driver::LastError(), 0);
    // The end of the file is not remembered: the answer goes from 1 back to 0 once there is more
    // to read.
    EXPECT_EQ(Call(reader, op::kEof), 0);
    // No new set comes in between, so the sequence goes on where it stopped and brings just the
    // added line.
    EXPECT_EQ(ReadAll(reader), std::vector<std::string>{"second"});
    Call(reader, op::kClose);
    Call(writer, op::kClose);
  }
}

TEST_F(AsciiDriverTest, RecordIsClearedByFieldTypeBeforeEachLine) {
  WriteFile("n.txt", "abcdef\r\nab\r\n");
  TextFile file(PathOf("n.txt"), 8);
  driver::FieldEntry number;  // a long over the line's first four bytes
  // With the default offset the number lies over bytes 1 to 4 of the record, which makes that part
  // a number for clearing as well.
  number.type = driver::field_type::kLong;
  number.element_size = 4;
  file.block.fields.push_back(number);
  OpenAtStart(file);
  Call(file, op::kNext);
  EXPECT_EQ(file.Record(), "abcdef  ");
  Call(file, op::kNext);
  // Bytes 3 and 4 are zero because the number clears to zero, and the rest are blanks. Without the
  // clearing, "cdef" of the first line would show through. The length is given because the text
  // contains zero bytes.
  EXPECT_EQ(file.Record(), std::string("ab\0\0    ", 8));
}

TEST_F(AsciiDriverTest, OemAttributeConvertsLinesBothWays) {
  // 0x81 is u-umlaut in the OEM set, 0xFC in the Windows set.
  WriteFile("oem.txt", "gr\x81n\r\n");
  TextFile file(PathOf("oem.txt"), 10, driver::kDeclaredOem);
  OpenAtStart(file, kReadWriteDenyAll);
  Call(file, op::kNext);
  EXPECT_EQ(file.Line(), "gr\xfcn");
  // The literal is split because "b" and "e" are hex digits and would otherwise be read as part of
  // the escape.
  file.SetRecord(
      "\xfc"
      "ber");
  Call(file, op::kAdd);
  EXPECT_EQ(file.Line(),
            "\xfc"
            "ber");  // the record itself stays as it was
  Call(file, op::kClose);
  // The line read first keeps its bytes, and the added one is stored with 0x81, converted back
  // from 0xFC.
  EXPECT_EQ(ReadFile("oem.txt"),
            "gr\x81n\r\n\x81"
            "ber\r\n");
}

TEST_F(AsciiDriverTest, DeclarationsTheDriverCannotReadAreRefused) {
  WriteFile("d.txt", "x\r\n");
  auto withField = [](driver::FieldEntry field) {
    auto file = std::make_unique<TextFile>("d.txt", 10);
    file->block.fields.push_back(field);
    return file;
  };
  driver::FieldEntry number;
  number.type = driver::field_type::kLong;
  number.element_size = 4;
  // Offset 10 is just past the 10-byte record text, so this number has bytes of its own and is
  // refused. The overlay at offset 2 shares bytes with the text and is accepted.
  number.offset = 10;
  driver::FieldEntry overlay = number;
  overlay.offset = 2;
  driver::FieldEntry bigString;
  bigString.type = driver::field_type::kString;
  bigString.element_size = bigString.string_length = 70000;
  bigString.offset = 10;
  driver::FieldEntry manyDimensions;
  manyDimensions.type = driver::field_type::kString;
  manyDimensions.element_size = manyDimensions.string_length = 1;
  manyDimensions.offset = 10;
  // The limit is tried from both sides: 256 dimensions are refused and 255 are accepted. The
  // record size is tested in the same way further down, with 65,536 and 65,535 bytes.
  manyDimensions.dimensions.assign(256, 1);
  driver::FieldEntry fewerDimensions = manyDimensions;
  fewerDimensions.dimensions.assign(255, 1);

  struct Case {
    const char* name;
    std::unique_ptr<TextFile> file;
    std::int32_t error;
  };
  std::vector<Case> cases;
  cases.push_back({"plain", std::make_unique<TextFile>("d.txt", 10), error::kFileNotFound});
  cases.push_back({"number", withField(number), error::kUnsupportedDataTypeInFile});
  cases.push_back({"number over a string", withField(overlay), error::kFileNotFound});
  cases.push_back({"string too long", withField(bigString), error::kInvalidRecordDeclaration});
  cases.push_back({"256 dimensions", withField(manyDimensions), error::kInvalidRecordDeclaration});
  cases.push_back({"255 dimensions", withField(fewerDimensions), error::kFileNotFound});
  auto keyed = std::make_unique<TextFile>("d.txt", 10);
  keyed->block.keys.resize(1);
  cases.push_back({"a key", std::move(keyed), error::kInvalidRecordDeclaration});
  auto memo = std::make_unique<TextFile>("d.txt", 10);
  memo->block.memos.resize(1);
  cases.push_back({"a memo", std::move(memo), error::kInvalidRecordDeclaration});
  auto huge = std::make_unique<TextFile>("d.txt", 65536);
  cases.push_back({"65,536 bytes", std::move(huge), error::kInvalidRecordDeclaration});
  auto largest = std::make_unique<TextFile>("d.txt", 65535);
  cases.push_back({"65,535 bytes", std::move(largest), error::kFileNotFound});

  // The names are relative to another directory, so a usable declaration
  // gets as far as not finding the file.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.file->block.name = PathOf("missing/d.txt");
    Call(*c.file, op::kOpen, {kReadDenyAll});
    const std::int32_t posted = driver::LastError();
    // A missing directory may be reported as a path or as a file not found. Both mean that the
    // declaration passed, so they are treated as one.
    EXPECT_EQ(posted == error::kPathNotFound ? error::kFileNotFound : posted, c.error);
    EXPECT_EQ(c.file->block.state, nullptr);
  }
}

// Any bytes at all read without a fault, whatever the record size, tab
// setting, terminator and buffering: the lines cover the text up to the
// first byte 26, one after another.
TEST_F(AsciiDriverTest, RandomFilesReadLineByLineWithoutGapsOrOverlaps) {
  // The fixed seed gives the same rounds on every run, so a failing round number can be
  // reproduced. One more draw anywhere changes what follows it.
  std::mt19937 random(8081);
  const char* terminators[] = {"", "ENDOFRECORD=1,10", "ENDOFRECORD=1,26", "ENDOFRECORD=0",
                               "ENDOFRECORD=3,13,13,10"};
  const char* buffering[] = {"", "QUICKSCAN=OFF", "FILEBUFFERS=1", "FILEBUFFERS=0"};
  const std::int32_t modes[] = {kReadDenyAll, kReadDenyNone, kReadDenyWrite, 0};
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE(round);
    std::string contents(random() % 5000, '\0');
    const bool text = random() % 2 == 0;
    for (char& byte : contents) {
      const unsigned value = random();
      // Half of the rounds use six characters, which makes blanks, tabs and line ends frequent.
      // The others use every byte value, byte 26 included.
      byte = text ? "ab \t\r\n"[value % 6] : static_cast<char>(value & 0xFF);
    }
    // This can add up to 69,999 bytes without a line end, far more than the largest record of 300.
    if (random() % 4 == 0) contents.append(random() % 70000, 'L');  // one very long line
    WriteFile("r.bin", contents);

    TextFile file(PathOf("r.bin"), 1 + random() % 300);
    // The settings run from -10 to 10 and so cover columns, dropped tabs and fixed numbers of
    // blanks.
    file.block.option = "/TAB=" + std::to_string(static_cast<int>(random() % 21) - 10);
    ASSERT_EQ(Call(file, op::kOpen, {modes[random() % std::size(modes)]}), 0);
    const char* terminator = terminators[random() % std::size(terminators)];
    CallText(file, op::kSend, {terminator});
    CallText(file, op::kSend, {buffering[random() % std::size(buffering)]});
    Call(file, op::kSetFile);

    // The pointer the next line must have. A line at 1 that took 4 bytes puts the following one at
    // 5, so a gap or an overlap shows at once.
    std::uint64_t expected = 1;
    // The largest file has 4,999 + 69,999 = 74,998 bytes and a line takes at least one, so 80,000
    // steps are enough to reach the end.
    for (int guard = 0; guard <= 80000; ++guard) {
      Call(file, op::kNext);
      if (driver::LastError() != 0) break;
      ASSERT_EQ(static_cast<std::uint64_t>(Call(file, op::kPointerFile)), expected);
      const std::int32_t took = Call(file, op::kBytes);
      // A line that took nothing would be read again and again without end.
      ASSERT_GT(took, 0);
      expected += static_cast<std::uint64_t>(took);
    }
    EXPECT_EQ(driver::LastError(), error::kRecordNotAvailable);
    const std::size_t mark = contents.find('\x1a');
    // The index of the mark equals the number of bytes before it. For "ab" and a mark that is 2,
    // and `expected` ends at 3, one past the text.
    const std::uint64_t textEnd = mark == std::string::npos ? contents.size() : mark;
    // A terminator may end in the mark itself and take it.
    // A terminator of byte 26 takes the marks it meets inside lines.
    if (terminator != std::string("ENDOFRECORD=1,26")) {
      EXPECT_EQ(expected - 1, textEnd);
    }
    EXPECT_EQ(Call(file, op::kEof), 1);

    for (int probe = 0; probe < 20; ++probe) {
      // The pointers run from 0 to two past the end. Their results are not checked: the point is
      // that reading at an arbitrary byte does no harm.
      Call(file, op::kGetByPointer, {static_cast<std::int32_t>(random() % (contents.size() + 3))});
    }
    Call(file, op::kClose);
    // Probes past the end post errors, and a successful close must clear them.
    EXPECT_EQ(driver::LastError(), 0);
  }
}

}  // namespace
}  // namespace songloft::text
