// The find window's search (see CatalogueSearch.h).
#include "app/find/CatalogueSearch.h"

#include <algorithm>

#include "app/catalogue/CatalogueFiles.h"
#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"

namespace songloft::app {
namespace {

constexpr std::size_t kExcerptWidth = 40;
constexpr std::size_t kLinkValues = 1 << 16;

template <std::size_t N>
std::string_view Text(const char (&field)[N]) {
  return FieldText({field, N});
}

std::string_view Trimmed(const std::string& memo) {
  std::string_view text = memo;
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  return text;
}

// The link a child carries for a recording: its number cut to 16 bits, as
// assigning it to the child's field cuts it.
std::size_t LinkIndex(int32_t reference_number) {
  return static_cast<uint16_t>(reference_number);
}

int64_t RecordCount(driver::FileControlBlock& block) {
  const driver::Outcome counted = driver::Perform(block, driver::op::kRecordsFile);
  driver::ClearError();
  return counted.ok() ? std::max<int32_t>(counted.value, 0) : 0;
}

}  // namespace

namespace {
CatalogueSearch::Label Fixed(const char* text) {
  return [text] { return std::string(text); };
}
}  // namespace

struct CatalogueSearch::LinkFinds {
  uint32_t words = 0;
  std::vector<Find> finds;
};

CatalogueSearch::CatalogueSearch(std::string_view typed) : words_(folding_.Words(typed)) {
  for (std::size_t word = 0; word < words_.size(); ++word) all_words_ |= 1u << word;
  if (words_.empty()) return;
  links_ = std::make_unique<LinkFinds[]>(kLinkValues);
  total_ = RecordCount(Tracks().block) + RecordCount(Performers().block) +
           RecordCount(Recordings().block);
  StartPass(Pass::kTracks);
}

CatalogueSearch::~CatalogueSearch() {
  if (view_) view_->Close();
}

int CatalogueSearch::Percentage() const {
  if (pass_ == Pass::kDone || total_ <= 0) return pass_ == Pass::kDone ? 100 : 0;
  return static_cast<int>(std::clamp<int64_t>(read_ * 100 / total_, 0, 99));
}

void CatalogueSearch::Pause() {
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
    case Pass::kDone:
      links_.reset();
      return;
  }
  view_ = std::make_unique<platform::FileView>(*block);
  view_->SetOrderAtStart(platform::kRecordOrder);
  view_->Open();
}

bool CatalogueSearch::Step(int records, std::vector<FindMatch>& found) {
  for (int done = 0; done < records && pass_ != Pass::kDone; ++done) {
    const int32_t error = view_->Next();
    driver::ClearError();
    if (error != 0) {
      if (error != driver::error::kRecordNotAvailable) {
        error_ = error;
        StartPass(Pass::kDone);
        break;
      }
      StartPass(pass_ == Pass::kTracks       ? Pass::kPerformers
                : pass_ == Pass::kPerformers ? Pass::kRecordings
                                             : Pass::kDone);
      continue;
    }
    ++read_;
    switch (pass_) {
      case Pass::kTracks:
        SearchTrack();
        break;
      case Pass::kPerformers:
        SearchPerformer();
        break;
      case Pass::kRecordings:
        SearchRecording(found);
        break;
      case Pass::kDone:
        break;
    }
  }
  return pass_ != Pass::kDone;
}

uint32_t CatalogueSearch::Look(std::string_view text, uint32_t& have, std::vector<Find>& finds,
                               const Label& label, bool excerpt) {
  if (text.empty() || have == all_words_) return 0;
  folding_.Fold(text, folded_);
  uint32_t fresh = 0;
  std::size_t first = 0;
  for (std::size_t word = 0; word < words_.size(); ++word) {
    const uint32_t bit = 1u << word;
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

void CatalogueSearch::SearchTrack() {
  TracksFile& file = Tracks();
  LinkFinds& link = links_[LinkIndex(file.record.reference_number)];
  if (link.words == all_words_) return;
  const int number = file.record.track_number;
  Look(
      Text(file.record.title), link.words, link.finds,
      [number] { return "track " + std::to_string(number); }, false);
  Look(
      Trimmed(file.Notes()), link.words, link.finds,
      [number] { return "track " + std::to_string(number) + " notes"; }, true);
}

void CatalogueSearch::SearchPerformer() {
  PerformersFile& file = Performers();
  LinkFinds& link = links_[LinkIndex(file.record.reference_number)];
  if (link.words == all_words_) return;
  const std::string_view details = Text(file.record.performersDetails);
  Look(
      details, link.words, link.finds, [] { return std::string("performer"); }, false);
  Look(
      Trimmed(file.Notes()), link.words, link.finds,
      [details] { return "performer " + std::string(details) + " notes"; }, true);
}

void CatalogueSearch::SearchRecording(std::vector<FindMatch>& found) {
  RecordingsFile& file = Recordings();
  const RecordingsRecord& record = file.record;
  const LinkFinds& link = links_[LinkIndex(record.reference_number)];
  uint32_t own = 0;
  std::vector<Find> finds;
  Look(Text(record.title), own, finds, Fixed("title"), false);
  Look(Text(record.artist), own, finds, Fixed("artist"), false);
  Look(Text(record.label), own, finds, Fixed("label"), false);
  Look(Text(record.recording_number), own, finds, Fixed("catalogue number"), false);
  Look(Trimmed(file.Notes()), own, finds, Fixed("notes"), true);
  if ((own | link.words) != all_words_) return;
  // Its own fields first, then each child that adds a word still missing.
  uint32_t covered = own;
  for (const Find& child : link.finds) {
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
