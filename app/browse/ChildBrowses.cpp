// The performer and track browses (see ChildBrowses.h).
#include "app/browse/ChildBrowses.h"

#include <string>
#include <utility>

#include "app/browse/BrowseList.h"
#include "app/browse/BrowseWindowLoop.h"
#include "app/browse/UpdateFormSeam.h"
#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/UsageCounts.h"
#include "platform/GlobalRequest.h"
#include "platform/Window.h"

namespace songloft::app {
namespace {

using platform::ControlDefinition;
using platform::ControlKind;
namespace Event = platform::Event;
namespace field = child_browse;

// Runs two child browses, performers and tracks, from one body of code, with a constant
// ChildBrowse record holding what differs between them. Definition turns such a record into a
// window, ListSetup turns it into the list's settings, and RunChildBrowse opens the files, runs
// the event loop and releases everything. The list is filtered by the recording's reference
// number, so the caller must leave the wanted recording in the recordings buffer. The two browse
// procedures are reached by name once RegisterChildBrowses has run.
struct ChildBrowse {
  CatalogueFileId child;
  const char* label;
  const char* caption;
  int width;
  const char* help_id;
  // List, buttons Insert, Change, Delete, Close and Help: x, y, width.
  int list[4];
  int buttons[5][3];
  const char* button_texts[3];
  const char* tab;
  const char* format;
  std::vector<std::string_view> row_fields;
  int32_t key;
  // Serves twice in ListSetup: as the field the thumb is placed by and as the field that limits
  // the list's range.
  std::string_view link;
  const char* filter;
  const char* popup_text;
  // Holds the same entries in the same places as popup_text, so an entry's position means the same
  // in both; only the marks before Change and Delete differ.
  const char* empty_popup_text;
  bool releases_child_first;
};

// The static local is built once, even when several threads enter together, and lives until the
// program ends, so handing out a reference is sound. The initialisers go by position and must
// follow the order of the struct's fields.
const ChildBrowse& PerformersBrowse() {
  static const ChildBrowse browse{
      CatalogueFileId::kPerformers,
      kPerformersBrowseLabel,
      "Browse the PERFORMERS File for this RECORDING",
      363,
      "BrowsePER:REFERENCE",
      {8, 20, 192, 124},
      {{207, 34, 118}, {207, 55, 118}, {207, 77, 118}, {7, 171, 45}, {61, 171, 45}},
      {"&Insert a new performer", "&Change a performers details", "&Delete a performers details"},
      "PERFORMERS FOR THIS RECORDING",
      kPerformersListFormat,
      {"PER:PERFORMERS_DETAILS", "PER:REFERENCE_NUMBER"},
      kPerformersByReference,
      "PER:REFERENCE_NUMBER",
      "PER:REFERENCE_NUMBER = REC:REFERENCE_NUMBER",
      "|&Insert a new performer|&Change a performers details|&Delete a performers details",
      "|&Insert a new performer|~&Change a performers details|~&Delete a performers details",
      true,
  };
  return browse;
}

const ChildBrowse& TracksBrowse() {
  static const ChildBrowse browse{
      CatalogueFileId::kTracks,
      kTracksBrowseLabel,
      "Browse the TRACKS for this RECORDING",
      358,
      "BrowseTRA:REFERENCE",
      {8, 20, 342, 124},
      {{11, 149, 101}, {127, 149, 101}, {243, 148, 101}, {260, 170, 45}, {309, 170, 45}},
      {"&Insert a new track", "&Change a tracks details", "&Delete a track"},
      "TRACK DETAILS",
      kTracksListFormat,
      {"TRA:TRACK_NUMBER", "TRA:TRACK_TIME", "TRA:TITLE", "TRA:REFERENCE_NUMBER"},
      kTracksByReference,
      "TRA:REFERENCE_NUMBER",
      "TRA:REFERENCE_NUMBER = REC:REFERENCE_NUMBER",
      "|&Insert a new track|&Change a tracks details|&Delete a track",
      "|&Insert a new track|~&Change a tracks details|~&Delete a track",
      false,
  };
  return browse;
}

// Both windows share their height, sheet and button height; position and width of the list and
// buttons come from the record.
platform::WindowDefinition Definition(const ChildBrowse& browse) {
  platform::WindowDefinition definition;
  definition.label = browse.label;
  definition.caption = browse.caption;
  definition.kind = platform::WindowKind::MdiChild;
  definition.placement = platform::Placement::Centred;
  definition.width = browse.width;
  definition.height = 188;
  definition.system_menu = true;
  definition.maximise_box = true;
  definition.background = platform::Background::Grey;
  definition.font = {"MS Sans Serif", 8};
  definition.help_id = browse.help_id;

  ControlDefinition list = platform::PlacedControl(
      ControlKind::List, browse.list[0], browse.list[1], browse.list[2], browse.list[3], "");
  list.immediate = true;
  list.horizontal_scroll = true;
  list.vertical_scroll = true;
  list.format = browse.format;
  list.message = "Browsing Records";
  // Here index is the row in browse.buttons, not a field number: row 3 is Close, whose field
  // number is 6.
  auto button = [&](int index, std::string text) {
    const int* at = browse.buttons[index];
    return platform::PlacedControl(ControlKind::Button, at[0], at[1], at[2], 14, std::move(text));
  };
  ControlDefinition change = button(1, browse.button_texts[1]);
  change.is_default = true;
  ControlDefinition insert = button(0, browse.button_texts[0]);
  insert.key = platform::DesktopKey::New;
  ControlDefinition close = button(3, "Close");
  close.key = platform::DesktopKey::Close;
  ControlDefinition help = button(4, "Help");
  help.action = platform::StandardAction::Help;
  ControlDefinition tab = platform::PlacedControl(ControlKind::Tab, 0, 0, platform::DefaultSize,
                                                  platform::DefaultSize, browse.tab);
  // The tab belongs to the sheet by field number, although it stands last in the list of controls.
  tab.parent = field::Sheet;
  list.stretch = platform::Stretch::Grow;  // takes the room of a resized window
  // The order of this list must match the numbers in child_browse, counted from 1: the fourth
  // entry is Delete, field 4, and the eighth is Tab, field 8. Moving an entry without its constant
  // would send events to the wrong control.
  definition.controls = {
      list,
      insert,
      change,
      button(2, browse.button_texts[2]),
      platform::PlacedControl(ControlKind::Sheet, 4, 4, 350, 162, ""),
      close,
      help,
      tab,
  };
  return definition;
}

BrowseListSetup ListSetup(const ChildBrowse& browse) {
  BrowseListSetup setup;
  setup.file = browse.child;
  setup.list = field::List;
  setup.insert_button = field::Insert;
  setup.change_button = field::Change;
  setup.delete_button = field::Delete;
  setup.row_fields = browse.row_fields;
  // There is a single order, so the list has just one thumb table to fill, spread by number.
  setup.orders = {{browse.key, browse.link, ThumbSpread::kNumber}};
  setup.range_field = browse.link;
  setup.filter = browse.filter;
  setup.popup_text = browse.popup_text;
  setup.empty_popup_text = browse.empty_popup_text;
  return setup;
}

// The two browses give their files back in opposite orders: performers before recordings, but
// recordings before tracks.
void Release(const ChildBrowse& browse) {
  if (browse.releases_child_first) {
    ReleaseFile(browse.child);
    ReleaseFile(CatalogueFileId::kRecordings);
  } else {
    ReleaseFile(CatalogueFileId::kRecordings);
    ReleaseFile(browse.child);
  }
}

// Every way out calls call.Finish() and releases exactly the files that were taken, so the use
// counts stay balanced.
void RunChildBrowse(const ChildBrowse& browse) {
  platform::ProcedureCall call;
  if (!UseFile(browse.child)) {
    call.Finish();
    return;
  }
  // The child file is already in use here, so failing on the recordings file has to give it back
  // before returning.
  if (!UseFile(CatalogueFileId::kRecordings)) {
    ReleaseFile(browse.child);
    call.Finish();
    return;
  }
  platform::Window window(Definition(browse));
  window.Open();
  {
    // The inner block ends the loop and the list before the files are released and the window
    // closed. The loop is declared after the list because its destructor still writes to the list,
    // and locals are destroyed in reverse order.
    BrowseList list(window, ListSetup(browse));
    list.Open();
    // The false means that the response of an update form called from here is not taken over as
    // this browse's own.
    BrowseWindowLoop loop(window, {&list}, {field::List, field::Sheet, false}, call);
    while (window.Accept()) {
      if (loop.Step()) continue;
      const int event = window.Event();
      const int control = window.Field();
      // Only button presses that the loop did not take come further, which leaves Close and Help.
      if (event != Event::Accepted) continue;
      if (control == field::Close) {
        list.FetchSelected();
        call.response = platform::Response::Cancelled;
        // Posting the event rather than leaving the loop lets Accept deliver the closing and end
        // the loop itself.
        window.Post(Event::CloseWindow);
      } else if (control == field::Help) {
        list.FetchSelected();
      }
    }
  }
  Release(browse);
  call.Finish();
  window.Close();
}

}  // namespace

platform::WindowDefinition PerformersBrowseDefinition() {
  return Definition(PerformersBrowse());
}

platform::WindowDefinition TracksBrowseDefinition() {
  return Definition(TracksBrowse());
}

void BrowsePerformers() {
  RunChildBrowse(PerformersBrowse());
}

void BrowseTracks() {
  RunChildBrowse(TracksBrowse());
}

// Must run before the recordings browse looks the two procedures up by name.
void RegisterChildBrowses() {
  RegisterCalledProcedure(kPerformersBrowseName, &BrowsePerformers);
  RegisterCalledProcedure(kTracksBrowseName, &BrowseTracks);
}

}  // namespace songloft::app
