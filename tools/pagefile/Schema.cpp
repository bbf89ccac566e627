// Schemas as JSON and text, and control blocks declared from a schema (see
// Schema.h).
#include "tools/pagefile/Schema.h"

#include <cstdio>
#include <sstream>

#include "driver/FileControlBlock.h"
#include "storage/PageFile.h"
#include "tools/pagefile/FieldText.h"
#include "values/TypeCodes.h"

namespace songloft::tools {
namespace {

namespace type = driver::field_type;
using json = nlohmann::ordered_json;

// The three string codes are handled alike throughout: they print a "length", and when read they
// take one and may have a picture.
bool IsString(uint8_t code) {
  return code == type::kString || code == type::kCString || code == type::kPString;
}
bool IsDecimal(uint8_t code) {
  return code == type::kDecimal || code == type::kPackedDecimal;
}

// The first word is either "duplicates" or "unique", so the result is not empty even for flags of
// 0, and the brackets around it in SchemaText have something to hold.
std::string FlagWords(uint8_t flags) {
  std::string words;
  auto add = [&](const char* word) {
    if (!words.empty()) words += ", ";
    words += word;
  };
  add(flags & storage::kStoredKeyDuplicates ? "duplicates" : "unique");
  if (flags & storage::kStoredKeyOptional) add("optional");
  if (flags & storage::kStoredKeyNoCase) add("case-insensitive");
  if (flags & storage::kStoredKeyIndex) add("index");
  if (flags & storage::kStoredKeyDynamic) add("dynamic");
  return words;
}

// A picture handed in by the caller wins over the stored one. The list may be shorter than the
// fields or hold empty entries; both fall back to the field's own picture, which may itself be
// empty.
std::string PictureOf(const storage::TableDefinition::FieldPart& field, size_t index,
                      const std::vector<std::string>& pictures) {
  if (index < pictures.size() && !pictures[index].empty()) return pictures[index];
  return field.picture;
}

}  // namespace

// The ordered JSON type keeps entries in the order they are assigned here, so moving an assignment
// changes the printed schema. Names and pictures are held in the Windows character set and must be
// converted, since JSON text is UTF-8.
json SchemaJson(const std::string& name, uint32_t number, const DeclaredTable& table,
                const std::vector<std::string>& pictures) {
  const storage::TableDefinition& definition = table.definition;
  json schema;
  schema["table"] = WindowsToUtf8(name);
  schema["number"] = number;
  schema["record_length"] = definition.record_length;
  schema["version"] = definition.version;
  json fields = json::array();
  for (size_t i = 0; i < definition.fields.size(); ++i) {
    const auto& field = definition.fields[i];
    json entry;
    entry["number"] = field.number;
    entry["name"] = WindowsToUtf8(field.name);
    entry["type"] = TypeName(field.type);
    entry["type_code"] = field.type;
    entry["offset"] = field.offset;
    entry["size"] = field.size;
    entry["elements"] = field.elements;
    entry["overlay"] = field.overlay != 0;
    // Member counts come from the control block, not the definition, and rely on both listing the
    // fields in the same order. The index test leaves "members" out when the block has fewer
    // fields.
    if (field.type == type::kGroup && i < table.block.fields.size())
      entry["members"] = table.block.fields[i].member_count;
    if (IsDecimal(field.type)) entry["places"] = field.places;
    if (IsString(field.type)) entry["length"] = field.string_length;
    const std::string picture = PictureOf(field, i, pictures);
    if (!picture.empty()) entry["picture"] = WindowsToUtf8(picture);
    fields.push_back(std::move(entry));
  }
  schema["fields"] = std::move(fields);
  json memos = json::array();
  for (const auto& memo : definition.memos) {
    memos.push_back({{"name", WindowsToUtf8(memo.name)},
                     {"external_name", WindowsToUtf8(memo.external_name)},
                     {"size", memo.maximum_size},
                     {"binary", (memo.flags & driver::kMemoBinary) != 0},
                     {"large_object", (memo.flags & driver::kMemoLargeObject) != 0}});
  }
  schema["memos"] = std::move(memos);
  json keys = json::array();
  for (const auto& key : definition.keys) {
    json components = json::array();
    for (const auto& component : key.components) {
      // A component pointing past the last field gets an empty name while its number is still
      // printed. DeclareFromSchema takes an empty "field" as a sign to look at "number" instead,
      // and then refuses a number that is out of range.
      const std::string field = component.field < definition.fields.size()
                                    ? WindowsToUtf8(definition.fields[component.field].name)
                                    : std::string();
      components.push_back({{"field", field},
                            {"number", component.field},
                            {"descending", (component.flags & kComponentDescending) != 0}});
    }
    // The flags are printed twice, as a number and as words. On reading, the words for duplicates,
    // optional, case_insensitive and index win over the number, so changing "flags" alone in a
    // printed schema does not alter those four.
    keys.push_back({{"name", WindowsToUtf8(key.name)},
                    {"external_name", WindowsToUtf8(key.external_name)},
                    {"flags", key.flags},
                    {"duplicates", (key.flags & storage::kStoredKeyDuplicates) != 0},
                    {"optional", (key.flags & storage::kStoredKeyOptional) != 0},
                    {"case_insensitive", (key.flags & storage::kStoredKeyNoCase) != 0},
                    {"index", (key.flags & storage::kStoredKeyIndex) != 0},
                    {"dynamic", (key.flags & storage::kStoredKeyDynamic) != 0},
                    {"components", std::move(components)}});
  }
  schema["keys"] = std::move(keys);
  return schema;
}

// Shows the same facts as SchemaJson in columns. The result is UTF-8 and is not meant to be read
// back.
std::string SchemaText(const std::string& name, uint32_t number, const DeclaredTable& table,
                       const std::vector<std::string>& pictures) {
  const storage::TableDefinition& definition = table.definition;
  std::ostringstream out;
  out << "table " << WindowsToUtf8(name) << " (number " << number << "), record length "
      << definition.record_length << ", definition version " << definition.version << "\n";
  out << "fields:\n";
  char line[256];
  // The column widths here must stay equal to those of the row format in the loop below, or the
  // headings no longer stand over their values.
  std::snprintf(line, sizeof line, "  %3s  %-28s %-12s %6s %6s  %s\n", "#", "name", "type",
                "offset", "size", "details");
  out << line;
  for (size_t i = 0; i < definition.fields.size(); ++i) {
    const auto& field = definition.fields[i];
    std::string details;
    // Puts the separator before every word but the first, so a field with nothing to add ends with
    // an empty details column.
    auto add = [&](const std::string& word) {
      if (!details.empty()) details += ", ";
      details += word;
    };
    if (field.type == type::kGroup && i < table.block.fields.size())
      add(std::to_string(table.block.fields[i].member_count) + " members");
    if (field.elements > 1) add(std::to_string(field.elements) + " elements");
    if (IsDecimal(field.type))
      add(std::to_string(field.places) + " places in " + std::to_string(field.decimal_size) +
          " bytes");
    if (IsString(field.type)) add("length " + std::to_string(field.string_length));
    const std::string picture = PictureOf(field, i, pictures);
    if (!picture.empty()) add("picture " + WindowsToUtf8(picture));
    if (field.overlay) add("overlay");
    // The fixed columns go through the line buffer, which snprintf cuts at 255 characters. The
    // details are streamed separately so that a long picture is not cut.
    std::snprintf(line, sizeof line, "  %3u  %-28s %-12s %6u %6u  ", unsigned{field.number},
                  WindowsToUtf8(field.name).c_str(), TypeName(field.type).c_str(),
                  unsigned{field.offset}, unsigned{field.size});
    out << line << details << "\n";
  }
  out << "memos:" << (definition.memos.empty() ? " none" : "") << "\n";
  for (const auto& memo : definition.memos) {
    out << "  " << WindowsToUtf8(memo.name) << "  up to " << memo.maximum_size << " bytes";
    if (memo.flags & driver::kMemoBinary) out << ", binary";
    if (memo.flags & driver::kMemoLargeObject) out << ", large object";
    out << "\n";
  }
  out << "keys:" << (definition.keys.empty() ? " none" : "") << "\n";
  for (size_t k = 0; k < definition.keys.size(); ++k) {
    const auto& key = definition.keys[k];
    std::snprintf(line, sizeof line, "0x%02X", unsigned{key.flags});
    // Keys are counted from 1 here, while ReadKeyLimit takes the key counted from 0.
    out << "  " << k + 1 << " " << WindowsToUtf8(key.name) << "  flags " << line << " ("
        << FlagWords(key.flags) << ")  on ";
    for (size_t c = 0; c < key.components.size(); ++c) {
      const auto& component = key.components[c];
      if (c > 0) out << ", ";
      // The leading minus is the notation DeclareFromSchema accepts in a component's name, so
      // "-PEO:NAME" means descending in both directions.
      if (component.flags & kComponentDescending) out << "-";
      out << (component.field < definition.fields.size()
                  ? WindowsToUtf8(definition.fields[component.field].name)
                  : "field " + std::to_string(component.field));
    }
    if (key.components.empty()) out << "(no components)";
    out << "\n";
  }
  return out.str();
}

namespace {

// Reads the schema strictly; the first problem is kept in `problem`.
class SchemaReader {
 public:
  explicit SchemaReader(std::string* problem) : problem_(problem) {}

