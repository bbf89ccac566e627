// A small table for the key and memo tests, kept in an in-memory page
// tree unless a test gives it a file: a record of a 16-bit signed number, a blank-padded title (8
// characters unless a test asks for more) and a 32-bit unsigned number, with the keys and memos a
// test declares. It stands in for the record layer: add, append, put and delete keep the DataItems
// and call the key and memo maintenance as the records do.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "storage/format/Items.h"
#include "storage/pager/PhysicalFile.h"
#include "storage/tables/Keys.h"
#include "storage/tables/Memos.h"
#include "storage/tables/OpenTable.h"

namespace songloft::storage::testing {

inline constexpr uint32_t kNumberField = 1;  // int16 at 0
inline constexpr uint32_t kTitleField = 2;   // blank-padded characters at 2
inline constexpr uint32_t kCountField = 3;   // uint32 after the title
inline constexpr uint32_t kDefaultTitleSize = 8;

struct TestRecord {
  int16_t number = 0;
  std::string title;
  uint32_t count = 0;
};

inline std::vector<uint8_t> RecordBytes(const TestRecord& r,
                                        uint32_t title_size = kDefaultTitleSize) {
  std::vector<uint8_t> bytes(title_size + 6, ' ');
  std::memcpy(bytes.data(), &r.number, 2);
  std::memcpy(bytes.data() + 2, r.title.data(), std::min<size_t>(r.title.size(), title_size));
  std::memcpy(bytes.data() + 2 + title_size, &r.count, 4);
  return bytes;
}

struct KeyDeclaration {
  uint8_t flags = 0;
  std::vector<KeyComponent> components;
};

struct MemoDeclaration {
  uint32_t maximum_size = 0;
  uint8_t flags = 0;
};

// A new page file in the current directory, for tests that look at what a
// commit leaves behind.
inline std::shared_ptr<PhysicalFile> NewDiskFile(const std::string& name) {
  std::shared_ptr<PhysicalFile> file;
  if (PhysicalFile::Open(name, 0x142, &file) != 0) return nullptr;
  return file;
}

class TestTable {
 public:
  explicit TestTable(std::vector<KeyDeclaration> keys, std::vector<MemoDeclaration> memos = {},
                     uint32_t table_flags = 0, uint32_t title_size = kDefaultTitleSize,
                     std::shared_ptr<PhysicalFile> tree = nullptr)
      : title_size_(title_size), buffer_(title_size + 6, ' ') {
    uint32_t length = title_size + 6;
    table_.flags = table_flags;
    auto field = [](uint8_t type, uint32_t offset, const char* name, uint32_t size) {
      Field f;
      f.type = type;
      f.offset = offset;
      f.name = name;
      f.size = size;
      return f;
    };
    table_.fields = {
        field(22, 0, "T:RECORD", length),
        field(2, 0, "T:NUMBER", 2),
        field(18, 2, "T:TITLE", title_size),
        field(7, 2 + title_size, "T:COUNT", 4),
    };
    for (size_t i = 0; i < table_.fields.size(); ++i) {
      table_.fields[i].number = static_cast<uint16_t>(i);
    }
    table_.record = buffer_.data();
    table_.record_length = length;
    table_.file = tree ? std::move(tree) : PhysicalFile::CreateInMemory();
    file().EnterWriteMode();
    table_.table_number = file().NewNumber();
    file().Insert(CountKey(table_.table_number, kTableCountIndex), CountData(0, 0));
    for (size_t k = 0; k < keys.size(); ++k) {
      KeyDescriptor key;
      key.name = "T:KEY" + std::to_string(k);
      key.flags = keys[k].flags;
      key.number = static_cast<uint8_t>(k);
      key.components = keys[k].components;
      if (!key.dynamic()) {
        file().Insert(CountKey(table_.table_number, key.number), CountData(0, 0));
      }
      table_.keys.push_back(std::move(key));
    }
    for (const MemoDeclaration& declared : memos) {
      MemoDescriptor memo;
      memo.maximum_size = declared.maximum_size;
      memo.flags = declared.flags;
      memo_buffers_.emplace_back(declared.maximum_size, ' ');
      memo.buffer = &memo_buffers_.back();
      memo.append_cursor = std::make_shared<Cursor>();
      table_.memos.push_back(std::move(memo));
    }
  }

