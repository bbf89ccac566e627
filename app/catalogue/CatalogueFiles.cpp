// The catalogue's file declarations (see CatalogueFiles.h): the field, key
// and memo tables of RECORDINGS, PERFORMERS and TRACKS, and the per-thread
// control blocks built from them.
#include "app/catalogue/CatalogueFiles.h"

#include <algorithm>
#include <cstring>

#include "driver/Runtime.h"
#include "storage/PageFile.h"

namespace songloft::app {
namespace {

namespace type = driver::field_type;

// Constant tables describe each record's fields, keys and memo, and Declare turns them into the
// control block through which the driver works on the file. The engine reads and writes the record
// buffer in place, so the table offsets must agree with the packed structs of the header, and key
// components name fields by their position in the table. Recordings, Performers and Tracks each
// build one block with its buffer on a thread's first call and return that same object afterwards,
// so the procedures of a thread share one current record per file.
constexpr uint8_t kReferenceKeyFlags =
    driver::kKeyOptional | driver::kKeyNoCase | driver::kKeyMark10;  // 0x16
constexpr uint8_t kListKeyFlags =
    driver::kKeyDuplicates | driver::kKeyOptional | driver::kKeyNoCase;  // 0x07

// Each offset is the one before plus its size: REC:LENGTH sits at 179 = 159 + 20, and the last
// field ends at 207 + 4 = 211, the size of RecordingsRecord. A changed size moves every later
// offset, here and in the struct.
constexpr FieldDeclaration kRecordingsFields[] = {
    {"REC:REFERENCE_NUMBER", type::kLong, 0, 4, 0, "n_6"},
    {"REC:TITLE", type::kString, 4, 50, 0, "s50"},
    {"REC:ARTIST", type::kString, 54, 50, 0, "s50"},
    {"REC:LABEL", type::kString, 104, 20, 0, "s20"},
    {"REC:RECORDING_NUMBER", type::kString, 124, 25, 0, "s25"},
    {"REC:FORMAT", type::kString, 149, 10, 0, "s10"},
    {"REC:CATEGORY", type::kString, 159, 20, 0, "s20"},
    {"REC:LENGTH", type::kShort, 179, 2, 0, "T4"},
    {"REC:SPEED", type::kString, 181, 10, 0, "s10"},
    {"REC:TAPE_TYPE", type::kString, 191, 6, 0, ""},
    {"REC:DOLBY", type::kString, 197, 2, 0, ""},
    {"REC:STEREO", type::kString, 199, 1, 0, ""},
    {"REC:CD_RECORDING_TYPE", type::kString, 200, 3, 0, ""},
    {"REC:PURCHASE_DATE", type::kLong, 203, 4, 0, "D5"},
    {"REC:PRICE", type::kDecimal, 207, 4, 2, "n-10.2"},
};

// Field numbers count the record group as 0.
constexpr int32_t kRecReferenceNumber = 1;
// These are places in kRecordingsFields counted from 1, so REC:FORMAT, the sixth entry, is 6.
// Inserting a field shifts the numbers of those behind it.
constexpr int32_t kRecTitle = 2;
constexpr int32_t kRecArtist = 3;
constexpr int32_t kRecFormat = 6;
constexpr int32_t kRecCategory = 7;

constexpr int32_t kReferenceComponents[] = {kRecReferenceNumber};
constexpr int32_t kTitlesComponents[] = {kRecTitle};
// The title as second component orders one artist's recordings among themselves.
constexpr int32_t kArtistsComponents[] = {kRecArtist, kRecTitle};
constexpr int32_t kCategoriesComponents[] = {kRecCategory, kRecTitle};
constexpr int32_t kMediaComponents[] = {kRecFormat, kRecTitle, kRecArtist};

// The order is part of the contract: the first entry is key 1, which kRecordingsByReference and
// its neighbours in the header rely on. REC:REFERENCE alone lacks kKeyDuplicates.
constexpr KeyDeclaration kRecordingsKeys[] = {
    {"REC:REFERENCE", kReferenceKeyFlags, kReferenceComponents},
    {"REC:TITLES", kListKeyFlags, kTitlesComponents},
    {"REC:ARTISTS", kListKeyFlags, kArtistsComponents},
    {"REC:CATEGORIES", kListKeyFlags, kCategoriesComponents},
    {"REC:MEDIA", kListKeyFlags, kMediaComponents},
};

// The link to the recording has 2 bytes here but 4 in RECORDINGS, so a recording's number must fit
// 16 bits before a child can carry it.
constexpr FieldDeclaration kPerformersFields[] = {
    {"PER:REFERENCE_NUMBER", type::kShort, 0, 2, 0, "n_6"},
    {"PER:PERFORMERS_DETAILS", type::kString, 2, 50, 0, "s50"},
};

constexpr int32_t kPerReferenceComponents[] = {1};
constexpr int32_t kPerDetailsComponents[] = {2};

// Even the reference key allows duplicates, since several performers carry the number of the same
// recording.
constexpr KeyDeclaration kPerformersKeys[] = {
    {"PER:REFERENCE", kListKeyFlags, kPerReferenceComponents},
    {"PER:PERFORMERS", kListKeyFlags, kPerDetailsComponents},
};

constexpr FieldDeclaration kTracksFields[] = {
    {"TRA:REFERENCE_NUMBER", type::kShort, 0, 2, 0, "n_6"},
    {"TRA:TRACK_NUMBER", type::kShort, 2, 2, 0, "n_3"},
    {"TRA:TRACK_TIME", type::kShort, 4, 2, 0, "T4"},
    {"TRA:TITLE", type::kString, 6, 50, 0, "s50"},
};

constexpr int32_t kTraReferenceComponents[] = {1};
constexpr int32_t kTraTitleComponents[] = {4};

constexpr KeyDeclaration kTracksKeys[] = {
    {"TRA:REFERENCE", kListKeyFlags, kTraReferenceComponents},
    {"TRA:TITLES", kListKeyFlags, kTraTitleComponents},
};

}  // namespace

// The spans point at the constant tables above, which last as long as the program, so a copied
// declaration stays valid.
const FileDeclaration kRecordingsDeclaration = {
    "RECORDINGS",      "REC",           sizeof(RecordingsRecord),
    kRecordingsFields, kRecordingsKeys, {"REC:NOTES", kRecordingNotesSize}};
const FileDeclaration kPerformersDeclaration = {
    "PERFORMERS",      "PER",           sizeof(PerformersRecord),
    kPerformersFields, kPerformersKeys, {"PER:NOTES", kPerformerNotesSize}};
const FileDeclaration kTracksDeclaration = {
    "TRACKS",      "TRA",       sizeof(TracksRecord),
    kTracksFields, kTracksKeys, {"TRA:NOTES", kTrackNotesSize}};

// "CD" put into a 10-byte field becomes CD and eight blanks; a text of 60 characters put into a
// 50-byte field loses its last 10. An empty text blanks the field.
void AssignText(std::span<char> field, std::string_view text) {
  const std::size_t copied = std::min(field.size(), text.size());
  std::copy_n(text.data(), copied, field.data());
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(copied), field.end(), ' ');
}