  // Returns false so that a check can end with "return Fail(...)". The text says what is wrong but
  // not where; the caller puts the field, memo or key in front of it.
  bool Fail(const std::string& what) {
    if (problem_->empty()) *problem_ = what;
    return false;
  }

  // An optional text that is absent counts as success and leaves `value` as it was. A text that is
  // present is stored in the Windows character set, so a character without a place there is an
  // error, not a replacement.
  bool Text(const json& object, const char* key, std::string* value, bool required) {
    if (!object.contains(key)) return !required || Fail(std::string("\"") + key + "\" is missing");
    if (!object[key].is_string()) return Fail(std::string("\"") + key + "\" must be a text");
    if (!Utf8ToWindows(object[key].get<std::string>(), value))
      return Fail(std::string("\"") + key + "\" holds a character outside the Windows set");
    return true;
  }

  // An absent optional number leaves `value` untouched, and callers use this to supply defaults:
  // they set the variable first and then read over it, as with "offset" and "record_length".
  bool Unsigned(const json& object, const char* key, uint32_t* value, bool required,
                uint32_t maximum = UINT16_MAX) {
    if (!object.contains(key)) return !required || Fail(std::string("\"") + key + "\" is missing");
    const json& item = object[key];
    // A number with a fraction part such as 4.0 is refused, since JSON holds it as floating point.
    // Integers of 2^63 and above turn negative in the signed read, so the test against 0 refuses
    // them too.
    if (!item.is_number_integer() || item.get<int64_t>() < 0 || item.get<int64_t>() > maximum)
      return Fail(std::string("\"") + key + "\" must be a whole number from 0 to " +
                  std::to_string(maximum));
    *value = static_cast<uint32_t>(item.get<int64_t>());
    return true;
  }

