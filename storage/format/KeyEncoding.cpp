// Encoding of field values into order-preserving key bytes.
#include "storage/format/KeyEncoding.h"

#include <algorithm>
#include <cstring>

#include "values/CharacterTables.h"

namespace songloft::storage {
namespace {

constexpr uint8_t kSignBit = 0x80;
constexpr uint8_t kPackedSignNibbleLimit = 15;  // a first byte above this is negative
constexpr uint8_t kBlank = ' ';

// The field's bytes, zero-filled where the record ends early, copied into
// `out` (exactly field.size bytes).
void CopyFieldBytes(const KeyComponentField& field, std::span<const uint8_t> record, char* out) {
  size_t available = 0;
  if (field.offset < record.size()) {
    available = std::min<size_t>(field.size, record.size() - field.offset);
    std::memcpy(out, record.data() + field.offset, available);
  }
  std::memset(out + available, 0, field.size - available);
}

// The field's bytes within the record; those beyond its end count as zero.
std::span<const uint8_t> FieldInRecord(const KeyComponentField& field,
                                       std::span<const uint8_t> record) {
  if (field.offset >= record.size()) return {};
  return record.subspan(field.offset, std::min<size_t>(field.size, record.size() - field.offset));
}

bool IsStringType(uint8_t type) {
  return type == kKeyTypeSpacePadded || type == kKeyTypeZeroTerminated ||
         type == kKeyTypeLengthPrefixed;
}

void InvertAll(char* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(~static_cast<uint8_t>(bytes[i]));
}

// Lowering, then weights character by character in one pass: a key value
// keeps its declared length, so digraphs are not expanded here.
void TransformText(char* text, size_t size, const KeyTextRules& rules) {
  const std::array<uint8_t, 256>& weights =
      values::CurrentCharacterTables().KeyWeights(rules.case_insensitive, rules.oem);
  // Eight at a time: keys are mostly long text fields.
  auto* bytes = reinterpret_cast<uint8_t*>(text);
  const uint8_t* weight = weights.data();
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint8_t b0 = weight[bytes[i]], b1 = weight[bytes[i + 1]], b2 = weight[bytes[i + 2]],
            b3 = weight[bytes[i + 3]], b4 = weight[bytes[i + 4]], b5 = weight[bytes[i + 5]],
            b6 = weight[bytes[i + 6]], b7 = weight[bytes[i + 7]];
    bytes[i] = b0;
    bytes[i + 1] = b1;
    bytes[i + 2] = b2;
    bytes[i + 3] = b3;
    bytes[i + 4] = b4;
    bytes[i + 5] = b5;
    bytes[i + 6] = b6;
    bytes[i + 7] = b7;
  }
  for (; i < size; ++i) bytes[i] = weight[bytes[i]];
}

}  // namespace

void EncodeKeyComponent(const KeyComponentField& field, std::span<const uint8_t> record,
                        const KeyTextRules& rules, std::string& out) {
  // Encoded where it ends up, at the end of `out`.
  const size_t start = out.size();
  out.resize(start + field.size);
  char* bytes = out.data() + start;
  const size_t size = field.size;
  CopyFieldBytes(field, record, bytes);
  // Components whose own encoding already inverted them (negative reals and
  // decimals) count that inversion against a descending mark.
  bool invert = field.descending;
  switch (field.type) {
    case kKeyTypeSigned16:
    case kKeyTypeSigned32:
      std::reverse(bytes, bytes + size);
      if (size != 0) bytes[0] = static_cast<char>(static_cast<uint8_t>(bytes[0]) ^ kSignBit);
      break;
    case kKeyTypeUnsigned16:
    case kKeyTypeUnsigned32:
      std::reverse(bytes, bytes + size);
      break;
    case kKeyTypeReal32:
    case kKeyTypeReal64:
      std::reverse(bytes, bytes + size);
      if (size != 0) {
        if (static_cast<uint8_t>(bytes[0]) & kSignBit) {
          invert = !invert;
        } else {
          bytes[0] = static_cast<char>(static_cast<uint8_t>(bytes[0]) | kSignBit);
        }
      }
      break;
    case kKeyTypePackedLeadingSign:
      if (size != 0) {
        uint8_t first = static_cast<uint8_t>(bytes[0]);
        bool negative = first > kPackedSignNibbleLimit;
        if (negative) first &= 0x0F;
        bytes[0] = static_cast<char>(static_cast<uint8_t>(first - kSignBit));
        if (negative) invert = !invert;
      }
      break;
    case kKeyTypeZeroTerminated: {
      char* end = std::find(bytes, bytes + size, '\0');
      std::fill(end, bytes + size, '\0');
      break;
    }
    case kKeyTypeLengthPrefixed:
      if (size != 0) {
        size_t length = std::min<size_t>(static_cast<uint8_t>(bytes[0]), size - 1);
        std::copy(bytes + 1, bytes + 1 + length, bytes);
        std::fill(bytes + length, bytes + size, '\0');
      }
      break;
    default:
      break;
  }
  if (IsStringType(field.type)) TransformText(bytes, size, rules);
  if (invert) InvertAll(bytes, size);
}

bool IsEmptyKeyComponent(const KeyComponentField& field, std::span<const uint8_t> record) {
  // Bytes beyond the record are zero: they keep a zero-filled field empty
  // and make a blank-filled one not so.
  std::span<const uint8_t> bytes = FieldInRecord(field, record);
  const bool cut_short = bytes.size() < field.size;
  switch (field.type) {
    case kKeyTypeSpacePadded:
    case kKeyTypeGroup:
      return !cut_short &&
             std::all_of(bytes.begin(), bytes.end(), [](uint8_t c) { return c == kBlank; });
    case kKeyTypeZeroTerminated:
    case kKeyTypeLengthPrefixed:
      return bytes.empty() || bytes[0] == 0;
    default:
      return std::all_of(bytes.begin(), bytes.end(), [](uint8_t c) { return c == 0; });
  }
}

}  // namespace songloft::storage
