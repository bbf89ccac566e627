// Writing, reading and comparing definition streams.
#include "storage/tables/DefinitionStream.h"

#include "driver/FileControlBlock.h"
#include "storage/format/Coding.h"

namespace songloft::storage {
namespace {

namespace type = driver::field_type;

// Decides whether places and decimal size are part of a field in the stream. EncodeDefinition and
// DecodeDefinition both ask it, so a change to this set changes the layout, and streams already
// written would be read out of step. The same holds for IsString with the length and picture.
bool IsPacked(uint8_t code) {
  return code == type::kDecimal || code == type::kPackedDecimal;
}
bool IsString(uint8_t code) {
  return code == type::kString || code == type::kCString || code == type::kPString;
}

void PutByte(std::string& out, uint8_t value) {
  out.push_back(static_cast<char>(value));
}
void PutWord(std::string& out, uint16_t value) {
  AppendLittle16(&out, value);
}
// Writes the text and a zero byte, and for an empty text a second zero: "AB" becomes 41 42 00, and
// "" becomes 00 00.
void PutText(std::string& out, const std::string& text) {
  // A text may not hold its terminator; anything after a zero is dropped.
  const std::string visible = text.substr(0, text.find('\0'));
  out += visible;
  PutByte(out, 0);
  // Reader::Text expects a marker byte after an empty text. Without it the reader would take the
  // first byte of the next value for the marker.
  if (visible.empty()) PutByte(out, 0);
}

// Reads values in turn from a range of bytes it does not own. A failure is sticky: once `ok_` is
// false it stays so, and further reads give zero or an empty text. That lets DecodeDefinition read
// a run of values and check for failure only at its loops and at the end.
class Reader {
 public:
  Reader(const uint8_t* data, const uint8_t* limit) : data_(data), limit_(limit) {}
  bool ok() const { return ok_; }
  bool AtEnd() const { return data_ == limit_; }

  uint8_t Byte() {
    if (!ok_ || data_ >= limit_) {
      ok_ = false;
      return 0;
    }
    return *data_++;
  }
  uint16_t Word() {
    uint16_t value = 0;
    if (!ok_ || !DecodeLittle16(&data_, limit_, &value)) ok_ = false;
    return value;
  }
  // Ends at a zero byte or, if the range runs out first, fails and drops what was collected.
  std::string Text() {
    std::string text;
    for (;;) {
      const uint8_t c = Byte();
      if (!ok_) return {};
      if (c == 0) break;
      text.push_back(static_cast<char>(c));
    }
    if (text.empty()) {
      // 00 00 empty, 00 01 absent: both read as no text.
      const uint8_t second = Byte();
      // A marker above 1 is no known form of empty text, so the stream is refused.
      if (second > 1) ok_ = false;
    }
    return text;
  }