  ~TestTable() {
    ReleaseLargeObjects(table_);
    if (!file().InMemory()) file().Discard();
  }

  OpenTable& table() { return table_; }
  PhysicalFile& file() { return *table_.file; }
  std::string& memo(size_t m) { return memo_buffers_[m]; }

  // Add: 0 with the new record number in *number, or the keys' error.
  int32_t Add(const TestRecord& record, uint32_t* number = nullptr) {
    std::vector<uint8_t> bytes = RecordBytes(record, title_size_);
    uint32_t n = file().NewNumber();
    if (number) *number = n;
    int32_t error = AddKeyEntries(table_, n, bytes.data());
    if (error != 0) return error;
    file().Insert(DataKey(table_.table_number, n), std::string(bytes.begin(), bytes.end()));
    AddMemos(table_, n);
    return 0;
  }

  uint32_t Append(const TestRecord& record) {
    std::vector<uint8_t> bytes = RecordBytes(record, title_size_);
    uint32_t n = file().NewNumber();
    LowerBuildLimits(table_, n);
    file().Insert(DataKey(table_.table_number, n), std::string(bytes.begin(), bytes.end()));
    AddMemos(table_, n);
    return n;
  }

  int32_t Put(uint32_t n, const TestRecord& record) {
    std::vector<uint8_t> bytes = RecordBytes(record, title_size_);
    std::string stored = Stored(n);
    int32_t error =
        UpdateKeyEntries(table_, n, reinterpret_cast<const uint8_t*>(stored.data()), bytes.data());
    if (error != 0) return error;
    file().Replace(DataKey(table_.table_number, n), std::string(bytes.begin(), bytes.end()));
    WriteMemos(table_, n);
    return 0;
  }

  void Delete(uint32_t n) {
    std::string stored = Stored(n);
    file().Delete(DataKey(table_.table_number, n));
    DeleteKeyEntries(table_, n, reinterpret_cast<const uint8_t*>(stored.data()));
    DeleteMemos(table_, n);
  }

  std::string Stored(uint32_t n) {
    Item item;
    file().FindExact(DataKey(table_.table_number, n), &item);
    return item.data;
  }

  // Puts the record into the table's buffer and makes it current.
  void Select(const TestRecord& record, uint32_t current) {
    std::vector<uint8_t> bytes = RecordBytes(record, title_size_);
    std::memcpy(buffer_.data(), bytes.data(), bytes.size());
    table_.current_record = current;
  }

  // The record numbers in the order of the key's entries.
  std::vector<uint32_t> KeyOrder(int key) {
    const KeyDescriptor& descriptor = table_.keys[key];
    PhysicalFile& tree = descriptor.file ? *descriptor.file : file();
    std::string prefix = KeyEntryPrefix(table_.table_number, descriptor.number);
    std::vector<uint32_t> order;
    std::string after = prefix;
    Item item;
    while (tree.FindNext(after, &item) && item.key.compare(0, prefix.size(), prefix) == 0) {
      order.push_back(RecordNumberOfEntry(table_, key, item));
      after = item.key;
    }
    return order;
  }

  uint32_t Limit(int key) {
    uint32_t count = 0, limit = 0;
    ReadKeyCounts(table_, key, &count, &limit);
    return limit;
  }

  const uint8_t* buffer() const { return buffer_.data(); }

 private:
  uint32_t title_size_;
  std::vector<uint8_t> buffer_;
  std::deque<std::string> memo_buffers_;
  OpenTable table_;
};

}  // namespace songloft::storage::testing
