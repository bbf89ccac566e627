// The lock bytes of a page file: operating-system byte-range locks far beyond
// any data.
//
// OFFSET                  LENGTH  LOCK
// 0x80000000              1,023   writer: a bracket in write mode; phase two and
//                                 roll-forward of a file opened deny-write
// 0x80000000 + s          1       reader: a bracket in read mode, s the reader slot
// 0x800003FF              1       writer waiting: held while a writer waits for
//                                 readers; they start no read run meanwhile
// 0x80000401 + X          1       record hold or put, table lock; X the number's
//                                 big-endian bytes read as a little-endian
//                                 integer, the sum modulo 2^32
//
// Reader slots are kept within 0..1,022 so that the writer's range covers
// every reader byte.
#pragma once

#include "storage/pager/Layer.h"

#include <cstdint>

#include "os/FileSystem.h"

namespace songloft::storage {

inline constexpr uint64_t kWriterLockOffset = 0x80000000;
inline constexpr uint64_t kWriterLockLength = 1023;
inline constexpr uint64_t kReaderLockBase = 0x80000000;
inline constexpr uint32_t kReaderSlots = 1023;
inline constexpr uint32_t kRecordLockBase = 0x80000401;
// Beyond every reader slot and the writer's range, and below every number's
// byte (its number would be 0xFEFFFFFF, above the highest ever given).
inline constexpr uint64_t kWriterWaitingOffset = 0x800003FF;
inline constexpr int64_t kReaderSlotTickMilliseconds = 10;
inline constexpr int64_t kReaderSlotStartModulus = 1024;

// The reader slot a new physical file starts with.
uint32_t InitialReaderSlot(int64_t milliseconds_since_start);

// The lock byte of a record or table number.
uint64_t NumberLockOffset(uint32_t number);

// One try each; 0 or the operating system's refusal.
int TryReaderLock(os::File& file, uint32_t slot);
int TryWriterLock(os::File& file);
int TryNumberLock(os::File& file, uint32_t number);

int TryWriterWaitingLock(os::File& file);
// Whether another handle's writer is waiting now (a try and its release).
bool WriterWaiting(os::File& file);

int UnlockReader(os::File& file, uint32_t slot);
int UnlockWriterWaiting(os::File& file);
int UnlockWriter(os::File& file);
int UnlockNumberLock(os::File& file, uint32_t number);

}  // namespace songloft::storage
