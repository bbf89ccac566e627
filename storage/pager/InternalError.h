// Internal errors of the page engine: an inconsistency inside a page file
// that no input explains stops the program. The engine calls
// InternalError(check), which never returns. The program installs a handler
// (PageFile.h) that shows "Internal error : pgtree line N" (N the check's
// number) in a "Runtime error" box and ends with exit code 2. A tool may
// install one that reports instead, and tests install one that throws
// InternalErrorStop.
#pragma once

#include "storage/pager/Layer.h"

#include "storage/PageFile.h"

namespace songloft::storage {

// Each check has its own number, shown to the user.
enum class InternalCheck : int {
  kHeaderCheckFailed = 101,      // bad magic after the file was opened
  kZonesInconsistent = 102,      // the header's zones overlap or hold partial pages
  kItemTooLong = 111,            // an item longer than 15,093 bytes
  kPageTooLarge = 112,           // an encoded page beyond 15,104 bytes
  kPageOverAccounting = 113,     // an encoded page larger than its accounting size
  kPageSizeNotZoneSize = 121,    // a page read whose size does not match its zone
  kPageBodyDoesNotDecode = 122,  // a page body that does not decode to its unpacked size
  kPageNotInAnyZone = 123,       // a page number outside every zone
  kPageOffsetMismatch = 124,     // a page read that names another offset as its own
  kPageLevelMismatch = 125,      // a child page not one level below its parent
  kReadFailed = 131,             // reading a page failed or came back short
  kTransferNotGranular = 132,    // a read or write length not a multiple of 64
  kPendingAreaCorrupt = 133,     // the pending area of an unfinished commit does not walk
  kRecoveryWriteFailed = 134,    // rolling an unfinished commit forward could not write
  kDuplicateKey = 141,           // inserting an item whose key is present
  kSplitTooFewItems = 142,       // splitting a page with fewer than two items
  kParentNotFound = 143,         // a moving page whose parent cannot be found
  kChildMissing = 144,           // an index item without its child
  kDeleteMissingItem = 145,      // deleting an item that is not there
  kDeleteEmptyItem = 146,        // deleting the file's first, empty item
  kCursorNotPlaced = 147,        // a cursor operation on a cursor that stands nowhere
  kSearchOutOfOrder = 148,       // a search led to an item on the wrong side of its key
  kChangeInReadMode = 151,       // changing the tree while the file is in read mode
  kLastNumberExhausted = 161,    // LastNumber reaching 0xFE000000
  kRecordLockAsReader = 171,     // a record lock asked for as a shared lock
  kUnlockFailed = 172,           // a failing unlock
  kLockFailed = 173,             // a file lock failing for another reason than another holder
  kZonePlacementFailed = 181,    // no place for a page in its zone
  kCommitInvariant = 182,        // the commit state machine's invariants do not hold
};

[[noreturn]] void InternalError(InternalCheck check);

// Remembers the file an operation of this thread works on, for
// FileInUse.
void NoteFileInUse(const std::string& file);

}  // namespace songloft::storage
