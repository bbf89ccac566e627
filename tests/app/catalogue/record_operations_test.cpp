// The record operations on real files: cascades of deletes and renumbering
// inside one transaction, failures injected at each step leaving every file
// as it was, the messages they show, and recording numbers that a child's
// 16-bit link cannot hold; a recording's cover file follows it as its
// children do.
#include "app/catalogue/RecordOperations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <latch>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/catalogue/CatalogueFileId.h"
#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/OpenSharedFile.h"
#include "app/catalogue/UsageCounts.h"
#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "support/CatalogueFixture.h"

namespace songloft::app {
namespace {

namespace op = driver::op;
namespace error = driver::error;

// Every record of the three files, read through blocks of the test's own.
struct Contents {
  // Rows are (reference number, title). ReadFile sorts the rows of each file, so two snapshots
  // compare equal whatever order the driver returned the records in.
  std::vector<std::tuple<int32_t, std::string>> recordings;
  // Rows are (link, details), the link being the number of the recording the performer belongs to.
  std::vector<std::tuple<int32_t, std::string>> performers;
  // Rows are (link, track number, title), so sorting groups the tracks by recording and then
  // orders them by number.
  std::vector<std::tuple<int32_t, int32_t, std::string>> tracks;
  std::vector<std::string> covers;  // "NAME=CONTENT" of every file in covers/
  bool operator==(const Contents&) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Contents. Without it a failed comparison would print raw bytes instead of the rows.
void PrintTo(const Contents& contents, std::ostream* out) {
  *out << "recordings";
  for (const auto& [number, title] : contents.recordings) *out << " " << number << ":" << title;
  *out << "; performers";
  for (const auto& [link, details] : contents.performers) *out << " " << link << ":" << details;
  *out << "; tracks";
  for (const auto& [link, number, title] : contents.tracks) {
    *out << " " << link << "/" << number << ":" << title;
  }
  *out << "; covers";
  for (const std::string& cover : contents.covers) *out << " " << cover;
}

// Reads the covers directory relative to the working directory and returns an empty list when it
// does not exist, which is the state before the first WriteCover.
std::vector<std::string> ReadCovers() {
  std::vector<std::string> covers;
  // Passing an error code makes a missing directory yield an empty iteration rather than an
  // exception; the code itself is not looked at.
  std::error_code none;
  for (const auto& entry : std::filesystem::directory_iterator("covers", none)) {
    std::ifstream in(entry.path(), std::ios::binary);
    covers.push_back(entry.path().filename().string() + "=" +
                     std::string(std::istreambuf_iterator<char>(in), {}));
  }
  // Directory iteration has no specified order, so the names are sorted to make lists comparable
  // with each other and with literal ones.
  std::sort(covers.begin(), covers.end());
  return covers;
}

void WriteCover(const char* name, const char* content) {
  std::filesystem::create_directories("covers");
  // The stream is a temporary, so the file is flushed and closed by the end of this statement and
  // later steps see its full content.
  std::ofstream(std::filesystem::path("covers") / name, std::ios::binary) << content;
}

// Walks one whole file and turns each record into a row. Its block and buffer are local, so the
// calling thread's own buffers and position stay as they were, and failures injected into the
// thread's blocks do not reach these reads.
template <typename Record, typename Row>
std::vector<Row> ReadFile(const FileDeclaration& declaration, Row (*row)(const Record&)) {
  Record record{};
  driver::FileControlBlock block;
  // Ties the local record to the block: each successful kNext below fills this one buffer, so row
  // must copy what it needs, as FieldText into a std::string does, before the next read overwrites
  // it.
  Declare(declaration, reinterpret_cast<uint8_t*>(&record), block);
  std::vector<Row> rows;
  // The open is shared because snapshots are also taken while the procedure thread has the same
  // files in use. A failed open is reported but does not stop the function, which then goes on to
  // whatever rows it can read.
  EXPECT_EQ(driver::Perform(block, op::kOpen, {kSharedOpenMode}).error, 0);
  // Positions at the start of the file before the loop. The loop ends on whatever error kNext
  // gives first, so a read error would show as missing rows and not as an error of its own.
  driver::Perform(block, op::kSetFile);
  while (driver::Perform(block, op::kNext).error == 0) rows.push_back(row(record));
  driver::Perform(block, op::kClose);
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Snapshot of the three files and the covers, taken before and after an operation. Comparing whole
// snapshots catches changes to records an operation had no business touching, not just the ones it
// was asked about.
Contents ReadContents() {
  Contents contents;
  contents.recordings = ReadFile<RecordingsRecord, std::tuple<int32_t, std::string>>(
      kRecordingsDeclaration, +[](const RecordingsRecord& r) {
        return std::tuple<int32_t, std::string>(r.reference_number, FieldText(r.title));
      });
  contents.performers = ReadFile<PerformersRecord, std::tuple<int32_t, std::string>>(
      kPerformersDeclaration, +[](const PerformersRecord& r) {
        return std::tuple<int32_t, std::string>(r.reference_number, FieldText(r.performersDetails));
      });
  contents.tracks = ReadFile<TracksRecord, std::tuple<int32_t, int32_t, std::string>>(
      kTracksDeclaration, +[](const TracksRecord& r) {
        return std::tuple<int32_t, int32_t, std::string>(r.reference_number, r.track_number,
                                                         FieldText(r.title));
      });
  contents.covers = ReadCovers();
  return contents;
}

void AddRecording(int32_t number, const char* title) {
  // Starts from an empty record so that no field from an earlier add or read is carried into the
  // new one. The other two add functions do the same.
  Recordings().record = RecordingsRecord{};
  Recordings().record.reference_number = number;
  AssignText(Recordings().record.title, title);
  EXPECT_EQ(driver::Perform(Recordings().block, op::kAdd).error, 0);
}

void AddPerformer(int32_t link, const char* details) {
  Performers().record = PerformersRecord{};
  // The link field has 16 bits, so callers pass a value that fits. -25536 is stored as it is,
  // while 40000 would be narrowed to that same -25536.
  Performers().record.reference_number = static_cast<int16_t>(link);
  AssignText(Performers().record.performersDetails, details);
  EXPECT_EQ(driver::Perform(Performers().block, op::kAdd).error, 0);
}

void AddTrack(int32_t link, int16_t number, const char* title) {
  Tracks().record = TracksRecord{};
  Tracks().record.reference_number = static_cast<int16_t>(link);
  Tracks().record.track_number = number;
  AssignText(Tracks().record.title, title);
  EXPECT_EQ(driver::Perform(Tracks().block, op::kAdd).error, 0);
}

// Reads the recording into the buffer, as the form has it.
void SelectRecording(int32_t number) {
  // The key lookup takes its value from the buffer, so the number goes in first. On success the
  // rest of the buffer is replaced by the stored record, and any edits a test wants must follow
  // this call.
  Recordings().record.reference_number = number;
  EXPECT_EQ(driver::Perform(Recordings().block, op::kGetByKey, {kRecordingsByReference}).error, 0);
}

// Reads the first performer (track) whose text is `text` into the buffer.
template <typename File, typename Text>
void SelectChild(File& file, Text text_of, const char* text) {
  // Scans from the start and stops on the match, leaving that record in the thread's buffer as the
  // one the next operation acts on. Texts are unique within each file of AddCatalogue, so "first"
  // is not ambiguous there.
  driver::Perform(file.block, op::kSetFile);
  while (driver::Perform(file.block, op::kNext).error == 0) {
    if (FieldText(text_of(file.record)) == text) return;
  }
  // Reached only when the scan ran out without a match; the test is marked failed but goes on with
  // whatever the buffer holds.
  ADD_FAILURE() << "no child " << text;
}
void SelectPerformer(const char* details) {
  // The lambda names the field to compare, since performers and tracks keep their text in
  // different members. Returning a span avoids copying the field for each record scanned.
  SelectChild(
      Performers(), [](PerformersRecord& r) { return std::span<const char>(r.performersDetails); },
      details);
}
void SelectTrack(const char* title) {
  SelectChild(
      Tracks(), [](TracksRecord& r) { return std::span<const char>(r.title); }, title);
}

// Takes one use of each file for the calling thread. It must be matched by ReleaseAll on the same
// thread; the window thread in the test of records changed elsewhere makes its own pair.
void UseAll() {
  for (CatalogueFileId file : kCatalogueFileIds) EXPECT_TRUE(UseFile(file));
}
void ReleaseAll() {
  for (CatalogueFileId file : kCatalogueFileIds) ReleaseFile(file);
}

// Recordings 4, 5, 6 and 7; 5 has two performers and three tracks; 5 and 6
// have covers (the moves never read them as images).
void AddCatalogue() {
  // The two covers have different extensions, so a test can tell that a renumbered recording keeps
  // its own: 5.jpg becomes 9.jpg and 6.png becomes 9.png.
  WriteCover("5.jpg", "cover of 5");
  WriteCover("6.png", "cover of 6");
  AddRecording(4, "MILES AHEAD");
  AddRecording(5, "KIND OF BLUE");
  AddRecording(6, "BLUE TRAIN");
  // Recording 7 has no performer, track or cover, and 4 has a performer but no track, which gives
  // the cascades empty sets to work through.
  AddRecording(7, "NO CHILDREN");
  AddPerformer(4, "GIL EVANS");
  AddPerformer(5, "MILES DAVIS");
  AddPerformer(5, "BILL EVANS");
  AddPerformer(6, "JOHN COLTRANE");
  AddTrack(5, 1, "SO WHAT");
  AddTrack(5, 2, "FREDDIE FREELOADER");
  AddTrack(5, 3, "BLUE IN GREEN");
  AddTrack(6, 1, "BLUE TRAIN");
}

class RecordOperationsTest : public testing::ProcedureTest {
 protected:
  // Runs body on a procedure thread with the files in use and the catalogue
  // added.
  void Run(const std::function<void()>& body) {
    // The order matters: the files are in use before records are added, the snapshot is taken
    // after the catalogue is complete and before body changes it, and the files are released last
    // so that body can still read buffers and usage counts.
    RunProcedure([&] {
      UseAll();
      AddCatalogue();
      before_ = ReadContents();
      body();
      ReleaseAll();
    });
  }

  // Texts of the message boxes in the order the fixture holds them. Comparing against a
  // one-element vector therefore checks both the wording and that no second box was shown.
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const auto& box : Boxes()) texts.push_back(box.text);
    return texts;
  }

