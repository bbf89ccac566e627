// Numbers the text driver fixes: the default options, the end-of-file mark,
// the I/O window sizes and the declaration limits. One place for each.
#pragma once

#include <cstddef>
#include <cstdint>

namespace songloft::text {

// A byte 26 ends the readable text, whether stored in the file or placed
// after the last byte read.
inline constexpr std::uint8_t kEndOfFileMark = 26;
inline constexpr std::uint8_t kTabByte = 9;
inline constexpr std::uint8_t kLineFeedByte = 10;
inline constexpr std::uint8_t kSpaceByte = 0x20;

// Default line terminator: CR LF.
inline constexpr std::uint8_t kDefaultTerminator[] = {13, 10};

// Tab settings: positive t expands to the next multiple of t, 0 drops the
// tab, this value keeps it, any other negative -t gives t spaces.
inline constexpr int kDefaultTabSetting = 8;
inline constexpr int kTabKeptSetting = -100;

// I/O window sizes chosen at open.
inline constexpr std::size_t kSharedBufferSize = 512;
inline constexpr std::size_t kExclusiveBufferSize = 1024;
// "FILEBUFFERS=n" counts in blocks of this size.
inline constexpr std::size_t kFileBufferBlock = 512;
// The most blocks "FILEBUFFERS=n" may ask for, so that a typed number cannot
// exhaust memory.
inline constexpr std::size_t kMaxFileBufferBlocks = 4096;

// Open mode bits: access in bits 0-1, sharing in bits 4-6.
inline constexpr std::uint32_t kModeAccessMask = 0x03;
inline constexpr std::uint32_t kModeSharingMask = 0x70;
inline constexpr std::uint32_t kAccessRead = 0x00;
inline constexpr std::uint32_t kAccessWriteOnly = 0x01;
inline constexpr std::uint32_t kModeCompatible = 0x00;
inline constexpr std::uint32_t kModeDenyAll = 0x10;
inline constexpr std::uint32_t kModeDenyWrite = 0x20;
inline constexpr std::uint32_t kModeDenyRead = 0x30;
inline constexpr std::uint32_t kModeDenyNone = 0x40;

// Declaration limits.
inline constexpr std::size_t kMaxRecordLength = 65535;
inline constexpr std::size_t kMaxStringLength = 65535;
inline constexpr int kMaxArrayDimensions = 255;

}  // namespace songloft::text
