// The music folder import's procedure and preview window (see
// MusicFolderWindow.h).
#include "app/music/MusicFolderWindow.h"

#include <chrono>
#include <filesystem>
#include <memory>

#include "app/catalogue/StoredTime.h"
#include "app/exchange/CatalogueStore.h"
#include "app/music/MusicFolder.h"
#include "platform/FileDialog.h"
#include "platform/GlobalRequest.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "values/CountedText.h"
#include "values/Utf8.h"

namespace songloft::app {
namespace {

namespace fs = std::filesystem;
namespace field = music_window;
using platform::Property;

// Asks for a folder, shows its albums while they are read and adds the chosen ones to the
// catalogue with their covers. The window goes through three states: reading while reader_ is set,
// choosing once Finish has dropped it, and done once Import has set done_. Timer events drive the
// reading in short steps on the window's own thread, so keys and mouse are answered in between.
// albums_, stored_ and ticked_ share one index, the list row less one, and must be refilled
// together; covers_ joins them in Finish.
constexpr const char* kAlbumsFormat =
    "150L|M~TITLE~@s50@120L|M~ARTIST(S)~@s50@36R|M~TRACKS~@s6@40R|M~LENGTH~@s8@80L|M~STORED~";
constexpr int kReadTimer = 1;  // hundredths: the next step as soon as the window is idle
// How long one timer event goes on starting new steps. A step begun just before the limit still
// runs to its end.
constexpr auto kStepTime = std::chrono::milliseconds(40);
// The albums found so far are shown while the folder is read, this often.
constexpr auto kAlbumsShownEvery = std::chrono::milliseconds(500);

std::string Shown(const fs::path& path) {
  return values::Utf8ToWindowsShown(path.string());
}

class MusicFolderWindow {
 public:
  explicit MusicFolderWindow(const fs::path& folder)
      : folder_(folder),
        reader_(std::make_unique<music::MusicFolderReader>(folder)),
        window_(MusicFolderDefinition()) {}

  void Run() {
    window_.Open();
    // Space and a double click both arrive as AlertKey events, which Run passes to Tick.
    window_.Alert(field::Albums, platform::VirtualKey::Space);
    window_.Alert(field::Albums, platform::MouseKey::LeftDouble);
    window_.Set(field::Folder, Property::Text, Shown(folder_));
    window_.Set(field::Summary, Property::Text, std::string("Reading the folder ..."));
    // Stays off until Finish knows the albums; the test of reader_ in the loop below guards the
    // same rule.
    window_.Enable(field::Import, false);
    window_.Select(field::Cancel);
    window_.Display();
    window_.SetTimer(kReadTimer);
    while (window_.Accept()) {
      switch (window_.Event()) {
        case platform::Event::Timer:
          // A timer event may still be waiting when Finish or Cancel drops the reader, and Read
          // would then use a null pointer.
          if (reader_) Read();
          break;
        case platform::Event::AlertKey:
          if (window_.Field() == field::Albums) Tick();
          break;
        case platform::Event::Accepted:
          // Import runs once at most, and only between the end of reading and done_.
          if (window_.Field() == field::Import && !reader_ && !done_) Import();
          if (window_.Field() == field::Cancel || window_.Field() == field::Close) {
            // Cancel while reading drops what was read: nothing is stored.
            reader_.reset();
            window_.SetTimer(0);
            // Only asks for the end: the loop goes on until Accept returns false, and the window
            // is closed after it.
            window_.Post(platform::Event::CloseWindow);
          }
          break;
        default:
          break;
      }
    }
    window_.Close();
  }