  // Flags are optional everywhere. An absent one keeps the caller's value, which the key flags
  // below depend on.
  bool Flag(const json& object, const char* key, bool* value) {
    if (!object.contains(key)) return true;
    if (!object[key].is_boolean())
      return Fail(std::string("\"") + key + "\" must be true or false");
    *value = object[key].get<bool>();
    return true;
  }

 private:
  std::string* problem_;
};

// A group whose members are still being read. DeclareFromSchema keeps these as a stack, the record
// group at the bottom and the innermost open group on top.
struct GroupWalk {
  // Position in block.fields, not a pointer, because adding fields may move the entries.
  size_t index;
  uint32_t members_left;
  // Counted from the start of the record, not of the group: where the next member goes when it
  // gives no offset.
  uint32_t next_offset;
};

}  // namespace

// Checks and fills in one pass, so after an error the block may be partly filled and must not be
// used. Fields come first, then the record buffer, then memos and keys, because key components are
// looked up among the finished fields. table->definition is not touched.
std::string DeclareFromSchema(const json& schema, const std::string& file, const std::string& name,
                              DeclaredTable* table) {
  std::string problem;
  SchemaReader read(&problem);
  if (!schema.is_object()) return "the schema must be a JSON object";
  // Presence is tested before the entry is read, since the const operator[] of the JSON library
  // must not be given a missing key.
  if (!schema.contains("fields") || !schema["fields"].is_array() || schema["fields"].empty())
    return "the schema needs a list of \"fields\"";

  driver::FileControlBlock& block = table->block;
  // Without a state IsOpen answers false and the destructor would not close the table, so a table
  // passed in must not be open.
  block.state.reset();
  block.dispatch = storage::PageFileDispatch;
  block.name = file + std::string(storage::kTableSeparator) + name;
  block.flags = driver::kDeclaredCreatable;
  block.fields.clear();

  const json& fields = schema["fields"];
  std::vector<const json*> entries;
  // A first field of type "GROUP" is taken for the record group. A schema whose first real field
  // is a nested group must therefore give the record group itself.
  const bool has_group =
      fields[0].is_object() && fields[0].contains("type") && fields[0]["type"] == "GROUP";
  // The null entry keeps positions equal to field numbers. With fields ID and NAME the list is
  // null, ID, NAME, so ID is field 1 whether or not the schema gave the record group.
  if (!has_group) entries.push_back(nullptr);  // the record group put first
  for (const json& field : fields) entries.push_back(&field);

  std::vector<GroupWalk> groups;
  uint32_t record_end = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    driver::FieldEntry entry;
    if (entries[i] == nullptr) {
      entry.type = type::kGroup;
      entry.name = "RECORD";
      // Its members: the schema's fields outside nested groups.
      uint32_t top = 0, inner = 0;
      // Nested members are skipped by counting down `inner`. For A, G with 2 members, B, C, D: A
      // and G make `top` 2, B and C use up `inner`, and D makes 3. A group inside a group adds its
      // own members to `inner`, so depth does not matter. Malformed fields are passed over here
      // and reported by the main loop.
      for (const json& field : fields) {
        if (inner > 0) {
          --inner;
        } else {
          ++top;
        }
        if (field.is_object() && field.contains("type") && field["type"] == "GROUP" &&
            field.contains("members") && field["members"].is_number_unsigned())
          inner += field["members"].get<uint32_t>();
      }
      entry.member_count = top;
      block.fields.push_back(std::move(entry));
      groups.push_back({0, top, 0});
      continue;
    }
    const json& field = *entries[i];
    const std::string where = "field " + std::to_string(i);
    if (!field.is_object()) return where + " must be an object";
    if (!read.Text(field, "name", &entry.name, true)) return where + ": " + problem;
    // The size may be left out, as it is raised to the record length once all fields are known. An
    // "offset" is not read, because the record group starts at 0.
    if (i == 0) {
      // The record group given in the schema.
      uint32_t members = 0, size = 0;
      if (!read.Unsigned(field, "members", &members, true) ||
          !read.Unsigned(field, "size", &size, false, 64000))
        return where + ": " + problem;
      entry.type = type::kGroup;
      entry.member_count = members;
      entry.element_size = size;
      block.fields.push_back(std::move(entry));
      groups.push_back({0, members, 0});
      continue;
    }
    // "type_code" counts when "type" is absent. A printed schema carries both, so there the name
    // decides and a changed code has no effect.
    if (field.contains("type_code") && !field.contains("type")) {
      uint32_t code = 0;
      if (!read.Unsigned(field, "type_code", &code, true, 31)) return where + ": " + problem;
      entry.type = static_cast<uint8_t>(code);
    } else {
      if (!field.contains("type") || !field["type"].is_string())
        return where + " (" + entry.name + "): \"type\" is missing";
      entry.type = TypeOfName(field["type"].get<std::string>());
      if (entry.type == 0)
        return where + " (" + entry.name + "): unknown type " + field["type"].dump();
    }
    uint32_t elements = 1;
    // "dimensions" wins over "elements" when both are given.
    if (field.contains("dimensions")) {
      if (!field["dimensions"].is_array()) return where + ": \"dimensions\" must be a list";
      for (const json& dimension : field["dimensions"]) {
        if (!dimension.is_number_unsigned() || dimension.get<uint64_t>() == 0 ||
            dimension.get<uint64_t>() > UINT16_MAX)
          return where + ": a dimension must be a whole number from 1 to 65535";
        entry.dimensions.push_back(dimension.get<uint32_t>());
        elements *= dimension.get<uint32_t>();
        // Testing after each step keeps the product within 32 bits: it is at most 65535 before a
        // multiplication by at most 65535. Dimensions 300 and 300 give 90000 and are refused.
        if (elements > UINT16_MAX) return where + ": too many elements";
      }
    } else if (field.contains("elements")) {
      if (!read.Unsigned(field, "elements", &elements, true)) return where + ": " + problem;
      if (elements == 0) return where + ": \"elements\" must be at least 1";
      // A count of 1 leaves the dimensions empty, so the field is not an array. SchemaJson prints
      // the count alone, so a 3 by 4 array comes back as one dimension of 12.
      if (elements > 1) entry.dimensions = {elements};
    }
    const uint32_t fixed = values::FixedWidthOf(entry.type);
    uint32_t size = 0;
    // "size" covers the whole field with all its elements, while element_size below is for one of
    // them; hence the divisions by `elements`, which is at least 1 by now.
    if (!read.Unsigned(field, "size", &size, false)) return where + ": " + problem;
    uint32_t places = 0;
    if (!read.Unsigned(field, "places", &places, false, 31)) return where + ": " + problem;
    entry.places = static_cast<uint8_t>(places);
    if (IsString(entry.type)) {
      uint32_t length = 0;
      if (!read.Unsigned(field, "length", &length, false)) return where + ": " + problem;
      // A string without a length takes its share of the size: size 60 with 3 elements gives a
      // length of 20. The zero test after it catches both values missing and a size smaller than
      // the element count.
      if (length == 0) length = size / elements;
      if (length == 0) return where + " (" + entry.name + "): a string needs its \"length\"";
      entry.string_length = length;
      entry.element_size = length;
      if (!read.Text(field, "picture", &entry.picture, false)) return where + ": " + problem;
    } else if (entry.type == type::kGroup) {
      uint32_t members = 0;
      if (!read.Unsigned(field, "members", &members, true)) return where + ": " + problem;
      entry.member_count = members;
      // Stays 0 when the size is left out; it is then worked out when the group's last member has
      // been read.
      entry.element_size = size / elements;
    } else if (IsDecimal(entry.type)) {
      if (size == 0 || size / elements == 0 || size / elements > 16)
        return where + " (" + entry.name + "): a decimal needs a \"size\" of 1 to 16 bytes";
      entry.element_size = size / elements;
      // The limit is two digits a byte less one, so 4 bytes allow up to 7 places.
      if (places > entry.element_size * 2 - 1)
        return where + " (" + entry.name + "): more places than digits";
    } else {
      if (fixed == 0) return where + " (" + entry.name + "): a type the engine cannot keep";
      entry.element_size = fixed;
      // A size is optional for fixed widths but must agree when given: 3 elements of a 4-byte type
      // need 12.
      if (size != 0 && size != fixed * elements)
        return where + " (" + entry.name + "): a " + TypeName(entry.type) + " is " +
               std::to_string(fixed) + " bytes";
    }
    // A field without an offset follows the one before it in its group.
    GroupWalk& parent = groups.back();
    uint32_t offset = parent.next_offset;
    if (!read.Unsigned(field, "offset", &offset, false, 64000)) return where + ": " + problem;
    entry.offset = offset;
    // Worked out in 64 bits and compared with the limit before it is narrowed for the two maxima
    // below.
    const uint64_t end = uint64_t{offset} + uint64_t{entry.element_size} * elements;
    if (end > 64000) return where + " (" + entry.name + "): beyond 64,000 bytes";
    // Taking the maximum keeps an overlaying field from moving the position back. After a field
    // ending at 24, one placed at offset 4 with 2 bytes leaves the next offset at 24.
    parent.next_offset = std::max<uint32_t>(parent.next_offset, static_cast<uint32_t>(end));
    record_end = std::max<uint32_t>(record_end, static_cast<uint32_t>(end));
    // Finished nested groups have been popped by now, so an empty count here means that the record
    // group itself has all its members.
    if (parent.members_left == 0) return where + " (" + entry.name + ") is in no group";
    --parent.members_left;
    const size_t index = block.fields.size();
    block.fields.push_back(std::move(entry));
    // A group with no members is not pushed, since no later field would close it.
    if (block.fields[index].type == type::kGroup && block.fields[index].member_count > 0)
      groups.push_back({index, block.fields[index].member_count, offset});
    // One field can end several groups at once when it is the last member of each. The record
    // group stays on the stack so that the checks after the loop can look at it.
    while (groups.size() > 1 && groups.back().members_left == 0) {
      // Copied, because the entry is gone after pop_back.
      const GroupWalk done = groups.back();
      groups.pop_back();
      driver::FieldEntry& group = block.fields[done.index];
      // A group at offset 10 with members of 4 and 6 bytes ends at 20, so its size becomes 10 and
      // its parent goes on at 20.
      if (group.element_size == 0) group.element_size = done.next_offset - group.offset;
      groups.back().next_offset = std::max(groups.back().next_offset, done.next_offset);
    }
  }
  if (groups.size() > 1) return "a group announces more members than follow";
  if (groups.front().members_left != 0)
    return "the record group announces more members than follow";

