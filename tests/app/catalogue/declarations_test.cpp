// The catalogue's file declarations: layouts, field lists, keys and memos as
// the engine receives them, the files they create, and the per-thread copies.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "app/catalogue/CatalogueFiles.h"
#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "storage/PageFile.h"

namespace songloft::app {
namespace {

namespace type = driver::field_type;

// Compares hand-written expectations with the control blocks that Declare fills in, then with the
// definition the storage engine derives from those blocks. Files() joins each file's layout, keys
// and memo, and the tests that loop over it build a DeclaredFile per entry. The on-disk fixtures
// move the process into a fresh folder and work through driver::Perform, so a file has to be
// created before it is opened. The remaining tests cover the copies that Recordings(),
// Performers() and Tracks() hand to each thread, and how text fields are padded and read.
struct ExpectedField {
  const char* name;
  uint8_t type;
  uint32_t offset;
  uint32_t size;
  std::size_t structOffset;  // where the record struct puts it
  std::size_t structSize;
  const char* picture;  // kept in the field list for strings only
};

// Expands to two initializers, so one use fills both structOffset and structSize from the
// compiler's layout. The offset and size before it in a row are typed by hand, which keeps the two
// sources independent.
#define MEMBER(Record, member) offsetof(Record, member), sizeof(Record::member)

// Each offset is the sum of the sizes before it: LENGTH takes 2 bytes at 179, so SPEED starts at
// 181, and PRICE ends at 207 + 4 = 211, the record length in Files(). The picture is empty for
// four of the strings as well: TAPE_TYPE, DOLBY, STEREO and CD_RECORDING_TYPE.
const ExpectedField kRecordingsLayout[] = {
    {"REC:REFERENCE_NUMBER", type::kLong, 0, 4, MEMBER(RecordingsRecord, reference_number), ""},
    {"REC:TITLE", type::kString, 4, 50, MEMBER(RecordingsRecord, title), "s50"},
    {"REC:ARTIST", type::kString, 54, 50, MEMBER(RecordingsRecord, artist), "s50"},
    {"REC:LABEL", type::kString, 104, 20, MEMBER(RecordingsRecord, label), "s20"},
    {"REC:RECORDING_NUMBER", type::kString, 124, 25, MEMBER(RecordingsRecord, recording_number),
     "s25"},
    {"REC:FORMAT", type::kString, 149, 10, MEMBER(RecordingsRecord, format), "s10"},
    {"REC:CATEGORY", type::kString, 159, 20, MEMBER(RecordingsRecord, category), "s20"},
    {"REC:LENGTH", type::kShort, 179, 2, MEMBER(RecordingsRecord, length), ""},
    {"REC:SPEED", type::kString, 181, 10, MEMBER(RecordingsRecord, speed), "s10"},
    {"REC:TAPE_TYPE", type::kString, 191, 6, MEMBER(RecordingsRecord, tape_type), ""},
    {"REC:DOLBY", type::kString, 197, 2, MEMBER(RecordingsRecord, dolby), ""},
    {"REC:STEREO", type::kString, 199, 1, MEMBER(RecordingsRecord, stereo), ""},
    {"REC:CD_RECORDING_TYPE", type::kString, 200, 3, MEMBER(RecordingsRecord, cd_recording_type),
     ""},
    {"REC:PURCHASE_DATE", type::kLong, 203, 4, MEMBER(RecordingsRecord, purchase_date), ""},
    {"REC:PRICE", type::kDecimal, 207, 4, MEMBER(RecordingsRecord, price), ""},
};
// The reference number takes 2 bytes here but 4 in RECORDINGS, so the text starts at 2 and the
// record ends at 52.
const ExpectedField kPerformersLayout[] = {
    {"PER:REFERENCE_NUMBER", type::kShort, 0, 2, MEMBER(PerformersRecord, reference_number), ""},
    {"PER:PERFORMERS_DETAILS", type::kString, 2, 50, MEMBER(PerformersRecord, performersDetails),
     "s50"},
};
// Three 2-byte numbers fill bytes 0 to 5, which puts the title at 6 and the end of the record at
// 56.
const ExpectedField kTracksLayout[] = {
    {"TRA:REFERENCE_NUMBER", type::kShort, 0, 2, MEMBER(TracksRecord, reference_number), ""},
    {"TRA:TRACK_NUMBER", type::kShort, 2, 2, MEMBER(TracksRecord, track_number), ""},
    {"TRA:TRACK_TIME", type::kShort, 4, 2, MEMBER(TracksRecord, track_time), ""},
    {"TRA:TITLE", type::kString, 6, 50, MEMBER(TracksRecord, title), "s50"},
};

#undef MEMBER

// The order of the components matters, as they are compared position by position; the same fields
// in another order would be a different key.
struct ExpectedKey {
  const char* name;
  uint8_t flags;
  std::vector<std::string> components;  // by field name
};

// The span only refers to one of the layout arrays above and the declaration is held by address,
// so both must outlive the entry; they do, being at namespace scope.
struct ExpectedFile {
  const char* label;
  const FileDeclaration* declaration;
  uint32_t recordLength;
  std::span<const ExpectedField> fields;
  std::vector<ExpectedKey> keys;
  const char* memo;
  uint32_t memoSize;
};

// Built on the first call and kept for the rest of the process, so the returned reference stays
// valid. The keys of an entry must stand in the order the declaration has them, since the tests
// match them by index.
const std::vector<ExpectedFile>& Files() {
  static const std::vector<ExpectedFile> files = {
      {"RECORDINGS",
       &kRecordingsDeclaration,
       211,
       kRecordingsLayout,
       {{"REC:REFERENCE", 0x16, {"REC:REFERENCE_NUMBER"}},
        {"REC:TITLES", 0x07, {"REC:TITLE"}},
        {"REC:ARTISTS", 0x07, {"REC:ARTIST", "REC:TITLE"}},
        {"REC:CATEGORIES", 0x07, {"REC:CATEGORY", "REC:TITLE"}},
        {"REC:MEDIA", 0x07, {"REC:FORMAT", "REC:TITLE", "REC:ARTIST"}}},
       "REC:NOTES",
       1000},
      {"PERFORMERS",
       &kPerformersDeclaration,
       52,
       kPerformersLayout,
       {{"PER:REFERENCE", 0x07, {"PER:REFERENCE_NUMBER"}},
        {"PER:PERFORMERS", 0x07, {"PER:PERFORMERS_DETAILS"}}},
       "PER:NOTES",
       250},
      {"TRACKS",
       &kTracksDeclaration,
       56,
       kTracksLayout,
       {{"TRA:REFERENCE", 0x07, {"TRA:REFERENCE_NUMBER"}}, {"TRA:TITLES", 0x07, {"TRA:TITLE"}}},
       "TRA:NOTES",
       250},
  };
  return files;
}

// A control block declared from each file, with a buffer of its own.
struct DeclaredFile {
  explicit DeclaredFile(const FileDeclaration& declaration) : buffer(declaration.record_length, 0) {
    // The block keeps the address of the buffer's bytes, so the buffer is filled to its full
    // length first and must not be resized afterwards. A copied DeclaredFile would have a block
    // still pointing at the original's buffer.
    Declare(declaration, buffer.data(), block);
  }
  std::vector<uint8_t> buffer;
  driver::FileControlBlock block;
};

TEST(CatalogueDeclarations, FieldListMatchesTheRecordLayouts) {
  for (const ExpectedFile& file : Files()) {
    SCOPED_TRACE(file.label);
    DeclaredFile declared(*file.declaration);
    const driver::FileControlBlock& block = declared.block;
    EXPECT_EQ(block.record_length, file.recordLength);
    // The extra entry is the group at index 0 that spans the whole record. The check is fatal
    // because the loop below reads entry i + 1 for each expected field i.
    ASSERT_EQ(block.fields.size(), file.fields.size() + 1);

    const driver::FieldEntry& group = block.fields[0];
    EXPECT_EQ(group.type, type::kGroup);
    EXPECT_EQ(group.offset, 0u);
    EXPECT_EQ(group.element_size, file.recordLength);
    // The group does not count itself: RECORDINGS has 15 members in a list of 16 entries.
    EXPECT_EQ(group.member_count, file.fields.size());

    // Running end of the fields seen so far. It must equal the next field's offset, and after the
    // last one the record length, so a gap, an overlap or unused bytes at the tail all show up.
    uint32_t end = 0;
    for (std::size_t i = 0; i < file.fields.size(); ++i) {
      const ExpectedField& expected = file.fields[i];
      const driver::FieldEntry& entry = block.fields[i + 1];
      SCOPED_TRACE(expected.name);
      EXPECT_EQ(entry.name, expected.name);
      EXPECT_EQ(entry.type, expected.type);
      EXPECT_EQ(entry.offset, expected.offset);
      EXPECT_EQ(entry.element_size, expected.size);
      EXPECT_TRUE(entry.dimensions.empty());
      EXPECT_EQ(entry.picture, expected.picture);
      // Numbers must carry a string length of 0, even though their element size is not 0.
      EXPECT_EQ(entry.string_length, expected.type == type::kString ? expected.size : 0u);
      // The struct the program writes through must put the bytes where the
      // engine reads them.
      EXPECT_EQ(expected.structOffset, expected.offset);
      EXPECT_EQ(expected.structSize, expected.size);
      // No gaps: each field starts where the one before ended.
      EXPECT_EQ(entry.offset, end);
      end = entry.offset + entry.element_size;
    }
    EXPECT_EQ(end, file.recordLength);
  }
}

// Relies on the price being the last field of RECORDINGS; its type and size are checked with the
// layouts, its decimal places here.
TEST(CatalogueDeclarations, PriceIsAFourBytePackedDecimalWithTwoPlaces) {
  DeclaredFile declared(kRecordingsDeclaration);
  const driver::FieldEntry& price = declared.block.fields.back();
  EXPECT_EQ(price.name, "REC:PRICE");
  EXPECT_EQ(price.places, 2);
  // Starts at 1 to pass over the group and stops one short of the end to leave out the price
  // itself, the one field with places.
  for (std::size_t i = 1; i + 1 < declared.block.fields.size(); ++i) {
    EXPECT_EQ(declared.block.fields[i].places, 0) << declared.block.fields[i].name;
  }
}

// A component is the index of a field in the block's list, where 0 is the group. For REC:ARTISTS
// the components must therefore be 3 and then 2, the artist before the title.
TEST(CatalogueDeclarations, KeysNameTheirComponentsInTheFilesKeyOrder) {
  for (const ExpectedFile& file : Files()) {
    SCOPED_TRACE(file.label);
    DeclaredFile declared(*file.declaration);
    const driver::FileControlBlock& block = declared.block;
    ASSERT_EQ(block.keys.size(), file.keys.size());
    for (std::size_t k = 0; k < file.keys.size(); ++k) {
      const ExpectedKey& expected = file.keys[k];
      const driver::KeyBlock& key = block.keys[k];
      SCOPED_TRACE(expected.name);
      EXPECT_EQ(key.name, expected.name);
      EXPECT_EQ(key.flags, expected.flags);
      ASSERT_EQ(key.components.size(), expected.components.size());
      for (std::size_t c = 0; c < key.components.size(); ++c) {
        const int32_t number = key.components[c];
        // Number 0 would name the group and not a field. Both bounds are fatal because the number
        // is used as an index right after them.
        ASSERT_GT(number, 0) << "components are ascending fields of the record";
        ASSERT_LT(static_cast<std::size_t>(number), block.fields.size());
        EXPECT_EQ(block.fields[static_cast<std::size_t>(number)].name, expected.components[c]);
      }
    }
  }
}

// The constants count from 1 while the declaration's keys count from 0, so kRecordingsByTitle has
// to be 2 to reach keys[1]. Inserting or moving a key in a declaration shifts the numbers of the
// keys behind it.
TEST(CatalogueDeclarations, KeyNumberConstantsFollowTheKeyOrder) {
  const struct {
    const FileDeclaration* declaration;
    int32_t number;
    const char* name;
  } cases[] = {
      {&kRecordingsDeclaration, kRecordingsByReference, "REC:REFERENCE"},
      {&kRecordingsDeclaration, kRecordingsByTitle, "REC:TITLES"},
      {&kRecordingsDeclaration, kRecordingsByArtist, "REC:ARTISTS"},
      {&kRecordingsDeclaration, kRecordingsByCategory, "REC:CATEGORIES"},
      {&kRecordingsDeclaration, kRecordingsByMedia, "REC:MEDIA"},
      {&kPerformersDeclaration, kPerformersByReference, "PER:REFERENCE"},
      {&kPerformersDeclaration, kPerformersByDetails, "PER:PERFORMERS"},
      {&kTracksDeclaration, kTracksByReference, "TRA:REFERENCE"},
      {&kTracksDeclaration, kTracksByTitle, "TRA:TITLES"},
  };
  for (const auto& c : cases) {
    // Checked before 1 is subtracted, because a constant of 0 would give an index far outside the
    // list.
    ASSERT_GE(c.number, 1);
    ASSERT_LE(static_cast<std::size_t>(c.number), c.declaration->keys.size());
    EXPECT_EQ(c.declaration->keys[static_cast<std::size_t>(c.number - 1)].name, c.name);
  }
}

// Checks the parts of a block that are not fields or keys: its name, flags, dispatcher, record
// buffer and single memo.
TEST(CatalogueDeclarations, BlocksAreCreatablePerThreadPageFilesWithOneMemo) {
  for (const ExpectedFile& file : Files()) {
    SCOPED_TRACE(file.label);
    DeclaredFile declared(*file.declaration);
    const driver::FileControlBlock& block = declared.block;
    EXPECT_EQ(block.name, file.label);
    EXPECT_EQ(block.flags, 0x14u);
    EXPECT_EQ(block.dispatch, &storage::PageFileDispatch);
    // The block works in the caller's buffer itself, not in a copy, so a record read or written
    // through the block is the one the program sees.
    EXPECT_EQ(block.record, declared.buffer.data());
    ASSERT_EQ(block.memos.size(), 1u);
    EXPECT_EQ(block.memos[0].name, file.memo);
    EXPECT_EQ(block.memos[0].maximum_size, file.memoSize);
    EXPECT_EQ(block.memos[0].flags, 0);
  }
}

// Goes through the engine's own conversion of a block without performing a create or an open, so a
// failure here points at the declaration rather than at a file on disk.
TEST(CatalogueDeclarations, EngineTakesEachDeclarationAsItsDefinition) {
  for (const ExpectedFile& file : Files()) {
    SCOPED_TRACE(file.label);
    DeclaredFile declared(*file.declaration);
    storage::TableDefinition definition;
    // Returns 0 on success; the checks after it read the definition it fills in, so a failure ends
    // the test.
    ASSERT_EQ(storage::DeclaredDefinition(declared.block, &definition), 0);
    ASSERT_EQ(definition.fields.size(), file.fields.size() + 1);
    for (std::size_t i = 1; i < definition.fields.size(); ++i) {
      EXPECT_EQ(definition.fields[i].overlay, 0) << definition.fields[i].name;
    }
    ASSERT_EQ(definition.keys.size(), file.keys.size());
    // Only REC:REFERENCE refuses duplicates.
    for (const auto& key : definition.keys) {
      // Compares two truth values, so it fails in both directions: when REC:REFERENCE allows
      // duplicates and when another key refuses them.
      EXPECT_EQ((key.flags & storage::kStoredKeyDuplicates) != 0, key.name != "REC:REFERENCE")
          << key.name;
      // What this flag and the next one do to real records is shown further down, by the tests of
      // blank components and of titles differing in case.
      EXPECT_NE(key.flags & storage::kStoredKeyOptional, 0) << key.name;
      EXPECT_NE(key.flags & storage::kStoredKeyNoCase, 0) << key.name;
    }
  }
}

// A fresh folder as the current directory, restored afterwards.
class CatalogueFilesOnDisk : public ::testing::Test {
 protected:
  // The current directory belongs to the whole process, so tests on this fixture cannot run side
  // by side in one process. It is saved first because TearDown runs even when a fatal check here
  // fails.
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "catalogue.XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable string, and afterwards that string
    // is the name of the folder it made.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    // Leaves the folder before deleting it. The error_code overload keeps a failed removal from
    // throwing out of the tear-down.
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::filesystem::path previous_;
  std::filesystem::path folder_;
};

// Runs one operation and gives the error it posted.
TEST_F(CatalogueFilesOnDisk, EachFileIsCreatedAndOpensAgainWithItsDeclaration) {
  constexpr int32_t kSharedReadWrite = 0x42;
  for (const ExpectedFile& file : Files()) {
    SCOPED_TRACE(file.label);
    DeclaredFile creating(*file.declaration);
    ASSERT_EQ(driver::Perform(creating.block, driver::op::kCreate).error, driver::error::kNone);
    // The declaration gives a bare name, so the file lands in the current directory, which SetUp
    // has made the test's folder; the engine adds the extension.
    EXPECT_TRUE(std::filesystem::exists(folder_ / (std::string(file.label) + ".PGF")));
    // The memo buffer is sized and blank once the engine holds the table.
    EXPECT_EQ(creating.block.memos[0].buffer, std::string(file.memoSize, ' '));

    // A fresh block, as another procedure would declare it, finds the stored
    // definition equal to its own.
    DeclaredFile opening(*file.declaration);
    ASSERT_EQ(driver::Perform(opening.block, driver::op::kOpen, {kSharedReadWrite}).error,
              driver::error::kNone);
    EXPECT_EQ(driver::Perform(opening.block, driver::op::kRecordsFile).error, driver::error::kNone);
    EXPECT_EQ(driver::Perform(opening.block, driver::op::kClose).error, driver::error::kNone);
  }
}

// RECORDINGS created and opened in the test's folder.
class RecordingsOnDisk : public CatalogueFilesOnDisk {
 protected:
  // The base has to change the directory before the create, or RECORDINGS would be written
  // wherever the tests were started.
  void SetUp() override {
    CatalogueFilesOnDisk::SetUp();
    ASSERT_EQ(driver::Perform(file_.block, driver::op::kCreate).error, driver::error::kNone);
    ASSERT_EQ(driver::Perform(file_.block, driver::op::kOpen, {0x42}).error, driver::error::kNone);
  }
  void TearDown() override {
    // Closes the file while its folder still exists; the base class removes the folder next. The
    // result is ignored, as a test may already have failed.
    driver::Perform(file_.block, driver::op::kClose);
    CatalogueFilesOnDisk::TearDown();
  }

