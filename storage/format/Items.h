// The items of a page file: every table's records, key entries, counts,
// definition and memo text are items in one ordered tree. An item is a key
// part (ordered byte by byte as unsigned values, a shorter key first when
// equal) and a data part. This header fixes each kind's bytes and gives the
// builders and parsers of their key parts.
//
// T is the 4-byte big-endian table number, N a 4-byte big-endian record
// number (big-endian so that byte order is numeric order: record 256 is
// 00 00 01 00 and sorts after 255).
//
// Kind            KEY PART (OFFSET SIZE DESCRIPTION)            DATA PART
// EmptyItem       empty                                         empty; first item of every file
// KeyEntry        0 4 T                                         N for a key without duplicates,
//                 4 1 key number 0..239                         else empty
//                 5 * encoded key value
//                 * 4 N, only for a key that allows duplicates
// DataItem        0 4 T; 4 1 0xF3; 5 4 N                        the record, its declared length
// CountItem       0 4 T; 4 1 0xF6;                              0 4 record/entry count (LE)
//                 5 1 0xF3 for the table, else the key number   4 4 build limit (LE, 0 = none)
// DefinitionItem  0 4 T; 4 1 0xFA; 5 2 block number (LE, from 0) up to 512 bytes of the definition
// MemoItem        0 4 T; 4 1 0xFC; 5 4 N; 9 1 memo number;      up to 256 bytes of memo text (a
//                 10 2 chunk number (BE, from 0)                large object's chunk 0 starts with
//                                                               its 32-bit LE total length)
// TableNameItem   0 1 0xFE; 1 * the table name (no terminator)  T
// CommitMarkItem  0 1 0xFF                                      0 4 transaction number (LE);
//                                                               4 * transaction file path, zero
//                                                               terminated
#pragma once

#include "storage/format/Layer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/format/Coding.h"

namespace songloft::storage {

// Second byte of a table item's key part, after T.
inline constexpr uint8_t kDataKind = 0xF3;
inline constexpr uint8_t kCountKind = 0xF6;
inline constexpr uint8_t kDefinitionKind = 0xFA;
inline constexpr uint8_t kMemoKind = 0xFC;
// First byte of the items that follow all table items.
inline constexpr uint8_t kTableNameKind = 0xFE;
inline constexpr uint8_t kCommitMarkKind = 0xFF;

// The CountItem index of the table's own record count.
inline constexpr uint8_t kTableCountIndex = kDataKind;
inline constexpr uint8_t kMaxKeyNumber = 239;

// An item's bytes (key part and data part together).
inline constexpr size_t kMaxItemLength = 15093;
// A page holding one item must stay within the split threshold, so longer
// items cannot be stored; the record layer refuses them before inserting.
inline constexpr size_t kMaxStorableItemLength = 15076;

// Offsets and lengths in the key parts above, named once for the builders,
// the parsers and the verifier.
inline constexpr size_t kNumberSize = 4;                         // T or N
inline constexpr size_t kKindAt = kNumberSize;                   // after T
inline constexpr size_t kTableItemPrefixSize = kKindAt + 1;      // T, kind
inline constexpr size_t kRecordAt = kTableItemPrefixSize;        // N of DataItem, MemoItem
inline constexpr size_t kDataKeySize = kRecordAt + kNumberSize;  // T, 0xF3, N
inline constexpr size_t kCountIndexAt = kTableItemPrefixSize;
inline constexpr size_t kCountKeySize = kCountIndexAt + 1;
inline constexpr size_t kDefinitionBlockAt = kTableItemPrefixSize;
inline constexpr size_t kDefinitionKeySize = kDefinitionBlockAt + 2;
inline constexpr size_t kMemoNumberAt = kRecordAt + kNumberSize;
inline constexpr size_t kMemoChunkAt = kMemoNumberAt + 1;
inline constexpr size_t kMemoKeySize = kMemoChunkAt + 2;
inline constexpr size_t kTableNameAt = 1;  // after 0xFE

inline constexpr size_t kDefinitionBlockSize = 512;
inline constexpr size_t kMemoChunkSize = 256;
inline constexpr size_t kCountDataSize = 8;

// An item as the tree returns it.
struct Item {
  std::string key;
  std::string data;