 private:
  // One step of reading, as long as the window can wait.
  void Read() {
    // The clock is looked at between batches of 8 files, so slow files lengthen an event by one
    // batch at most.
    const auto until = std::chrono::steady_clock::now() + kStepTime;
    bool more = true;
    while (more && std::chrono::steady_clock::now() < until) more = reader_->Step(8);
    // Asked after the steps, since the reader may have gone from counting to reading during them.
    if (reader_->Counting()) {
      window_.Set(field::Line, Property::Text,
                  "Finding the music files: " + std::to_string(reader_->Total()));
    } else {
      const std::size_t total = reader_->Total();
      // A folder without audio files has a total of 0 and counts as complete, which also avoids a
      // division by zero. Otherwise the share is rounded down: 5 of 8 gives 500 / 8 = 62.
      const int64_t percentage =
          total == 0 ? 100 : static_cast<int64_t>(reader_->Done() * 100 / total);
      window_.Set(field::Bar, Property::Value, percentage);
      window_.Set(
          field::Line, Property::Text,
          "Reading file " + std::to_string(reader_->Done()) + " of " + std::to_string(total));
    }
    window_.Display(field::Bar);
    window_.Display(field::Line);
    if (!more) {
      // Finish destroys the reader, so nothing after this call may use it.
      Finish();
    } else if (!reader_->Counting() &&
               std::chrono::steady_clock::now() - albums_shown_ >= kAlbumsShownEvery) {
      ShowAlbumsSoFar();
    }
  }

  void Finish() {
    // The reading is over, so no more timer events are wanted. Everything needed from the reader
    // is taken before it is dropped below.
    window_.SetTimer(0);
    albums_ = reader_->Albums();
    covers_ = reader_->Covers();
    // Has to be a copy, as Unread returns a reference into the reader, which is destroyed on the
    // next line.
    const std::vector<music::UnreadFile> unread = reader_->Unread();
    reader_.reset();
    std::string error;
    if (!music::FindAlbumsStored(albums_, stored_, error)) {
      platform::Message(error, kMusicFolderCaption, platform::MessageIcon::Exclamation);
      // Without an answer every album counts as new. The size must match albums_ all the same,
      // because ShowAlbums, Tick and Import index stored_ without a check.
      stored_.assign(albums_.size(), false);
    }
    ticked_.assign(albums_.size(), false);
    std::size_t in_catalogue = 0;
    for (bool stored : stored_) in_catalogue += stored ? 1 : 0;
    std::string summary = values::Counted(albums_.size(), "album", "albums") + " found";
    if (in_catalogue > 0) {
      summary += ", " + values::Counted(in_catalogue, "is", "are") +
                 " in the catalogue already, left out unless ticked (double-click or Space)";
    }
    window_.Set(field::Summary, Property::Text, summary + ".");
    ShowAlbums();
    std::vector<platform::ListRow> rows;
    for (const music::UnreadFile& file : unread) {
      platform::ListRow row;
      row.cells.push_back(file.path + ": " + file.reason);
      rows.push_back(std::move(row));
    }
    window_.Set(field::UnreadPrompt, Property::Text,
                unread.empty()
                    ? std::string("Every music file could be read.")
                    : values::Counted(unread.size(), "file or folder", "files or folders") +
                          " could not be read, left out:");
    window_.SetRows(field::Unread, std::move(rows));
    // Back to the start, as Import uses the same bar for its own progress.
    window_.Set(field::Bar, Property::Value, std::int64_t{0});
    window_.Set(field::Line, Property::Text, std::string());
    // With no albums there is nothing to import, and Cancel is left as the way out.
    window_.Enable(field::Import, !albums_.empty());
    window_.Select(albums_.empty() ? field::Cancel : field::Import);
    window_.Display();
  }

  // Whether they are in the catalogue is asked once the reading is over.
  void ShowAlbumsSoFar() {
    // Taken before the rows are built, so the interval runs from the start of one showing to the
    // start of the next.
    albums_shown_ = std::chrono::steady_clock::now();
    albums_ = reader_->Albums();
    // Both flags are sized anew because albums_ may have grown. All false leaves the last column
    // blank while reading.
    stored_.assign(albums_.size(), false);
    ticked_.assign(albums_.size(), false);
    window_.Set(field::Summary, Property::Text,
                "Reading the folder ... " + values::Counted(albums_.size(), "album", "albums") +
                    " found so far.");
    ShowAlbums();
    window_.Display(field::Summary);
    window_.Display(field::Albums);
  }

  void ShowAlbums() {
    std::vector<platform::ListRow> rows;
    for (std::size_t i = 0; i < albums_.size(); ++i) {
      const RecordingsRecord& record = albums_[i].record;
      platform::ListRow row;
      // The cells follow the columns of kAlbumsFormat. The last stays blank for an album the
      // catalogue lacks, as that one is imported without a tick.
      row.cells = {std::string(FieldText(record.title)), std::string(FieldText(record.artist)),
                   std::to_string(albums_[i].tracks.size()), StoredSecondsText(record.length),
                   stored_[i] ? (ticked_[i] ? "[x] import again" : "[  ] left out") : ""};
      rows.push_back(std::move(row));
    }
    // Read before the rows are replaced and put back after. New albums are added only at the end,
    // so the same row number still means the same album.
    const platform::PropertyValue selected = window_.Get(field::Albums, Property::Selected);
    window_.SetRows(field::Albums, std::move(rows));
    window_.Set(field::Albums, Property::Selected, selected);
  }

