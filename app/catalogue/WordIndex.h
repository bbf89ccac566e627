// The word index: WORDINDEX.PGF beside the three catalogue files, a page
// file of its own, which leaves their format as it is. It names, for every
// word of the catalogue's searched fields, the recordings whose own fields
// or whose performers and tracks hold it, so that find reads only those.
//
// Texts are folded as find folds them (SearchText.h) and cut into words at
// blanks and control characters; a word longer than kTermLength is kept as
// windows of that length every kTermStride characters. Find matches a typed
// word anywhere inside a text, so WORDINDEX!SUFFIXES lists every ending of
// every word: the words holding a typed word are those with an ending that
// starts with it, read in one range of that key.
//
// The index may name more recordings than hold a word, never fewer: find
// reads each recording it names and checks it as the full read does. So
// the upkeep only ever adds (a change or a delete leaves old names behind,
// dropped when `pagefile reindex` builds the file anew), and two programs
// adding at once cannot lose each other's words.
//
// WORDINDEX!STAMP holds the commit counts of the three files the index
// was last known to be complete for (the engine raises a file's count at
// each commit). A change kept up joins the index file to its transaction,
// so a crash leaves both or neither; afterwards the new counts are stamped,
// but only when the index was current before the change. Any change the
// upkeep did not see (another program, a crash before the stamp, a tool)
// leaves the counts apart, and find rebuilds the index rather than trust it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/SearchText.h"
#include "app/catalogue/UsageCounts.h"
#include "driver/FileControlBlock.h"

namespace songloft::app {

inline constexpr std::string_view kWordIndexFileName = "WORDINDEX.PGF";

// Folded characters of one indexed word, and the step of the windows a
// longer word is kept as; a typed word is looked up by its first
// kLookupLength characters, which always lie inside one window.
inline constexpr std::size_t kTermLength = 32;
inline constexpr std::size_t kTermStride = 16;
inline constexpr std::size_t kLookupLength = kTermStride;
// Recordings per entry of WORDINDEX!WORDS: one bit each.
inline constexpr int kChunkShift = 9;
inline constexpr std::size_t kChunkBytes = (std::size_t{1} << kChunkShift) / 8;
// Raised whenever what the index holds is made differently.
inline constexpr int32_t kWordIndexVersion = 1;

// The commit counts of the three catalogue files, and which files they are
// (their inode numbers, cut to 32 bits), so that files made anew, whose
// counts start again, never pass for those the index was made from.
struct CatalogueStamp {
  int32_t recordings = 0;
  int32_t performers = 0;
  int32_t tracks = 0;
  int32_t recordings_file = 0;
  int32_t performers_file = 0;
  int32_t tracks_file = 0;
  friend bool operator==(const CatalogueStamp&, const CatalogueStamp&) = default;
};

// The counts of this thread's copies of the three files. REQUIRES: all
// three open on this thread. Empty when the engine gives none.
std::optional<CatalogueStamp> CurrentCatalogueStamp();

// The words of texts, gathered in memory for the recordings they belong
// to, then OR-ed into the index.
class WordIndexBatch {
 public:
  // Adds the words of text (as stored, not folded) to recording `owner`.
  void Add(int32_t owner, std::string_view text);
  // The searched fields of a recording, performer or track.
  void AddRecording(const RecordingsRecord& record, std::string_view notes);
  void AddPerformer(const PerformersRecord& record, std::string_view notes);
  void AddTrack(const TracksRecord& record, std::string_view notes);
  // The same for a record of file, given as its bytes.
  void AddRecord(CatalogueFileId file, const uint8_t* record, std::string_view notes);

  bool Empty() const { return words_.empty(); }
  std::size_t Words() const { return words_.size(); }
  std::size_t Written() const { return written_; }

  // Writes up to `words` more words into this thread's open index tables.
  // True while some are left; error is 0 or the engine's error.
  bool WriteSome(std::size_t words, int32_t& error);
  // Writes everything; 0 or the error. Inside a transaction frame.
  int32_t Write();
  // The same outside a transaction: a few thousand words per commit.
  bool WriteSomeStreamed(std::size_t words, int32_t& error);
  int32_t WriteStreamed();

