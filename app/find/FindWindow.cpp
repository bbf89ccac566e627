// The find window (see FindWindow.h).
#include "app/find/FindWindow.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/browse/BrowseRecordings.h"
#include "app/browse/UpdateFormSeam.h"
#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/StandardMessages.h"
#include "app/catalogue/UsageCounts.h"
#include "app/covers/CoverFiles.h"
#include "app/find/CatalogueSearch.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "platform/GlobalRequest.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "values/CountedText.h"

namespace songloft::app {
namespace {

using platform::ControlDefinition;
using platform::ControlKind;
using platform::PlacedControl;
using platform::Property;
namespace Event = platform::Event;
namespace field = find_window;

// Runs a search for recordings inside an ordinary window loop, a slice at a time, so the window
// stays usable. An edit or the Find button goes through Start, which drops the old search and sets
// the timer; timer events reach Tick, which takes one step, shows new rows and calls Stop when the
// search ends, fails or has filled the list with no index to build. The matches outlive the
// search, so they can still be browsed or changed. RunFindWindow holds the three files in use
// around the loop.
constexpr const char* kMatchesFormat = "140L|M~TITLE~@s50@110L|M~ARTIST(S)~@s50@400L|M~FOUND~";
constexpr int kSearchTimer = 1;  // hundredths: the next step as soon as the window is idle
constexpr std::size_t kBrowseStack = 50000;

std::string Found(std::size_t count) {
  return values::Counted(static_cast<int64_t>(count), "recording", "recordings") + " found";
}

std::string WithoutTrailingBlanks(std::string text) {
  // For text of nothing but blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the
  // whole text goes. For "blue  " it gives 3, and the erase starts at 4.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// search_ is set while a search runs and null otherwise; Tick, SetButtons, Cancel and
// ChangeRecording go by that. Row n of the list is matches_[n - 1], so a change to what matches_
// holds has to be followed by ShowRows.
class FindRun {
 public:
  FindRun(platform::Window& window, platform::ProcedureCall& call, int records_per_tick)
      : window_(window), call_(call), records_per_tick_(records_per_tick) {}
  void Loop();

 private:
  void Start();
  void StartIfChanged();
  void Tick();
  void Stop(const std::string& status);
  void ShowRows();
  void SetButtons();
  void ShowCover();
  FindMatch* Highlighted();
  void OpenBrowse();
  void ChangeRecording();

  platform::Window& window_;
  platform::ProcedureCall& call_;
  int records_per_tick_;
  std::unique_ptr<CatalogueSearch> search_;
  std::vector<FindMatch> matches_;
  std::string searched_;  // the text of the last search started
};

void FindRun::Loop() {
  while (window_.Accept()) {
    const int event = window_.Event();
    const int control = window_.Field();
    if (control == 0) {
      if (event == Event::OpenWindow) {
        // A double-click or Enter on a match opens the browse on it.
        window_.Alert(field::Matches, platform::MouseKey::LeftDouble);
        window_.Alert(field::Matches, platform::VirtualKey::Enter);
        window_.Select(field::Words);
      }
      if (event == Event::Timer) Tick();
      continue;
    }
    if (control == field::Words && event == Event::NewSelection) {
      // Each edit searches again for what is typed now.
      StartIfChanged();
      continue;
    }
    if (control == field::Matches) {
      ShowCover();
      if (event == Event::AlertKey && (window_.KeyCode() == platform::MouseKey::LeftDouble ||
                                       window_.KeyCode() == platform::VirtualKey::Enter)) {
        OpenBrowse();
      }
      continue;
    }
    if (event != Event::Accepted) continue;
    // Return in the words presses Find, the default button; leaving them searches nothing.
    switch (control) {
      case field::Find:
        Start();
        break;
      case field::Cancel:
        if (search_) Stop("Search cancelled: " + Found(matches_.size()) + " so far");
        break;
      case field::Browse:
        OpenBrowse();
        break;
      case field::Change:
        ChangeRecording();
        break;
      case field::Close:
        window_.Post(Event::CloseWindow);
        break;
      default:
        break;
    }
  }
  // The search must be gone before RunFindWindow closes the window and lets go of the files it
  // reads.
  search_.reset();
}

void FindRun::StartIfChanged() {
  // A blank typed after a word changes no word, so going from "blue" to "blue " starts no second
  // search. Start itself has no such test, so the Find button repeats the same search.
  if (WithoutTrailingBlanks(platform::AsText(window_.Get(field::Words, Property::Text))) !=
      searched_)
    Start();
}

void FindRun::Start() {
  const std::string typed = platform::AsText(window_.Get(field::Words, Property::Text));
  searched_ = WithoutTrailingBlanks(typed);
  // Reset first: the assignment below would otherwise build the new search while the old one still
  // lives, and both would use this thread's files.
  search_.reset();
  matches_.clear();
  ShowRows();
  search_ = std::make_unique<CatalogueSearch>(typed);
  if (!search_->HasWords()) {
    // Stop is needed here too, as the timer of the search just dropped may still be running.
    Stop("Type the words to find");
    return;
  }
  window_.Set(field::Progress, Property::Value, std::int64_t{0});
  window_.Set(field::Status, Property::Text, std::string("Searching ..."));
  window_.SetTimer(kSearchTimer);
  SetButtons();
}

void FindRun::Tick() {
  if (!search_) return;
  const std::size_t before = matches_.size();
  search_->Step(records_per_tick_, matches_);
  if (matches_.size() > static_cast<std::size_t>(kMostMatchesShown))
    matches_.resize(kMostMatchesShown);
  // Compared after the cut to kMostMatchesShown: from 990, a step that adds 25 ends at 1000 and
  // redraws, while one that adds 5 to a full list is cut back to 1000 and leaves the rows alone.
  if (matches_.size() != before) ShowRows();
  window_.Set(field::Progress, Property::Value, std::int64_t{search_->Percentage()});
  // Tested before Finished, since a failed read ends the search too and would otherwise be
  // reported as an ordinary result.
  if (search_->Error() != 0) {
    // Copied before Stop destroys the search that supplies it.
    const std::string file = search_->ErrorFile();
    Stop("The search stopped at a record it could not read");
    ShowStandardMessage(message::kRecordRetrievalError, file);
    return;
  }
  const bool full = matches_.size() >= static_cast<std::size_t>(kMostMatchesShown);
  const std::string first_shown = "The first " + std::to_string(kMostMatchesShown) +
                                  " recordings found are shown: more words find fewer";
  if (search_->Finished()) {
    Stop(full               ? first_shown
         : matches_.empty() ? std::string("Nothing found")
                            : Found(matches_.size()));
  } else if (full && !search_->BuildsIndex()) {
    Stop(first_shown);
  } else if (search_->BuildsIndex()) {
    // A search over a stale index goes on to the end, to write the index.
    window_.Set(field::Status, Property::Text,
                (full ? first_shown : Found(matches_.size()) + " so far") +
                    "; building the word index ...");
  } else {
    window_.Set(field::Status, Property::Text,
                "Searching ... " + Found(matches_.size()) + " so far");
  }
}

void FindRun::Stop(const std::string& status) {
  // Dropped before SetButtons, which enables Cancel by whether search_ is set. matches_ stays, so
  // what was found so far can still be opened.
  search_.reset();
  window_.SetTimer(0);
  window_.Set(field::Status, Property::Text, status);
  SetButtons();
}

void FindRun::ShowRows() {
  std::vector<platform::ListRow> rows;
  rows.reserve(matches_.size());
  for (const FindMatch& match : matches_) {
    platform::ListRow row;
    // The cells follow the columns of kMatchesFormat: title, artist, found.
    row.cells = {match.title, match.artist, match.found};
    rows.push_back(std::move(row));
  }
  // Read before the rows are replaced, to learn whether a row was highlighted already. With none
  // (below 1) the first match is highlighted; otherwise the highlight is not sent back to the top
  // as later ticks add matches.
  const std::int64_t selected =
      platform::AsInteger(window_.Get(field::Matches, Property::Selected));
  window_.SetRows(field::Matches, std::move(rows));
  if (!matches_.empty() && selected < 1) {
    window_.Set(field::Matches, Property::Selected, std::int64_t{1});
  }
  SetButtons();
}

void FindRun::ShowCover() {
  const FindMatch* match = Highlighted();
  const std::string cover =
      match == nullptr ? std::string() : covers::CoverOf(match->reference_number).string();
  window_.Set(field::Cover, Property::Text, cover);
  window_.Display(field::Cover);
}

// Browse and Change go by matches_, not by the highlight, so OpenBrowse and ChangeRecording check
// Highlighted themselves. The cover is refreshed here because new rows can change which match is
// highlighted.
void FindRun::SetButtons() {
  window_.Enable(field::Cancel, search_ != nullptr);
  window_.Enable(field::Browse, !matches_.empty());
  window_.Enable(field::Change, !matches_.empty() && HasUpdateForm(CatalogueFileId::kRecordings));
  ShowCover();
}

FindMatch* FindRun::Highlighted() {
  const std::int64_t row = platform::AsInteger(window_.Get(field::Matches, Property::Selected));
  // Rows count from 1: row 3 is matches_[2], and a row below 1 or past the end gives null. The
  // pointer can go stale once matches_ is cleared or grows, so it must not be kept across a Start
  // or Tick.
  if (row < 1 || row > static_cast<std::int64_t>(matches_.size())) return nullptr;
  return &matches_[static_cast<std::size_t>(row - 1)];
}

void FindRun::OpenBrowse() {
  const FindMatch* match = Highlighted();
  if (match == nullptr) return;
  // Captured by value, as the pointer can go stale when later steps add to matches_ while the
  // browse is open.
  const int32_t number = match->reference_number;
  platform::StartProcedure([number] { BrowseRecordingsAt(number); }, kBrowseStack);
}

void FindRun::ChangeRecording() {
  FindMatch* match = Highlighted();
  if (match == nullptr || !HasUpdateForm(CatalogueFileId::kRecordings)) return;
  // The form works on this thread's buffers and files: the search waits.
  if (search_) search_->Pause();
  RecordingsFile& recordings = Recordings();
  // The key goes into the record buffer first, because the lookup by key takes its value from
  // there.
  recordings.record.reference_number = match->reference_number;
  const bool there =
      driver::Perform(recordings.block, driver::op::kGetByKey, {kRecordingsByReference}).ok();
  driver::ClearError();
  if (!there) {
    platform::Message("The recording is no longer in the catalogue", "Find",
                      platform::MessageIcon::Exclamation);
  } else {
    platform::SetGlobalRequest(platform::Request::Change);
    RunUpdateForm(CatalogueFileId::kRecordings);
    call_.RestoreRequest();
    if (platform::GlobalResponse() == platform::Response::Completed) {
      // The form may have renumbered it too.
      match->reference_number = recordings.record.reference_number;
      match->title = std::string(FieldText(recordings.record.title));
      match->artist = std::string(FieldText(recordings.record.artist));
      ShowRows();
    }
  }
  if (search_) search_->Resume();
  window_.Select(field::Matches);
}

}  // namespace

platform::WindowDefinition FindWindowDefinition() {
  platform::WindowDefinition definition;
  definition.label = kFindLabel;
  definition.caption = "Find Recordings";
  definition.kind = platform::WindowKind::MdiChild;
  definition.placement = platform::Placement::Centred;
  definition.width = 380;
  definition.height = 214;
  definition.frame = platform::FrameKind::Resizable;
  definition.system_menu = true;
  definition.maximise_box = true;
  definition.background = platform::Background::Grey;
  definition.font = {"MS Sans Serif", 8};

  ControlDefinition words = PlacedControl(ControlKind::Entry, 34, 6, 270, 12, "");
  words.format = "@s100";
  // Makes the entry report edits as they are typed, which Loop passes to StartIfChanged.
  words.immediate = true;
  words.message =
      "The words to find, in titles, artists, labels, numbers, performers, tracks and notes";
  ControlDefinition find = PlacedControl(ControlKind::Button, 312, 5, 60, 14, "&Find");
  find.is_default = true;
  ControlDefinition matches = PlacedControl(ControlKind::List, 8, 24, 290, 138, "");
  matches.format = kMatchesFormat;
  matches.vertical_scroll = true;
  matches.horizontal_scroll = true;
  matches.message = "Double-click a recording, or press Enter, to browse it";
  ControlDefinition progress = PlacedControl(ControlKind::Progress, 8, 166, 296, 10, "");
  progress.range_low = 0;
  progress.range_high = 100;
  ControlDefinition cancel = PlacedControl(ControlKind::Button, 312, 164, 60, 14, "Cancel");
  cancel.disabled = true;
  ControlDefinition browse =
      PlacedControl(ControlKind::Button, 8, 194, 80, 14, "&Browse recording");
  browse.disabled = true;
  ControlDefinition change =
      PlacedControl(ControlKind::Button, 96, 194, 80, 14, "&Change recording");
  change.disabled = true;
  matches.stretch = platform::Stretch::Grow;  // takes the room of a resized window
  // The place in this list is the control's number, so the order must follow find_window: the
  // entry second (Words = 2), the list fourth (Matches = 4), the picture last (Cover = 11). The
  // controls are copied in here, so their settings have to be complete by now.
  definition.controls = {
      PlacedControl(ControlKind::Prompt, 8, 8, 24, 10, "Find:"),
      words,
      find,
      matches,
      progress,
      cancel,
      PlacedControl(ControlKind::Text, 8, 180, 364, 10, ""),
      browse,
      change,
      PlacedControl(ControlKind::Button, 312, 194, 60, 14, "Close"),
      PlacedControl(ControlKind::Image, 304, 24, 68, 68, ""),
  };
  return definition;
}

void RunFindWindow(int records_per_tick) {
  platform::ProcedureCall call;
  {
    // Declared before the window and the run, so the files are released after both are gone. When
    // one of the three cannot be used no window opens, yet call.Finish still runs.
    FileUse recordings(CatalogueFileId::kRecordings);
    FileUse performers(CatalogueFileId::kPerformers);
    FileUse tracks(CatalogueFileId::kTracks);
    if (recordings.Used() && performers.Used() && tracks.Used()) {
      platform::Window window(FindWindowDefinition());
      window.Open();
      FindRun run(window, call, records_per_tick);
      run.Loop();
      window.Close();
    }
  }
  call.Finish();
}

void FindRecordings() {
  RunFindWindow(kFindRecordsPerTick);
}

}  // namespace songloft::app
