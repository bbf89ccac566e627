// Building the table state from a declaration: the refusals, the field
// list, the stored key flags and the definition stream.
#include "storage/tables/Declaration.h"

#include <functional>

#include <gtest/gtest.h>

#include "driver/ErrorCodes.h"
#include "storage/tables/DefinitionStream.h"
#include "support/DispatchFixtures.h"

namespace songloft::storage {
namespace {

namespace type = driver::field_type;
namespace error = driver::error;

// Takes the valid declaration of the PeopleTable fixture, changes it in one respect and checks
// what BuildOpenTable makes of it: an error code, or an OpenTable with overlay marks, key flags,
// components and memo buffers. The stream tests carry on from a built table: DefinitionOf extracts
// its definition, EncodeDefinition turns that into bytes, DecodeDefinition reads them back and
// SameNumbers compares two definitions. The fixture's fields are the record group, the 4-byte
// PEO:ID and the 20-character name, in that order, and the cases address them by those indexes.
TEST(Declaration, RefusesWhatTheEngineCannotKeep) {
  const struct {
    const char* what;
    std::function<void(driver::FileControlBlock&)> change;
    int32_t error;
  } cases[] = {
      {"the people table as declared", [](auto&) {}, 0},
      {"record over 64000 bytes", [](auto& b) { b.record_length = 64001; },
       error::kInvalidRecordDeclaration},
      {"241 keys", [](auto& b) { b.keys.resize(241, b.keys[0]); },
       error::kInvalidRecordDeclaration},
      {"240 keys", [](auto& b) { b.keys.resize(240, b.keys[0]); }, 0},
      {"memo over 64000 bytes", [](auto& b) { b.memos[0].maximum_size = 64001; },
       error::kInvalidRecordDeclaration},
      {"string over 64000 characters", [](auto& b) { b.fields[2].string_length = 64001; },
       error::kInvalidRecordDeclaration},
      {"five dimensions",
       [](auto& b) {
         // Every dimension is 1, so the field takes no more space than before; it is the number of
         // dimensions that is refused.
         b.fields[2].dimensions = {1, 1, 1, 1, 1};
       },
       error::kInvalidRecordDeclaration},
      {"four dimensions",
       [](auto& b) {
         b.fields[2].dimensions = {1, 1, 1, 1};
         // The keys must go, because a key over an array is refused with
         // kInvalidFieldTypeDescriptor, as a later case shows, and this case would then not
         // succeed.
         b.keys.clear();
       },
       0},
      {"five dimensions overlaying",
       [](auto& b) {
         // The copy has the same offset as the name, so it overlays space already declared, and
         // there the limit of four dimensions does not apply.
         b.fields.push_back(b.fields[2]);
         b.fields.back().dimensions = {1, 1, 1, 1, 1};
         // The group has to count the appended field as well, three members instead of two.
         b.fields[0].member_count = 3;
       },
       0},
      {"a packed date", [](auto& b) { b.fields[1].type = type::kDate; },
       error::kUnsupportedDataTypeInFile},
      {"a packed date overlaying",
       [](auto& b) {
         b.fields.push_back(b.fields[1]);
         // Refused for a field with space of its own, a packed date is accepted here because it
         // only overlays PEO:ID.
         b.fields.back().type = type::kDate;
         b.fields[0].member_count = 3;
       },
       0},
      {"a trailing-sign decimal", [](auto& b) { b.fields[1].type = type::kPackedDecimal; },
       error::kUnsupportedDataTypeInFile},
      {"an unknown type", [](auto& b) { b.fields[1].type = 12; },
       error::kUnsupportedDataTypeInFile},
      {"an unknown type overlaying",
       [](auto& b) {
         b.fields.push_back(b.fields[1]);
         // Overlaying does not help an unknown type: unlike the packed date it is refused in both
         // places.
         b.fields.back().type = 30;
         b.fields[0].member_count = 3;
       },
       error::kUnsupportedDataTypeInFile},
      {"no group first", [](auto& b) { b.fields.erase(b.fields.begin()); },
       error::kInvalidFieldTypeDescriptor},
      {"empty descriptor", [](auto& b) { b.fields.clear(); }, error::kInvalidFieldTypeDescriptor},
      {"group announcing missing members", [](auto& b) { b.fields[0].member_count = 5; },
       error::kInvalidFieldTypeDescriptor},
      {"a key over an array",
       [](auto& b) { b.fields[2].dimensions = {2}, b.fields[2].element_size = 10; },
       error::kInvalidFieldTypeDescriptor},
      {"a key over a field that is not there", [](auto& b) { b.keys[0].components = {9}; },
       error::kInvalidFieldTypeDescriptor},
      {"a field beyond the record", [](auto& b) { b.fields[2].offset = 10; },
       error::kInvalidRecordDeclaration},
      {"no record buffer", [](auto& b) { b.record = nullptr; }, error::kInvalidRecordDeclaration},
  };
  // Each case gets a new fixture and a new table, so no change carries over into the next case.
  for (const auto& c : cases) {
    testing::PeopleTable people;
    c.change(people.block);
    OpenTable table;
    EXPECT_EQ(BuildOpenTable(people.block, table), c.error) << c.what;
  }
}

TEST(Declaration, MarksFieldsThatOverlayEarlierSpace) {
  testing::PeopleTable people;
  auto& fields = people.block.fields;
  // A group over the name's space: itself and its members overlay.
  driver::FieldEntry halves;
  halves.type = type::kGroup;
  // The 20 bytes from offset 4 to 23 are exactly those of the name.
  halves.offset = 4;
  halves.element_size = 20;
  halves.member_count = 2;
  driver::FieldEntry first = fields[2];
  // Half the name: this field covers bytes 4 to 13, and the second, starting at 14, covers bytes
  // 14 to 23.
  first.element_size = first.string_length = 10;
  driver::FieldEntry second = first;
  second.offset = 14;
  fields.push_back(halves);
  fields.push_back(first);
  fields.push_back(second);
  // The nested group counts as one member beside PEO:ID and the name; its own two fields belong to
  // its member_count, so the total is three, not five.
  fields[0].member_count = 3;

  OpenTable table;
  ASSERT_EQ(BuildOpenTable(people.block, table), 0);
  std::vector<bool> overlay;
  for (const Field& field : table.fields) overlay.push_back(field.overlay);
  // The record group does not turn its own members into overlays: only the new group and its
  // halves, which return to space the name has taken, are marked.
  EXPECT_EQ(overlay, (std::vector<bool>{false, false, false, true, true, true}));
  EXPECT_EQ(table.fields[5].number, 5);
}

TEST(Declaration, MapsDeclaredKeyFlagsToStoredOnes) {
  const struct {
    uint8_t declared;
    std::vector<int32_t> components;
    // Key flags such as 0x16 are stored as declared, while kKeyIndex is translated: with
    // kKeyDuplicates over field 2 it is stored as 0x21, and without components as 0x60.
    uint8_t stored;
  } cases[] = {
      {0x16, {1}, 0x16},
      {0x07, {2}, 0x07},
      {driver::kKeyIndex | driver::kKeyDuplicates, {2}, 0x21},
      {driver::kKeyIndex, {}, 0x60},
      {0x1F, {-1}, 0x1F},
  };
  for (const auto& c : cases) {
    testing::PeopleTable people;
    people.block.keys[0].flags = c.declared;
    people.block.keys[0].components = c.components;
    OpenTable table;
    ASSERT_EQ(BuildOpenTable(people.block, table), 0);
    // The cast makes a failure print a number; a uint8_t would be printed as a character.
    EXPECT_EQ(table.keys[0].flags, c.stored) << int(c.declared);
  }
}

TEST(Declaration, DescendingComponentsAndSpaceFilledMemoBuffers) {
  testing::PeopleTable people;
  // The sign carries the direction: -2 is field 2 descending, 1 is field 1 ascending. In the built
  // table the field number is positive and the direction a flag of its own.
  people.block.keys[1].components = {-2, 1};
  OpenTable table;
  ASSERT_EQ(BuildOpenTable(people.block, table), 0);
  ASSERT_EQ(table.keys[1].components.size(), 2u);
  EXPECT_EQ(table.keys[1].components[0].field, 2u);
  EXPECT_TRUE(table.keys[1].components[0].descending);
  EXPECT_FALSE(table.keys[1].components[1].descending);
  // Building the table also writes to the declaration: the memo buffer in the caller's block is
  // filled to 100 spaces.
  EXPECT_EQ(people.block.memos[0].buffer, std::string(100, ' '));
  // The table points at the block's own buffer and holds no copy, so the block has to outlive the
  // table.
  EXPECT_EQ(table.memos[0].buffer, &people.block.memos[0].buffer);
}

TEST(DefinitionStream, WritesTheDeclarationByteByByte) {
  testing::PeopleTable people("PEOPLE", false, false);
  people.block.fields.resize(2);  // the group and PEO:ID only
  people.block.fields[0].member_count = 1;
  // With the name gone, the record and its group must shrink to the four bytes of PEO:ID for the
  // sizes to agree.
  people.block.record_length = 4;
  people.block.fields[0].element_size = 4;
  OpenTable table;
  ASSERT_EQ(BuildOpenTable(people.block, table), 0);
  const std::string stream = EncodeDefinition(DefinitionOf(table));
  // Numbers take two bytes, low byte first, so length 4 is 04 00, and each name ends in a zero
  // byte. The explicit length is needed because a string built from the bare literal would end at
  // its first zero byte: 10 bytes of header, 22 for the group and 18 for the long make 50.
  const std::string expected(
      "\x01\x00"
      "\x04\x00"
      "\x02\x00"
      "\x00\x00"
      "\x00\x00"  // version, length, counts
      "\x16"
      "\x00\x00"
      "PEO:RECORD\x00"
      "\x01\x00"
      "\x04\x00"
      "\x00\x00"
      "\x00\x00"  // the group
      "\x06"
      "\x00\x00"
      "PEO:ID\x00"
      "\x01\x00"
      "\x04\x00"
      "\x00\x00"
      "\x01\x00",  // the long
      50);
  EXPECT_EQ(stream, expected);
}

TEST(DefinitionStream, ComparesNumbersAndIgnoresNames) {
  testing::PeopleTable people;
  // A copy of PEO:ID turned into a decimal overlays it and becomes fields[3], which gives the
  // "decimal places" case something to change.
  people.block.fields.push_back(people.block.fields[1]);
  people.block.fields.back().type = type::kDecimal;
  people.block.fields.back().places = 2;
  people.block.fields[0].member_count = 3;
  OpenTable table;
  ASSERT_EQ(BuildOpenTable(people.block, table), 0);
  const TableDefinition declared = DefinitionOf(table);
  const std::string stream = EncodeDefinition(declared);
  const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
  const auto decoded = DecodeDefinition(bytes, bytes + stream.size());
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(SameNumbers(declared, *decoded));
  // Names and pictures do not count in SameNumbers, so their way through the stream is checked
  // separately.
  EXPECT_EQ(decoded->fields[2].picture, "@s20");
  EXPECT_EQ(decoded->keys[1].name, "PEO:NAME");

  const struct {
    const char* what;
    std::function<void(TableDefinition&)> change;
    bool same;
  } cases[] = {
      {"a field renamed", [](auto& d) { d.fields[1].name = "PEO:NUMBER"; }, true},
      {"a picture changed", [](auto& d) { d.fields[2].picture = "@s10"; }, true},
      {"a key renamed", [](auto& d) { d.keys[0].external_name = "X"; }, true},
      {"record length", [](auto& d) { d.record_length = 25; }, false},
      {"a field offset", [](auto& d) { d.fields[2].offset = 3; }, false},
      {"a field type", [](auto& d) { d.fields[1].type = type::kUnsignedLong; }, false},
      {"decimal places", [](auto& d) { d.fields[3].places = 1; }, false},
      {"string length", [](auto& d) { d.fields[2].string_length = 19; }, false},
      {"memo size", [](auto& d) { d.memos[0].maximum_size = 99; }, false},
      {"memo flags", [](auto& d) { d.memos[0].flags = 2; }, false},
      {"key flags", [](auto& d) { d.keys[1].flags = 0x01; }, false},
      {"a component descending", [](auto& d) { d.keys[0].components[0].flags = 1; }, false},
      {"one key fewer", [](auto& d) { d.keys.pop_back(); }, false},
      {"version", [](auto& d) { d.version = 2; }, false},
  };
  for (const auto& c : cases) {
    // Starts from the unchanged definition each time, so that a difference comes from this case
    // alone.
    TableDefinition changed = declared;
    c.change(changed);
    EXPECT_EQ(SameNumbers(declared, changed), c.same) << c.what;
  }
}

TEST(DefinitionStream, RefusesTruncatedAndTrailingBytes) {
  testing::PeopleTable people;
  OpenTable table;
  ASSERT_EQ(BuildOpenTable(people.block, table), 0);
  const std::string stream = EncodeDefinition(DefinitionOf(table));
  const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
  // Tries every shorter length, from the empty stream to one byte less than the whole, so a cut
  // inside a number, inside a name or between two entries is refused alike.
  for (size_t cut = 0; cut < stream.size(); ++cut) {
    EXPECT_FALSE(DecodeDefinition(bytes, bytes + cut)) << cut;
  }
  // A complete definition followed by one more byte is refused too: decoding has to end exactly at
  // the end of the bytes.
  const std::string longer = stream + "x";
  const auto* more = reinterpret_cast<const uint8_t*>(longer.data());
  EXPECT_FALSE(DecodeDefinition(more, more + longer.size()));
}

}  // namespace
}  // namespace songloft::storage