  uint32_t record_length = record_end;
  // Defaults to the end of the furthest field. A given length may be larger, leaving unused bytes
  // at the end of the record, but not smaller.
  if (!read.Unsigned(schema, "record_length", &record_length, false, 64000)) return problem;
  if (record_length < record_end)
    return "\"record_length\" " + std::to_string(record_length) + " is shorter than the fields";
  // The record group has to cover the whole record; a larger size given in the schema is kept.
  if (block.fields[0].element_size == 0 || block.fields[0].element_size < record_length)
    block.fields[0].element_size = record_length;
  table->record.assign(record_length, 0);
  // Taken after the buffer has its final size. Resizing table->record later would leave the block
  // pointing at freed memory.
  block.record = table->record.data();
  block.record_length = record_length;

  // Starts at 1 so that the record group cannot be a key component. Names must match exactly, case
  // included, and the first of equal names is taken.
  auto field_number = [&](const std::string& field_name) -> int32_t {
    for (size_t f = 1; f < block.fields.size(); ++f)
      if (block.fields[f].name == field_name) return static_cast<int32_t>(f);
    return -1;
  };

  block.memos.clear();
  if (schema.contains("memos")) {
    if (!schema["memos"].is_array()) return "\"memos\" must be a list";
    for (const json& memo : schema["memos"]) {
      driver::MemoBlock entry;
      if (!memo.is_object()) return "a memo must be an object";
      bool binary = false, large = false;
      if (!read.Text(memo, "name", &entry.name, true) ||
          !read.Text(memo, "external_name", &entry.external_name, false) ||
          !read.Unsigned(memo, "size", &entry.maximum_size, !memo.contains("large_object"),
                         64000) ||
          !read.Flag(memo, "binary", &binary) || !read.Flag(memo, "large_object", &large))
        return "memo " + entry.name + ": " + problem;
      entry.flags = static_cast<uint8_t>((binary ? driver::kMemoBinary : 0) |
                                         (large ? driver::kMemoLargeObject : 0));
      block.memos.push_back(std::move(entry));
    }
  }

