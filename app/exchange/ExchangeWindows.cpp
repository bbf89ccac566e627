// The export and import procedures and the import window (see
// ExchangeWindows.h).
#include "app/exchange/ExchangeWindows.h"

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "app/exchange/CatalogueStore.h"
#include "app/exchange/ExchangeFiles.h"
#include "app/exchange/StoredAlready.h"
#include "platform/FileDialog.h"
#include "platform/GlobalRequest.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "values/CountedText.h"
#include "values/Utf8.h"

namespace songloft::app {
namespace {

namespace fs = std::filesystem;
using platform::Property;

// Paths are the system's (UTF-8); windows show program texts.
std::string Shown(const fs::path& path) {
  return values::Utf8ToWindowsShown(path.string());
}

platform::ListRow Row(std::string text) {
  platform::ListRow row;
  row.cells.push_back(std::move(text));
  return row;
}

// The dialog starts in the person's documents folder, not in the data folder
// hidden among the program's own files.
std::optional<platform::FileChoice> AskForFile(platform::FileDialogMode mode, const char* caption,
                                               std::vector<std::string> filters) {
  platform::FileDialogRequest request;
  request.mode = mode;
  request.caption = caption;
  request.start = platform::StartFolder::Documents;
  request.filters = std::move(filters);
  return platform::ChooseFile(std::move(request));
}

std::string Trimmed(std::span<const char> field) {
  std::string text(field.begin(), field.end());
  // The set of characters is given with its length, as it would otherwise end at its zero byte.
  // When the field is all padding the search gives npos, and npos + 1 is 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(std::string_view(" \0", 2)) + 1);
  return text;
}

// Shows what a document that was read holds and adds the chosen recordings to the catalogue. Run
// opens the window, fills it and handles its events until it closes; Tick changes which stored
// recordings are taken again, Import passes the result of Chosen to the catalogue, and `done_`
// then bars a second import. `stored_` and `ticked_` run in parallel: entry i of both speaks of
// the same recording. The document is held by reference and must outlive the window.
class ImportWindow {
 public:
  // stored: for each recording of the document, whether the catalogue holds
  // it already.
  ImportWindow(const fs::path& path, const exchange::ImportDocument& document,
               const std::vector<bool>& stored)
      : path_(path), document_(document), window_(ImportDefinition()) {
    // Flags become positions: {false, true, true} gives `stored_` {1, 2}, both unticked, so
    // recordings the catalogue holds are left out unless the person asks for them.
    for (size_t i = 0; i < stored.size(); ++i) {
      if (stored[i]) stored_.push_back(i);
    }
    ticked_.assign(stored_.size(), false);
  }

