// The find window's search (see CatalogueSearch.h).
#include "app/find/CatalogueSearch.h"

#include <algorithm>

#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/RecordOperations.h"
#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"

namespace songloft::app {
namespace {

// Used for notes only: fields of fixed width are shown whole in a match.
constexpr std::size_t kExcerptWidth = 40;
// One entry for every value a 16-bit link can have, so LinkIndex is always within links_.
constexpr std::size_t kLinkValues = 1 << 16;
// Beyond one recording in this many the index names, reading everything in
// record order is quicker than reading those by number.
constexpr int64_t kIndexedShare = 4;
// A record read by its key costs about as much as this many read in record
// order, which a step's count is of.
constexpr int kKeyReadCost = 4;
// Words of a rebuilt index written per step, for each record a step reads.
constexpr int kWordsPerRecordStep = 10;

template <std::size_t N>
std::string_view Text(const char (&field)[N]) {
  // The array's size is taken from its type, so a field need not end in a zero byte.
  return FieldText({field, N});
}

// The view points into the memo and holds only while that stays unchanged. A memo of blanks gives
// an empty view, which Look passes over.
std::string_view Trimmed(const std::string& memo) {
  std::string_view text = memo;
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  return text;
}

// The link a child carries for a recording: its number cut to 16 bits, as
// assigning it to the child's field cuts it.
std::size_t LinkIndex(int32_t reference_number) {
  // For example 70000 gives 4464, which is 70000 less 65536.
  return static_cast<uint16_t>(reference_number);
}

int64_t RecordCount(driver::FileControlBlock& block) {
  const driver::Outcome counted = driver::Perform(block, driver::op::kRecordsFile);
  driver::ClearError();
  // A failed count is 0 and its error is cleared, since the counts serve only the percentage and
  // the choice of method; a file that really cannot be read shows its error in the passes.
  return counted.ok() ? std::max<int32_t>(counted.value, 0) : 0;
}

}  // namespace

namespace {
// Keeps the pointer and not the text, so it is meant for literals, which outlive any label.
CatalogueSearch::Label Fixed(const char* text) {
  return [text] { return std::string(text); };
}
}  // namespace

// What the children with one link value have yielded so far: words has a bit for each typed word
// found in any of them, finds the descriptions in the order they were read.
struct CatalogueSearch::LinkFinds {
  uint32_t words = 0;
  std::vector<Find> finds;
};

// Chooses between two ways. With a stored index that matches the catalogue and names few enough
// recordings, only those are read by number; otherwise tracks, performers and recordings are read
// in full. When the stored stamp differs from the catalogue's, the full read also gathers the
// words for a new index.
CatalogueSearch::CatalogueSearch(std::string_view typed, SearchMethod method)
    : words_(folding_.Words(typed)) {
  // One bit for each typed word, so three words give 7. A recording matches when its own bits and
  // its children's together equal this.
  for (std::size_t word = 0; word < words_.size(); ++word) all_words_ |= 1u << word;
  if (words_.empty()) return;
  const int64_t recordings = RecordCount(Recordings().block);
  if (method == SearchMethod::kBest) index_ = std::make_unique<WordIndexUse>();
  const std::optional<CatalogueStamp> stamp =
      index_ && index_->Usable() ? CurrentCatalogueStamp() : std::nullopt;
  if (stamp && StoredWordIndexStamp() == stamp) {
    std::optional<std::vector<int32_t>> numbers = LookUpWords(words_);
    // With 1000 recordings up to 251 candidates are read by number; the 1 added lets a very small
    // catalogue use the index too.
    if (numbers && static_cast<int64_t>(numbers->size()) <= recordings / kIndexedShare + 1) {
      indexed_ = true;
      candidates_ = std::move(*numbers);
      total_ = static_cast<int64_t>(candidates_.size());
      pass_ = candidates_.empty() ? Pass::kDone : Pass::kCandidates;
      index_.reset();
      return;
    }
  } else if (stamp) {
    rebuild_ = std::make_unique<WordIndexBatch>();
    // Taken before the files are read and stored with the index once it is written, so a catalogue
    // changed during the search no longer agrees with it.
    rebuild_stamp_ = *stamp;
  }
  // The index is held on to only for a rebuild, until the pass that writes it is over.
  if (!rebuild_) index_.reset();
  links_ = std::make_unique<LinkFinds[]>(kLinkValues);
  total_ = RecordCount(Tracks().block) + RecordCount(Performers().block) + recordings;
  // Children come before recordings, because a recording is judged when it is read and needs its
  // children's finds in links_ by then.
  StartPass(Pass::kTracks);
}

CatalogueSearch::~CatalogueSearch() {
  if (view_) view_->Close();
}

int CatalogueSearch::Percentage() const {
  if (pass_ == Pass::kWriting) {
    // At least 1, so that an index without words does not divide by zero.
    const std::size_t words = std::max<std::size_t>(rebuild_->Words(), 1);
    return static_cast<int>(std::min<std::size_t>(rebuild_->Written() * 100 / words, 99));
  }
  if (pass_ == Pass::kDone || total_ <= 0) return pass_ == Pass::kDone ? 100 : 0;
  // Held at 99 while records are still to be read, even if more turn up than were counted. 1234
  // read of 2000 gives 61.
  return static_cast<int>(std::clamp<int64_t>(read_ * 100 / total_, 0, 99));
}

void CatalogueSearch::Pause() {
  // Closes the view without dropping it, so that Resume can open the same one. When reading
  // candidates or writing the index there is no view, and both do nothing.
  if (view_) view_->Close();
}

void CatalogueSearch::Resume() {
  if (view_) view_->Open();
}

void CatalogueSearch::StartPass(Pass pass) {
  if (view_) view_->Close();
  view_.reset();
  pass_ = pass;
  driver::FileControlBlock* block = nullptr;
  switch (pass) {
    case Pass::kTracks:
      block = &Tracks().block;
      // Names the file a failure is reported for. kDone leaves it alone, so after an error it
      // still names the file that failed.
      error_file_ = "TRACKS";
      break;
    case Pass::kPerformers:
      block = &Performers().block;
      error_file_ = "PERFORMERS";
      break;
    case Pass::kRecordings:
      block = &Recordings().block;
      error_file_ = "RECORDINGS";
      break;
    case Pass::kCandidates:
    case Pass::kWriting:
      return;
    case Pass::kDone:
      links_.reset();
      rebuild_.reset();
      index_.reset();
      return;
  }
  view_ = std::make_unique<platform::FileView>(*block);
  view_->SetOrderAtStart(platform::kRecordOrder);
  view_->Open();
}

// Does a bounded piece of work, adds the matches to found, and returns whether more is left. The
// caller goes on calling until it returns false.
bool CatalogueSearch::Step(int records, std::vector<FindMatch>& found) {
  if (pass_ == Pass::kCandidates) {
    for (int done = 0; done < records && next_candidate_ < candidates_.size();) {
      // Each record read counts as four: a candidate with 12 children read takes 13 reads and uses
      // up 52 of the step's records.
      done += kKeyReadCost * SearchCandidate(candidates_[next_candidate_++], found);
      ++read_;
      if (error_ != 0) break;
    }
    if (error_ != 0 || next_candidate_ == candidates_.size()) StartPass(Pass::kDone);
    return pass_ != Pass::kDone;
  }
  if (pass_ == Pass::kWriting) {
    WriteIndex(std::max(records, 1) * kWordsPerRecordStep);
    return pass_ != Pass::kDone;
  }
  // Stops at kWriting as well, so that the index is written in steps of its own, by the branch
  // above.
  for (int done = 0; done < records && pass_ != Pass::kDone && pass_ != Pass::kWriting; ++done) {
    const int32_t error = view_->Next();
    driver::ClearError();
    if (error != 0) {
      // This code is the ordinary end of a file and starts the next pass. Any other ends the
      // search, and the matches found until then stay with the caller.
      if (error != driver::error::kRecordNotAvailable) {
        error_ = error;
        StartPass(Pass::kDone);
        break;
      }
      StartPass(pass_ == Pass::kTracks       ? Pass::kPerformers
                : pass_ == Pass::kPerformers ? Pass::kRecordings
                : rebuild_                   ? Pass::kWriting
                                             : Pass::kDone);
      continue;
    }
    ++read_;
    switch (pass_) {
      case Pass::kTracks:
        // The index takes every record's words, before and apart from the search, which may skip a
        // record whose link has all its words already.
        if (rebuild_) rebuild_->AddTrack(Tracks().record, Tracks().Notes());
        SearchTrack(links_[LinkIndex(Tracks().record.reference_number)]);
        break;
      case Pass::kPerformers:
        if (rebuild_) rebuild_->AddPerformer(Performers().record, Performers().Notes());
        SearchPerformer(links_[LinkIndex(Performers().record.reference_number)]);
        break;
      case Pass::kRecordings: {
        const RecordingsRecord& record = Recordings().record;
        if (rebuild_) rebuild_->AddRecording(record, Recordings().Notes());
        static const LinkFinds kNoChildren;
        // A recording that cannot own children has none, whatever carries
        // the same 16 bits.
        SearchRecording(CanLinkChildren(record.reference_number)
                            ? links_[LinkIndex(record.reference_number)]
                            : kNoChildren,
                        found);
        break;
      }
      case Pass::kCandidates:
      case Pass::kWriting:
      case Pass::kDone:
        break;
    }
  }
  return pass_ != Pass::kDone;
}

void CatalogueSearch::WriteIndex(int words) {
  int32_t failed = 0;
  // True means words are still left to write. False means the end, and failed tells whether it was
  // a good one.
  if (rebuild_->WriteSomeStreamed(static_cast<std::size_t>(words), failed)) return;
  // A failed write leaves the index stale, to be built again: the matches
  // are complete all the same.
  if (failed == 0) StampWordIndex(rebuild_stamp_);
  StartPass(Pass::kDone);
}

// Reads one recording by number, and its children if needed, and returns how many records that
// took, for Step to charge. A failure is left in error_ and error_file_.
int CatalogueSearch::SearchCandidate(int32_t reference_number, std::vector<FindMatch>& found) {
  RecordingsFile& file = Recordings();
  file.record.reference_number = reference_number;
  const int32_t got =
      driver::Perform(file.block, driver::op::kGetByKey, {kRecordingsByReference}).error;
  driver::ClearError();
  if (got != 0) {
    // One deleted since the index named it is no match.
    if (got != driver::error::kRecordNotFound) {
      error_ = got;
      error_file_ = "RECORDINGS";
    }
    return 1;
  }
  int read = 1;
  LinkFinds link;
  // Children show only with words the recording's own fields lack.
  std::vector<Find> own_finds;
  // A recording with every word in its own fields matches without its children, so they are not
  // read. own_finds is thrown away, because SearchRecording looks again and builds the list shown.
  if (CanLinkChildren(reference_number) && LookInRecording(own_finds) != all_words_) {
    const RecordingsRecord record = file.record;
    const std::string notes = file.Notes();
    // Tracks before performers, as the full read finds them.
    for (const ChildFile child : {ChildFile::kTracks, ChildFile::kPerformers}) {
      const bool tracks = child == ChildFile::kTracks;
      const int32_t result = ReadChildren(child, reference_number, [&] {
        ++read;
        if (tracks) {
          SearchTrack(link);
        } else {
          SearchPerformer(link);
        }
      });
      if (result != 0) {
        error_ = result;
        error_file_ = tracks ? "TRACKS" : "PERFORMERS";
        return read;
      }
    }
    // Puts back the candidate's record and notes, which SearchRecording takes from the file's
    // buffers, whatever reading the children left there.
    file.record = record;
    file.Notes() = notes;
  }
  SearchRecording(link, found);
  return read;
}

// Looks in the text for the words not yet in have, adds their bits to it and records one find for
// them all. With have at 1 and the second and third words in the text it returns 6, and have
// becomes 7.
uint32_t CatalogueSearch::Look(std::string_view text, uint32_t& have, std::vector<Find>& finds,
                               const Label& label, bool excerpt) {
  if (text.empty() || have == all_words_) return 0;
  folding_.Fold(text, folded_);
  uint32_t fresh = 0;
  std::size_t first = 0;
  for (std::size_t word = 0; word < words_.size(); ++word) {
    const uint32_t bit = 1u << word;
    // The words were folded by the constructor and the text just now, by the same folding_, so a
    // plain search compares them. It also finds a word inside a longer one.
    if ((have & bit) != 0 || folded_.find(words_[word]) == std::string::npos) continue;
    if (fresh == 0) first = word;
    fresh |= bit;
  }
  if (fresh == 0) return 0;
  have |= fresh;
  // Described only when found: most records match nothing.
  std::string shown =
      excerpt ? Excerpt(folding_, text, words_[first], kExcerptWidth) : std::string(text);
  finds.push_back({fresh, label() + ": " + shown});
  return fresh;
}

void CatalogueSearch::SearchTrack(LinkFinds& link) {
  TracksFile& file = Tracks();
  // Once a link has every word, further children could add nothing. Until then each child shows
  // only words its earlier siblings lacked.
  if (link.words == all_words_) return;
  const int number = file.record.track_number;
  Look(
      Text(file.record.title), link.words, link.finds,
      [number] { return "track " + std::to_string(number); }, false);
  Look(
      Trimmed(file.Notes()), link.words, link.finds,
      [number] { return "track " + std::to_string(number) + " notes"; }, true);
}

void CatalogueSearch::SearchPerformer(LinkFinds& link) {
  PerformersFile& file = Performers();
  if (link.words == all_words_) return;
  const std::string_view details = Text(file.record.performersDetails);
  Look(
      details, link.words, link.finds, [] { return std::string("performer"); }, false);
  // The label refers to the record's own bytes, which is good because Look calls it, if at all,
  // before it returns and before another record is read.
  Look(
      Trimmed(file.Notes()), link.words, link.finds,
      [details] { return "performer " + std::string(details) + " notes"; }, true);
}

// Each field is asked only for the words the earlier ones lacked, so the order here decides which
// field is shown for a word that stands in several.
uint32_t CatalogueSearch::LookInRecording(std::vector<Find>& finds) {
  RecordingsFile& file = Recordings();
  const RecordingsRecord& record = file.record;
  uint32_t own = 0;
  Look(Text(record.title), own, finds, Fixed("title"), false);
  Look(Text(record.artist), own, finds, Fixed("artist"), false);
  Look(Text(record.label), own, finds, Fixed("label"), false);
  Look(Text(record.recording_number), own, finds, Fixed("catalogue number"), false);
  Look(Trimmed(file.Notes()), own, finds, Fixed("notes"), true);
  return own;
}

void CatalogueSearch::SearchRecording(const LinkFinds& link, std::vector<FindMatch>& found) {
  const RecordingsRecord& record = Recordings().record;
  std::vector<Find> finds;
  const uint32_t own = LookInRecording(finds);
  // The words may be spread over the recording and its children: with two typed words, one in the
  // title and the other in a track are a match.
  if ((own | link.words) != all_words_) return;
  // Its own fields first, then each child that adds a word still missing.
  uint32_t covered = own;
  for (const Find& child : link.finds) {
    // Skips a child whose words the recording has itself. If the title gave bit 1, a track with
    // bit 1 is left out and a performer with bit 2 is listed.
    if ((child.words & ~covered) == 0) continue;
    covered |= child.words;
    finds.push_back(child);
  }
  FindMatch match;
  match.reference_number = record.reference_number;
  match.title = std::string(Text(record.title));
  match.artist = std::string(Text(record.artist));
  for (const Find& find : finds) {
    if (!match.found.empty()) match.found += "; ";
    match.found += find.text;
  }
  found.push_back(std::move(match));
}

}  // namespace songloft::app
