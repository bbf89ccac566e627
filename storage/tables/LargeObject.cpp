// Large-object ranges and properties.
#include "storage/tables/LargeObject.h"

#include <algorithm>

namespace songloft::storage {
namespace {

// Works on objects held as plain byte strings, with ranges given as inclusive offsets from 0 and
// sizes as text. Reads are clipped to the object; writes and resizes may grow it, and test the
// limit first, so a call that returns this code leaves the object as it was.
constexpr int32_t kInsufficientMemory = 8;

}  // namespace

std::string LargeObjectRange(std::string_view object, int64_t start, int64_t end) {
  if (start < 0 || end < start || static_cast<uint64_t>(start) >= object.size()) return {};
  uint64_t last = std::min<uint64_t>(static_cast<uint64_t>(end), object.size() - 1);
  return std::string(
      object.substr(static_cast<size_t>(start), static_cast<size_t>(last - start + 1)));
}

int32_t WriteLargeObjectRange(std::string& object, int64_t start, int64_t end,
                              std::string_view value) {
  if (start < 0 || end < start) return 0;
  // An end of kMaximumLargeObjectSize - 1 still passes, as it makes an object of exactly the
  // maximum size.
  if (static_cast<uint64_t>(end) >= kMaximumLargeObjectSize) return kInsufficientMemory;
  size_t first = static_cast<size_t>(start);
  size_t length = static_cast<size_t>(end - start + 1);
  if (object.size() < first + length) object.resize(first + length, '\0');
  size_t copied = std::min(length, value.size());
  std::copy_n(value.begin(), copied, object.data() + first);
  std::fill_n(object.data() + first + copied, length - copied, ' ');
  return 0;
}

std::optional<uint64_t> NumberOfDigits(std::string_view text, uint64_t limit) {
  uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') continue;
    number = number * 10 + static_cast<uint64_t>(c - '0');
    // Testing after each digit stops a long text before the number can wrap, given a limit well
    // below 2^64. Text without digits gives 0, so ResizeLargeObject then empties the object.
    if (number > limit) return std::nullopt;
  }
  return number;
}

int32_t ResizeLargeObject(std::string& object, std::string_view size_text) {
  std::optional<uint64_t> size = NumberOfDigits(size_text, kMaximumLargeObjectSize);
  if (!size) return kInsufficientMemory;
  object.resize(static_cast<size_t>(*size), '\0');
  return 0;
}

}  // namespace songloft::storage
