// The file control block: a file as the program declares it, handed to the
// driver's dispatcher on every operation. The declaration parts (name,
// fields, keys, memos, flags) are the program's and no driver changes them;
// the memo buffers and the per-block driver state are the driver's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "values/TypeCodes.h"

namespace songloft::driver {

struct Arguments;
struct FileControlBlock;

// What one operation gave: its value and the error it posted (0: none).
struct Outcome {
  int32_t value = 0;
  int32_t error = 0;
  bool ok() const { return error == 0; }
};

// One entry point per driver: operation code, the block, the integer
// arguments; text arguments and results travel on the value stack. The
// error is posted for the thread as well (Runtime.h), for the procedures
// that read the last error.
using DispatchFunction = Outcome (*)(int32_t code, FileControlBlock& block,
                                     const Arguments& arguments);

// Declaration flags of a block.
inline constexpr uint32_t kDeclaredCreatable = 0x04;  // create is allowed
inline constexpr uint32_t kDeclaredThreaded = 0x10;   // one copy of the block per thread
inline constexpr uint32_t kDeclaredOem = 0x20;        // strings stored in the OEM set

// Field type codes a declaration may use: the value type codes.
namespace field_type {
inline constexpr uint8_t kByte = values::kTypeByte;
inline constexpr uint8_t kShort = values::kTypeShort;
inline constexpr uint8_t kUnsignedShort = values::kTypeUnsignedShort;
inline constexpr uint8_t kDate = values::kTypePackedDate;
inline constexpr uint8_t kTime = values::kTypePackedTime;
inline constexpr uint8_t kLong = values::kTypeLong;
inline constexpr uint8_t kUnsignedLong = values::kTypeUnsignedLong;
inline constexpr uint8_t kSingleReal = values::kTypeSingleReal;
inline constexpr uint8_t kReal = values::kTypeReal;
inline constexpr uint8_t kDecimal = values::kTypeDecimal;
inline constexpr uint8_t kPackedDecimal = values::kTypePackedDecimal;
inline constexpr uint8_t kBinaryReal4 = values::kTypeBinarySingle;
inline constexpr uint8_t kBinaryReal8 = values::kTypeBinaryDouble;
inline constexpr uint8_t kString = values::kTypeString;
inline constexpr uint8_t kCString = values::kTypeZeroString;
inline constexpr uint8_t kPString = values::kTypeLengthString;
inline constexpr uint8_t kMemo = values::kTypeMemo;
inline constexpr uint8_t kGroup = values::kTypeGroup;
}  // namespace field_type

// One entry of the field type descriptor. The descriptor is a list that
// begins with a group (the record itself); a group entry is followed by its
// member_count members, which may be groups again.
struct FieldEntry {
  uint8_t type = field_type::kGroup;
  std::string name;
  uint32_t offset = 0;               // in the record
  std::vector<uint32_t> dimensions;  // array dimensions; empty for a plain field
  uint32_t element_size = 0;         // bytes of one element (a group: its whole size)
  uint8_t places = 0;                // packed decimals: digits after the point
  uint32_t string_length = 0;        // strings: the declared length
  std::string picture;               // strings: the display picture
  uint32_t member_count = 0;         // groups: number of direct members that follow
};

// Declared key flags. The first five are stored as they stand; kKeyIndex is
// the declared index mark.
inline constexpr uint8_t kKeyDuplicates = 0x01;
inline constexpr uint8_t kKeyOptional = 0x02;
inline constexpr uint8_t kKeyNoCase = 0x04;
inline constexpr uint8_t kKeyMark08 = 0x08;
inline constexpr uint8_t kKeyMark10 = 0x10;
inline constexpr uint8_t kKeyIndex = 0x20;

struct KeyBlock {
  std::string name;
  std::string external_name;
  uint8_t flags = 0;
  // Field numbers: positions in the field type descriptor counted from 0, so
  // the record group is 0 and its first member 1; negative means descending.
  std::vector<int32_t> components;
};

// Memo flags.
inline constexpr uint8_t kMemoBinary = 0x02;       // never converted between character sets
inline constexpr uint8_t kMemoLargeObject = 0x04;  // raw bytes of any size

struct MemoBlock {
  std::string name;
  std::string external_name;
  uint32_t maximum_size = 0;
  uint8_t flags = 0;
  // The memo text, sized and space-filled by the driver when the table
  // state is built, emptied at close.
  std::string buffer;
};

// What a driver keeps per block between operations. The state bits are read
// and updated by the shared dispatch steps (Driver.h).
struct DriverState {
  virtual ~DriverState() = default;
  uint32_t state_bits = 0;
};

struct FileControlBlock {
  DispatchFunction dispatch = nullptr;
  std::string name;           // as the program gives it; may name a table inside a file
  std::string option;         // text driver options; ignored by the page-file engine
  std::string owner;          // ignored by both drivers
  uint8_t* record = nullptr;  // the program's record buffer
  uint32_t record_length = 0;
  uint32_t flags = 0;  // kDeclared...
  std::vector<FieldEntry> fields;
  std::vector<KeyBlock> keys;
  std::vector<MemoBlock> memos;
  // Created by the first operation, discarded at close or a failed open.
  std::unique_ptr<DriverState> state;
};

}  // namespace songloft::driver
