// Memo chunking rules.
#include "storage/MemoChunks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace songloft::storage {
namespace {

std::vector<std::string> Cut(std::string_view bytes) {
  std::vector<std::string> chunks;
  for (size_t at = 0; at < bytes.size(); at += kMemoChunkSize) {
    chunks.emplace_back(bytes.substr(at, kMemoChunkSize));
  }
  return chunks;
}

}  // namespace

std::string_view StoredTextMemo(std::string_view buffer) {
  // Memo buffers are mostly trailing blanks: they are skipped a word at a
  // time from the end.
  constexpr uint64_t kBlanks = 0x2020202020202020ULL;
  size_t end = buffer.size();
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
  return Cut(stored);
}

std::vector<std::string> CutLargeObject(std::string_view object) {
  std::vector<std::string> chunks = Cut(object);
  if (chunks.empty()) return chunks;
  uint32_t size = static_cast<uint32_t>(object.size());
  std::string prefix(kLargeObjectSizePrefix, '\0');
  for (size_t i = 0; i < kLargeObjectSizePrefix; ++i) {
    prefix[i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  }
  chunks.front().insert(0, prefix);
  return chunks;
}

std::string JoinTextMemo(const std::vector<std::string>& chunks, size_t buffer_size) {
  std::string buffer;
  buffer.reserve(buffer_size);
  for (const std::string& chunk : chunks) {
    if (buffer.size() >= buffer_size) break;
    buffer.append(chunk, 0, std::min(chunk.size(), buffer_size - buffer.size()));
  }
  buffer.resize(buffer_size, ' ');
  return buffer;
}

std::string JoinLargeObject(const std::vector<std::string>& chunks) {
  if (chunks.empty() || chunks.front().size() < kLargeObjectSizePrefix) return {};
  const std::string& first = chunks.front();
  uint64_t size = 0;
  for (size_t i = 0; i < kLargeObjectSizePrefix; ++i) {
    // Going through uint8_t keeps a byte above 0x7F from sign-extending into the higher bytes.
    size |= static_cast<uint64_t>(static_cast<uint8_t>(first[i])) << (8 * i);
  }
  std::string object;
  for (size_t i = 0; i < chunks.size() && object.size() < size; ++i) {
    std::string_view data(chunks[i]);
    if (i == 0) data.remove_prefix(kLargeObjectSizePrefix);
    object.append(data.substr(0, static_cast<size_t>(size - object.size())));
  }
  return object;
}

}  // namespace songloft::storage
