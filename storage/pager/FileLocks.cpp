// Lock byte arithmetic and the single tries; the waiting loops belong to the
// physical file, which lets go of its structures while it waits.
#include "storage/pager/FileLocks.h"

#include "storage/format/Coding.h"

namespace songloft::storage {

uint32_t InitialReaderSlot(int64_t milliseconds_since_start) {
  // The first remainder can be 1,023, one past the last slot, so the second folds it to 0: 10,230
  // ms gives tick 1,023 and slot 0, as does 10,240 ms.
  auto slot = static_cast<uint32_t>((milliseconds_since_start / kReaderSlotTickMilliseconds) %
                                    kReaderSlotStartModulus);
  return slot % kReaderSlots;
}

uint64_t NumberLockOffset(uint32_t number) {
  uint8_t stored[4];
  PutBig32(stored, number);
  // The sum wraps in 32 bits before it widens to the 64-bit offset. Number 1 is stored as 00 00 00
  // 01, reads back as 0x01000000 and locks 0x81000401.
  return static_cast<uint32_t>(kRecordLockBase + GetLittle32(stored));
}

int TryReaderLock(os::File& file, uint32_t slot) {
  return file.Lock(kReaderLockBase + slot, 1);
}

int TryWriterLock(os::File& file) {
  return file.Lock(kWriterLockOffset, kWriterLockLength);
}

int TryNumberLock(os::File& file, uint32_t number) {
  return file.Lock(NumberLockOffset(number), 1);
}

int TryWriterWaitingLock(os::File& file) {
  return file.Lock(kWriterWaitingOffset, 1);
}

bool WriterWaiting(os::File& file) {
  // Any refusal counts as a waiting writer, even one with another cause.
  if (TryWriterWaitingLock(file) != 0) return true;
  // The try took the byte itself; kept, it would look like a waiting writer to other handles.
  UnlockWriterWaiting(file);
  return false;
}

int UnlockWriterWaiting(os::File& file) {
  return file.Unlock(kWriterWaitingOffset, 1);
}

int UnlockReader(os::File& file, uint32_t slot) {
  return file.Unlock(kReaderLockBase + slot, 1);
}

int UnlockWriter(os::File& file) {
  return file.Unlock(kWriterLockOffset, kWriterLockLength);
}

int UnlockNumberLock(os::File& file, uint32_t number) {
  return file.Unlock(NumberLockOffset(number), 1);
}

}  // namespace songloft::storage