  void Run() {
    window_.Open();
    // Space and the double click arrive as AlertKey events because of these two calls; the loop
    // below turns either into a tick.
    window_.Alert(import_window::Stored, platform::VirtualKey::Space);
    window_.Alert(import_window::Stored, platform::MouseKey::LeftDouble);
    Fill();
    while (window_.Accept()) {
      switch (window_.Event()) {
        case platform::Event::OpenWindow:
          // With nothing to choose, the import starts at once.
          if (document_.unread.empty() && stored_.empty() && !document_.catalogue.empty() &&
              !done_) {
            // Posted as though the button had been pressed, so that the automatic start takes the
            // same way through the loop, and the same check of `done_`, as a click.
            window_.Post(platform::Event::Accepted, import_window::Import);
          }
          break;
        case platform::Event::AlertKey:
          if (window_.Field() == import_window::Stored) Tick();
          break;
        case platform::Event::Accepted:
          // Import runs inside this loop, so the window handles no further event here until the
          // import has ended.
          if (window_.Field() == import_window::Import && !done_) Import();
          if (window_.Field() == import_window::Cancel || window_.Field() == import_window::Close) {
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
  // Sets every control to its state before the import. Run calls it after the window is open and
  // before the first event is taken.
  void Fill() {
    const size_t readable = document_.catalogue.size();
    const size_t unread = document_.unread.size();
    window_.Set(import_window::File, Property::Text, Shown(path_));
    std::string summary =
        document_.kind + ": " +
        values::Counted(static_cast<int64_t>(readable), "recording", "recordings") +
        " can be imported";
    // The summary must end in exactly one mark, a full stop or a colon, because the part about
    // stored recordings below takes off the last character before it adds to the sentence.
    summary += unread == 0 ? "."
                           : "; " + values::Counted(static_cast<int64_t>(unread), "row", "rows") +
                                 " cannot be read:";
    window_.Set(import_window::Summary, Property::Text, summary);
    std::vector<platform::ListRow> rows;
    for (const exchange::UnreadRow& row : document_.unread) {
      std::string where = "line " + std::to_string(row.line);
      if (row.place > 0) where += ", recording " + std::to_string(row.place);
      rows.push_back(Row(where + ": " + row.reason));
    }
    window_.SetRows(import_window::Unread, std::move(rows));
    if (!stored_.empty()) {
      summary.pop_back();  // its full stop or colon
      // With 5 readable recordings, 2 unread rows and 3 stored ones the line ends "2 rows cannot
      // be read; 3 are in the catalogue already."
      summary += "; " + values::Counted(static_cast<int64_t>(stored_.size()), "is", "are") +
                 " in the catalogue already.";
      window_.Set(import_window::Summary, Property::Text, summary);
      window_.Set(import_window::StoredPrompt, Property::Text,
                  std::string("In the catalogue already, left out unless ticked (double-click "
                              "or Space):"));
    }
    ShowStored();
    // The list is of use only when there is something to tick, so it is hidden when no recording
    // is stored already.
    window_.Hide(import_window::Stored, stored_.empty());
    window_.Set(import_window::Bar, Property::Value, std::int64_t{0});
    window_.Set(import_window::Line, Property::Text, std::string());
    window_.Set(import_window::Renumbered, Property::Text, std::string());
    if (unread > 0) {
      window_.Set(import_window::Import, Property::Text, std::string("&Import the rest"));
      window_.Set(import_window::Cancel, Property::Text, std::string("Import &nothing"));
    }
    // With no readable recording there is nothing to add, so only the way out stays open and the
    // selection below goes to Cancel.
    window_.Enable(import_window::Import, readable > 0);
    // Return presses the choice the window asks for, not the list of rows.
    window_.Select(readable > 0 ? import_window::Import : import_window::Cancel);
    window_.Display();
  }

  // Builds all rows anew from `ticked_`, as the tick is part of the row's text. Fill calls it for
  // the first showing and Tick after each change.
  void ShowStored() {
    std::vector<platform::ListRow> rows;
    for (size_t i = 0; i < stored_.size(); ++i) {
      const RecordingsRecord& record = document_.catalogue[stored_[i]].record;
      std::string text = ticked_[i] ? "[x]" : "[  ]";
      // The first part follows the tick after a blank, later ones after a dash. As empty fields
      // are skipped before the separator changes, a recording without an artist shows as "[x]
      // Title - Label" with no dash left over.
      const char* separator = " ";
      for (const std::span<const char> field :
           {std::span<const char>(record.title), std::span<const char>(record.artist),
            std::span<const char>(record.label), std::span<const char>(record.recording_number)}) {
        const std::string part = Trimmed(field);
        if (part.empty()) continue;
        text += separator + part;
        separator = " - ";
      }
      rows.push_back(Row(std::move(text)));
    }
    // Read before the rows are replaced and set again after, so that the highlight stays on the
    // row just ticked and Space can be pressed again.
    const platform::PropertyValue selected = window_.Get(import_window::Stored, Property::Selected);
    window_.SetRows(import_window::Stored, std::move(rows));
    window_.Set(import_window::Stored, Property::Selected, selected);
  }

  // The highlighted row of the recordings stored already changes its tick.
  void Tick() {
    if (done_) return;
    const int64_t row = platform::AsInteger(window_.Get(import_window::Stored, Property::Selected));
    // Rows are counted from 1 and `ticked_` from 0. A selection outside the list, such as 0,
    // changes nothing.
    if (row < 1 || row > static_cast<int64_t>(ticked_.size())) return;
    ticked_[static_cast<size_t>(row - 1)] = !ticked_[static_cast<size_t>(row - 1)];
    ShowStored();
    window_.Display(import_window::Stored);
  }

  // The recordings to add: all but those stored already and not ticked.
  exchange::ExchangeCatalogue Chosen(int64_t& left_out) const {
    exchange::ExchangeCatalogue chosen;
    // With four recordings, `stored_` {1, 3} and `ticked_` {true, false}, only recording 3 is
    // marked: 0, 1 and 2 are chosen in the document's order and `left_out` is 1.
    std::vector<bool> leave(document_.catalogue.size(), false);
    for (size_t i = 0; i < stored_.size(); ++i) leave[stored_[i]] = !ticked_[i];
    left_out = 0;
    for (size_t i = 0; i < document_.catalogue.size(); ++i) {
      if (leave[i]) {
        ++left_out;
      } else {
        // A copy is taken, so the document that the window still refers to stays whole.
        chosen.push_back(document_.catalogue[i]);
      }
    }
    return chosen;
  }

  // Runs the import once and then turns the window into a report of it. The buttons go off first,
  // the progress is drawn while the catalogue is written, and at the end Close is the only button
  // left, whether the import succeeded or not.
  void Import() {
    window_.Enable(import_window::Import, false);
    window_.Enable(import_window::Cancel, false);
    window_.Set(import_window::Line, Property::Text, std::string("Importing ..."));
    window_.Display();
    // Starts below 0 so that the first report is drawn even when it is 0 percent.
    int shown = -1;
    const auto progress = [&](size_t done, size_t total) {
      // An empty import counts as complete, which also avoids dividing by zero. Fractions are
      // dropped: 1 of 3 shows 33.
      const int percentage = total == 0 ? 100 : static_cast<int>(done * 100 / total);
      // Reports that leave the whole percentage unchanged draw nothing, so a large import is not
      // slowed by a redraw for each recording.
      if (percentage == shown) return;
      shown = percentage;
      window_.Set(import_window::Bar, Property::Value, std::int64_t{percentage});
      window_.Set(import_window::Line, Property::Text, std::to_string(percentage) + "% Completed");
      window_.Display(import_window::Bar);
      window_.Display(import_window::Line);
    };
    exchange::ImportCounts counts;
    std::string error;
    bool added = false;
    int64_t left_out = 0;
    {
      platform::BusyCursor busy;
      // Chosen is worked out before AddToCatalogue starts and sets `left_out` on the way; the
      // count is used for the report below. The inner block ends the busy cursor before the result
      // or a message is shown.
      added = exchange::AddToCatalogue(Chosen(left_out), progress, counts, error);
    }
    // Set after a failure too, so another attempt needs the document to be opened again.
    done_ = true;
    std::string line;
    if (added) {
      line = "Imported " + values::Counted(counts.recordings, "recording", "recordings") + ", " +
             values::Counted(counts.performers, "performer", "performers") + " and " +
             values::Counted(counts.tracks, "track", "tracks") + ".";
      // Gathers up to three sentences, each put after a blank when another stands before it:
      // recordings left out, numbers already taken, and numbers that do not fit the link.
      std::string renumbered;
      if (left_out > 0) {
        renumbered = values::Counted(left_out, "recording", "recordings") +
                     " left out, as the catalogue holds " + (left_out == 1 ? "it" : "them") +
                     " already.";
      }
      if (counts.renumbered > 0) {
        if (!renumbered.empty()) renumbered += " ";
        renumbered += counts.renumbered == 1
                          ? "1 recording has a new reference number, as its own was taken."
                          : std::to_string(counts.renumbered) +
                                " recordings have new reference numbers, as their own were taken.";
      }
      if (counts.unlinkable > 0) {
        if (!renumbered.empty()) renumbered += " ";
        renumbered += counts.unlinkable == 1
                          ? "1 recording has a new reference number, as its own does not fit "
                            "the link of performers and tracks."
                          : std::to_string(counts.unlinkable) +
                                " recordings have new reference numbers, as their own do not "
                                "fit the link of performers and tracks.";
      }
      if (!renumbered.empty()) window_.Set(import_window::Renumbered, Property::Text, renumbered);
    } else {
      line = "Nothing was imported.";
      // Progress may have moved the bar before the import failed; it goes back to 0 to agree with
      // the text that nothing was imported.
      window_.Set(import_window::Bar, Property::Value, std::int64_t{0});
    }
    window_.Set(import_window::Line, Property::Text, line);
    window_.Hide(import_window::Import, true);
    window_.Hide(import_window::Cancel, true);
    window_.Hide(import_window::Close, false);
    window_.Select(import_window::Close);
    window_.Display();
    if (!added) {
      // Shown last, when the window behind it already tells the outcome and offers Close.
      platform::Message(error + "|Nothing was imported.", kImportCaption,
                        platform::MessageIcon::Exclamation);
    }
  }

  fs::path path_;
  const exchange::ImportDocument& document_;
  platform::Window window_;
  std::vector<size_t> stored_;  // the document's recordings the catalogue holds already
  std::vector<bool> ticked_;    // of those, the ones to import again
  // True once an import has run, with or without success, and never reset: it stops the automatic
  // start, the Import button and further ticks.
  bool done_ = false;
};

}  // namespace

platform::WindowDefinition ImportDefinition() {
  using platform::ControlDefinition;
  using platform::ControlKind;
  platform::WindowDefinition definition;
  definition.label = kImportLabel;
  definition.caption = kImportCaption;
  definition.kind = platform::WindowKind::MdiChild;
  definition.placement = platform::Placement::Centred;
  definition.width = 300;
  // What lies below the two lists lies as far below them as it did below
  // the one list the window had first.
  constexpr int kBelow = 58;
  // Comes to 246. The second list ends at 106 + 60 = 166 and the bar starts at 118 + 58 = 176, so
  // a change in the height of a list has to be carried into `kBelow`.
  definition.height = 188 + kBelow;
  definition.frame = platform::FrameKind::Dialog;
  definition.background = platform::Background::Grey;
  definition.font = {"MS Sans Serif", 8};

  // Serves as the pattern for the other text lines, which copy it and change their place; a change
  // here reaches all of them.
  const ControlDefinition file = platform::PlacedControl(ControlKind::Text, 8, 6, 284, 10);
  ControlDefinition summary = file;
  summary.y = 18;
  ControlDefinition unread = platform::PlacedControl(ControlKind::List, 8, 30, 284, 60);
  unread.horizontal_scroll = true;
  unread.vertical_scroll = true;
  unread.message = "Rows that cannot be read, with their line and why";
  ControlDefinition stored_prompt = file;
  stored_prompt.y = 94;
  // Copied after the scroll bars are set, so it has them too; the message has to be replaced, or
  // it would speak of unread rows.
  ControlDefinition stored = unread;
  stored.y = 106;
  stored.message = "Double-click or Space ticks a recording to import it again";
  ControlDefinition bar = platform::PlacedControl(ControlKind::Progress, 8, 118 + kBelow, 284, 10);
  bar.range_low = 0;
  bar.range_high = 100;
  ControlDefinition line = file;
  line.y = 131 + kBelow;
  ControlDefinition import =
      platform::PlacedControl(ControlKind::Button, 86, 166 + kBelow, 60, 14, "&Import");
  import.is_default = true;
  import.message = "Add the recordings that can be read to the catalogue";
  // A copy of the Import button, the default mark included, which is therefore cleared so that
  // only one visible button is the default.
  ControlDefinition cancel = import;
  cancel.x = 154;
  cancel.text = "Cancel";
  cancel.is_default = false;
  cancel.message = "Import nothing";
  ControlDefinition renumbered = file;
  renumbered.y = 142 + kBelow;
  renumbered.height = 20;  // two lines: why numbers were taken, and why they did not fit
  // Keeps the default mark it copies from Import. It stays hidden until Import and Cancel are
  // hidden, and 120 + 60 + 120 centres it in the width of 300.
  ControlDefinition close = import;
  close.x = 120;
  close.text = "&Close";
  close.hidden = true;
  close.message = "";
  definition.controls = {file,   summary,    unread, bar,           line,  import,
                         cancel, renumbered, close,  stored_prompt, stored};
  return definition;
}

// Asks for a place, writes the catalogue there and reports the files or the error. When no file is
// chosen nothing is written, and the call is finished all the same.
void ExportCatalogueWindow() {
  platform::ProcedureCall call;
  const std::optional<platform::FileChoice> choice =
      AskForFile(platform::FileDialogMode::Save, kExportCaption, {kJsonFilter, kCsvFilter});
  if (choice) {
    const auto format =
        choice->filter == 1 ? exchange::ExportFormat::kCsv : exchange::ExportFormat::kJson;
    std::string error;
    size_t recordings = 0;
    bool exported = false;
    {
      platform::BusyCursor busy;
      exported = exchange::ExportCatalogue(choice->path, format, error, &recordings);
    }
    if (exported) {
      std::string text =
          "Exported " +
          values::Counted(static_cast<int64_t>(recordings), "recording", "recordings") + " to";
      // ExportPaths gives the same names here as in the export itself, so the message lists one
      // file for JSON and three for CSV, with any ending that was added.
      for (const fs::path& path : exchange::ExportPaths(choice->path, format)) {
        text += "|" + Shown(path);
      }
      platform::Message(text, kExportCaption, platform::MessageIcon::Information);
    } else {
      platform::Message(error, kExportCaption, platform::MessageIcon::Exclamation);
    }
  }
  call.Finish();
}

// Reads the chosen file, finds which of its recordings are stored already and hands both to the
// window. The document lives here until Run returns, as the window only refers to it.
void ImportCatalogueWindow() {
  platform::ProcedureCall call;
  const std::optional<platform::FileChoice> choice =
      AskForFile(platform::FileDialogMode::Open, kImportCaption, {kImportFilter, kAnyFileFilter});
  if (choice) {
    exchange::ImportDocument document;
    {
      platform::BusyCursor busy;
      document = exchange::ReadImportFile(choice->path);
    }
    std::vector<bool> stored;
    // A refused document is not compared, as its recordings do not count. An error in the
    // comparison goes into the same `error`, so the one test below covers both steps.
    if (document.error.empty()) {
      platform::BusyCursor busy;
      exchange::FindStoredAlready(document.catalogue, stored, document.error);
    }
    if (!document.error.empty()) {
      platform::Message(document.error, kImportCaption, platform::MessageIcon::Exclamation);
    } else {
      // Also reached when the document has no readable recording, so that the window can show
      // which rows were left out and why.
      ImportWindow(choice->path, document, stored).Run();
    }
  }
  call.Finish();
}

}  // namespace songloft::app
