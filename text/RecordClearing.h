// Clearing the record before a line is read into it: every field blanked by
// its own type, in declaration order, so that a number declared over the
// line's characters reads as zero rather than as blanks.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "driver/FileControlBlock.h"

namespace songloft::text {

struct ClearStep {
  std::uint8_t type = 0;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  std::uint8_t places = 0;
};

// The fields to clear one by one after the record is filled with blanks;
// empty when the record holds strings only. Steps that would reach past the
// record are left out.
std::vector<ClearStep> ClearStepsFor(const driver::FileControlBlock& block);

void ClearRecord(std::span<std::uint8_t> record, const std::vector<ClearStep>& steps);

}  // namespace songloft::text
