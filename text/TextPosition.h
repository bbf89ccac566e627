// The position string of a text file line, as position-file gives it and
// reset-file and reget-file take it back.
//
//   offset  size  description
//   0       4     the line's 1-based byte offset in the file, little-endian
//
// A shorter text reads as if padded with zero bytes; bytes beyond 4 are
// ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace songloft::text {

inline constexpr std::size_t kPositionLength = 4;

inline std::string EncodePosition(std::uint32_t pointer) {
  std::string position(kPositionLength, '\0');
  for (std::size_t i = 0; i < kPositionLength; ++i) {
    position[i] = static_cast<char>((pointer >> (8 * i)) & 0xFF);
  }
  return position;
}

inline std::uint32_t DecodePosition(std::string_view position) {
  std::uint32_t pointer = 0;
  for (std::size_t i = 0; i < kPositionLength && i < position.size(); ++i) {
    pointer |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(position[i])) << (8 * i);
  }
  return pointer;
}

}  // namespace songloft::text