  void Tick() {
    // During reading each showing clears the ticks, so one made then would be lost; after the
    // import it would have no effect.
    if (reader_ || done_) return;
    const int64_t row = platform::AsInteger(window_.Get(field::Albums, Property::Selected));
    // Rows count from 1 and the vectors from 0, so row 3 is album 2. A row outside the list is
    // ignored.
    if (row < 1 || row > static_cast<int64_t>(albums_.size())) return;
    const auto i = static_cast<std::size_t>(row - 1);
    // Only an album the catalogue holds needs a tick; the others are imported anyway.
    if (!stored_[i]) return;
    ticked_[i] = !ticked_[i];
    ShowAlbums();
    window_.Display(field::Albums);
  }

  void Import() {
    exchange::ExchangeCatalogue chosen;
    std::vector<music::CoverSource> covers;
    std::size_t left_out = 0;
    for (std::size_t i = 0; i < albums_.size(); ++i) {
      if (stored_[i] && !ticked_[i]) {
        ++left_out;
      } else {
        // An album and its cover are chosen together, so that the two lists stay in step when
        // StoreAlbumCovers pairs the covers with the new numbers.
        chosen.push_back(albums_[i]);
        covers.push_back(covers_[i]);
      }
    }
    // Both buttons go off, and the window is drawn, before the long call that follows.
    window_.Enable(field::Import, false);
    window_.Enable(field::Cancel, false);
    window_.Set(field::Line, Property::Text, std::string("Importing ..."));
    window_.Display();
    // No percentage equals -1, so the first report is drawn even when it is 0.
    int64_t shown = -1;
    const auto progress = [&](std::size_t done, std::size_t total) {
      const int64_t percentage = total == 0 ? 100 : static_cast<int64_t>(done * 100 / total);
      // Draws only when the whole percentage changes: of 1000 steps, 10 to 19 all give 1 and cost
      // one drawing.
      if (percentage == shown) return;
      shown = percentage;
      window_.Set(field::Bar, Property::Value, percentage);
      window_.Display(field::Bar);
    };
    exchange::ImportCounts counts;
    std::string error;
    bool added = false;
    {
      // The braces end the busy cursor with the call, before a message can be shown.
      platform::BusyCursor busy;
      added = exchange::AddToCatalogue(chosen, progress, counts, error);
    }
    // After the commit: a cover that a crash keeps from its file is missing,
    // never written for a recording that was not added.
    std::vector<music::UnreadFile> refused;
    std::size_t covered = 0;
    if (added) {
      platform::BusyCursor busy;
      covered = music::StoreAlbumCovers(covers, counts.numbers, refused);
    }
    // Set after a failure too, so a second attempt needs the window to be opened anew.
    done_ = true;
    std::string line = "Nothing was imported.";
    if (added) {
      line = "Imported " + values::Counted(counts.recordings, "album", "albums") + " with " +
             values::Counted(counts.tracks, "track", "tracks") + " and " +
             values::Counted(counts.performers, "performer", "performers");
      if (covered > 0) line += ", " + values::Counted(covered, "cover", "covers");
      if (left_out > 0) line += "; " + std::to_string(left_out) + " left out";
      line += ".";
    }
    window_.Set(field::Line, Property::Text, line);
    // Close takes the place of the two buttons, since there is nothing left to import or cancel.
    window_.Hide(field::Import, true);
    window_.Hide(field::Cancel, true);
    window_.Hide(field::Close, false);
    window_.Select(field::Close);
    window_.Display();
    if (!added) {
      platform::Message(error + "|Nothing was imported.", kMusicFolderCaption,
                        platform::MessageIcon::Exclamation);
    }
    if (!refused.empty()) {
      std::string text =
          values::Counted(refused.size(), "cover was", "covers were") + " not taken:";
      // Keeps the message short: of 13 refused covers ten are named, followed by "and 3 more".
      constexpr std::size_t kTold = 10;
      for (std::size_t i = 0; i < refused.size() && i < kTold; ++i) {
        text += "|" + refused[i].path + ": " + refused[i].reason;
      }
      if (refused.size() > kTold)
        text += "|and " + std::to_string(refused.size() - kTold) + " more";
      platform::Message(text, kMusicFolderCaption, platform::MessageIcon::Exclamation);
    }
  }

