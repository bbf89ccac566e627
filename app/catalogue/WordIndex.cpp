// The word index (see WordIndex.h).
#include "app/catalogue/WordIndex.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <limits>
#include <mutex>
#include <set>

#include <sys/stat.h>

#include "app/catalogue/CatalogueFileId.h"
#include "app/catalogue/OpenSharedFile.h"
#include "app/catalogue/RecordOperations.h"
#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "platform/TransactionFrame.h"
#include "storage/PageFile.h"

namespace songloft::app {
namespace {

namespace op = driver::op;
namespace error = driver::error;
namespace type = driver::field_type;

// A word is stored as two letters 'A' to 'P' per character, its high and
// low half: the key's order is then the characters' own, whatever weights
// the character tables give, and every text key compares after its blanks.
constexpr uint32_t kEncodedLength = 2 * kTermLength;

#pragma pack(push, 1)
// One row of the words table: for one word and one block of 512 recording numbers, a bit per
// recording. A word found in recordings 5 and 1000 has two rows, chunk 0 with bit 5 and chunk 1
// with bit 488. The struct is packed because the field declarations give byte offsets into it.
struct WordsRecord {
  char word[kEncodedLength];
  int32_t chunk;  // the recordings numbered chunk * 512 to chunk * 512 + 511
  uint8_t bits[kChunkBytes];
};
// One row per ending of a word, so that looking for a piece inside a word becomes a search by the
// start of an ending. ABBA has the endings ABBA, BBA, BA and A, and BB is found through BBA.
struct SuffixesRecord {
  char ending[kEncodedLength];
  char word[kEncodedLength];
};
// The state of the catalogue the index was last stamped for: a commit count and a disk identity
// for each of the three files.
struct StampRecord {
  int32_t version;
  int32_t recordings;
  int32_t performers;
  int32_t tracks;
  int32_t recordings_file;
  int32_t performers_file;
  int32_t tracks_file;
};
#pragma pack(pop)

constexpr FieldDeclaration kWordsFields[] = {
    {"WRD:WORD", type::kString, 0, kEncodedLength, 0, ""},
    {"WRD:CHUNK", type::kLong, kEncodedLength, 4, 0, ""},
    {"WRD:BITS", type::kString, kEncodedLength + 4, kChunkBytes, 0, ""},
};
// Components count the fields from 1. With the word first, all chunks of a word follow one
// another, which LookUpWords relies on when it stops at the first row of another word.
constexpr int32_t kWordsComponents[] = {1, 2};
constexpr KeyDeclaration kWordsKeys[] = {{"WRD:WORDS", 0, kWordsComponents}};

constexpr FieldDeclaration kSuffixesFields[] = {
    {"SUF:ENDING", type::kString, 0, kEncodedLength, 0, ""},
    {"SUF:WORD", type::kString, kEncodedLength, kEncodedLength, 0, ""},
};
// Rows whose endings start alike lie together, and an ending shared by several words has a row for
// each of them.
constexpr int32_t kSuffixesComponents[] = {1, 2};
constexpr KeyDeclaration kSuffixesKeys[] = {{"SUF:ENDINGS", 0, kSuffixesComponents}};

constexpr FieldDeclaration kStampFields[] = {
    {"STA:VERSION", type::kLong, 0, 4, 0, ""},
    {"STA:RECORDINGS", type::kLong, 4, 4, 0, ""},
    {"STA:PERFORMERS", type::kLong, 8, 4, 0, ""},
    {"STA:TRACKS", type::kLong, 12, 4, 0, ""},
    {"STA:RECORDINGS_FILE", type::kLong, 16, 4, 0, ""},
    {"STA:PERFORMERS_FILE", type::kLong, 20, 4, 0, ""},
    {"STA:TRACKS_FILE", type::kLong, 24, 4, 0, ""},
};
constexpr int32_t kStampComponents[] = {1};
constexpr KeyDeclaration kStampKeys[] = {{"STA:VERSIONS", 0, kStampComponents}};

const FileDeclaration kWordsDeclaration = {"WORDINDEX\\!WORDS", "WRD",      sizeof(WordsRecord),
                                           kWordsFields,        kWordsKeys, {}};
const FileDeclaration kSuffixesDeclaration = {
    "WORDINDEX\\!SUFFIXES", "SUF", sizeof(SuffixesRecord), kSuffixesFields, kSuffixesKeys, {}};
const FileDeclaration kStampDeclaration = {"WORDINDEX\\!STAMP", "STA",      sizeof(StampRecord),
                                           kStampFields,        kStampKeys, {}};

// One thread's buffers and control blocks for the three tables; uses counts the WordIndexUse
// objects holding them open on that thread. blocks points into the object itself, so it must not
// be copied or moved.
struct IndexFiles {
  CatalogueFile<WordsRecord> words{kWordsDeclaration};
  CatalogueFile<SuffixesRecord> suffixes{kSuffixesDeclaration};
  CatalogueFile<StampRecord> stamp{kStampDeclaration};
  int uses = 0;