 private:
  using Bits = std::array<uint8_t, kChunkBytes>;
  SearchFolding folding_;
  std::string folded_;
  std::map<std::string, std::map<int32_t, Bits>> words_;
  std::map<std::string, std::map<int32_t, Bits>>::iterator next_;
  bool writing_ = false;
  std::size_t written_ = 0;
};

// This thread's use of the index tables, opened when the first use on the
// thread begins and closed when it ends. A missing file is created; one
// that is damaged (verified before the process first opens it, and again
// when it changed since the process last closed it) or of another version
// is made anew. Usable() is false when the file cannot be used at all (a folder
// that cannot be written, say); find then reads the catalogue in full.
class WordIndexUse {
 public:
  WordIndexUse();
  ~WordIndexUse();
  WordIndexUse(const WordIndexUse&) = delete;
  WordIndexUse& operator=(const WordIndexUse&) = delete;
  bool Usable() const { return usable_; }

 private:
  bool usable_ = false;
};

// The block of the index file to join a transaction frame. REQUIRES: a
// WordIndexUse that is Usable() on this thread.
driver::FileControlBlock& WordIndexBlock();

// The stamp the index holds; empty when it holds none or is of another
// version. REQUIRES: a usable WordIndexUse.
std::optional<CatalogueStamp> StoredWordIndexStamp();
// Writes the stamp (committed at once); 0 or the error.
int32_t StampWordIndex(const CatalogueStamp& stamp);
// Whether the index is complete for the files as they are now. REQUIRES:
// a usable WordIndexUse and the three catalogue files open on this thread.
bool WordIndexCurrent();

// The recordings that may hold every one of `words` (folded, as
// SearchFolding::Words gives them), in ascending order; empty when the
// index cannot answer (a word holding a control character).
std::optional<std::vector<int32_t>> LookUpWords(const std::vector<std::string>& words);

// Adds the words of recording `number` as the files hold them now, read
// through this thread's copies of the three files, whose record buffers
// and notes are put back afterwards. 0 or the engine's error.
int32_t AddStoredRecording(int32_t number, WordIndexBatch& batch);

// Keeps the index up across one change of the catalogue on this thread:
// made before the change (it uses the three files meanwhile), its Block()
// joins the frame, the words are written before the commit, Committed()
// after it.
class WordIndexUpkeep {
 public:
  WordIndexUpkeep();
  // Leaves the error the change posted.
  ~WordIndexUpkeep();
  WordIndexUpkeep(const WordIndexUpkeep&) = delete;
  WordIndexUpkeep& operator=(const WordIndexUpkeep&) = delete;

  // The index file's block for the frame; nullptr when the index is not
  // usable (the change then goes ahead without it).
  driver::FileControlBlock* Block();
  WordIndexBatch& Batch() { return batch_; }
  // Adds the stored words of recording `number`, its children's too.
  void AddRecording(int32_t number);
  // Adds the words of a record of file (the record alone).
  void AddRecord(CatalogueFileId file, const uint8_t* record, std::string_view notes) {
    batch_.AddRecord(file, record, notes);
  }
  // Writes the batch inside the frame. A failure leaves the index stale,
  // never the change undone.
  void Write();
  // After the frame committed: stamps the index when it was current before.
  void Committed();
  // For a write outside a frame, which commits at once (a form's insert):
  // adds the words of the record written afterwards, in a frame of their
  // own, and stamps as Committed() does.
  void WrittenAlone(CatalogueFileId file, const uint8_t* record, std::string_view notes);

 private:
  struct PostedError {
    ~PostedError();
    int32_t error = 0;
    const driver::FileControlBlock* file = nullptr;
  };
  PostedError posted_;
  FileUse recordings_{CatalogueFileId::kRecordings};
  FileUse performers_{CatalogueFileId::kPerformers};
  FileUse tracks_{CatalogueFileId::kTracks};
  WordIndexUse use_;
  bool current_before_ = false;
  bool failed_ = false;
  WordIndexBatch batch_;
};

// For catalogue files just made, empty: an index of other files is
// removed and an empty one stamped as complete for them, to be kept up
// from here. 0 or the error.
int32_t StartWordIndexAnew();

// Builds the index of the catalogue in the current folder anew: removes
// WORDINDEX.PGF, reads the three files and writes every word and the
// stamp. Nothing else may use the files meanwhile. 0 or the error; `words`
// and `recordings` say how much it holds.
int32_t RebuildWordIndex(std::size_t* words = nullptr, int64_t* recordings = nullptr);

}  // namespace songloft::app
