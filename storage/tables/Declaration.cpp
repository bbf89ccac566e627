// The declaration checks and the field list.
#include "storage/tables/Declaration.h"

#include <vector>

#include "driver/ErrorCodes.h"
#include "storage/tables/DefinitionStream.h"

namespace songloft::storage {
namespace {

namespace type = driver::field_type;
namespace error = driver::error;

// Acts as an allow-list: BuildFields asks it for each field, overlays included, and a code not
// named here refuses the whole declaration. A new type has to be added here first, and in
// OverlayOnlyType too if it may not stand on its own.
bool KnownType(uint8_t code) {
  switch (code) {
    case type::kByte:
    case type::kShort:
    case type::kUnsignedShort:
    case type::kDate:
    case type::kTime:
    case type::kLong:
    case type::kUnsignedLong:
    case type::kSingleReal:
    case type::kReal:
    case type::kDecimal:
    case type::kPackedDecimal:
    case type::kBinaryReal4:
    case type::kBinaryReal8:
    case type::kString:
    case type::kCString:
    case type::kPString:
    case type::kGroup:
      return true;
    default:
      return false;
  }
}

// Types the engine stores only as overlays of other fields.
bool OverlayOnlyType(uint8_t code) {
  return code == type::kDate || code == type::kTime || code == type::kPackedDecimal ||
         code == type::kBinaryReal4 || code == type::kBinaryReal8;
}

bool IsString(uint8_t code) {
  return code == type::kString || code == type::kCString || code == type::kPString;
}

// An open group while the descriptor is walked.
struct OpenGroup {
  // Direct members still to come. A nested group counts as one member here; its own members are
  // counted in its own entry. BuildFields pops a group as soon as this reaches zero, so a group on
  // the stack has at least one member due and the decrement there cannot wrap.
  uint32_t members_left = 0;
  // Set when the group itself is an overlay; its members then are overlays too, whatever their
  // offsets.
  bool overlay = false;
  // Tells "no member yet" apart from "highest offset is 0". Without it a first member at offset 0
  // would count as an overlay.
  bool has_sibling = false;
  uint32_t highest_sibling_offset = 0;
};

// Walks the flat entry list once, with a stack of open groups standing in for the nesting. Returns
// 0 or an error number; on an error `fields` may hold the entries accepted so far.
int32_t BuildFields(const driver::FileControlBlock& block, std::vector<Field>& fields) {
  const auto& entries = block.fields;
  // The first entry must be the group that spans the record. It is the one entry allowed to have
  // no open group around it.
  if (entries.empty() || entries[0].type != type::kGroup) return error::kInvalidFieldTypeDescriptor;
  std::vector<OpenGroup> groups;
  fields.clear();
  fields.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const driver::FieldEntry& entry = entries[i];
    Field field;
    field.type = entry.type;
    field.offset = entry.offset;
    field.name = entry.name;
    // The number is the entry's position in the list, with the record group as 0. Key components
    // name fields by this same number.
    field.number = static_cast<uint16_t>(i);
    field.dimension_count = static_cast<uint32_t>(entry.dimensions.size());

    // A field without dimensions has one element. With dimensions 3 and 4 and an element size of
    // 2, it has 12 elements and takes 24 bytes.
    uint64_t elements = 1;
    for (uint32_t dimension : entry.dimensions) elements *= dimension;
    const uint64_t size = elements * entry.element_size;

    bool overlay = false;
    if (!groups.empty()) {
      OpenGroup& parent = groups.back();
      // A member overlays when it starts no further on than an earlier member of the same group.
      // For members at offsets 0, 4, 4 and 2, the first two are stored fields, and the third (4 <=
      // 4) and fourth (2 <= 4) are overlays. Only a higher offset raises the mark, so an overlay
      // never lowers it.
      overlay =
          parent.overlay || (parent.has_sibling && entry.offset <= parent.highest_sibling_offset);
      if (!parent.has_sibling || entry.offset > parent.highest_sibling_offset) {
        parent.highest_sibling_offset = entry.offset;
      }
      parent.has_sibling = true;
      --parent.members_left;
    } else if (i != 0) {
      // Entries after the record group's members belong to no group.
      return error::kInvalidFieldTypeDescriptor;
    }
    field.overlay = overlay;

    if (!KnownType(entry.type)) return error::kUnsupportedDataTypeInFile;
    // An overlay is let off these limits, but not the type check above or the bounds check below.
    if (!overlay) {
      if (OverlayOnlyType(entry.type)) return error::kUnsupportedDataTypeInFile;
      if (entry.dimensions.size() > kMaximumDimensions) return error::kInvalidRecordDeclaration;
      if (IsString(entry.type) && entry.string_length > kMaximumStringLength) {
        return error::kInvalidRecordDeclaration;
      }
    }
    // Whatever its kind, a field must lie inside the record: key and memo
    // code reads the buffer through these offsets.
    if (static_cast<uint64_t>(entry.offset) + size > block.record_length) {
      return error::kInvalidRecordDeclaration;
    }
    field.elements = static_cast<uint32_t>(elements);
    field.size = static_cast<uint32_t>(size);
    if (entry.type == type::kDecimal || entry.type == type::kPackedDecimal) {
      field.places = entry.places;
      // This is the size of one element; `size` covers the whole array.
      field.decimal_size = static_cast<uint8_t>(entry.element_size);
    }
    if (IsString(entry.type)) {
      field.string_length = entry.string_length;
      field.picture = entry.picture;
    }
    field.member_count = entry.type == type::kGroup ? entry.member_count : 0;
    fields.push_back(std::move(field));

    // The group is pushed only after its own entry was counted in its parent. The pops then run in
    // a loop because one field can close several groups: the last member of an inner group that is
    // itself the last member of the outer one ends both.
    if (entry.type == type::kGroup && entry.member_count > 0) {
      groups.push_back({entry.member_count, overlay, false, 0});
    }
    while (!groups.empty() && groups.back().members_left == 0) groups.pop_back();
  }
  // A group that announces more members than follow.
  if (!groups.empty()) return error::kInvalidFieldTypeDescriptor;
  return 0;
}

// Keeps only the listed declaration bits, so any other bit is dropped before the flags reach a
// definition. The index bit is translated to its stored form. An index without components also
// gets the dynamic flag; a key that is not an index gets neither.
uint8_t StoredKeyFlags(const driver::KeyBlock& key) {
  uint8_t flags = key.flags & (driver::kKeyDuplicates | driver::kKeyOptional | driver::kKeyNoCase |
                               driver::kKeyMark08 | driver::kKeyMark10);
  if (key.flags & driver::kKeyIndex) {
    flags |= kStoredKeyIndex;
    if (key.components.empty()) flags |= kStoredKeyDynamic;
  }
  return flags;
}

}  // namespace