  driver::FileControlBlock* blocks[3] = {&words.block, &suffixes.block, &stamp.block};
};

IndexFiles& Index() {
  thread_local IndexFiles files;
  return files;
}

// Opens of the index file in this process, on every thread; a file is made
// anew only while there are none.
std::mutex open_mutex;
// Counts threads that hold the index open, not single uses: a nested use raises only its thread's
// own count. Read and changed under open_mutex, as is checked_file.
int process_opens = 0;
// The file as it was when last found sound: checked again once it changed.
struct CheckedFile {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type written{};
  bool operator==(const CheckedFile&) const = default;
};
std::optional<CheckedFile> checked_file;

std::optional<CheckedFile> IndexFileNow() {
  std::error_code failure;
  CheckedFile file;
  file.size = std::filesystem::file_size(kWordIndexFileName, failure);
  if (failure) return std::nullopt;
  file.written = std::filesystem::last_write_time(kWordIndexFileName, failure);
  if (failure) return std::nullopt;
  return file;
}

// Returns the operation's error and leaves none posted, so trouble with the index does not look
// like an error of the record operation around it. An error posted earlier is cleared too, which
// is why WordIndexUpkeep saves one and posts it again.
int32_t Run(driver::FileControlBlock& block, int32_t code,
            const driver::Arguments& arguments = {}) {
  const int32_t result = driver::Perform(block, code, arguments).error;
  driver::ClearError();
  return result;
}

// The high half comes first: B, code 0x42, becomes EC. Each character starts at an even place, so
// comparing the starts of two encoded texts compares whole characters.
std::string Encode(std::string_view folded) {
  std::string encoded;
  encoded.reserve(folded.size() * 2);
  for (const char c : folded) {
    const auto code = static_cast<unsigned char>(c);
    encoded.push_back(static_cast<char>('A' + (code >> 4)));
    encoded.push_back(static_cast<char>('A' + (code & 0x0F)));
  }
  return encoded;
}

// Bytes up to the blank fold into no word.
bool Separates(char c) {
  return static_cast<unsigned char>(c) <= static_cast<unsigned char>(' ');
}

// The shift rounds down for negative numbers as well: 1000 lies in chunk 1 at bit 488, and -1 in
// chunk -1 at bit 511, since -1 * 512 + 511 is -1 again.
int32_t ChunkOf(int32_t number) {
  return number >> kChunkShift;
}

std::size_t BitOf(int32_t number) {
  return static_cast<std::size_t>(number & ((1 << kChunkShift) - 1));
}

// The results are ignored, because after an open that stopped halfway some of the tables are not
// open.
void CloseIndexFiles(IndexFiles& files) {
  for (driver::FileControlBlock* block : files.blocks) {
    Run(*block, op::kClose);
    ForgetOpenFile(*block);
  }
}

int32_t OpenOrCreate(driver::FileControlBlock& block) {
  int32_t result = Run(block, op::kOpen, {kSharedOpenMode});
  if (result == error::kFileAlreadyOpen) return 0;
  if (result == error::kFileNotFound) {
    result = Run(block, op::kCreate);
    if (result == 0) result = Run(block, op::kOpen, {kSharedOpenMode});
  }
  return result;
}

// Whether the stamp table holds a stamp of another version.
bool OtherVersion(IndexFiles& files) {
  // An empty stamp table does not count as another version: a file just created has no stamp yet
  // and has to be kept.
  if (Run(files.stamp.block, op::kSetKey, {1}) != 0) return false;
  return Run(files.stamp.block, op::kNext) == 0 && files.stamp.record.version != kWordIndexVersion;
}

// Opens all three tables or leaves none open. may_remake is true only when the caller can replace
// the file; only then does a stamp of another version make the open fail.
bool OpenIndexFiles(IndexFiles& files, bool may_remake) {
  for (driver::FileControlBlock* block : files.blocks) {
    if (OpenOrCreate(*block) != 0) {
      CloseIndexFiles(files);
      return false;
    }
  }
  if (may_remake && OtherVersion(files)) {
    CloseIndexFiles(files);
    return false;
  }
  return true;
}

void RemoveIndexFile() {
  std::error_code failure;
  std::filesystem::remove(kWordIndexFileName, failure);
}

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

template <std::size_t N>
std::string_view Text(const char (&field)[N]) {
  return FieldText({field, N});
}

// Copies a file's record and notes and puts both back on every path out of the scope, for code
// that has to read through buffers its caller is still working with.
template <typename File>
struct SavedBuffer {
  explicit SavedBuffer(File& file_in)
      : file(file_in), record(file_in.record), notes(file_in.Notes()) {}
  ~SavedBuffer() {
    file.record = record;
    file.Notes() = notes;
  }
  SavedBuffer(const SavedBuffer&) = delete;
  SavedBuffer& operator=(const SavedBuffer&) = delete;
  File& file;
  decltype(File::record) record;
  std::string notes;
};

}  // namespace

// The stamp is filled by position, so kCatalogueFileIds has to run recordings, performers, tracks.
// When one file cannot be asked there is no stamp at all, and WordIndexCurrent then answers false.
std::optional<CatalogueStamp> CurrentCatalogueStamp() {
  int32_t counts[3] = {};
  int32_t identities[3] = {};
  int at = 0;
  for (CatalogueFileId file : kCatalogueFileIds) {
    driver::FileControlBlock& block = ThreadBlock(file);
    const storage::ResolvedName name = storage::ResolveFileName(block.name);
    struct stat status {};
    if (name.error != 0 || ::stat(name.file.c_str(), &status) != 0) return std::nullopt;
    // The inode number folded to 32 bits. It lets the stamp notice a file put in another's place
    // even when both have the same commit count.
    identities[at] =
        static_cast<int32_t>(static_cast<uint32_t>(status.st_ino ^ (status.st_ino >> 32)));
    driver::PushText(std::string(storage::kCommitCountOption));
    Run(block, op::kSend);
    const std::string answer = driver::PopText();
    if (answer.empty() || answer.find_first_not_of("-0123456789") != std::string::npos)
      return std::nullopt;
    counts[at++] = static_cast<int32_t>(std::stol(answer));
  }
  return CatalogueStamp{counts[0],     counts[1],     counts[2],
                        identities[0], identities[1], identities[2]};
}

void WordIndexBatch::Add(int32_t owner, std::string_view text) {
  folding_.Fold(text, folded_);
  const std::string_view folded = folded_;
  std::size_t at = 0;
  while (at < folded.size()) {
    while (at < folded.size() && Separates(folded[at])) ++at;
    std::size_t end = at;
    while (end < folded.size() && !Separates(folded[end])) ++end;
    // A word longer than kTermLength is stored as overlapping terms: for a length of 8 and a
    // stride of 4, ten letters would give letters 1 to 8 and 5 to 10. Any stretch of up to
    // kTermLength - kTermStride + 1 letters then lies whole in one term, so kLookupLength must not
    // exceed that.
    for (std::size_t start = at; start < end; start += kTermStride) {
      const std::string_view term = folded.substr(start, std::min(kTermLength, end - start));
      Bits& bits = words_[std::string(term)][ChunkOf(owner)];
      bits[BitOf(owner) / 8] |= static_cast<uint8_t>(1u << (BitOf(owner) % 8));
      if (start + kTermLength >= end) break;
    }
    at = end;
  }
}

void WordIndexBatch::AddRecording(const RecordingsRecord& record, std::string_view notes) {
  const int32_t owner = record.reference_number;
  Add(owner, Text(record.title));
  Add(owner, Text(record.artist));
  Add(owner, Text(record.label));
  Add(owner, Text(record.recording_number));
  Add(owner, notes);
}

void WordIndexBatch::AddPerformer(const PerformersRecord& record, std::string_view notes) {
  Add(record.reference_number, Text(record.performersDetails));
  Add(record.reference_number, notes);
}

void WordIndexBatch::AddTrack(const TracksRecord& record, std::string_view notes) {
  Add(record.reference_number, Text(record.title));
  Add(record.reference_number, notes);
}

// record must point to a whole record of the layout that belongs to file; the casts check nothing.
void WordIndexBatch::AddRecord(CatalogueFileId file, const uint8_t* record,
                               std::string_view notes) {
  switch (file) {
    case CatalogueFileId::kRecordings:
      AddRecording(*reinterpret_cast<const RecordingsRecord*>(record), notes);
      break;
    case CatalogueFileId::kPerformers:
      AddPerformer(*reinterpret_cast<const PerformersRecord*>(record), notes);
      break;
    case CatalogueFileId::kTracks:
      AddTrack(*reinterpret_cast<const TracksRecord*>(record), notes);
      break;
  }
}

// Writes up to `words` words and returns true while some are left; false means finished, or failed
// when error_out is not 0. The place is kept in next_ between calls, so everything has to be added
// before the first one: a word added later could land in front of that place and be passed over.
// After a failure next_ still names the word that failed.
bool WordIndexBatch::WriteSome(std::size_t words, int32_t& error_out) {
  error_out = 0;
  if (!writing_) {
    next_ = words_.begin();
    writing_ = true;
  }
  IndexFiles& files = Index();
  WordsRecord& entry = files.words.record;
  SuffixesRecord& ending = files.suffixes.record;
  for (std::size_t done = 0; done < words && next_ != words_.end(); ++done, ++next_, ++written_) {
    const std::string encoded = Encode(next_->first);
    // A word already listed has its endings listed too.
    AssignText(ending.ending, encoded);
    AssignText(ending.word, encoded);
    int32_t result = Run(files.suffixes.block, op::kGetByKey, {1});
    if (result == error::kRecordNotFound) {
      // Steps of two letters keep each ending at the start of a character. A duplicate key means
      // the same pair is already stored, so it counts as done.
      for (std::size_t from = 0; from < encoded.size(); from += 2) {
        AssignText(ending.ending, std::string_view(encoded).substr(from));
        AssignText(ending.word, encoded);
        result = Run(files.suffixes.block, op::kAdd);
        if (result != 0 && result != error::kCreatesDuplicateKey) break;
        result = 0;
      }
    }
    if (result != 0) {
      error_out = result;
      return false;
    }
    for (const auto& [chunk, bits] : next_->second) {
      AssignText(entry.word, encoded);
      entry.chunk = chunk;
      result = Run(files.words.block, op::kGetByKey, {1});
      if (result == 0) {
        bool more = false;
        // New bits join the stored ones, and the row is written only if that adds any. No bit is
        // cleared when a record loses a word, so a set bit means only that the recording may hold
        // it.
        for (std::size_t i = 0; i < kChunkBytes; ++i) {
          more = more || (bits[i] & ~entry.bits[i]) != 0;
          entry.bits[i] |= bits[i];
        }
        if (more) result = Run(files.words.block, op::kPut);
      } else if (result == error::kRecordNotFound) {
        // Word and chunk are set again so that the new row does not depend on what the failed read
        // left in the buffer.
        AssignText(entry.word, encoded);
        entry.chunk = chunk;
        std::copy(bits.begin(), bits.end(), entry.bits);
        result = Run(files.words.block, op::kAdd);
      }
      if (result != 0) {
        error_out = result;
        return false;
      }
    }
  }
  return next_ != words_.end();
}

// With no practical limit on the words, the first call ends the work: all is written, or result
// holds the error.
int32_t WordIndexBatch::Write() {
  int32_t result = 0;
  while (WriteSome(std::numeric_limits<std::size_t>::max(), result)) {
  }
  return result;
}

// Writes one portion between stream and flush. The flush is also done when writing failed, and the
// first error is the one reported.
bool WordIndexBatch::WriteSomeStreamed(std::size_t words, int32_t& error_out) {
  IndexFiles& files = Index();
  for (driver::FileControlBlock* block : files.blocks) {
    if ((error_out = Run(*block, op::kStream)) != 0) return false;
  }
  const bool more = WriteSome(words, error_out);
  for (driver::FileControlBlock* block : files.blocks) {
    const int32_t flushed = Run(*block, op::kFlush);
    if (error_out == 0) error_out = flushed;
  }
  return more && error_out == 0;
}

int32_t WordIndexBatch::WriteStreamed() {
  // 4500 words take three rounds, of 2000, 2000 and 500.
  constexpr std::size_t kWordsPerStream = 2000;
  int32_t result = 0;
  while (WriteSomeStreamed(kWordsPerStream, result)) {
  }
  return result;
}

// Only a thread's first use opens the tables and takes the mutex; a nested one just counts.
// Replacing the file is considered only while no thread of this process has it open.
WordIndexUse::WordIndexUse() {
  IndexFiles& files = Index();
  if (files.uses > 0) {
    ++files.uses;
    usable_ = true;
    return;
  }
  std::lock_guard lock(open_mutex);
  const bool alone = process_opens == 0;
  if (alone) {
    // A damaged page stops the engine, so the file is verified before use.
    const std::optional<CheckedFile> now = IndexFileNow();
    // The check is skipped when size and write time are those noted at the last close.
    // checked_file is empty until then, so an existing file is verified at the process's first
    // use.
    if (now && now != checked_file &&
        !storage::CheckPageFile(std::string(kWordIndexFileName)).Sound()) {
      RemoveIndexFile();
    }
  }
  usable_ = OpenIndexFiles(files, alone);
  if (!usable_ && alone) {
    // Damaged or of another version: made anew.
    RemoveIndexFile();
    // A file just made has no stamp to compare, and passing false makes this the last attempt: if
    // it fails, the use stays unusable.
    usable_ = OpenIndexFiles(files, false);
  }
  if (!usable_) return;
  ++files.uses;
  ++process_opens;
}

WordIndexUse::~WordIndexUse() {
  if (!usable_) return;
  IndexFiles& files = Index();
  if (--files.uses > 0) return;
  std::lock_guard lock(open_mutex);
  CloseIndexFiles(files);
  // Noted after the tables are closed, so that this process's own writes do not cause another
  // verification at the next open.
  if (--process_opens == 0) checked_file = IndexFileNow();
}

driver::FileControlBlock& WordIndexBlock() {
  return Index().words.block;
}

// Looks only for a stamp of the present version and overwrites the stamp buffer; on success the
// record read is the one StampWordIndex can put back.
std::optional<CatalogueStamp> StoredWordIndexStamp() {
  IndexFiles& files = Index();
  files.stamp.record = {};
  files.stamp.record.version = kWordIndexVersion;
  if (Run(files.stamp.block, op::kGetByKey, {1}) != 0) return std::nullopt;
  const StampRecord& stamp = files.stamp.record;
  return CatalogueStamp{stamp.recordings,      stamp.performers,      stamp.tracks,
                        stamp.recordings_file, stamp.performers_file, stamp.tracks_file};
}

int32_t StampWordIndex(const CatalogueStamp& stamp) {
  IndexFiles& files = Index();
  // The lookup comes before the buffer is filled, because it overwrites the buffer and because the
  // put replaces the record it has just read.
  const bool stored = StoredWordIndexStamp().has_value();
  files.stamp.record = {kWordIndexVersion, stamp.recordings,      stamp.performers,
                        stamp.tracks,      stamp.recordings_file, stamp.performers_file,
                        stamp.tracks_file};
  return Run(files.stamp.block, stored ? op::kPut : op::kAdd);
}

bool WordIndexCurrent() {
  const std::optional<CatalogueStamp> stored = StoredWordIndexStamp();
  return stored && stored == CurrentCatalogueStamp();
}

// Returns the recordings that may hold every word, in ascending order; nothing when the index
// cannot answer, which differs from an empty list. Words are cut to kLookupLength and stored bits
// can be out of date, so a number is a candidate to be checked against the record. No words give
// an empty list.
std::optional<std::vector<int32_t>> LookUpWords(const std::vector<std::string>& words) {
  using Bits = std::array<uint8_t, kChunkBytes>;
  IndexFiles& files = Index();
  std::map<int32_t, Bits> found;
  bool first = true;
  for (const std::string& typed : words) {
    const std::string_view word = std::string_view(typed).substr(0, kLookupLength);
    // Bytes up to the blank are never part of an indexed word, so looking for one would wrongly
    // report that no recording holds it.
    if (word.empty() || std::any_of(word.begin(), word.end(), Separates)) return std::nullopt;
    const std::string encoded = Encode(word);
    // The words holding it: those with an ending that starts with it.
    std::set<std::string> holders;
    SuffixesRecord& ending = files.suffixes.record;
    AssignText(ending.ending, encoded);
    AssignText(ending.word, "");
    if (Run(files.suffixes.block, op::kSetKeyValue, {1}) != 0) return std::nullopt;
    for (;;) {
      const int32_t result = Run(files.suffixes.block, op::kNext);
      if (result == error::kRecordNotAvailable) break;
      if (result != 0) return std::nullopt;
      // Endings arrive in key order, so the first one that does not start with the piece ends the
      // run.
      if (!StartsWith(Text(ending.ending), encoded)) break;
      holders.emplace(Text(ending.word));
    }
    std::map<int32_t, Bits> these;
    WordsRecord& entry = files.words.record;
    for (const std::string& holder : holders) {
      AssignText(entry.word, holder);
      // The lowest chunk places the search before the word's first row, including the chunks of
      // negative numbers.
      entry.chunk = std::numeric_limits<int32_t>::min();
      if (Run(files.words.block, op::kSetKeyValue, {1}) != 0) return std::nullopt;
      for (;;) {
        const int32_t result = Run(files.words.block, op::kNext);
        if (result == error::kRecordNotAvailable) break;
        if (result != 0) return std::nullopt;
        if (Text(entry.word) != holder) break;
        // A chunk that an earlier word did not have cannot survive the intersection. Skipping it
        // here also means found[chunk] below always exists.
        if (!first && !found.contains(entry.chunk)) continue;
        Bits& bits = these[entry.chunk];
        for (std::size_t i = 0; i < kChunkBytes; ++i) bits[i] |= entry.bits[i];
      }
    }
    if (!first) {
      for (auto& [chunk, bits] : these) {
        const Bits& before = found[chunk];
        for (std::size_t i = 0; i < kChunkBytes; ++i) bits[i] &= before[i];
      }
    }
    found = std::move(these);
    first = false;
    if (found.empty()) break;
  }
  std::vector<int32_t> numbers;
  for (const auto& [chunk, bits] : found) {
    for (std::size_t bit = 0; bit < kChunkBytes * 8; ++bit) {
      if ((bits[bit / 8] & (1u << (bit % 8))) == 0) continue;
      // Multiplied in 64 bits, which undoes ChunkOf and BitOf for negative chunks too.
      numbers.push_back(static_cast<int32_t>(int64_t{chunk} * (int64_t{1} << kChunkShift) +
                                             static_cast<int64_t>(bit)));
    }
  }
  return numbers;
}

// Adds the recording as stored, with its performers and tracks. The reads go through the thread's
// own buffers, hence the three saved copies.
int32_t AddStoredRecording(int32_t number, WordIndexBatch& batch) {
  SavedBuffer recordings(Recordings());
  SavedBuffer performers(Performers());
  SavedBuffer tracks(Tracks());
  Recordings().record.reference_number = number;
  int32_t result = Run(Recordings().block, op::kGetByKey, {kRecordingsByReference});
  // A recording no longer stored is no error: children that link to its number are still read
  // below.
  if (result == 0)
    batch.AddRecording(Recordings().record, Recordings().Notes());
  else if (result != error::kRecordNotFound)
    return result;
  if (!CanLinkChildren(number)) return 0;
  result = ReadChildren(ChildFile::kPerformers, number, [&batch] {
    batch.AddPerformer(Performers().record, Performers().Notes());
  });
  if (result != 0) return result;
  return ReadChildren(ChildFile::kTracks, number,
                      [&batch] { batch.AddTrack(Tracks().record, Tracks().Notes()); });
}

// Has to be created before the catalogue is changed: afterwards the commit counts have moved on,
// and an index that had been current would look outdated.
WordIndexUpkeep::WordIndexUpkeep() {
  if (use_.Usable()) current_before_ = WordIndexCurrent();
}

// For the caller's transaction frame, so that the index changes commit or roll back with the
// records; null when there is no usable index to include.
driver::FileControlBlock* WordIndexUpkeep::Block() {
  return use_.Usable() ? &WordIndexBlock() : nullptr;
}

void WordIndexUpkeep::AddRecording(int32_t number) {
  if (!use_.Usable() || failed_) return;
  failed_ = AddStoredRecording(number, batch_) != 0;
}

void WordIndexUpkeep::Write() {
  if (!use_.Usable() || failed_) return;
  failed_ = batch_.Write() != 0;
}

// Called after the commit, since that moves the counts the stamp records. An index that was
// outdated before, or whose write failed, keeps its old stamp: a new one would declare it current
// although words are missing.
void WordIndexUpkeep::Committed() {
  if (!use_.Usable() || failed_ || !current_before_) return;
  if (const std::optional<CatalogueStamp> now = CurrentCatalogueStamp()) StampWordIndex(*now);
}

// For a record already written outside a frame: the index change gets a frame of its own. If that
// cannot begin or commit, the stamp stays as it was and no longer matches the catalogue.
void WordIndexUpkeep::WrittenAlone(CatalogueFileId file, const uint8_t* record,
                                   std::string_view notes) {
  if (!use_.Usable()) return;
  AddRecord(file, record, notes);
  driver::FileControlBlock* blocks[] = {&WordIndexBlock()};
  if (!platform::BeginTransactionFrame(blocks, kRecordOperationLockSeconds)) return;
  Write();
  if (failed_) {
    platform::RollbackTransactionFrame();
    return;
  }
  if (platform::CommitTransactionFrame()) Committed();
}

// The body runs before the members are destroyed, so it notes the error before use_ closes the
// index, which clears it. posted_ must be declared before use_, to be destroyed after it and post
// the error again.
WordIndexUpkeep::~WordIndexUpkeep() {
  posted_.error = driver::LastError();
  posted_.file = driver::FileInError();
}

WordIndexUpkeep::PostedError::~PostedError() {
  driver::PostError(error, file);
}

// Stamps an index without words as current and reads no record, so it suits only a catalogue
// without records or one whose records the caller then adds itself. No use of the index may be
// open.
int32_t StartWordIndexAnew() {
  RemoveIndexFile();
  FileUse recordings(CatalogueFileId::kRecordings);
  FileUse performers(CatalogueFileId::kPerformers);
  FileUse tracks(CatalogueFileId::kTracks);
  WordIndexUse use;
  const std::optional<CatalogueStamp> stamp =
      use.Usable() && recordings.Used() && performers.Used() && tracks.Used()
          ? CurrentCatalogueStamp()
          : std::nullopt;
  return stamp ? StampWordIndex(*stamp) : error::kInvalidDataFile;
}

// Reads every record through this thread's buffers, overwriting them, and collects all words in
// memory before writing. The catalogue files must be open on this thread, and no use of the index
// may be.
int32_t RebuildWordIndex(std::size_t* words, int64_t* recordings) {
  RemoveIndexFile();
  WordIndexUse use;
  if (!use.Usable()) return error::kInvalidDataFile;
  // Taken before the first read: a change committed while the records are read then makes the
  // catalogue differ from the stamp, and the index does not pass for current.
  const std::optional<CatalogueStamp> stamp = CurrentCatalogueStamp();
  if (!stamp) return error::kInvalidDataFile;
  WordIndexBatch batch;
  int64_t read = 0;
  for (CatalogueFileId file : kCatalogueFileIds) {
    driver::FileControlBlock& block = ThreadBlock(file);
    if (const int32_t result = Run(block, op::kSetFile); result != 0) return result;
    for (;;) {
      const int32_t result = Run(block, op::kNext);
      if (result == error::kRecordNotAvailable) break;
      if (result != 0) return result;
      batch.AddRecord(file, ThreadRecord(file), ThreadNotes(file));
      if (file == CatalogueFileId::kRecordings) ++read;
    }
  }
  if (const int32_t result = batch.WriteStreamed(); result != 0) return result;
  // Stamped last, so that a rebuild that stops earlier leaves an index without a stamp, which is
  // never current.
  if (const int32_t result = StampWordIndex(*stamp); result != 0) return result;
  if (words != nullptr) *words = batch.Words();
  if (recordings != nullptr) *recordings = read;
  return 0;
}

}  // namespace songloft::app
