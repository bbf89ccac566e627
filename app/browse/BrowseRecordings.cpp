// The recordings browse (see BrowseRecordings.h): its window, its list's
// orders and its event loop.
#include "app/browse/BrowseRecordings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/browse/BrowseList.h"
#include "app/browse/BrowseWindowLoop.h"
#include "app/browse/UpdateFormSeam.h"
#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/UsageCounts.h"
#include "platform/GlobalRequest.h"
#include "platform/Settings.h"
#include "platform/Window.h"

namespace songloft::app {
namespace {

using platform::ControlDefinition;
using platform::ControlKind;
namespace Event = platform::Event;

namespace field = browse_recordings;

// The names the called windows are looked up by. Performers and Tracks are enabled only when
// HasCalledProcedure finds theirs.
constexpr const char* kPerformersBrowse = "BROWSEPER:REFERENCE";
constexpr const char* kTracksBrowse = "BROWSETRA:REFERENCE";
constexpr const char* kHelpWindow = "MAINHELPFORM";
// The tab the last recordings browse was left on, "1" to "5".
constexpr const char* kOrderSetting = "browse/recordings/tab";

ControlDefinition Button(int x, int y, int width, std::string text) {
  return platform::PlacedControl(ControlKind::Button, x, y, width, 14, std::move(text));
}

// Tabs are children of the sheet and take default places; their order among the controls gives
// their numbers.
ControlDefinition Tab(std::string text) {
  ControlDefinition tab = platform::PlacedControl(ControlKind::Tab, 0, 0, platform::DefaultSize,
                                                  platform::DefaultSize, std::move(text));
  tab.parent = field::Sheet;
  return tab;
}

// The order selector keeps a reference to the window, so the window must outlive the list that
// gets this setup.
BrowseListSetup RecordingsListSetup(platform::Window& window) {
  BrowseListSetup setup;
  setup.file = CatalogueFileId::kRecordings;
  setup.list = field::List;
  setup.insert_button = field::Insert;
  setup.change_button = field::Change;
  setup.delete_button = field::Delete;
  // The order must match the columns of kRecordingsListFormat and the entries of column_tabs.
  // REC:REFERENCE_NUMBER must stay among them: RowToRecord copies only these fields, and without
  // it the buffer would keep another recording's number when the highlight moves.
  setup.row_fields = {"REC:TITLE",           "REC:ARTIST",   "REC:LABEL",  "REC:RECORDING_NUMBER",
                      "REC:FORMAT",          "REC:CATEGORY", "REC:LENGTH", "REC:SPEED",
                      "REC:REFERENCE_NUMBER"};
  // RecordingsOrderOfTab returns places in this list, counted from 1, so the two change together.
  setup.orders = {
      {kRecordingsByTitle, "REC:TITLE", ThumbSpread::kString},
      {kRecordingsByArtist, "REC:ARTIST", ThumbSpread::kString},
      {kRecordingsByCategory, "REC:CATEGORY", ThumbSpread::kString},
      {kRecordingsByMedia, "REC:FORMAT", ThumbSpread::kString},
      {kRecordingsByReference, "REC:REFERENCE_NUMBER", ThumbSpread::kNumber},
  };
  // Reads the sheet at each order check, so a change of tab takes effect at the next refresh.
  setup.order_selector = [&window] {
    return RecordingsOrderOfTab(static_cast<int>(
        platform::AsInteger(window.Get(field::Sheet, platform::Property::Selected))));
  };
  setup.popup_text = "|&Insert a new recording|&Change a recordings details|&Delete a recording";
  // Change and Delete carry the '~' that disables them, since an empty page has no record for
  // them; Insert stays open to choice.
  setup.empty_popup_text =
      "|&Insert a new recording|~&Change a recordings details|~&Delete a recording";
  return setup;
}

// Anything but a single digit from 1 to 5 falls back to the first tab: "3" gives 3, while "7",
// "12" or no setting gives 1.
std::int64_t RememberedTab() {
  const std::optional<std::string> saved = platform::ReadSetting(kOrderSetting);
  if (!saved || saved->size() != 1 || (*saved)[0] < '1' || (*saved)[0] > '5') return 1;
  return (*saved)[0] - '0';
}

}  // namespace

// The tabs stand in another order than the list's orders. Tab 4, BY CATEGORY, gives order 3, the
// category key. Tab 1 and any number outside 2 to 5 give order 5, the reference number.
int RecordingsOrderOfTab(int tab) {
  switch (tab) {
    case 2:
      return 1;
    case 3:
      return 2;
    case 4:
      return 3;
    case 5:
      return 4;
    default:
      return 5;
  }
}

platform::WindowDefinition BrowseRecordingsDefinition() {
  platform::WindowDefinition definition;
  definition.label = kBrowseRecordingsLabel;
  definition.caption = "Browse the RECORDINGS File";
  definition.kind = platform::WindowKind::MdiChild;
  definition.placement = platform::Placement::Centred;
  definition.width = 389;
  definition.height = 206;
  definition.frame = platform::FrameKind::Resizable;
  definition.system_menu = true;
  definition.maximise_box = true;
  definition.background = platform::Background::Grey;
  definition.font = {"MS Sans Serif", 8};
  definition.help_id = "BrowseRECORDINGS";

  ControlDefinition locator = platform::PlacedControl(
      ControlKind::Prompt, 71, 5, platform::DefaultSize, platform::DefaultSize, "LOCATOR:");
  locator.hidden = true;
  ControlDefinition list = platform::PlacedControl(ControlKind::List, 26, 45, 342, 117, "");
  list.immediate = true;
  list.horizontal_scroll = true;
  list.vertical_scroll = true;
  list.format = kRecordingsListFormat;
  list.message = "Browsing Records";
  list.tip = "Use the tabs to change sort order";
  // TITLE, ARTIST(S), FORMAT, CATEGORY and REFERENCE NUMBER each have a tab.
  list.order_sheet = browse_recordings::Sheet;
  // One entry for each row field, holding the tab that sorts by it, or 0 for none: the fifth
  // field, REC:FORMAT, has tab 5 and REC:LABEL has 0. Moving a row field or a tab means changing
  // this too.
  list.column_tabs = {2, 3, 0, 0, 5, 4, 0, 0, 1};
  ControlDefinition change = Button(142, 166, 109, "&Change a recordings details");
  change.is_default = true;
  ControlDefinition help = Button(327, 188, 45, "Help");
  help.action = platform::StandardAction::Help;
  ControlDefinition insert = Button(27, 166, 109, "&Insert a new recording");
  insert.key = platform::DesktopKey::New;
  ControlDefinition close = Button(228, 188, 45, "Close");
  close.key = platform::DesktopKey::Close;
  ControlDefinition first_tab = Tab("MASTER REFERENCE NUMBER KEY");
  first_tab.tip = "These tabs allow you to view in different orders";
  list.stretch = platform::Stretch::Grow;  // takes the room of a resized window
  // The sequence of the Tab entries here is the numbering that column_tabs, RecordingsOrderOfTab
  // and the saved setting rely on.
  definition.controls = {
      locator,
      list,
      insert,
      change,
      Button(257, 166, 109, "&Delete a recording"),
      platform::PlacedControl(ControlKind::Sheet, 8, 22, 375, 162, ""),
      Button(22, 188, 55, "PERFORMERS"),
      Button(130, 188, 45, "TRACKS"),
      close,
      help,
      first_tab,
      Tab("RECORDINGS BY TITLE"),
      Tab("REC:ARTISTS"),
      Tab("BY CATEGORY"),
      Tab("FORMAT"),
  };
  return definition;
}

namespace {

// Runs the window from opening to closing on the caller's thread. The list lives in an inner
// block, so it is destroyed, and its view closed, while the window it refers to still exists.
void RunBrowseRecordings(std::optional<int32_t> start_at) {
  platform::ProcedureCall call;
  FileUse recordings(CatalogueFileId::kRecordings);
  // Without the file there is nothing to show; the call is still finished before returning, as on
  // the normal way out.
  if (!recordings.Used()) {
    call.Finish();
    return;
  }
  platform::Window window(BrowseRecordingsDefinition());
  window.Open();
  // A browse opens in the order the last one was left in, unless it is to
  // start at a recording (in number order).
  if (!start_at) window.Set(field::Sheet, platform::Property::Selected, RememberedTab());
  {
    BrowseListSetup setup = RecordingsListSetup(window);
    if (start_at) {
      // The first page starts at the buffer's key value, as for a select
      // request; the first tab is the number order.
      Recordings().record.reference_number = *start_at;
      // Makes the first ChooseOrder locate by key value instead of from the start of the order. If
      // no recording is found from that number on, LocateAndLoad shows the first page.
      setup.select_request = true;
    }
    BrowseList list(window, std::move(setup));
    list.Open();
    window.Enable(field::Performers, HasCalledProcedure(kPerformersBrowse));
    window.Enable(field::Tracks, HasCalledProcedure(kTracksBrowse));
    BrowseWindowLoop loop(window, {&list}, {field::List, field::Sheet, false}, call);
    // A called window runs here, on this thread; the page is rebuilt
    // around the highlighted recording when it returns.
    auto call_window = [&](const char* name) {
      // When the highlighted recording has gone, FetchSelected has rebuilt the page and no window
      // is called, so none opens on a record the person didn't pick. On an empty page the window
      // is still called.
      if (list.FetchSelected() || list.RowCount() == 0) RunCalledProcedure(name);
      call.RestoreRequest();
      list.RefreshWindow();
    };
    while (window.Accept()) {
      // The loop takes the events of the list, its buttons and the sheet first; only what it
      // leaves reaches the buttons below.
      if (loop.Step()) continue;
      const int event = window.Event();
      const int control = window.Field();
      if (event != Event::Accepted) continue;
      switch (control) {
        case field::Performers:
          call_window(kPerformersBrowse);
          break;
        case field::Tracks:
          call_window(kTracksBrowse);
          break;
        case field::Help:
          call_window(kHelpWindow);
          break;
        case field::Close:
          // Leaves the highlighted recording whole in the thread's buffer for the caller. The
          // result isn't needed, as the window closes either way.
          list.FetchSelected();
          call.response = platform::Response::Cancelled;
          window.Post(Event::CloseWindow);
          break;
        default:
          break;
      }
    }
  }
  // Must come before window.Close, since it reads the tab from the sheet. A browse started at a
  // recording saves its tab too.
  platform::WriteSetting(
      kOrderSetting,
      std::to_string(platform::AsInteger(window.Get(field::Sheet, platform::Property::Selected))));
  call.Finish();
  window.Close();
}

}  // namespace

// Opens on the remembered tab, at the start of that order.
void BrowseRecordings() {
  RunBrowseRecordings(std::nullopt);
}

// Ignores the remembered tab and opens in number order at the given recording.
void BrowseRecordingsAt(int32_t reference_number) {
  RunBrowseRecordings(reference_number);
}

}  // namespace songloft::app
