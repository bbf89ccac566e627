// The record operations the update forms call to change or delete a
// catalogue record: a delete and an update per file, each inside a
// transaction frame, each reporting its own failures through the standard
// messages. The recording operations carry the change over to the
// recording's performers and tracks, so that a recording is never deleted
// without them and they never keep an old number. Every operation works on
// the calling thread's record buffers and returns 0 when done, 1 when it
// failed (already reported, every file as it was before), kChangedElsewhere
// when the record was no longer as read.
//
// A child's link field holds 16 bits of the recording's 32-bit number and
// compares with the number widened by its sign, so link L always names the
// recording numbered L. A recording numbered outside 1 to 32767 and -32768
// to -1 can own no children: renumbering a recording that has children to
// such a number is refused (message 10), rather than leaving the children
// under a number no recording of theirs carries.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace songloft::app {

// Seconds the frame waits for each file's lock.
inline constexpr int32_t kRecordOperationLockSeconds = 2;

// The record and its notes as a form read them. Given to an operation, the
// record must still be stored so: when another program (or window) changed
// it since, nothing is written or deleted, message 15 (17 for a delete)
// names error 89, and the operation returns kChangedElsewhere. Without it
// the record in the buffer is written or deleted whatever is stored.
struct RecordAsRead {
  std::vector<uint8_t> record;
  std::string notes;
};
inline constexpr int kChangedElsewhere = 2;

int DeleteRecording(const RecordAsRead* as_read = nullptr);
// saved_reference_number: the number the calling form started with, its
// own; when the recording now carries another, its children move to it.
int UpdateRecording(int32_t saved_reference_number, const RecordAsRead* as_read = nullptr);
int DeletePerformer(const RecordAsRead* as_read = nullptr);
int UpdatePerformer(const RecordAsRead* as_read = nullptr);
int DeleteTrack(const RecordAsRead* as_read = nullptr);
int UpdateTrack(const RecordAsRead* as_read = nullptr);

// The cascades of the recording operations. REQUIRES: the frame of the
// calling operation is running. 0 when done, 1 when failed (reported).
// DeleteChildren deletes the children of REC:REFERENCE_NUMBER;
// RenumberChildren moves the children of old_number to
// REC:REFERENCE_NUMBER.
enum class ChildFile { kPerformers, kTracks };
int DeleteChildren(ChildFile child);
int RenumberChildren(ChildFile child, int32_t old_number);
// Reads this thread's children in child of recording `owner` by their
// reference key, calling each with one in the file's buffer. 0 or the
// engine's error; leaves no error posted. REQUIRES: CanLinkChildren(owner).
int32_t ReadChildren(ChildFile child, int32_t owner, const std::function<void()>& each);

// A link field set from a recording number: its low 16 bits.
int16_t LinkFromReference(int32_t reference_number);
// Whether children can link to the number: it fits the 16-bit link, and is
// not 0 (a 0 link leaves the child out of the reference key).
bool CanLinkChildren(int32_t reference_number);
inline constexpr int32_t kHighestLinkableReference = 32767;

}  // namespace songloft::app
