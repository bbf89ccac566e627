// The record operations and their cascades (see RecordOperations.h).
#include "app/catalogue/RecordOperations.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "app/catalogue/CatalogueFileId.h"
#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/StandardMessages.h"
#include "app/catalogue/UsageCounts.h"
#include "app/catalogue/WordIndex.h"
#include "app/covers/CoverFiles.h"
#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "platform/MessageBox.h"
#include "platform/TransactionFrame.h"

namespace songloft::app {
namespace {

namespace op = driver::op;
namespace error = driver::error;

// Each delete or update runs in one transaction frame, so that a record, its children and its word
// index entries are committed or rolled back together. Data travels through the thread's record
// buffers: a delete notes its position and reads the record again inside the frame, while an
// update puts the values already in the buffer once the stored record is found to be as the form
// read it. Failures inside the frame are held by Report and shown by RollBack. Cover moves are
// prepared before the commit and completed after it. Results are 0, 1 or kChangedElsewhere.
constexpr std::string_view kDeleteOperation = "Delete";
constexpr std::string_view kUpdateOperation = "Update";
constexpr std::string_view kChangedElsewhereCause = "Record Changed by Another Station";
constexpr std::string_view kReferenceNumberName = "UNIQUE REFERENCE NUMBER";
// A held message of no number: a sentence of its own (a cover's).
constexpr int kSentence = -1;

// The record's position in key; false when there is none (error posted).
bool PositionInKey(driver::FileControlBlock& block, int32_t key, std::string& position) {
  // The position comes back on the driver's text stack and is popped even after a failure, so
  // position has meaning only when true is returned.
  const int32_t result = driver::Perform(block, op::kPositionKey, {key}).error;
  position = driver::PopText();
  return result == 0;
}

// The position is handed over on the text stack, so the push has to come directly before the
// operation.
int32_t RegetByKey(driver::FileControlBlock& block, int32_t key, const std::string& position) {
  driver::PushText(position);
  return driver::Perform(block, op::kRegetKey, {key}).error;
}

CatalogueFileId FileOf(ChildFile child) {
  return child == ChildFile::kPerformers ? CatalogueFileId::kPerformers : CatalogueFileId::kTracks;
}

int32_t ReferenceKeyOf(ChildFile child) {
  return child == ChildFile::kPerformers ? kPerformersByReference : kTracksByReference;
}

std::string_view NameOf(CatalogueFileId file) {
  return DeclarationOf(file).label;
}

// The result refers to the field in the thread's buffer: assigning to it changes the record that
// the next search or put uses.
int16_t& LinkOf(ChildFile child) {
  return child == ChildFile::kPerformers ? Performers().record.reference_number
                                         : Tracks().record.reference_number;
}

// A failure inside the frame is reported once the frame has ended: a box
// waiting for its answer inside it would keep every other program out of
// the files until then.
struct HeldMessage {
  // 0 means that nothing is held, kSentence that texts[0] is the message and texts[1] its title;
  // other values are standard message numbers.
  int number = 0;
  std::string texts[3];
  int32_t error = 0;
  const driver::FileControlBlock* file = nullptr;
};
// There is one slot per thread, so a second Report before the rollback replaces the first.
thread_local HeldMessage held_message;

void Report(int number, std::string_view t1 = {}, std::string_view t2 = {},
            std::string_view t3 = {}) {
  // The driver's error is captured at once, because the rollback that comes before the display may
  // change it.
  held_message = {number,
                  {std::string(t1), std::string(t2), std::string(t3)},
                  driver::LastError(),
                  driver::FileInError()};
}

void ShowReported() {
  // The slot is emptied before a box appears, so a message is shown once and cannot turn up after
  // a later operation.
  const HeldMessage held = std::exchange(held_message, HeldMessage{});
  if (held.number == 0) return;
  if (held.number == kSentence) {
    platform::Message(held.texts[0] + "|Nothing was changed.", held.texts[1],
                      platform::MessageIcon::Exclamation);
    return;
  }
  // Posting the held error again makes the message speak of the original failure, whatever the
  // rollback left behind.
  driver::PostError(held.error, held.file);
  ShowStandardMessage(held.number, held.texts[0], held.texts[1], held.texts[2]);
}

// The frame has to end first, so that no box waits for its answer while the files are locked.
void RollBack() {
  platform::RollbackTransactionFrame();
  ShowReported();
}

int32_t RecordingNumber() {
  return Recordings().record.reference_number;
}

// Starts the key sequence of child at the children of `owner`; 0 or 1 after
// message 35.
int StartChildren(ChildFile child, int32_t owner) {
  // The buffer supplies the key value, so it is blanked and given the owner's number before the
  // sequence is set. The child record held there until now is lost; its memo text is not cleared
  // here.
  BlankRecord(DeclarationOf(FileOf(child)), ThreadRecord(FileOf(child)));
  LinkOf(child) = LinkFromReference(owner);
  driver::FileControlBlock& block = ThreadBlock(FileOf(child));
  if (driver::Perform(block, op::kSetKeyValue, {ReferenceKeyOf(child)}).error != 0) {
    Report(message::kRecordRetrievalError, NameOf(FileOf(child)));
    return 1;
  }
  return 0;
}

enum class NextChild { kFound, kNoMore, kFailed };

// The children end at the end of the key or at the first record with another number. With entries
// 7, 7, 9 and owner 7 it returns kFound twice, then kNoMore with record 9 in the buffer.
NextChild ReadNextChild(ChildFile child, int32_t owner) {
  const int32_t result = driver::Perform(ThreadBlock(FileOf(child)), op::kNext).error;
  if (result == error::kRecordNotAvailable) return NextChild::kNoMore;
  if (result != 0) {
    Report(message::kRecordRetrievalError, NameOf(FileOf(child)));
    return NextChild::kFailed;
  }
  // The link is widened, not the owner cut: owner 40000 becomes link -25536, which does not equal
  // 40000, so a cascade leaves the children of -25536 alone.
  return static_cast<int32_t>(LinkOf(child)) == owner ? NextChild::kFound : NextChild::kNoMore;
}

// The cause is taken from the last posted error, so no other driver operation may come between the
// failure and this call.
std::string_view UpdateCause(std::string_view file_name) {
  return driver::LastError() == error::kRecordChangedByAnotherStation ? kChangedElsewhereCause
                                                                      : file_name;
}

// Either both files are in use on return or neither is, so a caller calls ReleaseChildren after
// true and nothing after false.
bool UseChildren() {
  if (!UseFile(CatalogueFileId::kPerformers)) return false;
  if (!UseFile(CatalogueFileId::kTracks)) {
    ReleaseFile(CatalogueFileId::kPerformers);
    return false;
  }
  return true;
}

void ReleaseChildren() {
  ReleaseFile(CatalogueFileId::kPerformers);
  ReleaseFile(CatalogueFileId::kTracks);
}

// The word index joins the frame last, so that its changes commit or roll
// back with the records'.
bool BeginFrame(std::initializer_list<CatalogueFileId> files, WordIndexUpkeep& words) {
  // There is one slot more than there are files, for the word index. When Block returns nullptr
  // the frame covers just the files.
  driver::FileControlBlock* blocks[kCatalogueFileCount + 1] = {};
  std::size_t count = 0;
  for (CatalogueFileId file : files) blocks[count++] = &ThreadBlock(file);
  if (driver::FileControlBlock* index = words.Block()) blocks[count++] = index;
  return platform::BeginTransactionFrame(std::span(blocks, count), kRecordOperationLockSeconds);
}

// Recording operations end every failure the same way.
int FailRecordingOperation() {
  // The child files are released after the rollback, since they belong to the frame. Call this
  // only after UseChildren succeeded, or a use is given back that was never taken.
  RollBack();
  ReleaseChildren();
  return 1;
}

// For performers and tracks, whose operations take no use of further files and so have none to
// release.
int FailOperation() {
  RollBack();
  return 1;
}

// Whether the buffer of file, as just read, is the record and notes the
// form read; if not, error 89 is posted.
bool StoredAsRead(CatalogueFileId file, const RecordAsRead* as_read) {
  // Without a form's read there is nothing to compare, and the record counts as unchanged.
  if (as_read == nullptr) return true;
  const uint8_t* record = ThreadRecord(file);
  // The length is tested first, so that std::equal never runs past the end of the thread's record.
  if (as_read->record.size() == DeclarationOf(file).record_length &&
      std::equal(as_read->record.begin(), as_read->record.end(), record) &&
      as_read->notes == ThreadNotes(file)) {
    return true;
  }
  driver::PostError(error::kRecordChangedByAnotherStation, &ThreadBlock(file));
  return false;
}

// Before a put inside the frame: reads the record again under the engine's
// watch and compares it with the form's read (the watch would miss a change
// made before this read, and the notes), then puts the person's values back
// in the buffer. 0 when still as read, else the error (89 when changed).
int32_t CheckStillAsRead(CatalogueFileId file, const RecordAsRead* as_read) {
  if (as_read == nullptr) return 0;
  driver::FileControlBlock& block = ThreadBlock(file);
  uint8_t* record = ThreadRecord(file);
  const std::size_t length = DeclarationOf(file).record_length;
  // Reading the record again overwrites both the buffer and the memo text, which hold the values
  // about to be saved, so both are copied first.
  const std::vector<uint8_t> values(record, record + length);
  const std::string notes = ThreadNotes(file);
  int32_t result = driver::Perform(block, op::kPositionFile).error;
  const std::string position = driver::PopText();
  // The watch must be set before the read: the comparison covers changes made before this read,
  // the watch those between it and the put.
  if (result == 0) result = driver::Perform(block, op::kWatch).error;
  if (result == 0) {
    driver::PushText(position);
    result = driver::Perform(block, op::kRegetFile).error;
  }
  if (result == 0 && !StoredAsRead(file, as_read)) result = driver::LastError();
  // The values go back after a failure too, so that the form does not lose what was typed.
  std::copy(values.begin(), values.end(), record);
  ThreadNotes(file) = notes;
  // Posted last, so that ChangedOrFailed finds this result in LastError.
  if (result != 0) driver::PostError(result, &block);
  return result;
}

// An update whose record was no longer as read, or whose put failed:
// message 15 naming the cause.
int ChangedOrFailed(std::string_view file_name) {
  // Both the return value and the cause rest on the posted error, so this has to run before the
  // rollback.
  const bool changed = driver::LastError() == error::kRecordChangedByAnotherStation;
  Report(message::kUpdateOperationError, UpdateCause(file_name));
  return changed ? kChangedElsewhere : 1;
}

// DeletePerformer and DeleteTrack.
int DeleteChild(ChildFile child, const RecordAsRead* as_read) {
  const CatalogueFileId file = FileOf(child);
  driver::FileControlBlock& block = ThreadBlock(file);
  std::string position;
  // The position is noted outside the frame while the buffer still names the record; inside it the
  // record is read afresh, so that the delete acts on its stored state.
  if (!PositionInKey(block, ReferenceKeyOf(child), position)) {
    ShowStandardMessage(message::kDeleteOperationError, NameOf(file));
    return 1;
  }
  WordIndexUpkeep words;
  if (!BeginFrame({file}, words)) {
    ShowStandardMessage(message::kTransactionFramingError, kDeleteOperation, NameOf(file));
    return FailOperation();
  }
  if (RegetByKey(block, ReferenceKeyOf(child), position) != 0) {
    Report(message::kRecordRetrievalError, NameOf(file));
    return FailOperation();
  }
  if (!StoredAsRead(file, as_read)) {
    Report(message::kDeleteOperationError, NameOf(file));
    // The 1 from FailOperation is dropped on purpose: kChangedElsewhere tells the caller that the
    // record was altered, not that the delete failed.
    FailOperation();
    return kChangedElsewhere;
  }
  if (driver::Perform(block, op::kDelete).error != 0) {
    Report(message::kDeleteOperationError, NameOf(file));
    return FailOperation();
  }
  if (!platform::CommitTransactionFrame()) {
    ShowStandardMessage(message::kDeleteOperationError, NameOf(file));
    return 1;
  }
  // The index upkeep is told only after the commit has succeeded.
  words.Committed();
  return 0;
}

// UpdatePerformer and UpdateTrack.
int UpdateChild(ChildFile child, const RecordAsRead* as_read) {
  const CatalogueFileId file = FileOf(child);
  WordIndexUpkeep words;
  if (!BeginFrame({file}, words)) {
    ShowStandardMessage(message::kTransactionFramingError, kUpdateOperation, NameOf(file));
    return FailOperation();
  }
  // The put runs only when the check returned 0, so a record changed elsewhere is not overwritten.
  if (CheckStillAsRead(file, as_read) != 0 ||
      driver::Perform(ThreadBlock(file), op::kPut).error != 0) {
    const int failed = ChangedOrFailed(NameOf(file));
    FailOperation();
    return failed;
  }
  // The words come from the buffer, which holds the values just put. Write precedes the commit so
  // that the index changes belong to the same frame.
  words.AddRecord(file, ThreadRecord(file), ThreadNotes(file));
  words.Write();
  if (!platform::CommitTransactionFrame()) {
    ShowStandardMessage(message::kUpdateOperationError, NameOf(file));
    return 1;
  }
  words.Committed();
  return 0;
}

}  // namespace

// Keeps the low 16 bits: 7 stays 7, but 65543 also becomes 7. Where a wrong link would be stored,
// CanLinkChildren has to be asked first.
int16_t LinkFromReference(int32_t reference_number) {
  return static_cast<int16_t>(reference_number);
}

// 0 is refused, while negative numbers down to -32768 pass.
bool CanLinkChildren(int32_t reference_number) {
  return reference_number != 0 && reference_number >= std::numeric_limits<int16_t>::min() &&
         reference_number <= kHighestLinkableReference;
}

// Calls each with one child at a time in the thread's buffer and memo. The callback must not move
// the file's key sequence, since the next read goes on from there. Running out of records counts
// as success and returns 0; other errors are returned but not left posted.
int32_t ReadChildren(ChildFile child, int32_t owner, const std::function<void()>& each) {
  ClearThreadRecord(FileOf(child));
  LinkOf(child) = LinkFromReference(owner);
  driver::FileControlBlock& block = ThreadBlock(FileOf(child));
  int32_t result = driver::Perform(block, op::kSetKeyValue, {ReferenceKeyOf(child)}).error;
  while (result == 0) {
    result = driver::Perform(block, op::kNext).error;
    if (result != 0 || LinkOf(child) != LinkFromReference(owner)) break;
    each();
  }
  driver::ClearError();
  return result == error::kRecordNotAvailable ? 0 : result;
}

// Takes the owner from the recording buffer, which must hold the recording being deleted. It runs
// inside the caller's frame: a failure is only held, and the caller must roll back to undo the
// children already deleted and to show the message.
int DeleteChildren(ChildFile child) {
  const int32_t owner = RecordingNumber();
  if (StartChildren(child, owner) != 0) return 1;
  for (;;) {
    switch (ReadNextChild(child, owner)) {
      case NextChild::kNoMore:
        return 0;
      case NextChild::kFailed:
        return 1;
      case NextChild::kFound:
        break;
    }
    if (driver::Perform(ThreadBlock(FileOf(child)), op::kDelete).error != 0) {
      Report(message::kDeleteOperationError, NameOf(FileOf(child)));
      return 1;
    }
  }
}

// The recording buffer must already hold the new number, while old_number is the one the children
// still carry. As in DeleteChildren, the caller rolls back on 1.
int RenumberChildren(ChildFile child, int32_t old_number) {
  const int32_t new_number = RecordingNumber();
  if (StartChildren(child, old_number) != 0) return 1;
  for (;;) {
    switch (ReadNextChild(child, old_number)) {
      case NextChild::kNoMore:
        return 0;
      case NextChild::kFailed:
        return 1;
      case NextChild::kFound:
        break;
    }
    // Tested only once a child is found, so a recording without children may take a number that
    // children could not hold.
    if (!CanLinkChildren(new_number)) {
      Report(message::kRangeError, kReferenceNumberName, "1",
             std::to_string(kHighestLinkableReference));
      return 1;
    }
    // Just the link is replaced; the other fields are put back as they were read.
    LinkOf(child) = LinkFromReference(new_number);
    // The sequence goes on after the entry just read, under the old number.
    if (driver::Perform(ThreadBlock(FileOf(child)), op::kPut).error != 0) {
      Report(message::kUpdateOperationError, NameOf(FileOf(child)));
      return 1;
    }
  }
}

int DeleteRecording(const RecordAsRead* as_read) {
  driver::FileControlBlock& recordings = Recordings().block;
  const std::string_view name = kRecordingsDeclaration.label;
  std::string position;
  // Done before the child files are taken into use, so this failure has nothing to release.
  if (!PositionInKey(recordings, kRecordingsByReference, position)) {
    ShowStandardMessage(message::kDeleteOperationError, name);
    return 1;
  }
  // From here on every way out has to release the child files, either through
  // FailRecordingOperation or directly.
  if (!UseChildren()) return 1;
  WordIndexUpkeep words;
  if (!BeginFrame(
          {CatalogueFileId::kRecordings, CatalogueFileId::kPerformers, CatalogueFileId::kTracks},
          words)) {
    ShowStandardMessage(message::kTransactionFramingError, kDeleteOperation, name);
    return FailRecordingOperation();
  }
  if (RegetByKey(recordings, kRecordingsByReference, position) != 0) {
    Report(message::kRecordRetrievalError, name);
    return FailRecordingOperation();
  }
  if (!StoredAsRead(CatalogueFileId::kRecordings, as_read)) {
    Report(message::kDeleteOperationError, name);
    FailRecordingOperation();
    return kChangedElsewhere;
  }
  // The children go first, while the buffer still holds the recording whose number finds them. If
  // the performers fail, the tracks are not tried.
  if (DeleteChildren(ChildFile::kPerformers) != 0 || DeleteChildren(ChildFile::kTracks) != 0) {
    return FailRecordingOperation();
  }
  // The number is kept for the cover before the delete, so nothing depends on what the buffer
  // holds afterwards.
  const int32_t number = RecordingNumber();
  if (driver::Perform(recordings, op::kDelete).error != 0) {
    Report(message::kDeleteOperationError, name);
    return FailRecordingOperation();
  }
  // Aside before the commit: a crash between leaves a recording without its
  // cover, never a cover without its recording that a new one would take.
  covers::CoverMove cover;
  std::string cover_error;
  if (!cover.PrepareDelete(number, cover_error)) {
    held_message = {kSentence, {cover_error, "Delete Operation Error", {}}, 0, nullptr};
    return FailRecordingOperation();
  }
  if (!platform::CommitTransactionFrame()) {
    ShowStandardMessage(message::kDeleteOperationError, name);
    ReleaseChildren();
    return 1;
  }
  // The prepared removal is completed only now that the record is gone for good; on every earlier
  // exit Commit is not called.
  cover.Commit();
  words.Committed();
  ReleaseChildren();
  return 0;
}

// The recording buffer holds the new values, and saved_reference_number is the number before the
// edit. Changing 7 to 12 puts the recording as 12, then moves the performers and tracks of 7 to 12
// in the same frame.
int UpdateRecording(int32_t saved_reference_number, const RecordAsRead* as_read) {
  driver::FileControlBlock& recordings = Recordings().block;
  const std::string_view name = kRecordingsDeclaration.label;
  if (!UseChildren()) return 1;
  WordIndexUpkeep words;
  if (!BeginFrame(
          {CatalogueFileId::kRecordings, CatalogueFileId::kPerformers, CatalogueFileId::kTracks},
          words)) {
    ShowStandardMessage(message::kTransactionFramingError, kUpdateOperation, name);
    return FailRecordingOperation();
  }
  if (CheckStillAsRead(CatalogueFileId::kRecordings, as_read) != 0 ||
      driver::Perform(recordings, op::kPut).error != 0) {
    const int failed = ChangedOrFailed(name);
    FailRecordingOperation();
    return failed;
  }
  // With an unchanged number the children are left unread and unwritten.
  if (RecordingNumber() != saved_reference_number) {
    if (RenumberChildren(ChildFile::kPerformers, saved_reference_number) != 0) {
      RollBack();
      // The buffer still holds the last child record read. Its link is set to the number in the
      // recording buffer after the rollback, so this changes the thread's copy and nothing stored.
      LinkOf(ChildFile::kPerformers) = LinkFromReference(RecordingNumber());
      ReleaseChildren();
      return 1;
    }
    if (RenumberChildren(ChildFile::kTracks, saved_reference_number) != 0) {
      RollBack();
      LinkOf(ChildFile::kTracks) = LinkFromReference(RecordingNumber());
      ReleaseChildren();
      return 1;
    }
  }
  // Renumbered children now belong to the new number; otherwise only the
  // recording's own words can be new.
  if (RecordingNumber() != saved_reference_number) {
    // Given the number alone, not a buffer, because the words of the children have to be entered
    // under it as well.
    words.AddRecording(RecordingNumber());
  } else {
    words.AddRecord(CatalogueFileId::kRecordings, ThreadRecord(CatalogueFileId::kRecordings),
                    ThreadNotes(CatalogueFileId::kRecordings));
  }
  words.Write();
  // The cover follows the number as the children do (see DeleteRecording).
  covers::CoverMove cover;
  std::string cover_error;
  // Called with both numbers even when they are equal. A failure here still rolls back the
  // recording, its children and the index.
  if (!cover.PrepareRenumber(saved_reference_number, RecordingNumber(), cover_error)) {
    held_message = {kSentence, {cover_error, "Update Operation Error", {}}, 0, nullptr};
    return FailRecordingOperation();
  }
  if (!platform::CommitTransactionFrame()) {
    ShowStandardMessage(message::kUpdateOperationError, name);
    ReleaseChildren();
    return 1;
  }
  // The cover and the index upkeep are completed after the commit, and the child files are
  // released last.
  cover.Commit();
  words.Committed();
  ReleaseChildren();
  return 0;
}

int DeletePerformer(const RecordAsRead* as_read) {
  return DeleteChild(ChildFile::kPerformers, as_read);
}
int UpdatePerformer(const RecordAsRead* as_read) {
  return UpdateChild(ChildFile::kPerformers, as_read);
}
int DeleteTrack(const RecordAsRead* as_read) {
  return DeleteChild(ChildFile::kTracks, as_read);
}
int UpdateTrack(const RecordAsRead* as_read) {
  return UpdateChild(ChildFile::kTracks, as_read);
}

}  // namespace songloft::app
