// Clearing the text driver's record by field type.
#include "text/RecordClearing.h"

#include <algorithm>

#include "text/TextLimits.h"
#include "values/Value.h"

namespace songloft::text {

// Plans and performs the clearing of a record. ClearStepsFor turns the field list into one step
// per array element, and ClearRecord fills the record with spaces, then blanks each step's bytes
// by type. The plan holds offsets, not pointers, so it serves many records while the fields and
// record length stay the same.
std::vector<ClearStep> ClearStepsFor(const driver::FileControlBlock& block) {
  std::vector<ClearStep> steps;
  const bool stringsOnly =
      std::all_of(block.fields.begin(), block.fields.end(), [](const driver::FieldEntry& field) {
        return field.type == driver::field_type::kGroup ||
               field.type == driver::field_type::kString;
      });
  if (stringsOnly) return steps;
  for (const driver::FieldEntry& field : block.fields) {
    if (field.type == driver::field_type::kGroup || field.element_size == 0) continue;
    std::uint64_t elements = 1;
    // A zero dimension counts as 1, and capping at the record length prevents overflow: in an
    // 80-byte record, 100 by 100 stops at 80.
    for (std::uint32_t dimension : field.dimensions) {
      elements = std::min<std::uint64_t>(elements * std::max<std::uint32_t>(dimension, 1),
                                         block.record_length);
    }
    for (std::uint64_t element = 0; element < elements; ++element) {
      const std::uint64_t offset = field.offset + element * field.element_size;
      if (offset + field.element_size > block.record_length) break;
      steps.push_back(
          {field.type, static_cast<std::uint32_t>(offset), field.element_size, field.places});
    }
  }
  return steps;
}

// REQUIRES: the record is at least as long as the record_length the steps were planned for;
// offsets aren't checked here.
void ClearRecord(std::span<std::uint8_t> record, const std::vector<ClearStep>& steps) {
  std::fill(record.begin(), record.end(), kSpaceByte);
  for (const ClearStep& step : steps) {
    values::ValueDescriptor variable;
    variable.type = step.type;
    variable.size = step.size;
    variable.places = step.places;
    variable.address = record.data() + step.offset;
    values::ClearVariable(variable, values::ClearKind::Blank);
  }
}

}  // namespace songloft::text
