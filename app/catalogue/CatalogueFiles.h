// The catalogue's three files: RECORDINGS, PERFORMERS and TRACKS. This header
// owns their record layouts (the bytes the engine reads and writes), the
// choice lists the forms offer for some fields, and the declarations handed to
// the PAGEFILE engine whenever a file is created or opened.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "driver/FileControlBlock.h"

namespace songloft::app {

// Records are little-endian on disk and used in place.
static_assert(std::endian::native == std::endian::little);

// Record layouts. Every field sits at the offset the stored definition names,
// with no gaps; strings are padded with blanks, never terminated.
//
// RECORDINGS, 211 bytes:
//   OFFSET SIZE FIELD
//        0    4 REC:REFERENCE_NUMBER   4-byte signed integer
//        4   50 REC:TITLE              string
//       54   50 REC:ARTIST             string
//      104   20 REC:LABEL              string
//      124   25 REC:RECORDING_NUMBER   string
//      149   10 REC:FORMAT             string
//      159   20 REC:CATEGORY           string
//      179    2 REC:LENGTH             2-byte signed integer, whole seconds (StoredTime.h)
//      181   10 REC:SPEED              string
//      191    6 REC:TAPE_TYPE          string
//      197    2 REC:DOLBY              string
//      199    1 REC:STEREO             string
//      200    3 REC:CD_RECORDING_TYPE  string
//      203    4 REC:PURCHASE_DATE      4-byte signed integer, date serial
//      207    4 REC:PRICE              packed decimal, 7 digits, 2 places
#pragma pack(push, 1)
struct RecordingsRecord {
  std::int32_t reference_number;
  char title[50];
  char artist[50];
  char label[20];
  char recording_number[25];
  char format[10];
  char category[20];
  std::int16_t length;
  char speed[10];
  char tape_type[6];
  char dolby[2];
  char stereo[1];
  char cd_recording_type[3];
  std::int32_t purchase_date;
  unsigned char price[4];
};

// PERFORMERS, 52 bytes:
//   OFFSET SIZE FIELD
//        0    2 PER:REFERENCE_NUMBER    2-byte signed integer, the recording's number
//        2   50 PER:PERFORMERS_DETAILS  string
struct PerformersRecord {
  std::int16_t reference_number;
  char performersDetails[50];
};

// TRACKS, 56 bytes:
//   OFFSET SIZE FIELD
//        0    2 TRA:REFERENCE_NUMBER  2-byte signed integer, the recording's number
//        2    2 TRA:TRACK_NUMBER      2-byte signed integer
//        4    2 TRA:TRACK_TIME        2-byte signed integer, whole seconds (StoredTime.h)
//        6   50 TRA:TITLE             string
struct TracksRecord {
  std::int16_t reference_number;
  std::int16_t track_number;
  std::int16_t track_time;
  char title[50];
};
#pragma pack(pop)

static_assert(offsetof(RecordingsRecord, reference_number) == 0);
static_assert(offsetof(RecordingsRecord, title) == 4);
static_assert(offsetof(RecordingsRecord, artist) == 54);
static_assert(offsetof(RecordingsRecord, label) == 104);
static_assert(offsetof(RecordingsRecord, recording_number) == 124);
static_assert(offsetof(RecordingsRecord, format) == 149);
static_assert(offsetof(RecordingsRecord, category) == 159);
static_assert(offsetof(RecordingsRecord, length) == 179);
static_assert(offsetof(RecordingsRecord, speed) == 181);
static_assert(offsetof(RecordingsRecord, tape_type) == 191);
static_assert(offsetof(RecordingsRecord, dolby) == 197);
static_assert(offsetof(RecordingsRecord, stereo) == 199);
static_assert(offsetof(RecordingsRecord, cd_recording_type) == 200);
static_assert(offsetof(RecordingsRecord, purchase_date) == 203);
static_assert(offsetof(RecordingsRecord, price) == 207);
static_assert(sizeof(RecordingsRecord) == 211);

static_assert(offsetof(PerformersRecord, reference_number) == 0);
static_assert(offsetof(PerformersRecord, performersDetails) == 2);
static_assert(sizeof(PerformersRecord) == 52);

static_assert(offsetof(TracksRecord, reference_number) == 0);
static_assert(offsetof(TracksRecord, track_number) == 2);
static_assert(offsetof(TracksRecord, track_time) == 4);
static_assert(offsetof(TracksRecord, title) == 6);
static_assert(sizeof(TracksRecord) == 56);

// Memo sizes, in characters.
inline constexpr std::size_t kRecordingNotesSize = 1000;
inline constexpr std::size_t kPerformerNotesSize = 250;
inline constexpr std::size_t kTrackNotesSize = 250;

// The values the recording form offers; the stored text is free, these are
// only the choices.
inline constexpr std::string_view kFormatChoices[] = {
    "CD", "CASSETTE", "ALBUM", "DCC", "MINI DISC", "CD SINGLE", "LASER DISC", "CDI", "REEL"};
inline constexpr std::string_view kCategoryChoices[] = {
    "CLASSICAL",   "OPERA",       "JAZZ",    "POP",       "ROCK",           "COUNTRY",    "SHOW",
    "SOUNDTRACK",  "BLUES",       "SOUL",    "RELIGEOUS", "EASY LISTENING", "HISTORICAL", "RECITAL",
    "SPOKEN WORD", "EDUCATIONAL", "VARIOUS", "NOT KNOWN", "OTHER"};
inline constexpr std::string_view kTapeTypeChoices[] = {"FERRIC", "CHROME", "METAL", ""};
inline constexpr std::string_view kDolbyChoices[] = {"NO", "B", "C", "HX", ""};
inline constexpr std::string_view kCdRecordingTypeChoices[] = {"DDD", "ADD", "AAD", ""};
inline constexpr std::string_view kStereoMark = "1";

// Space-padded string fields: assignment cuts or pads with blanks; reading
// drops the trailing blanks.
void AssignText(std::span<char> field, std::string_view text);
std::string_view FieldText(std::span<const char> field);

// The declarations as data. A field's number is its position in the block's
// field list: 0 is the record group, 1 the first field of the record.
struct FieldDeclaration {
  std::string_view name;
  uint8_t type;  // driver::field_type
  uint32_t offset;
  uint32_t size;
  uint8_t places;            // packed decimals
  std::string_view picture;  // as forms and lists show the field; empty when none
};

struct KeyDeclaration {
  std::string_view name;
  uint8_t flags;  // driver::kKey...
  std::span<const int32_t> components;
};

struct MemoDeclaration {
  std::string_view name;
  uint32_t maximum_size;
};

struct FileDeclaration {
  std::string_view label;  // also the file name given to the engine
  std::string_view prefix;
  uint32_t record_length;
  std::span<const FieldDeclaration> fields;  // the record's fields, without the group
  std::span<const KeyDeclaration> keys;      // in the file's key order
  MemoDeclaration memo;                      // none when its name is empty
};

// The field of declaration named name; nullptr when it has none.
const FieldDeclaration* FindField(const FileDeclaration& declaration, std::string_view name);
inline bool IsTextField(const FieldDeclaration& field) {
  return field.type == driver::field_type::kString;
}
// A blank record of declaration: numbers 0, strings spaces.
void BlankRecord(const FileDeclaration& declaration, uint8_t* record);

inline constexpr uint32_t kCatalogueDeclarationFlags =
    driver::kDeclaredCreatable | driver::kDeclaredThreaded;
inline constexpr std::string_view kCatalogueDriver = "PAGEFILE";

extern const FileDeclaration kRecordingsDeclaration;
extern const FileDeclaration kPerformersDeclaration;
extern const FileDeclaration kTracksDeclaration;

// Key numbers as the engine's key arguments count them (from 1, in order).
inline constexpr int32_t kRecordingsByReference = 1;  // REC:REFERENCE
inline constexpr int32_t kRecordingsByTitle = 2;      // REC:TITLES
inline constexpr int32_t kRecordingsByArtist = 3;     // REC:ARTISTS
inline constexpr int32_t kRecordingsByCategory = 4;   // REC:CATEGORIES
inline constexpr int32_t kRecordingsByMedia = 5;      // REC:MEDIA
inline constexpr int32_t kPerformersByReference = 1;  // PER:REFERENCE
inline constexpr int32_t kPerformersByDetails = 2;    // PER:PERFORMERS
inline constexpr int32_t kTracksByReference = 1;      // TRA:REFERENCE
inline constexpr int32_t kTracksByTitle = 2;          // TRA:TITLES
// The memo number of each file's notes, as the large-object operations count.
inline constexpr int32_t kNotesMemo = 1;

// Fills a control block from a declaration: name, the PAGEFILE dispatcher,
// flags, the field list (record group first), keys and memo, with record as
// its buffer. Any driver state of the block is dropped.
void Declare(const FileDeclaration& declaration, uint8_t* record, driver::FileControlBlock& block);

// Removes block from the runtime's list of open files if it is there.
void ForgetOpenFile(driver::FileControlBlock& block);

// A catalogue file as one thread sees it: the control block and the record
// buffer it points at. Never copied or moved, since the block holds the
// buffer's address.
template <typename Record>
struct CatalogueFile {
  explicit CatalogueFile(const FileDeclaration& declaration) {
    Declare(declaration, reinterpret_cast<uint8_t*>(&record), block);
  }
  CatalogueFile(const CatalogueFile&) = delete;
  CatalogueFile& operator=(const CatalogueFile&) = delete;
  // A thread that ends with the file still open must not leave its block in
  // the process-wide list of open files, which the transaction frame walks.
  ~CatalogueFile() { ForgetOpenFile(block); }

  // The memo text (the engine sizes it when the table state is built).
  std::string& Notes() { return block.memos[0].buffer; }

  driver::FileControlBlock block;
  Record record{};
};

using RecordingsFile = CatalogueFile<RecordingsRecord>;
using PerformersFile = CatalogueFile<PerformersRecord>;
using TracksFile = CatalogueFile<TracksRecord>;

// This thread's copy of each file, shared by the procedures on the thread.
RecordingsFile& Recordings();
PerformersFile& Performers();
TracksFile& Tracks();

}  // namespace songloft::app