  fs::path folder_;
  std::unique_ptr<music::MusicFolderReader> reader_;  // while the folder is read
  std::chrono::steady_clock::time_point albums_shown_;
  platform::Window window_;
  exchange::ExchangeCatalogue albums_;
  std::vector<music::CoverSource> covers_;  // each album's, as albums_
  // Whether the catalogue holds the album already. A stored album is left out of the import unless
  // ticked_ is true at the same index.
  std::vector<bool> stored_;
  std::vector<bool> ticked_;
  // True once an import was tried, whether or not it added anything.
  bool done_ = false;
};

}  // namespace

platform::WindowDefinition MusicFolderDefinition() {
  using platform::ControlDefinition;
  using platform::ControlKind;
  platform::WindowDefinition definition;
  definition.label = kMusicFolderLabel;
  definition.caption = kMusicFolderCaption;
  definition.kind = platform::WindowKind::MdiChild;
  definition.placement = platform::Placement::Centred;
  definition.width = 380;
  definition.height = 262;
  definition.frame = platform::FrameKind::Dialog;
  definition.background = platform::Background::Grey;
  definition.font = {"MS Sans Serif", 8};

  // Serves as the pattern for the other lines of text, which copy it and change only their height
  // in the window.
  const ControlDefinition folder = platform::PlacedControl(ControlKind::Text, 8, 6, 364, 10);
  ControlDefinition summary = folder;
  summary.y = 18;
  ControlDefinition albums = platform::PlacedControl(ControlKind::List, 8, 30, 364, 110, "");
  albums.format = kAlbumsFormat;
  albums.vertical_scroll = true;
  albums.message = "Double-click or Space ticks an album the catalogue holds to import it again";
  ControlDefinition unread_prompt = folder;
  unread_prompt.y = 144;
  ControlDefinition unread = platform::PlacedControl(ControlKind::List, 8, 156, 364, 50);
  unread.horizontal_scroll = true;
  unread.vertical_scroll = true;
  unread.message = "Files and folders that cannot be read, and why";
  ControlDefinition bar = platform::PlacedControl(ControlKind::Progress, 8, 212, 364, 10);
  // The bar takes whole percentages, as Read and the progress of Import compute them.
  bar.range_low = 0;
  bar.range_high = 100;
  ControlDefinition line = folder;
  line.y = 226;
  ControlDefinition import =
      platform::PlacedControl(ControlKind::Button, 124, 242, 60, 14, "&Import");
  import.is_default = true;
  import.message = "Add the albums to the catalogue";
  // A copy of the Import button, so the default mark has to be taken off again below.
  ControlDefinition cancel = import;
  cancel.x = 196;
  cancel.text = "Cancel";
  cancel.is_default = false;
  cancel.message = "Import nothing";
  ControlDefinition close = import;
  // Import spans 124 to 184 and Cancel 196 to 256. Close at 160 has its middle at 190, half the
  // window's width of 380, and overlaps both, which works because it is hidden until they are.
  close.x = 160;
  close.text = "&Close";
  close.hidden = true;
  close.message = "";
  definition.controls = {folder, summary, albums, unread_prompt, unread,
                         bar,    line,    import, cancel,        close};
  return definition;
}

void ImportMusicFolder() {
  platform::ProcedureCall call;
  platform::FileDialogRequest request;
  request.mode = platform::FileDialogMode::Folder;
  request.caption = kMusicFolderCaption;
  request.start = platform::StartFolder::Music;
  // Without a choice no window opens, and the call is still finished below.
  if (const std::optional<platform::FileChoice> choice = platform::ChooseFile(std::move(request))) {
    // The window object is a temporary that lives until Run returns, which is after the window has
    // closed.
    MusicFolderWindow(choice->path).Run();
  }
  call.Finish();
}

}  // namespace songloft::app
