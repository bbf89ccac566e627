// The large-object operations on an object's bytes: reading and writing a
// range, and the two properties (its size, and its memory block handle).
#pragma once

#include "storage/tables/Layer.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace songloft::storage {

// Property numbers of the large-object property operations.
inline constexpr int32_t kLargeObjectSizeProperty = 31929;
inline constexpr int32_t kLargeObjectHandleProperty = 31894;

// The largest object whose chunks can be numbered in two bytes (the first
// chunk carries the 4-byte size as well).
inline constexpr size_t kMaximumLargeObjectSize = 65536 * 256 - 4;

// The bytes from `start` to `end` inclusive, cut at the object's end; empty
// when end < start or start lies outside the object.
std::string LargeObjectRange(std::string_view object, int64_t start, int64_t end);

// Writes `value`, blank-padded or cut to end - start + 1 bytes, from
// `start`, growing the object with zeros to end + 1 bytes when smaller.
// Returns 0, or 8 when the object would outgrow the memory available. A
// range with end < start or a negative start changes nothing.
int32_t WriteLargeObjectRange(std::string& object, int64_t start, int64_t end,
                              std::string_view value);

// The number made of the text's digits, other characters ignored; none
// when it exceeds `limit`.
std::optional<uint64_t> NumberOfDigits(std::string_view text, uint64_t limit);

// Sets the size, keeping the leading bytes and zero-filling new ones.
// Returns 0, or 8 when the size exceeds the memory available.
int32_t ResizeLargeObject(std::string& object, std::string_view size_text);

}  // namespace songloft::storage