// The match is exact, letter case included. The result points into the declaration's own table and
// is not to be freed.
const FieldDeclaration* FindField(const FileDeclaration& declaration, std::string_view name) {
  for (const FieldDeclaration& field : declaration.fields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

// The record must have room for record_length bytes. Everything is zeroed first, then the strings
// are overwritten, because a zero byte is not a blank and FieldText would keep it.
void BlankRecord(const FileDeclaration& declaration, uint8_t* record) {
  std::memset(record, 0, declaration.record_length);
  for (const FieldDeclaration& field : declaration.fields) {
    if (IsTextField(field)) std::memset(record + field.offset, ' ', field.size);
  }
}

// The result is a view into the field, not a copy, so it changes with the record. Leading blanks
// stay; a field of blanks gives an empty text.
std::string_view FieldText(std::span<const char> field) {
  std::size_t length = field.size();
  while (length > 0 && field[length - 1] == ' ') --length;
  return {field.data(), length};
}

// Names are copied into the block, but record is kept as a bare pointer, so the buffer must
// outlive the block and stay where it is.
void Declare(const FileDeclaration& declaration, uint8_t* record, driver::FileControlBlock& block) {
  block.dispatch = &storage::PageFileDispatch;
  block.name = std::string(declaration.label);
  block.option.clear();
  block.owner.clear();
  block.record = record;
  block.record_length = declaration.record_length;
  block.flags = kCatalogueDeclarationFlags;

  // Emptying the list first lets a block be declared again without doubling its fields; keys and
  // memos are treated alike.
  block.fields.clear();
  driver::FieldEntry group;
  group.type = type::kGroup;
  group.name = std::string(declaration.prefix) + ":RECORD";
  group.offset = 0;
  group.element_size = declaration.record_length;
  group.member_count = static_cast<uint32_t>(declaration.fields.size());
  // The group must go in first: it takes position 0, so that the first real field gets number 1 as
  // the key components expect.
  block.fields.push_back(std::move(group));
  for (const FieldDeclaration& field : declaration.fields) {
    driver::FieldEntry entry;
    entry.type = field.type;
    entry.name = std::string(field.name);
    entry.offset = field.offset;
    entry.element_size = field.size;
    entry.places = field.places;
    // Pictures of numbers, such as "n_6", do not reach the block; they are found in the
    // declaration alone.
    if (field.type == type::kString) {
      entry.string_length = field.size;
      entry.picture = std::string(field.picture);
    }
    block.fields.push_back(std::move(entry));
  }

  block.keys.clear();
  for (const KeyDeclaration& key : declaration.keys) {
    driver::KeyBlock entry;
    entry.name = std::string(key.name);
    entry.flags = key.flags;
    entry.components.assign(key.components.begin(), key.components.end());
    block.keys.push_back(std::move(entry));
  }

  block.memos.clear();
  block.state.reset();
  // Without a memo the list stays empty, and CatalogueFile::Notes, which takes memos[0], must not
  // be called.
  if (declaration.memo.name.empty()) return;
  driver::MemoBlock memo;
  memo.name = std::string(declaration.memo.name);
  memo.maximum_size = declaration.memo.maximum_size;
  block.memos.push_back(std::move(memo));
}

// Asking first makes the call harmless for a block that was never opened or is already off the
// list.
void ForgetOpenFile(driver::FileControlBlock& block) {
  if (driver::IsRegisteredOpenFile(&block)) driver::UnregisterOpenFile(&block);
}

// Built on the thread's first call and destroyed when the thread ends, so the reference must not
// be kept beyond that.
RecordingsFile& Recordings() {
  thread_local RecordingsFile file(kRecordingsDeclaration);
  return file;
}

PerformersFile& Performers() {
  thread_local PerformersFile file(kPerformersDeclaration);
  return file;
}

TracksFile& Tracks() {
  thread_local TracksFile file(kTracksDeclaration);
  return file;
}

}  // namespace songloft::app