  block.keys.clear();
  if (schema.contains("keys")) {
    if (!schema["keys"].is_array()) return "\"keys\" must be a list";
    for (const json& key : schema["keys"]) {
      driver::KeyBlock entry;
      if (!key.is_object()) return "a key must be an object";
      if (!read.Text(key, "name", &entry.name, true) ||
          !read.Text(key, "external_name", &entry.external_name, false))
        return "key: " + problem;
      uint32_t flags = 0;
      if (!read.Unsigned(key, "flags", &flags, false, 0x7F))
        return "key " + entry.name + ": " + problem;
      struct Named {
        const char* word;
        uint8_t bit;
      };
      for (const Named named :
           {Named{"duplicates", driver::kKeyDuplicates}, Named{"optional", driver::kKeyOptional},
            Named{"case_insensitive", driver::kKeyNoCase}, Named{"index", driver::kKeyIndex}}) {
        // `on` starts from the bit in "flags" and a word in the schema overrides it either way:
        // with the bit set and "duplicates" false, the bit ends up cleared.
        bool on = (flags & named.bit) != 0;
        if (!read.Flag(key, named.word, &on)) return "key " + entry.name + ": " + problem;
        flags = on ? (flags | named.bit) : (flags & ~uint32_t{named.bit});
      }
      // The dynamic bit is dropped even when "flags" holds it, and the word "dynamic" is not read,
      // so a key printed as dynamic is declared without it.
      entry.flags = static_cast<uint8_t>(flags & ~uint32_t{storage::kStoredKeyDynamic});
      if (!key.contains("components") || !key["components"].is_array())
        return "key " + entry.name + " needs a list of \"components\"";
      for (const json& component : key["components"]) {
        int32_t number = -1;
        bool descending = false;
        // A component may be a bare name, a bare number, or an object holding either. `which` ends
        // up at the name or number, so one piece of code below handles all the forms.
        const json* which = &component;
        if (component.is_object()) {
          if (!read.Flag(component, "descending", &descending))
            return "key " + entry.name + ": " + problem;
          // A name that is not empty wins over "number". An empty one, as SchemaJson prints for an
          // unknown field, falls through to the number.
          const bool named = component.contains("field") && component["field"].is_string() &&
                             !component["field"].get<std::string>().empty();
          which = named ? &component["field"]
                        : (component.contains("number") ? &component["number"] : nullptr);
          if (which == nullptr) return "key " + entry.name + ": a component names no field";
        }
        if (which->is_string()) {
          std::string field_name;
          if (!Utf8ToWindows(which->get<std::string>(), &field_name))
            return "key " + entry.name + ": a component's name is not in the Windows set";
          // A minus makes the component descending even if the object says "descending" is false.
          // A plus is just removed and leaves the object's choice standing.
          if (!field_name.empty() && field_name[0] == '-') {
            descending = true;
            field_name.erase(0, 1);
          } else if (!field_name.empty() && field_name[0] == '+') {
            field_name.erase(0, 1);
          }
          number = field_number(field_name);
          if (number < 0) return "key " + entry.name + ": no field " + which->get<std::string>();
        } else if (which->is_number_integer()) {
          number = which->get<int32_t>();
          if (number < 0) {
            descending = true;
            number = -number;
          }
          // Number 0 is the record group and is refused. It could not carry a direction either,
          // since the sign holds it.
          if (number < 1 || static_cast<size_t>(number) >= block.fields.size())
            return "key " + entry.name + ": no field number " + std::to_string(number);
        } else {
          return "key " + entry.name + ": a component must name a field";
        }
        // The block keeps the direction in the sign: field 2 descending is stored as -2.
        entry.components.push_back(descending ? -number : number);
      }
      block.keys.push_back(std::move(entry));
    }
  }
  return {};
}

}  // namespace songloft::tools