  // State of the files and covers just before body ran. Records or covers that body itself adds
  // are not in it unless body takes the snapshot again.
  Contents before_;
};

// Each case makes the lock that starts the transaction fail, then checks the return value, the
// message, the usage count and the files.
TEST_F(RecordOperationsTest, AFrameThatCannotStartIsReportedAndChangesNothing) {
  struct Case {
    const char* what;
    int (*operation)();
    // The file whose lock fails. It is the one the operation works on, and the one named in the
    // expected message.
    CatalogueFileId framed_first;
    // Brings the record into the buffer and, for updates, edits it there. Without an edit a write
    // that slipped through would store identical data and the final comparison could not notice
    // it.
    void (*select)();
    const char* text;
  };
  const Case cases[] = {
      {"DeleteRecording", [] { return DeleteRecording(); }, CatalogueFileId::kRecordings,
       [] { SelectRecording(5); },
       "Error: (Unable To Log Transaction (48)) attempting to frame the delete transaction on "
       "RECORDINGS.  Delete transaction cancelled."},
      {"UpdateRecording", [] { return UpdateRecording(5); }, CatalogueFileId::kRecordings,
       [] {
         SelectRecording(5);
         // The buffer now carries the new number 9, while the old number 5 reaches UpdateRecording
         // as its argument; the operation needs both to find the children to move.
         Recordings().record.reference_number = 9;
         AssignText(Recordings().record.title, "CHANGED");
       },
       "Error: (Unable To Log Transaction (48)) attempting to frame the update transaction on "
       "RECORDINGS.  Update transaction cancelled."},
      {"DeletePerformer", [] { return DeletePerformer(); }, CatalogueFileId::kPerformers,
       [] { SelectPerformer("BILL EVANS"); },
       "Error: (Unable To Log Transaction (48)) attempting to frame the delete transaction on "
       "PERFORMERS.  Delete transaction cancelled."},
      {"UpdatePerformer", [] { return UpdatePerformer(); }, CatalogueFileId::kPerformers,
       [] {
         SelectPerformer("BILL EVANS");
         AssignText(Performers().record.performersDetails, "CHANGED");
       },
       "Error: (Unable To Log Transaction (48)) attempting to frame the update transaction on "
       "PERFORMERS.  Update transaction cancelled."},
      {"DeleteTrack", [] { return DeleteTrack(); }, CatalogueFileId::kTracks,
       [] { SelectTrack("SO WHAT"); },
       "Error: (Unable To Log Transaction (48)) attempting to frame the delete transaction on "
       "TRACKS.  Delete transaction cancelled."},
      {"UpdateTrack", [] { return UpdateTrack(); }, CatalogueFileId::kTracks,
       [] {
         SelectTrack("SO WHAT");
         AssignText(Tracks().record.title, "CHANGED");
       },
       "Error: (Unable To Log Transaction (48)) attempting to frame the update transaction on "
       "TRACKS.  Update transaction cancelled."},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    // GoogleTest has already run SetUp for the test and will run TearDown after it. Calling them
    // in this order gives each case a fresh fixture and keeps the calls paired.
    TearDown();
    SetUp();
    // Neither 0 nor 1, so a body that never ran cannot be mistaken for a success or an expected
    // failure.
    int result = -1;
    int children_in_use = -1;
    Run([&] {
      // Selecting comes before the injection, so the reads that prepare the buffer go through the
      // thread's block before it is set to fail.
      test.select();
      // Another station holds the file's lock.
      testing::InjectFailure(
          {&ThreadBlock(test.framed_first), op::kLockSeconds, 1, error::kFileIsAlreadyLocked});
      result = test.operation();
      // Read inside body, before Run releases the files. UseAll accounts for one use, so a count
      // of 2 would mean the operation kept a use of its own.
      children_in_use = UsageCount(CatalogueFileId::kPerformers);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(children_in_use, 1) << "the operation released what it used";
    // The injected error is "file already locked", yet the message carries 48: the user is told
    // that the transaction could not start, not why the lock failed.
    EXPECT_EQ(Texts(), std::vector<std::string>{test.text});
    EXPECT_EQ(ReadContents(), before_);
  }
}

// The same refusal as in the injected case, but brought about by a real lock. Three latches fix
// the order: the catalogue exists, the other open locks RECORDINGS, the delete fails, and then the
// lock is given up.
TEST_F(RecordOperationsTest, ARecordingLockedByAnotherOpenIsNotDeleted) {
  // Another open of RECORDINGS, on a thread of its own, holds the table lock
  // for as long as the delete waits for it.
  std::latch created(1);
  std::latch locked(1);
  std::latch done(1);
  int32_t lock_error = -1;
  std::thread other([&] {
    // Opening has to wait until the procedure thread has created the files and added the
    // catalogue.
    created.wait();
    RecordingsRecord record{};
    driver::FileControlBlock block;
    Declare(kRecordingsDeclaration, reinterpret_cast<uint8_t*>(&record), block);
    lock_error = driver::Perform(block, op::kOpen, {kSharedOpenMode}).error;
    if (lock_error == 0) lock_error = driver::Perform(block, op::kLock).error;
    // Counted down even when the open or the lock failed, since the procedure thread waits for it
    // and would otherwise hang. The failure is kept in lock_error and checked at the end.
    locked.count_down();
    done.wait();
    driver::Perform(block, op::kUnlock);
    driver::Perform(block, op::kClose);
  });
  int result = -1;
  Run([&] {
    created.count_down();
    locked.wait();
    SelectRecording(5);
    result = DeleteRecording();
  });
  // Released only after Run has returned, so the lock is held for the whole of the delete.
  done.count_down();
  other.join();
  // Checked after the join for two reasons: the other thread has finished writing lock_error, and
  // a fatal assertion that returned with the thread still joinable would terminate the program.
  ASSERT_EQ(lock_error, 0);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Texts(), std::vector<std::string>{
                         "Error: (Unable To Log Transaction (48)) attempting to frame the delete "
                         "transaction on RECORDINGS.  Delete transaction cancelled."});
  EXPECT_EQ(ReadContents(), before_);
}

// Covers a recording with both kinds of children and a cover, one with a performer only, and one
// with nothing attached. The lists in the cases are in alphabetical order, to match the sorting
// below.
TEST_F(RecordOperationsTest, DeletingARecordingDeletesItsPerformersAndTracks) {
  struct Case {
    int32_t number;
    std::vector<std::string> performers_left;  // by details
    std::vector<std::string> tracks_left;      // by title
  };
  const Case cases[] = {
      {5, {"GIL EVANS", "JOHN COLTRANE"}, {"BLUE TRAIN"}},
      {4,
       {"BILL EVANS", "JOHN COLTRANE", "MILES DAVIS"},
       {"BLUE IN GREEN", "BLUE TRAIN", "FREDDIE FREELOADER", "SO WHAT"}},
      {7,
       {"BILL EVANS", "GIL EVANS", "JOHN COLTRANE", "MILES DAVIS"},
       {"BLUE IN GREEN", "BLUE TRAIN", "FREDDIE FREELOADER", "SO WHAT"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.number);
    TearDown();
    SetUp();
    int result = -1;
    Run([&] {
      SelectRecording(test.number);
      result = DeleteRecording();
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Boxes().empty());
    const Contents after = ReadContents();
    std::vector<std::tuple<int32_t, std::string>> recordings = before_.recordings;
    // The expected recordings are the snapshot less the deleted number, so the other three must be
    // unchanged.
    std::erase_if(recordings, [&](const auto& row) { return std::get<0>(row) == test.number; });
    EXPECT_EQ(after.recordings, recordings);
    std::vector<std::string> performers, tracks;
    for (const auto& [link, details] : after.performers) performers.push_back(details);
    for (const auto& [link, number, title] : after.tracks) tracks.push_back(title);
    // The snapshot is ordered by link first. For recording 7 that gives GIL EVANS (4) ahead of
    // BILL EVANS (5), so the names are sorted again to match the lists in the cases.
    std::sort(performers.begin(), performers.end());
    std::sort(tracks.begin(), tracks.end());
    EXPECT_EQ(performers, test.performers_left);
    EXPECT_EQ(tracks, test.tracks_left);
    std::vector<std::string> covers = before_.covers;
    std::erase_if(covers, [&](const std::string& cover) {
      // The dot ends the number, so 5 matches "5.jpg=cover of 5" but would not match a cover named
      // 50.jpg. For 4 and 7 nothing matches and both covers must remain.
      return cover.starts_with(std::to_string(test.number) + ".");
    });
    EXPECT_EQ(after.covers, covers);
  }
}

// Each case fails one call of the cascade. When the second track delete fails, the first has
// already gone through, so an unchanged snapshot shows that it was rolled back and that 5.jpg is
// still there.
TEST_F(RecordOperationsTest, AFailureDuringADeleteLeavesEveryRecordInPlace) {
  struct Case {
    const char* what;
    CatalogueFileId file;
    int32_t code;
    // Which call of this kind on this file fails, counting from 1.
    int nth;
    int32_t error;
    std::string text;
  };
  const Case cases[] = {
      {"second track delete", CatalogueFileId::kTracks, op::kDelete, 2, error::kAccessDenied,
       "An error (Access Denied (5)) was experienced when attempting to delete a record from the "
       "file TRACKS."},
      {"reading the tracks", CatalogueFileId::kTracks, op::kNext, 2, error::kAccessDenied,
       "Error: (Access Denied (5)) attempting to access a record from the TRACKS file.  returning "
       "to previous window."},
      {"first performer delete", CatalogueFileId::kPerformers, op::kDelete, 1,
       error::kRecordNotAvailable,
       "An error (Record Not Available (33)) was experienced when attempting to delete a record "
       "from the file PERFORMERS."},
      {"the recording itself", CatalogueFileId::kRecordings, op::kDelete, 1, error::kAccessDenied,
       "An error (Access Denied (5)) was experienced when attempting to delete a record from the "
       "file RECORDINGS."},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    TearDown();
    SetUp();
    int result = -1;
    Run([&] {
      SelectRecording(5);
      // Set inside body because ThreadBlock gives the calling thread's block, and after
      // SelectRecording so that its lookup is not counted.
      testing::InjectFailure({&ThreadBlock(test.file), test.code, test.nth, test.error});
      result = DeleteRecording();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{test.text});
    EXPECT_EQ(ReadContents(), before_);
  }
}

// Moves recording 5 to the unused number 9, once without a failure and then with one failing call
// at a time. In the "second track" case the first track already carries link 9 when the error
// comes, and must be back under 5 afterwards.
TEST_F(RecordOperationsTest, RenumberingMovesPerformersAndTracksTogetherOrNotAtAll) {
  struct Case {
    const char* what;
    CatalogueFileId file;  // where a failure is injected
    int32_t code;          // 0: no failure
    int nth;
    int32_t error;
    std::string text;
  };
  const Case cases[] = {
      {"no failure", CatalogueFileId::kTracks, 0, 1, 0, ""},
      {"second track", CatalogueFileId::kTracks, op::kPut, 2, error::kAccessDenied,
       "An error (Access Denied (5)) was experienced when attempting to update a record from the "
       "file.  Probable Cause: TRACKS."},
      {"first performer", CatalogueFileId::kPerformers, op::kPut, 1, error::kAccessDenied,
       "An error (Access Denied (5)) was experienced when attempting to update a record from the "
       "file.  Probable Cause: PERFORMERS."},
      {"reading the performers", CatalogueFileId::kPerformers, op::kNext, 2, error::kAccessDenied,
       "Error: (Access Denied (5)) attempting to access a record from the PERFORMERS file.  "
       "returning to previous window."},
      {"the recording changed elsewhere", CatalogueFileId::kRecordings, op::kPut, 1,
       error::kRecordChangedByAnotherStation,
       "An error (Record Changed By Another Station (89)) was experienced when attempting to "
       "update a record from the file.  Probable Cause: Record Changed by Another Station."},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    TearDown();
    SetUp();
    int result = -1;
    Run([&] {
      SelectRecording(5);
      Recordings().record.reference_number = 9;
      if (test.code != 0) {
        testing::InjectFailure({&ThreadBlock(test.file), test.code, test.nth, test.error});
      }
      result = UpdateRecording(5);
    });
    if (test.code != 0) {
      // A record changed by another station has a return value of its own, so the caller can tell
      // it from the other failures, which give 1.
      EXPECT_EQ(result,
                test.error == error::kRecordChangedByAnotherStation ? kChangedElsewhere : 1);
      EXPECT_EQ(Texts(), std::vector<std::string>{test.text});
      EXPECT_EQ(ReadContents(), before_);
      continue;
    }
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Boxes().empty());
    // The expected state is the snapshot with 5 replaced by 9 in all three files and nothing else
    // altered.
    Contents expected = before_;
    for (auto& row : expected.recordings) {
      if (std::get<0>(row) == 5) std::get<0>(row) = 9;
    }
    for (auto& row : expected.performers) {
      if (std::get<0>(row) == 5) std::get<0>(row) = 9;
    }
    for (auto& row : expected.tracks) {
      if (std::get<0>(row) == 5) std::get<0>(row) = 9;
    }
    // Replacing 5 by 9 breaks the order: the recordings become 4, 9, 6, 7 and have to be sorted to
    // 4, 6, 7, 9 before they can equal a fresh snapshot.
    std::sort(expected.recordings.begin(), expected.recordings.end());
    std::sort(expected.performers.begin(), expected.performers.end());
    std::sort(expected.tracks.begin(), expected.tracks.end());
    // The cover keeps its content and extension under the new number, and now sorts after 6.png.
    expected.covers = {"6.png=cover of 6", "9.jpg=cover of 5"};
    EXPECT_EQ(ReadContents(), expected);
  }
}

TEST_F(RecordOperationsTest, ARenumberedRecordingTakesItsOwnCoverNotOneLeftUnderTheNewNumber) {
  int result = -1;
  Run([&] {
    // A cover for which no recording exists. If it stayed, recording 9 would have two covers,
    // 9.gif and 9.png, so the expected list has only the one that came from 6.
    WriteCover("9.gif", "left under 9");
    SelectRecording(6);
    Recordings().record.reference_number = 9;
    result = UpdateRecording(6);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadContents().covers,
            (std::vector<std::string>{"5.jpg=cover of 5", "9.png=cover of 6"}));
}

TEST_F(RecordOperationsTest, ChangingARecordingWithoutChangingItsNumberTouchesNoChild) {
  int result = -1;
  int child_calls = -1;
  Run([&] {
    SelectRecording(5);
    AssignText(Recordings().record.title, "KIND OF BLUE (LEGACY EDITION)");
    // Counts every call that reaches the children.
    testing::InjectFailure({&Performers().block, 0, 0, 0});
    // The injection above names the performers' block only, so the tracks' block is pointed at the
    // same dispatch by hand to have its calls counted as well. With code and error both 0, no
    // failure is asked for.
    Tracks().block.dispatch = &testing::FailingDispatch;
    result = UpdateRecording(5);
    child_calls = 0;
    // The operations that position on, read, write or delete a record. Calls such as a lock are
    // not among them and would not be counted here.
    for (int32_t code : {op::kSetKeyValue, op::kNext, op::kPut, op::kDelete}) {
      child_calls +=
          testing::CallsOf(&Performers().block, code) + testing::CallsOf(&Tracks().block, code);
    }
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(child_calls, 0);
  Contents expected = before_;
  // The number stays the same, so the changed title cannot move the row and no new sort is needed.
  for (auto& row : expected.recordings) {
    if (std::get<0>(row) == 5) std::get<1>(row) = "KIND OF BLUE (LEGACY EDITION)";
  }
  EXPECT_EQ(ReadContents(), expected);
}

TEST_F(RecordOperationsTest, PerformerAndTrackOperationsChangeOnlyTheirRecord) {
  struct Case {
    const char* what;
    std::function<void()> select;
    int (*operation)();
    CatalogueFileId file;  // where a failure is injected
    int32_t code;          // 0: no failure
    int32_t error;
    std::string text;
    // Applied to the snapshot only when code is 0, which is why the failing cases can leave it
    // null.
    std::function<void(Contents&)> change;  // what a success changes
  };
  const Case cases[] = {
      {"delete a performer", [] { SelectPerformer("BILL EVANS"); },
       [] { return DeletePerformer(); }, CatalogueFileId::kPerformers, 0, 0, "",
       [](Contents& c) {
         // Erases by full row, link included; BILL EVANS belongs to recording 5.
         std::erase(c.performers, std::tuple<int32_t, std::string>(5, "BILL EVANS"));
       }},
      {"update a track",
       [] {
         SelectTrack("SO WHAT");
         AssignText(Tracks().record.title, "SO WHAT (TAKE 2)");
       },
       [] { return UpdateTrack(); }, CatalogueFileId::kTracks, 0, 0, "",
       [](Contents& c) {
         // Link and track number come before the title in a row, so a new title leaves the sort
         // order as it is.
         for (auto& row : c.tracks) {
           if (std::get<2>(row) == "SO WHAT") std::get<2>(row) = "SO WHAT (TAKE 2)";
         }
       }},
      {"a failed track delete", [] { SelectTrack("SO WHAT"); }, [] { return DeleteTrack(); },
       CatalogueFileId::kTracks, op::kDelete, error::kAccessDenied,
       "An error (Access Denied (5)) was experienced when attempting to delete a record from the "
       "file TRACKS.",
       nullptr},
      {"a performer changed elsewhere",
       [] {
         SelectPerformer("MILES DAVIS");
         AssignText(Performers().record.performersDetails, "M. DAVIS");
       },
       [] { return UpdatePerformer(); }, CatalogueFileId::kPerformers, op::kPut,
       error::kRecordChangedByAnotherStation,
       "An error (Record Changed By Another Station (89)) was experienced when attempting to "
       "update a record from the file.  Probable Cause: Record Changed by Another Station.",
       nullptr},
      {"a failed performer update",
       [] {
         SelectPerformer("MILES DAVIS");
         AssignText(Performers().record.performersDetails, "M. DAVIS");
       },
       [] { return UpdatePerformer(); }, CatalogueFileId::kPerformers, op::kPut,
       error::kAccessDenied,
       "An error (Access Denied (5)) was experienced when attempting to update a record from the "
       "file.  Probable Cause: PERFORMERS.",
       nullptr},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    TearDown();
    SetUp();
    int result = -1;
    Run([&] {
      test.select();
      if (test.code != 0) {
        testing::InjectFailure({&ThreadBlock(test.file), test.code, 1, test.error});
      }
      result = test.operation();
    });
    // A failing case leaves this copy untouched, so the one comparison at the end serves both
    // outcomes: exactly the one change, or none.
    Contents expected = before_;
    if (test.code == 0) {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(Boxes().empty());
      test.change(expected);
    } else {
      EXPECT_EQ(result,
                test.error == error::kRecordChangedByAnotherStation ? kChangedElsewhere : 1);
      EXPECT_EQ(Texts(), std::vector<std::string>{test.text});
    }
    EXPECT_EQ(ReadContents(), expected);
  }
}

// The text a case changes in a file's buffer: a recording's title, a
// performer's details, a track's title.
void SetText(CatalogueFileId file, const char* text) {
  switch (file) {
    case CatalogueFileId::kRecordings:
      AssignText(Recordings().record.title, text);
      break;
    case CatalogueFileId::kPerformers:
      AssignText(Performers().record.performersDetails, text);
      break;
    case CatalogueFileId::kTracks:
      AssignText(Tracks().record.title, text);
      break;
  }
}

// Each case reads a record, lets a second thread write it, and then updates or deletes it with the
// copy taken at the first read. The operation must refuse when text or notes differ from that
// copy, and go ahead when they do not.
TEST_F(RecordOperationsTest, ARecordChangedSinceTheFormReadItIsNeitherWrittenNorDeleted) {
  // What the other window alters before it writes. With kNothing it still writes the record, so a
  // write that changes no data must not count as a change.
  enum class Other { kNothing, kText, kNotes };
  struct Case {
    const char* what;
    CatalogueFileId file;
    void (*select)();
    int (*operation)(const RecordAsRead*);
    Other other;
    const char* text;  // the message shown, "" for none
  };
  const char kUpdateText[] =
      "An error (Record Changed By Another Station (89)) was experienced when attempting to "
      "update a record from the file.  Probable Cause: Record Changed by Another Station.";
  const Case cases[] = {
      {"a recording's title", CatalogueFileId::kRecordings, [] { SelectRecording(5); },
       [](const RecordAsRead* read) { return UpdateRecording(5, read); }, Other::kText,
       kUpdateText},
      {"a recording's notes", CatalogueFileId::kRecordings, [] { SelectRecording(5); },
       [](const RecordAsRead* read) { return UpdateRecording(5, read); }, Other::kNotes,
       kUpdateText},
      {"a recording nobody else changed", CatalogueFileId::kRecordings, [] { SelectRecording(5); },
       [](const RecordAsRead* read) { return UpdateRecording(5, read); }, Other::kNothing, ""},
      {"a recording deleted", CatalogueFileId::kRecordings, [] { SelectRecording(5); },
       &DeleteRecording, Other::kText,
       "An error (Record Changed By Another Station (89)) was experienced when attempting to "
       "delete a record from the file RECORDINGS."},
      {"a performer", CatalogueFileId::kPerformers, [] { SelectPerformer("MILES DAVIS"); },
       &UpdatePerformer, Other::kText, kUpdateText},
      {"a performer's notes, deleted", CatalogueFileId::kPerformers,
       [] { SelectPerformer("MILES DAVIS"); }, &DeletePerformer, Other::kNotes,
       "An error (Record Changed By Another Station (89)) was experienced when attempting to "
       "delete a record from the file PERFORMERS."},
      {"a track", CatalogueFileId::kTracks, [] { SelectTrack("SO WHAT"); }, &UpdateTrack,
       Other::kText, kUpdateText},
      {"a track deleted", CatalogueFileId::kTracks, [] { SelectTrack("SO WHAT"); }, &DeleteTrack,
       Other::kText,
       "An error (Record Changed By Another Station (89)) was experienced when attempting to "
       "delete a record from the file TRACKS."},
      {"a track nobody else changed, deleted", CatalogueFileId::kTracks,
       [] { SelectTrack("SO WHAT"); }, &DeleteTrack, Other::kNothing, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    TearDown();
    SetUp();
    int result = -1;
    Contents after_other;
    Run([&] {
      test.select();
      // The copy is taken before the other thread starts and before this one edits its buffer. The
      // notes are kept beside the record's bytes, because a change to the notes alone would not
      // show in those bytes.
      uint8_t* record = ThreadRecord(test.file);
      const RecordAsRead as_read{
          std::vector<uint8_t>(record, record + DeclarationOf(test.file).record_length),
          ThreadNotes(test.file)};
      // Another window, with its own copy of the files, changes the record.
      std::thread other([&] {
        // Files are used per thread, so this thread has to take them, select the record into its
        // own buffer and release them itself. The first thread's buffer keeps the older text
        // meanwhile.
        UseAll();
        test.select();
        if (test.other == Other::kText) SetText(test.file, "THEIRS");
        if (test.other == Other::kNotes) ThreadNotes(test.file) = "their notes";
        EXPECT_EQ(driver::Perform(ThreadBlock(test.file), op::kPut).error, 0);
        ReleaseAll();
      });
      // Joining here makes the other write complete before this thread edits and saves, so the
      // outcome does not depend on timing.
      other.join();
      // Snapshots hold no notes, so after a change of notes this equals the earlier state. The
      // comparisons below show whether this thread's own edit or delete got through.
      after_other = ReadContents();
      // Done for deletes too. The buffer then differs from the stored record, so the delete that
      // must succeed shows that as_read is what gets compared, not the edited buffer.
      SetText(test.file, "MINE");
      result = test.operation(&as_read);
    });
    if (test.other == Other::kNothing) {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(Boxes().empty());
      // Either the text "MINE" was stored or the track is gone, and both make the files differ
      // from what the other window left.
      EXPECT_NE(ReadContents(), after_other);
    } else {
      EXPECT_EQ(result, kChangedElsewhere);
      EXPECT_EQ(Texts(), std::vector<std::string>{test.text});
      EXPECT_EQ(ReadContents(), after_other);
    }
  }
}

// The link is the number's low 16 bits read as signed: 40000 - 65536 = -25536, and 65541 - 65536 =
// 5. A number can link children when it survives that unchanged and is not 0, so -1 qualifies and
// 32768 does not.
TEST(ChildLinks, HoldTheLowSixteenBitsAndLinkOnlyNumbersThatFit) {
  const struct {
    int32_t number;
    int16_t link;
    bool can_link;
  } cases[] = {
      {1, 1, true},           {32767, 32767, true}, {32768, -32768, false},
      {40000, -25536, false}, {-1, -1, true},       {-32768, -32768, true},
      {-32769, 32767, false}, {65541, 5, false},    {0, 0, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.number);
    EXPECT_EQ(LinkFromReference(test.number), test.link);
    EXPECT_EQ(CanLinkChildren(test.number), test.can_link);
  }
}

TEST_F(RecordOperationsTest, ChildrenNeverMoveUnderANumberTheirLinkCannotHold) {
  struct Case {
    const char* what;
    int32_t from;
    // 65541 is the deceptive one: its low bits are 5, so the children's links would look right
    // while naming recording 5 and not 65541.
    int32_t to;
    // The refusal depends on the children as well as on the number: 40000 is turned down for
    // recording 5 but accepted for 7, which has none.
    bool refused;
  };
  const Case cases[] = {
      {"a recording with children", 5, 40000, true},
      {"to the number that wraps onto another", 5, 65541, true},
      {"to zero, which the reference key leaves out", 5, 0, true},
      {"a recording without children", 7, 40000, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    TearDown();
    SetUp();
    int result = -1;
    Run([&] {
      SelectRecording(test.from);
      Recordings().record.reference_number = test.to;
      result = UpdateRecording(test.from);
    });
    if (test.refused) {
      EXPECT_EQ(result, 1);
      // One message about the number's range, in place of a file error, and the recording itself
      // stays under its old number too.
      EXPECT_EQ(Texts(), std::vector<std::string>{"The value of UNIQUE REFERENCE NUMBER must be "
                                                  "between 1 and 32767."});
      EXPECT_EQ(ReadContents(), before_);
    } else {
      EXPECT_EQ(result, 0);
      Contents expected = before_;
      for (auto& row : expected.recordings) {
        if (std::get<0>(row) == test.from) std::get<0>(row) = test.to;
      }
      std::sort(expected.recordings.begin(), expected.recordings.end());
      EXPECT_EQ(ReadContents(), expected);
    }
  }
}

// A delete that looked for children by the low 16 bits alone would take those of recording -25536
// along with 40000.
TEST_F(RecordOperationsTest, DeletingARecordingAboveTheLinkRangeLeavesOtherRecordingsChildren) {
  int result = -1;
  Run([&] {
    // Link -25536 names recording -25536, which 40000's low bits equal.
    AddRecording(-25536, "LOW BITS");
    AddRecording(40000, "HIGH NUMBER");
    AddPerformer(-25536, "OF LOW BITS");
    AddTrack(-25536, 1, "OF LOW BITS");
    // Run took its snapshot before these four records were added, so it is taken again to include
    // them.
    before_ = ReadContents();
    SelectRecording(40000);
    result = DeleteRecording();
  });
  EXPECT_EQ(result, 0);
  Contents expected = before_;
  // Only recording 40000 may go. The performer and track linked to -25536 stay in the expected
  // state, as does recording -25536 itself.
  std::erase(expected.recordings, std::tuple<int32_t, std::string>(40000, "HIGH NUMBER"));
  EXPECT_EQ(ReadContents(), expected);
}

}  // namespace
}  // namespace songloft::app
