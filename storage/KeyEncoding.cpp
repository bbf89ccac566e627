// Encoding of field values into order-preserving key bytes.
#include "storage/KeyEncoding.h"

#include <algorithm>

#include "values/CharacterTables.h"
#include "values/Charset.h"

namespace songloft::storage {
namespace {

constexpr uint8_t kSignBit = 0x80;
constexpr uint8_t kPackedSignNibbleLimit = 15;  // a first byte above this is negative
constexpr uint8_t kBlank = ' ';

// The field's bytes, zero-filled where the record ends early.
std::string FieldBytes(const KeyComponentField& field, std::span<const uint8_t> record) {
  std::string bytes(field.size, '\0');
  if (field.offset < record.size()) {
    size_t available = std::min<size_t>(field.size, record.size() - field.offset);
    std::copy_n(record.data() + field.offset, available, bytes.begin());
  }
  return bytes;
}

bool IsStringType(uint8_t type) {
  return type == kKeyTypeSpacePadded || type == kKeyTypeZeroTerminated ||
         type == kKeyTypeLengthPrefixed;
}

void InvertAll(std::string& bytes) {
  for (char& c : bytes) c = static_cast<char>(~static_cast<uint8_t>(c));
}

}  // namespace

void EncodeKeyComponent(const KeyComponentField& field, std::span<const uint8_t> record,
                        const KeyTextRules& rules, std::string& out) {
  std::string bytes = FieldBytes(field, record);
  // Components whose own encoding already inverted them (negative reals and
  // decimals) count that inversion against a descending mark.
  bool invert = field.descending;
  switch (field.type) {
    case kKeyTypeSigned16:
    case kKeyTypeSigned32:
      std::reverse(bytes.begin(), bytes.end());
      if (!bytes.empty()) bytes[0] = static_cast<char>(static_cast<uint8_t>(bytes[0]) ^ kSignBit);
      break;
    case kKeyTypeUnsigned16:
    case kKeyTypeUnsigned32:
      std::reverse(bytes.begin(), bytes.end());
      break;
    case kKeyTypeReal32:
    case kKeyTypeReal64:
      std::reverse(bytes.begin(), bytes.end());
      if (!bytes.empty()) {
        if (static_cast<uint8_t>(bytes[0]) & kSignBit) {
          invert = !invert;
        } else {
          bytes[0] = static_cast<char>(static_cast<uint8_t>(bytes[0]) | kSignBit);
        }
      }
      break;
    case kKeyTypePackedLeadingSign:
      if (!bytes.empty()) {
        uint8_t first = static_cast<uint8_t>(bytes[0]);
        bool negative = first > kPackedSignNibbleLimit;
        if (negative) first &= 0x0F;
        bytes[0] = static_cast<char>(static_cast<uint8_t>(first - kSignBit));
        if (negative) invert = !invert;
      }
      break;
    case kKeyTypeZeroTerminated: {
      auto end = std::find(bytes.begin(), bytes.end(), '\0');
      std::fill(end, bytes.end(), '\0');
      break;
    }
    case kKeyTypeLengthPrefixed: {
      size_t length = bytes.empty() ? 0 : static_cast<uint8_t>(bytes[0]);
      length = std::min(length, bytes.empty() ? 0 : bytes.size() - 1);
      std::string text(bytes.size(), '\0');
      std::copy_n(bytes.begin() + 1, length, text.begin());
      bytes = std::move(text);
      break;
    }
    default:
      break;
  }
  if (IsStringType(field.type)) TransformKeyText(bytes, rules);
  if (invert) InvertAll(bytes);
  out += bytes;
}

bool IsEmptyKeyComponent(const KeyComponentField& field, std::span<const uint8_t> record) {
  std::string bytes = FieldBytes(field, record);
  switch (field.type) {
    case kKeyTypeSpacePadded:
    case kKeyTypeGroup:
      return std::all_of(bytes.begin(), bytes.end(),
                         [](char c) { return static_cast<uint8_t>(c) == kBlank; });
    case kKeyTypeZeroTerminated:
    case kKeyTypeLengthPrefixed:
      return bytes.empty() || bytes[0] == '\0';
    default:
      return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; });
  }
}

void TransformKeyText(std::string& text, const KeyTextRules& rules) {
  const values::CharacterTables& tables = values::CurrentCharacterTables();
  if (rules.case_insensitive) tables.ToLowerInPlace(text);
  // Weights character by character: a key value keeps its declared length,
  // so digraphs are not expanded here.
  for (char& c : text) {
    c = static_cast<char>(rules.oem ? tables.OemWeight(values::AnsiToOemChar(c))
                                    : tables.WindowsWeight(c));
  }
}

}  // namespace songloft::storage
