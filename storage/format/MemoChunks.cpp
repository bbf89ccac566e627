// Memo chunking rules.
#include "storage/format/MemoChunks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace songloft::storage {
namespace {

// Copies each chunk into its own string, so the result outlives `laid_out`; CutLargeObject relies
// on this, as it passes a local buffer.
std::vector<std::string> Cut(std::string_view laid_out, bool large) {
  std::vector<std::string> chunks;
  size_t count = MemoChunkCount(laid_out, large);
  chunks.reserve(count);
  for (size_t c = 0; c < count; ++c) chunks.emplace_back(MemoChunk(laid_out, large, c));
  return chunks;
}

size_t Lead(bool large) {
  return large ? kLargeObjectSizePrefix : 0;
}

}  // namespace

void LayOutLargeObject(std::string_view object, std::string* out) {
  out->clear();
  // Without this an empty object would lay out as four zero bytes instead of nothing.
  if (object.empty()) return;
  uint32_t size = static_cast<uint32_t>(object.size());
  for (size_t i = 0; i < kLargeObjectSizePrefix; ++i) {
    out->push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
  }
  out->append(object);
}

size_t MemoChunkCount(std::string_view laid_out, bool large) {
  size_t lead = Lead(large);
  // Also keeps the unsigned subtraction below from wrapping when the bytes are shorter than the
  // lead.
  if (laid_out.size() <= lead) return 0;
  // Rounds up. With 256-byte chunks, a 600-byte object lays out as 604 bytes: (604 - 4 + 255) /
  // 256 = 3 chunks.
  return (laid_out.size() - lead + kMemoChunkSize - 1) / kMemoChunkSize;
}

std::string_view MemoChunk(std::string_view laid_out, bool large, size_t chunk) {
  // The first chunk also carries the lead.
  size_t lead = Lead(large);
  // The same 604 bytes are cut at 0-260, 260-516 and 516-604. Later chunks start after the lead
  // too, so each holds 256 content bytes; a chunk number past the end gives an empty view.
  size_t start = chunk == 0 ? 0 : lead + chunk * kMemoChunkSize;
  size_t end = std::min(laid_out.size(), lead + (chunk + 1) * kMemoChunkSize);
  return start < end ? laid_out.substr(start, end - start) : std::string_view();
}

std::string_view StoredTextMemo(std::string_view buffer) {
  // Memo buffers are mostly trailing blanks: they are skipped a word at a
  // time from the end.
  constexpr uint64_t kBlanks = 0x2020202020202020ULL;
  size_t end = buffer.size();
  constexpr size_t kRun = 4 * sizeof(uint64_t);
  while (end >= kRun) {
    uint64_t words[4];
    std::memcpy(words, buffer.data() + end - kRun, kRun);
    if (((words[0] ^ kBlanks) | (words[1] ^ kBlanks) | (words[2] ^ kBlanks) |
         (words[3] ^ kBlanks)) != 0) {
      break;
    }
    end -= kRun;
  }
  // The loop above stops at a run holding any non-blank, whose last words may still be blank.
  while (end >= sizeof(uint64_t)) {
    uint64_t word = 0;
    std::memcpy(&word, buffer.data() + end - sizeof(uint64_t), sizeof(uint64_t));
    if (word != kBlanks) break;
    end -= sizeof(uint64_t);
  }
  while (end > 0 && buffer[end - 1] == ' ') --end;
  return buffer.substr(0, end);
}

std::vector<std::string> CutTextMemo(std::string_view stored) {
  return Cut(stored, false);
}

std::vector<std::string> CutLargeObject(std::string_view object) {
  std::string laid_out;
  LayOutLargeObject(object, &laid_out);
  return Cut(laid_out, true);
}

std::string JoinTextMemo(const std::vector<std::string>& chunks, size_t buffer_size) {
  std::string buffer;
  buffer.reserve(buffer_size);
  for (const std::string& chunk : chunks) {
    if (buffer.size() >= buffer_size) break;
    buffer.append(chunk, 0, std::min(chunk.size(), buffer_size - buffer.size()));
  }
  // The loop never appends beyond `buffer_size`, so this only pads.
  buffer.resize(buffer_size, ' ');
  return buffer;
}

std::string JoinLargeObject(const std::vector<std::string>& chunks) {
  if (chunks.empty() || chunks.front().size() < kLargeObjectSizePrefix) return {};
  const std::string& first = chunks.front();
  uint64_t size = 0;
  for (size_t i = 0; i < kLargeObjectSizePrefix; ++i) {
    // Going through uint8_t keeps a byte of 0x80 or more from sign-extending over the higher
    // bytes.
    size |= static_cast<uint64_t>(static_cast<uint8_t>(first[i])) << (8 * i);
  }
  std::string object;
  for (size_t i = 0; i < chunks.size() && object.size() < size; ++i) {
    std::string_view data(chunks[i]);
    if (i == 0) data.remove_prefix(kLargeObjectSizePrefix);
    // The loop condition keeps this difference above zero. For a size of 300 and chunks holding
    // 256 and 100 content bytes, the second gives 44.
    object.append(data.substr(0, static_cast<size_t>(size - object.size())));
  }
  return object;
}

}  // namespace songloft::storage
