// Storing, loading, rewriting and deleting a record's memos, and the
// large-object operations on the memo descriptors.
#include "storage/tables/Memos.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

#include "storage/format/Items.h"
#include "storage/format/MemoChunks.h"
#include "storage/pager/PhysicalFile.h"
#include "storage/tables/MemoryBlocks.h"
#include "values/Charset.h"

namespace songloft::storage {
namespace {

// Moves memos between the descriptors' buffers and the chunk items of the table's file, and serves
// the large-object calls without touching that file. Items hold the file's character set and
// descriptors the program's, so NewChunks converts on the way out and the load functions on the
// way in. A large object changed in memory reaches the file only through a later AddMemos or
// WriteMemos. Blocks handed out by handle are tracked by descriptor address until
// ReleaseLargeObjects.
bool Converts(const OpenTable& table, const MemoDescriptor& memo) {
  return table.oem() && !memo.binary();
}

// The memo's chunks as it stores them now, laid out (see MemoChunks.h): a
// view of its own buffer when that needs no conversion, else of *scratch.
std::string_view NewChunks(const OpenTable& table, const MemoDescriptor& memo,
                           std::string* scratch) {
  std::string_view bytes;
  if (memo.large()) {
    LayOutLargeObject(memo.large_object, scratch);
    // The size prefix is a number, so conversion starts behind it; converting it too would corrupt
    // the stored size.
    if (Converts(table, memo) && !scratch->empty()) {
      values::AnsiToOemBuffer(scratch->data() + kLargeObjectSizePrefix,
                              scratch->size() - kLargeObjectSizePrefix);
    }
    return *scratch;
  }
  if (memo.buffer != nullptr) {
    // The buffer is the program's: never store beyond the declared size.
    std::string_view buffer(*memo.buffer);
    bytes = StoredTextMemo(buffer.substr(0, memo.maximum_size));
  }
  if (!Converts(table, memo)) return bytes;
  // Converted in a copy, because the program goes on using its own buffer in the ANSI set.
  scratch->assign(bytes);
  values::AnsiToOemBuffer(scratch->data(), scratch->size());
  return *scratch;
}

// The item keeps its key beside the parsed number, so that WriteMemos can delete exactly the item
// it read.
struct StoredChunk {
  uint16_t number = 0;
  Item item;
};

// The stored chunks of memo m of the record, in chunk order.
std::vector<StoredChunk> StoredChunks(OpenTable& table, uint32_t record_number, uint8_t memo) {
  std::vector<StoredChunk> chunks;
  const std::string prefix = MemoPrefix(table.table_number, record_number, memo);
  // One search for the first chunk, then steps: the chunks lie side by side.
  Cursor& cursor = table.memo_cursor;
  Item item;
  bool found = table.file->FindNextWithin(prefix, prefix, &item, &cursor);
  while (found) {
    uint32_t table_number = 0;
    uint32_t record = 0;
    uint8_t memo_number = 0;
    StoredChunk chunk;
    // An item whose key does not parse is left out of the result, but the walk goes on past it.
    if (ParseMemoKey(item.key, &table_number, &record, &memo_number, &chunk.number)) {
      chunk.item = std::move(item);
      chunks.push_back(std::move(chunk));
    }
    found = table.file->NextWithin(cursor, prefix, &item);
  }
  return chunks;
}

// Guards the map of Handles(). It is taken before the block table's own mutex, which the
// MemoryBlocks functions lock inside; keep that order.
std::mutex& HandleMutex() {
  static std::mutex mutex;
  return mutex;
}

// The memory block handed out for each large object, by its descriptor.
std::map<const MemoDescriptor*, MemoryHandle>& Handles() {
  // The keys are addresses of elements of table.memos, so that vector must not reallocate between
  // handing out a handle and ReleaseLargeObjects.
  static auto* handles = new std::map<const MemoDescriptor*, MemoryHandle>;
  return *handles;
}

MemoDescriptor* LargeObject(OpenTable& table, int32_t memo) {
  if (memo < 1 || static_cast<size_t>(memo) > table.memos.size()) return nullptr;
  MemoDescriptor& descriptor = table.memos[static_cast<size_t>(memo) - 1];
  return descriptor.large() ? &descriptor : nullptr;
}

// Accepts blanks around the number but nothing else: " 31929 " gives 31929, while "31929x" and an
// all-blank text give none.
std::optional<int32_t> PropertyNumber(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  size_t last = text.find_last_not_of(' ');
  int32_t number = 0;
  auto [end, error] = std::from_chars(text.data() + first, text.data() + last + 1, number);
  if (error != std::errc() || end != text.data() + last + 1) return std::nullopt;
  return number;
}

// Fills a text memo's buffer with its stored chunks, as JoinTextMemo joins
// them, straight from the items read: every record read loads its memos,
// and the buffer and the item keep their storage from one record to the next.
void LoadTextMemo(OpenTable& table, uint32_t record_number, uint8_t memo_number,
                  MemoDescriptor& memo) {
  std::string& buffer = *memo.buffer;
  const size_t size = memo.maximum_size;
  buffer.clear();
  // MemoPrefix's bytes, built in place.
  char prefix[kRecordKeyHeadSize + 1];
  PutRecordKeyHead(table.table_number, kMemoKind, record_number, prefix);
  prefix[kRecordKeyHeadSize] = static_cast<char>(memo_number);
  const std::string_view within(prefix, sizeof prefix);
  Cursor& cursor = table.memo_cursor;
  Item& item = table.memo_item;
  bool found = table.file->FindNextWithin(within, within, &item, &cursor);
  while (found) {
    uint32_t table_number = 0;
    uint32_t record = 0;
    uint8_t number = 0;
    uint16_t chunk = 0;
    // The append is cut to the room left: with size 300 and chunks of 256 and 100 bytes, the
    // second adds 44. Once the buffer is full, further chunks are only stepped over.
    if (buffer.size() < size && ParseMemoKey(item.key, &table_number, &record, &number, &chunk)) {
      buffer.append(item.data, 0, std::min(item.data.size(), size - buffer.size()));
    }
    found = table.file->NextWithin(cursor, within, &item);
  }
  // Pads to the declared size, so a record without stored chunks for this memo reads as all blanks
  // and nothing of the previous record remains.
  buffer.resize(size, ' ');
  if (Converts(table, memo)) values::OemToAnsiBuffer(buffer.data(), buffer.size());
}

}  // namespace

void AddMemos(OpenTable& table, uint32_t record_number) {
  for (size_t m = 0; m < table.memos.size(); ++m) {
    MemoDescriptor& memo = table.memos[m];
    thread_local std::string scratch;
    // The view may point into scratch or into the memo's own buffer, so it holds only until either
    // changes; it is used up before the next memo is laid out.
    std::string_view laid_out = NewChunks(table, memo, &scratch);
    const size_t count = MemoChunkCount(laid_out, memo.large());
    for (size_t c = 0; c < count; ++c) {
      std::string key = MemoKey(table.table_number, record_number, static_cast<uint8_t>(m),
                                static_cast<uint16_t>(c));
      std::string_view chunk = MemoChunk(laid_out, memo.large(), c);
      if (memo.append_cursor) {
        table.file->InsertAt(*memo.append_cursor, key, chunk);
      } else {
        table.file->Insert(key, chunk);
      }
    }
  }
}

void LoadMemos(OpenTable& table, uint32_t record_number) {
  for (size_t m = 0; m < table.memos.size(); ++m) {
    MemoDescriptor& memo = table.memos[m];
    if (!memo.large()) {
      if (memo.buffer != nullptr) LoadTextMemo(table, record_number, static_cast<uint8_t>(m), memo);
      continue;
    }
    std::vector<std::string> chunks;
    for (StoredChunk& chunk : StoredChunks(table, record_number, static_cast<uint8_t>(m))) {
      chunks.push_back(std::move(chunk.item.data));
    }
    // A large object is replaced as a whole, so a record without chunks for it does not keep the
    // bytes of the record read before.
    memo.large_object = JoinLargeObject(chunks);
    if (Converts(table, memo))
      values::OemToAnsiBuffer(memo.large_object.data(), memo.large_object.size());
  }
}

void WriteMemos(OpenTable& table, uint32_t record_number) {
  if (table.memos_not_loaded) return;  // the buffers do not hold this record's memos
  for (size_t m = 0; m < table.memos.size(); ++m) {
    uint8_t memo = static_cast<uint8_t>(m);
    const bool large = table.memos[m].large();
    thread_local std::string scratch;
    std::string_view laid_out = NewChunks(table, table.memos[m], &scratch);
    const size_t count = MemoChunkCount(laid_out, large);
    // Read in full before the first change, so the deletes and inserts below cannot disturb the
    // cursor's walk.
    std::vector<StoredChunk> stored = StoredChunks(table, record_number, memo);
    size_t next = 0;  // the first stored chunk not yet kept or deleted
    // Merges new and stored chunks by number. With new A, B, C against stored A, X, C, D, chunk 0
    // is kept, 1 is deleted and inserted again, 2 is kept, and D goes in the loop after this one.
    for (size_t c = 0; c < count; ++c) {
      std::string_view chunk = MemoChunk(laid_out, large, c);
      // Stored chunks numbered below c are left over from a damaged chain.
      while (next < stored.size() && stored[next].number < c) {
        table.file->Delete(stored[next++].item.key);
      }
      bool same_place = next < stored.size() && stored[next].number == c;
      // Both sides are in the stored character set, as NewChunks has already converted, so equal
      // bytes mean that nothing needs writing.
      if (same_place && stored[next].item.data == chunk) {
        ++next;
        continue;
      }
      if (same_place) table.file->Delete(stored[next++].item.key);
      table.file->Insert(MemoKey(table.table_number, record_number, memo, static_cast<uint16_t>(c)),
                         chunk);
    }
    // What remains is numbered beyond the new last chunk, as when the memo became shorter; with a
    // count of 0 this removes every chunk found.
    for (; next < stored.size(); ++next) table.file->Delete(stored[next].item.key);
  }
}

void DeleteMemos(OpenTable& table, uint32_t record_number) {
  // This prefix carries no memo number, so one walk covers all memos of the record. Keys are
  // gathered first and deleted afterwards, so that the cursor never steps through items being
  // removed.
  std::string prefix = MemoRecordPrefix(table.table_number, record_number);
  // Kept from call to call, for its room.
  thread_local std::vector<std::string> doomed;
  doomed.clear();
  Cursor& cursor = table.memo_cursor;
  Item item;
  bool found = table.file->FindNextWithin(prefix, prefix, &item, &cursor);
  while (found) {
    doomed.push_back(std::move(item.key));
    found = table.file->NextWithin(cursor, prefix, &item);
  }
  for (const std::string& key : doomed) table.file->Delete(key);
}

std::string LargeObjectGet(OpenTable& table, int32_t memo, int32_t start, int32_t end) {
  MemoDescriptor* object = LargeObject(table, memo);
  return object == nullptr ? std::string() : LargeObjectRange(object->large_object, start, end);
}

int32_t LargeObjectPut(OpenTable& table, int32_t memo, int32_t start, int32_t end,
                       std::string_view value) {
  MemoDescriptor* object = LargeObject(table, memo);
  // The offsets widen to 64 bits in this call, so an end of 2147483647 cannot overflow when the
  // length is worked out.
  return object == nullptr ? 0 : WriteLargeObjectRange(object->large_object, start, end, value);
}

int32_t LargeObjectSize(OpenTable& table, int32_t memo) {
  MemoDescriptor* object = LargeObject(table, memo);
  return object == nullptr ? 0 : static_cast<int32_t>(object->large_object.size());
}

int32_t LargeObjectSetProperty(OpenTable& table, int32_t memo, std::string_view property,
                               std::string_view value) {
  MemoDescriptor* object = LargeObject(table, memo);
  if (object == nullptr) return 0;
  // Text that is no number matches neither property, and the call then returns 0 with the object
  // unchanged.
  std::optional<int32_t> number = PropertyNumber(property);
  if (number == kLargeObjectSizeProperty) return ResizeLargeObject(object->large_object, value);
  if (number != kLargeObjectHandleProperty) return 0;
  // The limit makes the cast to MemoryHandle below exact: 4294967296 is refused instead of turning
  // into handle 0, which would clear the object.
  std::optional<uint64_t> handle = NumberOfDigits(value, std::numeric_limits<MemoryHandle>::max());
  if (!handle) return kMemosInsufficientMemory;
  if (*handle == kNoMemoryHandle) {
    object->large_object.clear();
    return 0;
  }
  std::shared_ptr<std::string> bytes = LockMemoryBlock(static_cast<MemoryHandle>(*handle));
  if (bytes == nullptr || bytes->size() > kMaximumLargeObjectSize) return kMemosInsufficientMemory;
  // Copies the bytes: the block stays in the table under its handle, and later changes to it do
  // not reach the object.
  object->large_object = *bytes;
  return 0;
}

std::string LargeObjectGetProperty(OpenTable& table, int32_t memo, std::string_view property) {
  MemoDescriptor* object = LargeObject(table, memo);
  if (object == nullptr) return "0";
  std::optional<int32_t> number = PropertyNumber(property);
  if (number == kLargeObjectSizeProperty) return std::to_string(object->large_object.size());
  if (number != kLargeObjectHandleProperty) return "0";
  // The object's own block holds a copy of its bytes as they are now.
  std::lock_guard<std::mutex> lock(HandleMutex());
  // A new entry starts as 0, which names no block, so the first request falls into the allocation
  // below. So does a request after the program has freed the block itself; otherwise the same
  // handle is returned with refreshed bytes.
  MemoryHandle& handle = Handles()[object];
  std::shared_ptr<std::string> bytes = LockMemoryBlock(handle);
  if (bytes == nullptr) {
    handle = AllocateMemoryBlock(0);
    bytes = LockMemoryBlock(handle);
    if (bytes == nullptr) {
      Handles().erase(object);
      return "0";
    }
  }
  *bytes = object->large_object;
  return std::to_string(handle);
}

void ReleaseLargeObjects(OpenTable& table) {
  std::lock_guard<std::mutex> lock(HandleMutex());
  for (const MemoDescriptor& memo : table.memos) {
    // Matches by address, so this must run while table.memos still holds the same elements. A
    // block already freed by the program makes FreeMemoryBlock return false, which does no harm
    // here.
    auto found = Handles().find(&memo);
    if (found == Handles().end()) continue;
    FreeMemoryBlock(found->second);
    Handles().erase(found);
  }
}

}  // namespace songloft::storage