  size_t Length() const { return key.size() + data.size(); }
  friend bool operator==(const Item&, const Item&) = default;
};

// The 4-byte big-endian form of a record or table number.
inline std::string NumberBytes(uint32_t number) {
  std::string bytes;
  AppendBig32(&bytes, number);
  return bytes;
}

// REQUIRES: at least 4 bytes.
inline uint32_t NumberFromBytes(std::string_view bytes) {
  return GetBig32(reinterpret_cast<const uint8_t*>(bytes.data()));
}

// T: the prefix of every item of the table.
inline std::string TablePrefix(uint32_t table) {
  return NumberBytes(table);
}

// T, kind: the prefix of every item of one kind in the table.
inline std::string KindPrefix(uint32_t table, uint8_t kind) {
  std::string key = NumberBytes(table);
  key.push_back(static_cast<char>(kind));
  return key;
}

// T, key number: the prefix of every entry of one key.
inline std::string KeyEntryPrefix(uint32_t table, uint8_t key_number) {
  return KindPrefix(table, key_number);
}

// T, kind, N: the head of a record's data and memo keys, written to `out`
// (kRecordKeyHeadSize bytes) without a string, as reads of every record need.
inline constexpr size_t kRecordKeyHeadSize = kDataKeySize;
inline std::string_view PutRecordKeyHead(uint32_t table, uint8_t kind, uint32_t record, char* out) {
  PutBig32(reinterpret_cast<uint8_t*>(out), table);
  out[kKindAt] = static_cast<char>(kind);
  PutBig32(reinterpret_cast<uint8_t*>(out + kRecordAt), record);
  return {out, kRecordKeyHeadSize};
}

inline std::string DataKey(uint32_t table, uint32_t record) {
  char head[kRecordKeyHeadSize];
  return std::string(PutRecordKeyHead(table, kDataKind, record, head));
}

inline std::string CountKey(uint32_t table, uint8_t index) {
  std::string key = KindPrefix(table, kCountKind);
  key.push_back(static_cast<char>(index));
  return key;
}

inline std::string DefinitionKey(uint32_t table, uint16_t block) {
  std::string key = KindPrefix(table, kDefinitionKind);
  AppendLittle16(&key, block);
  return key;
}

// T, 0xFC, N: the prefix of all memo items of one record.
inline std::string MemoRecordPrefix(uint32_t table, uint32_t record) {
  char head[kRecordKeyHeadSize];
  return std::string(PutRecordKeyHead(table, kMemoKind, record, head));
}

// T, 0xFC, N, m: the prefix of the chunks of one memo.
inline std::string MemoPrefix(uint32_t table, uint32_t record, uint8_t memo) {
  std::string key = MemoRecordPrefix(table, record);
  key.push_back(static_cast<char>(memo));
  return key;
}

inline std::string MemoKey(uint32_t table, uint32_t record, uint8_t memo, uint16_t chunk) {
  std::string key = MemoPrefix(table, record, memo);
  AppendBig16(&key, chunk);
  return key;
}

inline std::string TableNameKey(std::string_view name) {
  std::string key(1, static_cast<char>(kTableNameKind));
  key.append(name);
  return key;
}

inline std::string CommitMarkKey() {
  return std::string(1, static_cast<char>(kCommitMarkKind));
}

// The CountData bytes written over *data, which keeps its room.
inline void AssignCountData(std::string* data, uint32_t count, uint32_t limit) {
  data->resize(kCountDataSize);
  auto* bytes = reinterpret_cast<uint8_t*>(data->data());
  PutLittle32(bytes, count);
  PutLittle32(bytes + 4, limit);
}

inline std::string CountData(uint32_t count, uint32_t limit) {
  std::string data;
  AssignCountData(&data, count, limit);
  return data;
}

inline std::string CommitMarkData(uint32_t transaction, std::string_view transaction_file) {
  std::string data;
  AppendLittle32(&data, transaction);
  data.append(transaction_file);
  data.push_back('\0');
  return data;
}

// Parsers: false when the bytes are not of the kind.
inline bool ParseDataKey(std::string_view key, uint32_t* table, uint32_t* record) {
  if (key.size() != kDataKeySize || static_cast<uint8_t>(key[kKindAt]) != kDataKind) return false;
  *table = NumberFromBytes(key);
  *record = NumberFromBytes(key.substr(kRecordAt));
  return true;
}

inline bool ParseMemoKey(std::string_view key, uint32_t* table, uint32_t* record, uint8_t* memo,
                         uint16_t* chunk) {
  if (key.size() != kMemoKeySize || static_cast<uint8_t>(key[kKindAt]) != kMemoKind) return false;
  *table = NumberFromBytes(key);
  *record = NumberFromBytes(key.substr(kRecordAt));
  *memo = static_cast<uint8_t>(key[kMemoNumberAt]);
  *chunk = GetBig16(reinterpret_cast<const uint8_t*>(key.data() + kMemoChunkAt));
  return true;
}

inline bool ParseCountData(std::string_view data, uint32_t* count, uint32_t* limit) {
  if (data.size() != kCountDataSize) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  *count = GetLittle32(bytes);
  *limit = GetLittle32(bytes + 4);
  return true;
}

inline bool ParseTableNameData(std::string_view data, uint32_t* table) {
  if (data.size() != kNumberSize) return false;
  *table = NumberFromBytes(data);
  return true;
}

inline bool ParseCommitMarkData(std::string_view data, uint32_t* transaction,
                                std::string* transaction_file) {
  constexpr size_t kTransactionSize = 4;
  if (data.size() < kTransactionSize + 1 || data.back() != '\0') return false;
  *transaction = GetLittle32(reinterpret_cast<const uint8_t*>(data.data()));
  *transaction_file =
      std::string(data.substr(kTransactionSize, data.size() - kTransactionSize - 1));
  return true;
}

}  // namespace songloft::storage
