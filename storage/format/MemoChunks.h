// Cutting a memo's stored bytes into the chunks its items carry, and joining
// them again.
//
// A memo is stored as items numbered from chunk 0, each holding up to 256
// bytes of its contents. A text memo stores its buffer up to the last
// character that is not a blank; a blank memo has no chunks. A large object
// stores its whole contents, the first chunk prefixed by the size:
//
//   chunk 0 of a large object:
//     OFFSET  SIZE  DESCRIPTION
//     0       4     object size, little-endian
//     4       <=256 the first bytes of the object
//   every other chunk:
//     0       <=256 the next bytes
#pragma once

#include "storage/format/Layer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/format/Items.h"

namespace songloft::storage {

inline constexpr size_t kLargeObjectSizePrefix = 4;

// The part of a text memo's buffer that is stored: up to its last non-blank.
std::string_view StoredTextMemo(std::string_view buffer);

// A memo's chunks lie side by side in its laid-out bytes: a text memo's
// stored bytes as they are, a large object's behind its size prefix (none
// at all for an empty object). Chunk c is MemoChunk(bytes, large, c).
void LayOutLargeObject(std::string_view object, std::string* out);
size_t MemoChunkCount(std::string_view laid_out, bool large);
std::string_view MemoChunk(std::string_view laid_out, bool large, size_t chunk);

// The chunks (item data parts) of a text memo's stored bytes.
std::vector<std::string> CutTextMemo(std::string_view stored);

// The chunks of a large object; an empty object has none.
std::vector<std::string> CutLargeObject(std::string_view object);

// Rebuilds a text memo buffer of `buffer_size` bytes from its chunks: their
// data in order, cut at the buffer's end, then blanks.
std::string JoinTextMemo(const std::vector<std::string>& chunks, size_t buffer_size);

// Rebuilds a large object from its chunks. The size prefix sets the size;
// a size beyond the bytes actually stored is cut to them, so that damaged
// items never make the object claim bytes it does not have. No chunks, or a
// first chunk too short for its prefix, give an empty object.
std::string JoinLargeObject(const std::vector<std::string>& chunks);

}  // namespace songloft::storage
