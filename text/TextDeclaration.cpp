// The declaration checks of the text driver.
#include "text/TextDeclaration.h"

#include <algorithm>

#include "driver/ErrorCodes.h"
#include "text/TextLimits.h"

namespace songloft::text {
namespace {

// Bytes a field takes, saturating so that absurd dimensions cannot wrap.
std::uint64_t FieldSize(const driver::FieldEntry& field) {
  constexpr std::uint64_t kHuge = std::uint64_t{1} << 40;
  std::uint64_t size = field.element_size;
  for (std::uint32_t dimension : field.dimensions) {
    size = std::min(size * std::max<std::uint32_t>(dimension, 1), kHuge);
  }
  return size;
}

}  // namespace

int32_t CheckTextDeclaration(const driver::FileControlBlock& block) {
  using namespace driver::error;
  if (!block.keys.empty() || !block.memos.empty()) return kInvalidRecordDeclaration;
  if (block.record_length > kMaxRecordLength) return kInvalidRecordDeclaration;

  // Space is laid by the leaf fields in order; a field starting inside it
  // overlays earlier space and may be of any type.
  std::uint64_t laidEnd = 0;
  for (const driver::FieldEntry& field : block.fields) {
    if (field.dimensions.size() > static_cast<std::size_t>(kMaxArrayDimensions)) {
      return kInvalidRecordDeclaration;
    }
    const bool overlay = field.offset < laidEnd;
    if (field.type == driver::field_type::kGroup || overlay) continue;
    if (field.type != driver::field_type::kString) return kUnsupportedDataTypeInFile;
    if (field.string_length > kMaxStringLength || field.element_size > kMaxStringLength) {
      return kInvalidRecordDeclaration;
    }
    laidEnd = std::max(laidEnd, field.offset + FieldSize(field));
  }
  return kNone;
}

}  // namespace songloft::text
