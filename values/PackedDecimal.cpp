// Packed decimal encoding and decoding, both sign kinds.
#include "values/PackedDecimal.h"

#include <cstring>
#include <string>

namespace songloft::values {
namespace {

// The nibbles of a field in order, most significant first: for a leading
// sign the sign is nibble 0, for a trailing sign it is the last.
uint8_t NibbleAt(const uint8_t* bytes, uint32_t index) {
  const uint8_t byte = bytes[index / 2];
  return index % 2 == 0 ? static_cast<uint8_t>(byte >> 4) : static_cast<uint8_t>(byte & 0x0F);
}

void SetNibble(uint8_t* bytes, uint32_t index, uint8_t nibble) {
  uint8_t& byte = bytes[index / 2];
  if (index % 2 == 0) {
    byte = static_cast<uint8_t>((byte & 0x0F) | (nibble << 4));
  } else {
    byte = static_cast<uint8_t>((byte & 0xF0) | (nibble & 0x0F));
  }
}

}  // namespace

bool IsPackedDecimalLayout(uint32_t size, uint8_t places) {
  return size >= kMinDecimalWidth && size <= kMaxDecimalWidth && places <= 2 * size - 1;
}

Decimal ReadPackedDecimal(const uint8_t* bytes, uint32_t size, uint8_t places, SignKind sign) {
  Decimal value;
  if (!IsPackedDecimalLayout(size, places)) return value;
  const uint32_t digit_count = 2 * size - 1;
  const uint32_t first_digit = sign == SignKind::Leading ? 1 : 0;
  const uint8_t sign_nibble = NibbleAt(bytes, sign == SignKind::Leading ? 0 : digit_count);
  value.negative =
      sign == SignKind::Leading ? sign_nibble != 0 : sign_nibble == kTrailingSignNegative;
  value.digits.clear();
  for (uint32_t i = 0; i < digit_count; ++i) {
    const uint8_t nibble = NibbleAt(bytes, first_digit + i);
    value.digits.push_back(static_cast<char>('0' + (nibble <= 9 ? nibble : 0)));
  }
  value.places = places;
  return RoundDecimal(value, places);  // normalises
}

void WritePackedDecimal(const Decimal& value, uint8_t* bytes, uint32_t size, uint8_t places,
                        SignKind sign) {
  if (!IsPackedDecimalLayout(size, places)) return;
  const uint32_t digit_count = 2 * size - 1;
  const Decimal rounded = RoundDecimal(value, places);
  // The low digits the field holds; those beyond it on the left are lost.
  std::string digits = rounded.digits;
  if (digits.size() > digit_count) {
    digits.erase(0, digits.size() - digit_count);
  } else {
    digits.insert(0, digit_count - digits.size(), '0');
  }
  std::memset(bytes, 0, size);
  const uint32_t first_digit = sign == SignKind::Leading ? 1 : 0;
  for (uint32_t i = 0; i < digit_count; ++i) {
    SetNibble(bytes, first_digit + i, static_cast<uint8_t>(digits[i] - '0'));
  }
  if (sign == SignKind::Leading) {
    SetNibble(bytes, 0, rounded.negative ? kLeadingSignNegative : kLeadingSignPositive);
  } else {
    SetNibble(bytes, digit_count, rounded.negative ? kTrailingSignNegative : kTrailingSignPositive);
  }
}

}  // namespace songloft::values
