// The two tree windows (see TreeWindows.h): their definitions, what sets
// one apart from the other, and the event loop both run.
#include "app/trees/TreeWindows.h"

#include <string>
#include <utility>
#include <vector>

#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/UsageCounts.h"
#include "app/trees/CatalogueTree.h"
#include "platform/Events.h"
#include "platform/FileView.h"
#include "platform/GlobalRequest.h"
#include "platform/Window.h"

namespace songloft::app {
namespace {

using platform::ControlDefinition;
using platform::ControlKind;
namespace Event = platform::Event;

// Windows colour values (0x00BBGGRR).
constexpr std::int32_t kBlue = 0xFF0000;
constexpr std::int32_t kRed = 0x0000FF;
constexpr std::int32_t kLightGrey = 0xC0C0C0;

// Highlighting swaps the two colours: Format(kBlue, 1) gives blue on light grey, and light grey on
// blue when selected.
constexpr NodeFormat Format(std::int32_t colour, std::int16_t icon) {
  return {colour, kLightGrey, kLightGrey, colour, icon};
}

// Keys the list reports to the window, which leaves them without action,
// so that the list does nothing of its own with them.
constexpr int kCtrlRight = platform::KeyModifier::Ctrl + platform::VirtualKey::Right;
constexpr int kCtrlLeft = platform::KeyModifier::Ctrl + platform::VirtualKey::Left;
constexpr int kSilencedKeys[] = {kCtrlRight, kCtrlLeft, platform::MouseKey::LeftDouble};

// What RunTree needs for one window beyond the tree's own setup. icon_count says how many names
// are taken from the front of kTreeIconFiles, so it must not exceed that array's length.
struct TreeWindow {
  TreeSetup setup;
  int finish_button;
  int icon_count;
};

// Built on the first call and constant from then on, so windows on different threads can share it.
// Recordings come in physical order here, whereas the track tree reads them by reference key.
const TreeWindow& PerformerTree() {
  static const TreeWindow tree{
      {CatalogueFileId::kPerformers, kPerformersByReference, "PER:REFERENCE_NUMBER",
       "PER:PERFORMERS_DETAILS", platform::kRecordOrder, Format(kBlue, 1), Format(kRed, 2),
       performer_tree::List, performer_tree::Insert, performer_tree::Change,
       performer_tree::Delete},
      performer_tree::Finish,
      3,
  };
  return tree;
}

// The colours are the reverse of the performer tree's: red recordings that open onto blue tracks.
const TreeWindow& TrackTree() {
  static const TreeWindow tree{
      {CatalogueFileId::kTracks, kTracksByReference, "TRA:REFERENCE_NUMBER", "TRA:TITLE",
       kRecordingsByReference, Format(kRed, 1), Format(kBlue, 2), track_tree::List,
       track_tree::Insert, track_tree::Change, track_tree::Delete},
      track_tree::Finish,
      2,
  };
  return tree;
}

ControlDefinition Button(int x, int y, std::string text) {
  return platform::PlacedControl(ControlKind::Button, x, y, 45, 14, std::move(text));
}

// Ctrl+N inserts and Ctrl+W finishes, as Insert and the finish button do.
ControlDefinition InsertButton(int x, int y) {
  ControlDefinition insert = Button(x, y, "&Insert");
  insert.key = platform::DesktopKey::New;
  return insert;
}

ControlDefinition FinishButton(int x, int y, std::string text) {
  ControlDefinition finish = platform::PlacedControl(
      ControlKind::Button, x, y, platform::DefaultSize, platform::DefaultSize, std::move(text));
  finish.key = platform::DesktopKey::Close;
  return finish;
}

ControlDefinition List(int x, int y, int width) {
  ControlDefinition list = platform::PlacedControl(ControlKind::Tree, x, y, width, 100, "");
  list.vertical_scroll = true;
  list.stretch = platform::Stretch::Grow;  // takes the room of a resized window
  list.format = kTreeListFormat;
  return list;
}

// Holds what the two windows have in common; each definition adds its controls, and the performer
// window its font as well.
platform::WindowDefinition Frame(const char* label, const char* caption, int width, int height) {
  platform::WindowDefinition definition;
  definition.label = label;
  definition.caption = caption;
  definition.kind = platform::WindowKind::MdiChild;
  definition.placement = platform::Placement::Centred;
  definition.width = width;
  definition.height = height;
  definition.frame = platform::FrameKind::Resizable;
  definition.system_menu = true;
  definition.maximise_box = true;
  definition.background = platform::Background::Grey;
  return definition;
}

void RunTree(const TreeWindow& tree, const platform::WindowDefinition& definition) {
  const TreeSetup& setup = tree.setup;
  platform::ProcedureCall call;
  // Released in reverse when the procedure ends, closing a file at 0.
  FileUse child(setup.child);
  // Without the file there is nothing to show, so the call is finished before a window exists. The
  // RECORDINGS check below does the same, and the child file's use is then given back on return.
  if (!child.Used()) {
    call.Finish();
    return;
  }
  FileUse recordings(CatalogueFileId::kRecordings);
  if (!recordings.Used()) {
    call.Finish();
    return;
  }
  // Declared before the tree, which keeps a reference to it; destruction runs in reverse, so the
  // window outlives the tree.
  platform::Window window(definition);
  CatalogueTree nodes(window, setup);
  // The rows are read before the window opens, so the list already has its contents when it
  // appears.
  const bool loaded = nodes.LoadTree();
  window.Open();
  for (int icon = 1; icon <= tree.icon_count; ++icon) {
    window.SetIcon(setup.list, icon, kTreeIconFiles[icon - 1]);
  }
  // Starts on the first recording; in an empty tree the 1 is clamped to 0.
  nodes.Highlight(1);
  for (int key : kSilencedKeys) window.Alert(setup.list, key);
  // LoadTree posted its close before the window was open, so the request is made again now that it
  // is.
  if (!loaded) window.Post(Event::CloseWindow);
  bool first_open_handled = false;
  while (window.Accept()) {
    const int event = window.Event();
    const int control = window.Field();
    // Field 0 marks events of the window itself; those of the list and the buttons carry their
    // control's number.
    if (control == 0) {
      if (event == Event::OpenWindow) {
        if (!first_open_handled) {
          first_open_handled = true;
          if (!window.InAcceptAll()) window.Display();
        }
        window.Select(setup.list);
      } else if (event == Event::GainFocus && !nodes.Failed()) {
        nodes.GainFocus();
        window.Display();
      }
      continue;
    }
    if (control == setup.list) {
      // A right-click reaches the window as a new selection, and the key code tells it from a
      // selection made in another way.
      if (event == Event::NewSelection && window.KeyCode() == platform::MouseKey::Right) {
        nodes.ActionMenu();
      } else if (event == Event::Expanded) {
        nodes.Expanded();
      } else if (event == Event::Contracted) {
        nodes.Contracted();
      }
      continue;
    }
    // Choices from the popup menu also arrive here, as ActionMenu posts them as Accepted events.
    if (event != Event::Accepted || nodes.Failed()) continue;
    if (control == setup.insert_button) {
      nodes.Insert();
    } else if (control == setup.change_button) {
      nodes.Change();
    } else if (control == setup.delete_button) {
      nodes.Delete();
    } else if (control == tree.finish_button) {
      call.response = platform::Response::Cancelled;
      window.Post(Event::CloseWindow);
      // Leaves by way of the posted event, so the loop ends through Accept like any other close.
      continue;
    }
    // CallForm overwrites the global request for the form it runs, so this window's own request is
    // put back after each action.
    call.RestoreRequest();
  }
  // Set again here for the ways out that do not pass the finish button, and before Finish, which
  // ends the call.
  call.response = platform::Response::Cancelled;
  call.Finish();
  window.Close();
}

}  // namespace

platform::WindowDefinition PerformerTreeDefinition() {
  platform::WindowDefinition definition =
      Frame(kPerformerTreeLabel, "VIEW/EDIT PERFORMERS INFORMATION", 269, 148);
  definition.font = {"Arial", 10, true};
  const ControlDefinition finish = FinishButton(12, 124, "FINISH VIEW/EDIT");
  // The order agrees with the field numbers in performer_tree, from List at 1 to Finish at 5,
  // although the finish button stands leftmost. Moving an entry means changing those numbers too,
  // or RunTree would take one button for another.
  definition.controls = {
      List(10, 8, 253),
      InsertButton(99, 124),
      Button(149, 124, "&Change"),
      Button(199, 124, "&Delete"),
      finish,
  };
  return definition;
}

platform::WindowDefinition TrackTreeDefinition() {
  platform::WindowDefinition definition =
      Frame(kTrackTreeLabel, "VIEW/EDIT TRACK INFORMATION", 273, 130);
  const ControlDefinition finish = FinishButton(16, 114, "Finish View/Edit");
  // Here the finish button comes second, matching track_tree, where Finish is 2 and Insert, Change
  // and Delete are 3 to 5.
  definition.controls = {
      List(15, 10, 244),           finish, InsertButton(90, 114), Button(140, 114, "&Change"),
      Button(190, 114, "&Delete"),
  };
  return definition;
}

void BrowsePerformerTree() {
  RunTree(PerformerTree(), PerformerTreeDefinition());
}

void BrowseTrackTree() {
  RunTree(TrackTree(), TrackTreeDefinition());
}

}  // namespace songloft::app