int32_t BuildOpenTable(driver::FileControlBlock& block, OpenTable& table) {
  // The table refers to the block from here on, and below also to the buffers inside its memos.
  // The block must outlive the table, and its memo list must not be resized meanwhile.
  table.block = &block;
  table.declared_name = block.name;
  table.option = block.option;
  table.flags = block.flags;
  table.record = block.record;
  table.record_length = block.record_length;

  if (block.record_length > kMaximumRecordLength) return error::kInvalidRecordDeclaration;
  // A missing record buffer is accepted only for a record of length zero.
  if (block.record == nullptr && block.record_length > 0) return error::kInvalidRecordDeclaration;
  if (block.keys.size() > kMaximumKeys) return error::kInvalidRecordDeclaration;
  if (block.memos.size() > kMaximumMemos) return error::kInvalidRecordDeclaration;
  for (const driver::MemoBlock& memo : block.memos) {
    if (memo.maximum_size > kMaximumMemoSize) return error::kInvalidRecordDeclaration;
  }

  // This must come before the keys, whose components are looked up in `table.fields`.
  if (const int32_t result = BuildFields(block, table.fields); result != 0) return result;

  table.keys.clear();
  for (size_t k = 0; k < block.keys.size(); ++k) {
    const driver::KeyBlock& declared = block.keys[k];
    KeyDescriptor key;
    key.name = declared.name;
    key.external_name = declared.external_name;
    key.flags = StoredKeyFlags(declared);
    key.number = static_cast<uint8_t>(k);
    for (int32_t component : declared.components) {
      const bool descending = component < 0;
      // A negative component means descending order: -3 is field 3, descending. Widening before
      // the negation keeps the lowest 32-bit value from overflowing. The result is never negative,
      // so the upper bound is the only range check needed.
      const int64_t number = descending ? -static_cast<int64_t>(component) : component;
      if (number >= static_cast<int64_t>(table.fields.size()))
        return error::kInvalidFieldTypeDescriptor;
      const Field& field = table.fields[static_cast<size_t>(number)];
      // An array cannot be a key component.
      if (field.dimension_count > 0) return error::kInvalidFieldTypeDescriptor;
      key.components.push_back({static_cast<uint32_t>(number), descending});
    }
    table.keys.push_back(std::move(key));
  }

  table.memos.clear();
  for (driver::MemoBlock& declared : block.memos) {
    MemoDescriptor memo;
    memo.name = declared.name;
    memo.external_name = declared.external_name;
    memo.maximum_size = declared.maximum_size;
    memo.flags = declared.flags;
    declared.buffer.assign(declared.maximum_size, ' ');
    memo.buffer = &declared.buffer;
    table.memos.push_back(std::move(memo));
  }

  table.saved.assign(block.record_length, 0);
  return 0;
}

// Gets the definition by building a throwaway table, so a declaration passes the same checks here
// as in BuildOpenTable. On an error `*definition` is left untouched.
int32_t DeclaredDefinition(const driver::FileControlBlock& block, TableDefinition* definition) {
  // A table built from the block fills the block's memo buffers; build it
  // from a copy so that the caller's block stays as it is.
  driver::FileControlBlock copy;
  // Only the pointer is copied: BuildOpenTable tests and stores it but does not read the record.
  // The name and option stay unset, as DefinitionOf uses neither.
  copy.record = block.record;
  copy.record_length = block.record_length;
  copy.flags = block.flags;
  copy.fields = block.fields;
  copy.keys = block.keys;
  copy.memos = block.memos;
  OpenTable probe;
  if (const int32_t result = BuildOpenTable(copy, probe); result != 0) return result;
  *definition = DefinitionOf(probe);
  return 0;
}

}  // namespace songloft::storage