 private:
  const uint8_t* data_;
  const uint8_t* limit_;
  bool ok_ = true;
};

}  // namespace

// Reduces an open table to the part that is stored: nothing of the block, the buffers or the
// record's contents goes in. It expects a table that BuildOpenTable accepted, since its limits of
// 64000 on the record length and the memo size are what let those values fit in 16 bits.
TableDefinition DefinitionOf(const OpenTable& table) {
  TableDefinition definition;
  definition.version = kDefinitionVersion;
  for (const MemoDescriptor& memo : table.memos) {
    // One large memo is enough to raise the version of the whole definition.
    if (memo.large()) definition.version = kDefinitionVersionLargeObjects;
  }
  definition.record_length = static_cast<uint16_t>(table.record_length);
  for (const Field& field : table.fields) {
    TableDefinition::FieldPart part;
    part.type = field.type;
    part.offset = static_cast<uint16_t>(field.offset);
    part.name = field.name;
    part.elements = static_cast<uint16_t>(field.elements);
    part.size = static_cast<uint16_t>(field.size);
    part.overlay = field.overlay ? 1 : 0;
    part.number = field.number;
    if (IsPacked(field.type)) {
      part.places = field.places;
      part.decimal_size = field.decimal_size;
    }
    if (IsString(field.type)) {
      part.string_length = static_cast<uint16_t>(field.string_length);
      part.picture = field.picture;
    }
    definition.fields.push_back(std::move(part));
  }
  for (const MemoDescriptor& memo : table.memos) {
    definition.memos.push_back(
        {memo.name, memo.external_name, static_cast<uint16_t>(memo.maximum_size), memo.flags});
  }
  for (const KeyDescriptor& key : table.keys) {
    TableDefinition::KeyPart part{key.name, key.external_name, key.flags, {}};
    for (const KeyComponent& component : key.components) {
      // The component holds an index into `table.fields`, while the definition stores that field's
      // number. BuildFields makes the two equal.
      part.components.push_back({table.fields[component.field].number,
                                 component.descending ? kComponentDescending : uint16_t{0}});
    }
    definition.keys.push_back(std::move(part));
  }
  return definition;
}

// Writes a fixed head of five words (10 bytes), then the fields, memos and keys in that order. No
// part carries its length, so DecodeDefinition must read the same values in the same order; change
// the two together.
std::string EncodeDefinition(const TableDefinition& definition) {
  std::string out;
  PutWord(out, definition.version);
  PutWord(out, definition.record_length);
  PutWord(out, static_cast<uint16_t>(definition.fields.size()));
  PutWord(out, static_cast<uint16_t>(definition.memos.size()));
  PutWord(out, static_cast<uint16_t>(definition.keys.size()));
  for (const auto& field : definition.fields) {
    // A field named "ID" that is neither packed nor a string takes 14 bytes: 1 for the type, 2 for
    // the offset, 3 for the name with its zero, and 2 each for elements, size, overlay and number.
    PutByte(out, field.type);
    PutWord(out, field.offset);
    PutText(out, field.name);
    PutWord(out, field.elements);
    PutWord(out, field.size);
    PutWord(out, field.overlay);
    PutWord(out, field.number);
    // The type byte was written first, so the reader already knows whether these values follow.
    if (IsPacked(field.type)) {
      PutByte(out, field.places);
      PutByte(out, field.decimal_size);
    }
    if (IsString(field.type)) {
      PutWord(out, field.string_length);
      PutText(out, field.picture);
    }
  }
  for (const auto& memo : definition.memos) {
    PutText(out, memo.name);
    PutText(out, memo.external_name);
    PutWord(out, memo.maximum_size);
    PutWord(out, memo.flags);
  }
  for (const auto& key : definition.keys) {
    PutText(out, key.name);
    PutText(out, key.external_name);
    PutByte(out, key.flags);
    PutWord(out, static_cast<uint16_t>(key.components.size()));
    for (const auto& component : key.components) {
      PutWord(out, component.field);
      PutWord(out, component.flags);
    }
  }
  return out;
}

// Gives a definition only if the bytes from `data` to `limit` hold exactly one: a stream that is
// cut short, has a bad text marker or has bytes left over gives nullopt.
std::optional<TableDefinition> DecodeDefinition(const uint8_t* data, const uint8_t* limit) {
  Reader in(data, limit);
  TableDefinition definition;
  definition.version = in.Word();
  definition.record_length = in.Word();
  const uint16_t field_count = in.Word();
  const uint16_t memo_count = in.Word();
  const uint16_t key_count = in.Word();
  // Testing `ok()` on each round stops a large count in a short stream at the first failed read,
  // instead of adding thousands of blank parts. The part being read at that moment is still added,
  // but the check at the end discards the whole definition.
  for (uint16_t i = 0; i < field_count && in.ok(); ++i) {
    TableDefinition::FieldPart field;
    field.type = in.Byte();
    field.offset = in.Word();
    field.name = in.Text();
    field.elements = in.Word();
    field.size = in.Word();
    field.overlay = in.Word();
    field.number = in.Word();
    if (IsPacked(field.type)) {
      field.places = in.Byte();
      field.decimal_size = in.Byte();
    }
    if (IsString(field.type)) {
      field.string_length = in.Word();
      field.picture = in.Text();
    }
    definition.fields.push_back(std::move(field));
  }
  for (uint16_t i = 0; i < memo_count && in.ok(); ++i) {
    TableDefinition::MemoPart memo;
    memo.name = in.Text();
    memo.external_name = in.Text();
    memo.maximum_size = in.Word();
    memo.flags = in.Word();
    definition.memos.push_back(std::move(memo));
  }
  for (uint16_t i = 0; i < key_count && in.ok(); ++i) {
    TableDefinition::KeyPart key;
    key.name = in.Text();
    key.external_name = in.Text();
    key.flags = in.Byte();
    const uint16_t components = in.Word();
    for (uint16_t c = 0; c < components && in.ok(); ++c) {
      TableDefinition::ComponentPart component;
      component.field = in.Word();
      component.flags = in.Word();
      key.components.push_back(component);
    }
    definition.keys.push_back(std::move(key));
  }
  // Leftover bytes count as an error too, as they mean that the counts and the contents disagree.
  if (!in.ok() || !in.AtEnd()) return std::nullopt;
  return definition;
}

// Compares layout and ignores wording: names, external names and pictures may differ. Parts are
// matched by position, so the same keys in another order are not the same.
bool SameNumbers(const TableDefinition& a, const TableDefinition& b) {
  // Equal counts are settled first because the loops below index `b` by the sizes of `a`.
  if (a.version != b.version || a.record_length != b.record_length ||
      a.fields.size() != b.fields.size() || a.memos.size() != b.memos.size() ||
      a.keys.size() != b.keys.size()) {
    return false;
  }
  for (size_t i = 0; i < a.fields.size(); ++i) {
    const auto& x = a.fields[i];
    const auto& y = b.fields[i];
    if (x.type != y.type || x.offset != y.offset || x.elements != y.elements || x.size != y.size ||
        x.overlay != y.overlay || x.number != y.number || x.places != y.places ||
        x.decimal_size != y.decimal_size || x.string_length != y.string_length) {
      return false;
    }
  }
  for (size_t i = 0; i < a.memos.size(); ++i) {
    if (a.memos[i].maximum_size != b.memos[i].maximum_size || a.memos[i].flags != b.memos[i].flags)
      return false;
  }
  for (size_t i = 0; i < a.keys.size(); ++i) {
    const auto& x = a.keys[i];
    const auto& y = b.keys[i];
    // The component counts must match before the inner loop indexes `y`. Component flags are
    // compared as well, so an ascending and a descending key on the same field differ.
    if (x.flags != y.flags || x.components.size() != y.components.size()) return false;
    for (size_t c = 0; c < x.components.size(); ++c) {
      if (x.components[c].field != y.components[c].field ||
          x.components[c].flags != y.components[c].flags) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace songloft::storage
