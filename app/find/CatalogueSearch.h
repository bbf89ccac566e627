// The search behind the find window: every word typed must occur in one of
// a recording's own fields (title, artist, label, catalogue number, notes)
// or in those of its performers (details, notes) and tracks (title, notes).
//
// When the word index (WordIndex.h) is current, it names the recordings
// that may hold every word, and only those are read, by their reference
// number, each with its performers and tracks, and checked in full; the
// matches come in the order of their numbers. Otherwise, or when the index
// names so many that a full read is quicker, the three files are read once
// each, in record order: first the tracks and the performers, whose finds
// are kept by the 16-bit link they carry, then the recordings, each of
// which is a match as soon as its own finds and its children's cover every
// word. A full read over a stale index builds the index again on the way
// and writes it at the end. Either way the search runs in steps, so that
// the window can show progress and stay answerable between steps.
//
// Works on this thread's copies of the three files. REQUIRES: all three in
// use on this thread while the search lives, and nothing else reading them
// between Pause and Resume.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/catalogue/SearchText.h"
#include "app/catalogue/WordIndex.h"
#include "platform/FileView.h"

namespace songloft::app {

struct FindMatch {
  int32_t reference_number = 0;
  std::string title;
  std::string artist;
  // What matched and where: "track 7: Blue Moon; performer notes: ...".
  std::string found;
};

// kFullRead reads the three files whatever the index holds, and leaves it
// alone (to compare with).
enum class SearchMethod { kBest, kFullRead };

class CatalogueSearch {
 public:
  explicit CatalogueSearch(std::string_view typed, SearchMethod method = SearchMethod::kBest);
  ~CatalogueSearch();
  CatalogueSearch(const CatalogueSearch&) = delete;
  CatalogueSearch& operator=(const CatalogueSearch&) = delete;

  // False when the typed text holds no word; such a search finds nothing.
  bool HasWords() const { return !words_.empty(); }

  // Reads up to `records` more records, appending the matches they complete
  // to found. False once the search has ended (read everything, or failed).
  bool Step(int records, std::vector<FindMatch>& found);
  bool Finished() const { return pass_ == Pass::kDone; }
  // Whether the word index answers the search, and whether the search
  // builds the index again while it reads (and writes it at its end).
  bool Indexed() const { return indexed_; }
  bool BuildsIndex() const { return rebuild_ != nullptr; }
  // The error of a read that failed (0 when none), and the file's label.
  int32_t Error() const { return error_; }
  const char* ErrorFile() const { return error_file_; }

  int64_t RecordsRead() const { return read_; }
  int64_t RecordsTotal() const { return total_; }
  int Percentage() const;

  // Lets other code use the files' sequences between steps.
  void Pause();
  void Resume();

  // Names the field a description is of; called only for a find.
  using Label = std::function<std::string()>;

 private:
  enum class Pass { kCandidates, kTracks, kPerformers, kRecordings, kWriting, kDone };
  struct Find {
    uint32_t words = 0;  // the words this description is the first place of
    std::string text;
  };
  struct LinkFinds;

  void StartPass(Pass pass);
  void SearchTrack(LinkFinds& link);
  void SearchPerformer(LinkFinds& link);
  void SearchRecording(const LinkFinds& link, std::vector<FindMatch>& found);
  // The words of the recording in the buffer found in its own fields, their
  // descriptions added to finds.
  uint32_t LookInRecording(std::vector<Find>& finds);
  // Reads and checks one recording the index names; the records read.
  int SearchCandidate(int32_t reference_number, std::vector<FindMatch>& found);
  void WriteIndex(int words);
  // The words of words_ in text not yet in `have`, added to it; a
  // description of where is added to finds when there are any.
  uint32_t Look(std::string_view text, uint32_t& have, std::vector<Find>& finds, const Label& label,
                bool excerpt);

  SearchFolding folding_;
  std::vector<std::string> words_;
  uint32_t all_words_ = 0;
  Pass pass_ = Pass::kDone;
  std::unique_ptr<platform::FileView> view_;
  std::unique_ptr<LinkFinds[]> links_;  // by the link's 16 bits
  std::unique_ptr<WordIndexUse> index_;
  bool indexed_ = false;
  std::vector<int32_t> candidates_;
  std::size_t next_candidate_ = 0;
  std::unique_ptr<WordIndexBatch> rebuild_;  // while the index is built anew
  CatalogueStamp rebuild_stamp_;
  std::string folded_;  // reused for every field
  int64_t read_ = 0;
  int64_t total_ = 0;
  int32_t error_ = 0;
  const char* error_file_ = "";
};

}  // namespace songloft::app
