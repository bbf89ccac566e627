// The operation codes a program sends to a file driver's dispatcher. Both
// drivers and the views speak these numbers; nothing else defines them.
#pragma once

#include <cstdint>

namespace songloft::driver::op {

inline constexpr int32_t kAdd = 1;
inline constexpr int32_t kBof = 2;
inline constexpr int32_t kBuildFile = 3;
inline constexpr int32_t kAppend = 4;
inline constexpr int32_t kBuildIndex = 5;  // (key) components text
inline constexpr int32_t kBuildKey = 6;    // (key)
inline constexpr int32_t kClose = 7;
inline constexpr int32_t kCommit = 8;
inline constexpr int32_t kCopy = 9;  // new name text
inline constexpr int32_t kCreate = 10;
inline constexpr int32_t kDelete = 11;
inline constexpr int32_t kDuplicateFile = 12;
inline constexpr int32_t kEmpty = 13;
inline constexpr int32_t kEof = 14;
inline constexpr int32_t kGetByKey = 15;         // (key)
inline constexpr int32_t kGetByPointer = 16;     // (n)
inline constexpr int32_t kGetByKeyPointer = 17;  // (key, n)
inline constexpr int32_t kHold = 18;
inline constexpr int32_t kHoldSeconds = 19;  // (seconds)
inline constexpr int32_t kLock = 20;
inline constexpr int32_t kLockSeconds = 21;  // (seconds)
inline constexpr int32_t kLogout = 22;
inline constexpr int32_t kName = 23;
inline constexpr int32_t kNext = 24;
inline constexpr int32_t kOpen = 25;  // (mode)
inline constexpr int32_t kPack = 26;
inline constexpr int32_t kPointerFile = 27;
inline constexpr int32_t kPointerKey = 28;  // (key)
inline constexpr int32_t kFlush = 29;
inline constexpr int32_t kPut = 30;
inline constexpr int32_t kPrevious = 31;
inline constexpr int32_t kRecordsFile = 32;
inline constexpr int32_t kRecordsKey = 33;            // (key)
inline constexpr int32_t kBuildIndexWithFilter = 34;  // (key) components text, filter text
inline constexpr int32_t kUnused35 = 35;
inline constexpr int32_t kRelease = 36;
inline constexpr int32_t kRemove = 37;
inline constexpr int32_t kRename = 38;  // new name text
inline constexpr int32_t kUnused39 = 39;
inline constexpr int32_t kRollback = 40;
inline constexpr int32_t kSetFile = 41;
inline constexpr int32_t kSetFileKey = 42;          // (key)
inline constexpr int32_t kSetFilePointer = 43;      // (n)
inline constexpr int32_t kSetKey = 44;              // (key)
inline constexpr int32_t kSetKeyValue = 45;         // (key)
inline constexpr int32_t kSetKeyPointer = 46;       // (key, n)
inline constexpr int32_t kSetKeyValuePointer = 47;  // (key, n)
inline constexpr int32_t kShare = 48;               // (mode)
inline constexpr int32_t kSkip = 49;                // (n)
inline constexpr int32_t kUnlock = 50;
inline constexpr int32_t kAddLength = 51;  // (length), text driver
inline constexpr int32_t kBytes = 52;
inline constexpr int32_t kGetPointerLength = 53;  // (n, length), text driver
inline constexpr int32_t kPutPointer = 54;        // (n)
inline constexpr int32_t kPutPointerLength = 55;  // (n, length), text driver
inline constexpr int32_t kStream = 56;
inline constexpr int32_t kDuplicateKey = 57;  // (key)
inline constexpr int32_t kWatch = 58;
inline constexpr int32_t kAppendLength = 59;  // (length), text driver
inline constexpr int32_t kSend = 60;          // option text
inline constexpr int32_t kPositionFile = 61;
inline constexpr int32_t kPositionKey = 62;  // (key)
inline constexpr int32_t kResetFile = 63;    // position text
inline constexpr int32_t kResetKey = 64;     // (key) position text
inline constexpr int32_t kNoMemo = 65;
inline constexpr int32_t kRegetFile = 66;  // position text
inline constexpr int32_t kRegetKey = 67;   // (key) position text
inline constexpr int32_t kUnhandled68 = 68;
inline constexpr int32_t kUnhandled69 = 69;
inline constexpr int32_t kUnhandled70 = 70;
inline constexpr int32_t kUnhandled71 = 71;  // takes a text
inline constexpr int32_t kUnhandled72 = 72;  // takes a text, gives a text
inline constexpr int32_t kAccessKeyNumber = 73;
inline constexpr int32_t kViewHandler = 74;
inline constexpr int32_t kLargeObjectGet = 75;          // (memo, start, end)
inline constexpr int32_t kLargeObjectPut = 76;          // (memo, start, end) value text
inline constexpr int32_t kLargeObjectSize = 77;         // (memo)
inline constexpr int32_t kLargeObjectPropertySet = 78;  // (memo) value text, property text
inline constexpr int32_t kLargeObjectPropertyGet = 79;  // (memo) property text

// Codes beyond the table up to this one pass the state check; higher ones are
// refused outright.
inline constexpr int32_t kHighestCode = 315;

}  // namespace songloft::driver::op
