// The state bits of an open table and the check made before every
// operation: which bits a code needs, which it must not find, and how the
// bits change after it ran.
#pragma once

#include <cstdint>

namespace songloft::driver {

inline constexpr uint32_t kStateOpen = 0x01;
inline constexpr uint32_t kStateCurrent = 0x02;    // a current record exists
inline constexpr uint32_t kStateLogout = 0x04;     // a transaction runs on this table
inline constexpr uint32_t kStateStream = 0x08;     // a stream runs
inline constexpr uint32_t kStateLocked = 0x10;     // locked by this open
inline constexpr uint32_t kStateSequence = 0x20;   // a sequence is set
inline constexpr uint32_t kStateWrite = 0x40;      // opened with write access
inline constexpr uint32_t kStateExclusive = 0x80;  // others denied writing, or locked

// One row of the table. A code without a row has every field 0 and has_row
// false.
struct StateRule {
  bool has_row = false;
  uint32_t required = 0;
  uint32_t forbidden = 0;
  uint32_t set_on_success = 0;
  uint32_t cleared_on_success = 0;
  uint32_t cleared_on_failure = 0;
};

// The row of a code (codes outside 0...315 have none).
StateRule StateRuleFor(int32_t code);

// The verdict of the check.
struct StateCheckResult {
  bool passed = true;
  int32_t error = 0;  // the number to post; 0 with !passed fails silently
};

// Checks the bits of a table before code runs. state_bits is 0 for a table
// that is not open.
StateCheckResult CheckState(int32_t code, uint32_t state_bits);

// The bits after code ran.
uint32_t UpdateStateBits(int32_t code, uint32_t state_bits, bool succeeded);

}  // namespace songloft::driver