  // Adds a recording; the error posted.
  int32_t Add(int32_t reference, const char* title, const char* artist = "",
              const char* category = "", const char* format = "") {
    // Clears what the previous call or a lookup left in the buffer. Texts that are given, even
    // empty ones, then become blanks through AssignText, while fields not set here, such as the
    // label, stay zero bytes.
    file_.record = RecordingsRecord{};
    file_.record.reference_number = reference;
    AssignText(file_.record.title, title);
    AssignText(file_.record.artist, artist);
    AssignText(file_.record.category, category);
    AssignText(file_.record.format, format);
    const int32_t error = driver::Perform(file_.block, driver::op::kAdd).error;
    if (error == driver::error::kUnsupportedFileDriverFunction) {
      skip_ = true;
    }
    return error;
  }
  // Entries in a key (records-key), or -1 when the engine cannot say.
  int32_t Entries(int32_t key) {
    // -1 can never equal an expected count, so a failed request shows up as a mismatch and is not
    // taken for an empty key.
    const driver::Outcome entries = driver::Perform(file_.block, driver::op::kRecordsKey, {key});
    return entries.ok() ? entries.value : -1;
  }

  // A file of the fixture's own, not the per-thread copy from Recordings(). The framework builds a
  // new fixture for each test, so block and record start afresh each time.
  RecordingsFile file_{kRecordingsDeclaration};
  bool skip_ = false;
};

// A key takes a record as soon as one of its components holds text. Record 2 has only an artist:
// it enters ARTISTS and also MEDIA, where the artist is the last component, but neither TITLES nor
// CATEGORIES. Record 6 shows that a text made of spaces counts as blank.
TEST_F(RecordingsOnDisk, OptionalKeysLeaveOutOnlyRecordsWhoseComponentsAreAllBlank) {
  const struct {
    int32_t reference;
    const char* title;
    const char* artist;
    const char* category;
    const char* format;
    // Whether the record has an entry in REC:TITLES, ARTISTS, CATEGORIES, MEDIA.
    bool titles, artists, categories, media;
  } cases[] = {
      {1, "", "", "", "", false, false, false, false},
      {2, "", "MILES DAVIS", "", "", false, true, false, true},
      {3, "", "", "JAZZ", "", false, false, true, false},
      {4, "", "", "", "CD", false, false, false, true},
      {5, "KIND OF BLUE", "", "", "", true, true, true, true},
      {6, "   ", "  ", "", "", false, false, false, false},
  };
  // Same order as the four truth values in a case, because both are indexed by k.
  const int32_t keys[] = {kRecordingsByTitle, kRecordingsByArtist, kRecordingsByCategory,
                          kRecordingsByMedia};
  int32_t expected[4] = {0, 0, 0, 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    ASSERT_EQ(Add(c.reference, c.title, c.artist, c.category, c.format), driver::error::kNone);
    const bool in[] = {c.titles, c.artists, c.categories, c.media};
    for (int k = 0; k < 4; ++k) {
      // The counts add up from record to record and are checked after each add, so a wrong entry
      // is reported against the record that caused it. They end at 1, 2, 2 and 3.
      expected[k] += in[k] ? 1 : 0;
      EXPECT_EQ(Entries(keys[k]), expected[k]) << "key " << keys[k];
    }
  }
  // The reference numbers are not blank, so all six records are in this key, including 1 and 6,
  // which are in none of the others.
  EXPECT_EQ(Entries(kRecordingsByReference), 6);
}

TEST_F(RecordingsOnDisk, OnlyTheReferenceNumberMustBeUnique) {
  ASSERT_EQ(Add(7, "BLUE TRAIN", "JOHN COLTRANE", "JAZZ", "ALBUM"), driver::error::kNone);
  // The same title, artist, category and format again under another number.
  EXPECT_EQ(Add(8, "BLUE TRAIN", "JOHN COLTRANE", "JAZZ", "ALBUM"), driver::error::kNone);
  // Only the number repeats here and the title is new, so the refusal can come from no key but
  // REC:REFERENCE.
  EXPECT_EQ(Add(7, "GIANT STEPS"), driver::error::kCreatesDuplicateKey);
  const driver::Outcome records = driver::Perform(file_.block, driver::op::kRecordsFile);
  ASSERT_EQ(records.error, driver::error::kNone);
  // The refused add must leave nothing behind: 7 and 8 are stored, the second 7 is not.
  EXPECT_EQ(records.value, 2);
}

TEST_F(RecordingsOnDisk, TitlesDifferingOnlyInCaseAreEqualForLookups) {
  ASSERT_EQ(Add(20, "Blue Train"), driver::error::kNone);
  ASSERT_EQ(Add(21, "BLUE TRAIN"), driver::error::kNone);
  ASSERT_EQ(Add(22, "Blue Trains"), driver::error::kNone);
  // The lookup takes its key value from the record buffer and writes the record it finds back
  // there. Clearing the buffer first makes sure the number checked below came from the file and
  // not from the last add.
  file_.record = RecordingsRecord{};
  AssignText(file_.record.title, "blue train");
  ASSERT_EQ(driver::Perform(file_.block, driver::op::kGetByKey, {kRecordingsByTitle}).error,
            driver::error::kNone);
  // The first of the equal titles, the lowest record first.
  EXPECT_EQ(file_.record.reference_number, 20);
  // The case is ignored when comparing but kept in the stored text, so the lower-case value
  // searched for has been replaced by the original spelling.
  EXPECT_EQ(FieldText(file_.record.title), "Blue Train");
}

TEST_F(CatalogueFilesOnDisk, ThreadEndingWithItsFileOpenLeavesNoOpenFileBehind) {
  {
    // The inner scope destroys this block before the open files are counted, so it cannot affect
    // the comparison at the end.
    DeclaredFile creating(kTracksDeclaration);
    ASSERT_EQ(driver::Perform(creating.block, driver::op::kCreate).error, driver::error::kNone);
  }
  const std::size_t before = driver::OpenFileCount();
  const driver::FileControlBlock* block = nullptr;
  bool wasRegistered = false;
  // The thread ends without a close, so the file must be closed when the thread's own copy of
  // TRACKS goes away. A fatal check in here leaves only the lambda; wasRegistered then stays false
  // and is reported after the join.
  std::thread procedure([&] {
    block = &Tracks().block;
    ASSERT_EQ(driver::Perform(Tracks().block, driver::op::kOpen, {0x42}).error,
              driver::error::kNone);
    wasRegistered = driver::IsRegisteredOpenFile(block);
  });
  procedure.join();
  // Without this the next check would also pass if the file had never been registered at all.
  EXPECT_TRUE(wasRegistered);
  EXPECT_FALSE(driver::IsRegisteredOpenFile(block));
  EXPECT_EQ(driver::OpenFileCount(), before);
}

TEST(CatalogueThreads, EachThreadHasItsOwnBlocksAndBuffers) {
  // Addresses are kept as plain pointers for comparison, because the objects behind them are gone
  // once their thread has ended.
  struct Seen {
    const void* recordings = nullptr;
    const void* performers = nullptr;
    const void* tracks = nullptr;
    int32_t reference = 0;
    bool blocksPointAtOwnBuffers = false;
  };
  // Writes the number through one call of Recordings() and reads it back through another, which
  // works only if both calls on a thread return the same copy.
  auto visit = [](int32_t reference, Seen& seen) {
    RecordingsFile& recordings = Recordings();
    recordings.record.reference_number = reference;
    seen.recordings = &recordings;
    seen.performers = &Performers();
    seen.tracks = &Tracks();
    seen.blocksPointAtOwnBuffers =
        recordings.block.record == reinterpret_cast<uint8_t*>(&recordings.record) &&
        Performers().block.record == reinterpret_cast<uint8_t*>(&Performers().record) &&
        Tracks().block.record == reinterpret_cast<uint8_t*>(&Tracks().record);
    // Same thread, same copy.
    seen.reference = Recordings().record.reference_number;
  };
  // Both threads stay alive until both have looked, so their copies coexist.
  std::latch looked(2);
  Seen first;
  Seen second;
  std::thread one([&] {
    visit(111, first);
    // If one thread could finish before the other started, its memory might be used again, and
    // equal addresses would prove nothing about sharing.
    looked.arrive_and_wait();
  });
  std::thread two([&] {
    visit(222, second);
    looked.arrive_and_wait();
  });
  // Both joins come before the results are read, since the threads write first and second without
  // a lock.
  one.join();
  two.join();
  Seen here;
  // Runs on the test's own thread after the other two have ended. Its addresses are therefore not
  // compared with theirs, which may have been reused by now.
  visit(333, here);

  EXPECT_EQ(first.reference, 111);
  EXPECT_EQ(second.reference, 222);
  EXPECT_EQ(here.reference, 333);
  EXPECT_TRUE(first.blocksPointAtOwnBuffers);
  EXPECT_TRUE(second.blocksPointAtOwnBuffers);
  EXPECT_TRUE(here.blocksPointAtOwnBuffers);
  EXPECT_NE(first.recordings, second.recordings);
  EXPECT_NE(first.performers, second.performers);
  EXPECT_NE(first.tracks, second.tracks);
}

TEST(CatalogueThreads, ConcurrentThreadsDoNotSeeEachOthersRecords) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  // One counter per thread, sized before the threads start, so each thread writes only its own
  // element and no lock is needed.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &mismatches] {
      for (int round = 0; round < kRounds; ++round) {
        // No two threads ever share a value: with 2000 rounds, thread 0 uses 0 to 1999 and thread
        // 1 uses 100000 to 101999. A value from another thread is therefore always noticed.
        const int32_t value = t * 100000 + round;
        Recordings().record.reference_number = value;
        AssignText(Tracks().record.title, std::to_string(value));
        // Gives the other threads a chance to write between this thread's write and its read,
        // which is where a shared buffer would show.
        std::this_thread::yield();
        if (Recordings().record.reference_number != value ||
            FieldText(Tracks().record.title) != std::to_string(value)) {
          ++mismatches[static_cast<std::size_t>(t)];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0);
}

// A text longer than the field loses its end, "CHROMEX" becoming "CHROME". Reading drops only the
// blanks at the end, so leading and inner ones survive.
TEST(CatalogueFields, TextIsCutOrPaddedWithBlanksAndReadWithoutThem) {
  const struct {
    const char* given;
    const char* stored;  // the 6 bytes of the field
    const char* read;
  } cases[] = {
      {"", "      ", ""},
      {"METAL", "METAL ", "METAL"},
      {"FERRIC", "FERRIC", "FERRIC"},
      {"CHROMEX", "CHROME", "CHROME"},
      {"A B", "A B   ", "A B"},
      {"  X", "  X   ", "  X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    RecordingsRecord record{};
    AssignText(record.tape_type, c.given);
    // The length is given because a field has no terminator; a full one such as "FERRIC" would
    // otherwise be read on into the next field.
    EXPECT_EQ(std::string(record.tape_type, sizeof record.tape_type), c.stored);
    EXPECT_EQ(FieldText(record.tape_type), c.read);
  }
  // Assignment stays inside its field.
  RecordingsRecord record{};
  // The artist follows directly after the 50 bytes of the title. Its first byte is still the zero
  // from the initialization, so the 30 characters cut off were not written there.
  AssignText(record.title, std::string(80, 'T'));
  EXPECT_EQ(FieldText(record.title), std::string(50, 'T'));
  EXPECT_EQ(record.artist[0], '\0');
}

TEST(CatalogueFields, ABlankRecordHasSpacesInItsTextsAndZeroElsewhere) {
  RecordingsRecord record;
  // Fills the record with a byte that is neither a blank nor zero, so any checked byte that
  // BlankRecord leaves alone is noticed.
  std::memset(&record, 0x5A, sizeof record);
  BlankRecord(kRecordingsDeclaration, reinterpret_cast<uint8_t*>(&record));
  // The record is packed: its numbers are copied out before they are compared.
  const int32_t number = record.reference_number;
  const int16_t length = record.length;
  const int32_t purchased = record.purchase_date;
  EXPECT_EQ(number, 0);
  EXPECT_EQ(std::string(record.title, sizeof record.title), std::string(50, ' '));
  EXPECT_EQ(std::string(record.stereo, sizeof record.stereo), " ");
  EXPECT_EQ(length, 0);
  EXPECT_EQ(purchased, 0);
  for (unsigned char byte : record.price) EXPECT_EQ(byte, 0);
}

}  // namespace
}  // namespace songloft::app
