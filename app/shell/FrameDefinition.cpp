// The frame's menu bar in order, with the status message of every item.
#include "app/shell/FrameDefinition.h"

#include <iterator>

#include "platform/Events.h"

namespace songloft::app {

using platform::MenuDefinition;
using platform::StandardAction;

// Builds the complete description of the application frame as a value and opens nothing itself.
// The window settings come first, then the menu tree, written as nested lists in the order in
// which it is shown. Items with a StandardAction name the action they stand for; the others carry
// a FrameMenu number and their texts, and it is by that number that code handling the frame's
// events can tell them apart. Parts that need a field set after construction are prepared as
// locals and copied into the tree.
platform::WindowDefinition AppFrameDefinition() {
  platform::WindowDefinition frame;
  frame.label = kFrameLabel;
  frame.caption = kFrameCaption;
  frame.kind = platform::WindowKind::AppFrame;
  frame.placement = platform::Placement::Default;
  // Width and height describe the frame when it is not maximised, as it opens maximised.
  frame.width = 400;
  frame.height = 250;
  frame.opens_maximised = true;
  frame.frame = platform::FrameKind::Resizable;
  frame.system_menu = true;
  frame.maximise_box = true;
  frame.font = {"MS Sans Serif", 8};
  frame.timer = 0;
  // The number of sections follows the array's length. The fixed widths 80, 120 and 45 add up to
  // 245, so in a frame 400 wide the first section, marked -1, is left about 155.
  frame.status_sections.assign(std::begin(kStatusSectionWidths), std::end(kStatusSectionWidths));

  // The 0 gives the menu no number of its own. Its items have theirs, and a menu that code must
  // address takes one from FrameMenu, as Reports does.
  MenuDefinition window_menu = MenuDefinition::Menu(
      0, "&Window", "Create and Arrange windows",
      {
          MenuDefinition::Item(FrameMenu::Tile, "T&ile", "Make all open windows visible",
                               StandardAction::Tile),
          MenuDefinition::Item(FrameMenu::Cascade, "&Cascade", "Stack all open windows",
                               StandardAction::Cascade),
          MenuDefinition::Item(FrameMenu::ArrangeIcons, "&Arrange Icons", "Align all window icons",
                               StandardAction::ArrangeIcons),
      });
  // Asks for the open windows to be listed in this menu. It has to be set before frame.menus is
  // filled, because the list there takes a copy and a later change would not reach it.
  window_menu.window_list = true;

  // Kept as a local so that its key can be set before it is copied into the Browse menu.
  MenuDefinition find = MenuDefinition::Item(FrameMenu::Find, "&Find ...",
                                             "Find recordings by words in any of their fields");
  // A key is the letter's character code plus the modifier's value. The letters here are all upper
  // case; 'f' would give a different number.
  find.key = 'F' + platform::KeyModifier::Ctrl;

  // The keys every desktop program gives these items.
  auto with_key = [](MenuDefinition item, char letter) {
    // The item came in by value, so the changed copy can be returned and the call wrapped round an
    // item inside the nested lists, where no separate statement fits.
    item.key = letter + platform::KeyModifier::Ctrl;
    return item;
  };

  // Position here sets the place in the menu, while the FrameMenu number identifies the item, so
  // the two need not run in step: Find, -23, follows TrackTree, -9. An item can be moved without
  // renumbering. The ampersand marks the access letter, which is kept distinct within a menu; that
  // is why the two tree items use B and r although both texts begin with "Browse". A new item
  // needs a letter its neighbours do not use, and a number not yet taken in FrameMenu.
  frame.menus = {
      MenuDefinition::Menu(
          0, "&File", "",
          {
              MenuDefinition::Item(FrameMenu::PrintSetup, "&Print Setup ...", "Setup printer",
                                   StandardAction::PrintSetup),
              MenuDefinition::Separator(),
              with_key(MenuDefinition::Item(FrameMenu::Exit, "E&xit", "Exit this application",
                                            StandardAction::Close),
                       'Q'),
              MenuDefinition::Separator(),
              MenuDefinition::Item(FrameMenu::ExportCatalogue, "&Export Catalogue ...",
                                   "Write the whole catalogue as a JSON document or CSV files"),
              MenuDefinition::Item(FrameMenu::ImportCatalogue, "&Import Catalogue ...",
                                   "Add an exported catalogue or a Discogs collection"),
              MenuDefinition::Item(FrameMenu::ExportWebPages, "Export as &Web Pages ...",
                                   "Write the catalogue as a folder of web pages"),
              MenuDefinition::Item(FrameMenu::ImportMusicFolder, "Import &Music Folder ...",
                                   "Add the albums of a folder of music files"),
          }),
      MenuDefinition::Menu(
          0, "&Edit", "",
          {
              with_key(MenuDefinition::Item(FrameMenu::Cut, "Cu&t", "Remove item to the clipboard",
                                            StandardAction::Cut),
                       'X'),
              with_key(MenuDefinition::Item(FrameMenu::Copy, "&Copy", "Copy item to the clipboard",
                                            StandardAction::Copy),
                       'C'),
              with_key(
                  MenuDefinition::Item(FrameMenu::Paste, "&Paste",
                                       "Paste contents of the clipboard", StandardAction::Paste),
                  'V'),
          }),
      MenuDefinition::Menu(
          FrameMenu::BrowseFiles, "&Browse Files", "",
          {
              MenuDefinition::Item(FrameMenu::BrowseRecordings, "Browse MAIN RECORDINGS FILE",
                                   "Browse MAIN RECORDINGS FILE"),
              MenuDefinition::Item(FrameMenu::PerformerTree, "&Browse/Edit Performer Tree",
                                   "Tree View of Recordings/Performers"),
              MenuDefinition::Item(FrameMenu::TrackTree, "B&rowse/Edit Track Tree",
                                   "Tree View of Recordings/Tracks"),
              MenuDefinition::Separator(),
              find,
              MenuDefinition::Item(FrameMenu::Statistics, "&Statistics",
                                   "Charts of the whole catalogue"),
          }),
      MenuDefinition::Menu(
          FrameMenu::Reports, "&Reports", "Report data",
          {
              MenuDefinition::Menu(
                  FrameMenu::ReportRecordings, "Report MAIN RECORDINGS FILE", "",
                  {
                      MenuDefinition::Item(FrameMenu::PrintByReference,
                                           "Print by MASTER REFERENCE NUMBER KEY",
                                           "Print ordered by MASTER REFERENCE NUMBER KEY"),
                      MenuDefinition::Item(FrameMenu::PrintByTitle, "Print by RECORDINGS BY TITLE",
                                           "Print ordered by RECORDINGS BY TITLE"),
                      MenuDefinition::Item(FrameMenu::PrintByArtists, "Print by REC:ARTISTS key",
                                           "Print ordered by the REC:ARTISTS key"),
                      MenuDefinition::Item(FrameMenu::PrintByCategory, "Print by BY CATEGORY",
                                           "Print ordered by BY CATEGORY"),
                      MenuDefinition::Item(FrameMenu::PrintByFormat, "Print by FORMAT",
                                           "Print ordered by FORMAT"),
                  }),
              MenuDefinition::Menu(FrameMenu::ReportTracks, "Report TRACKS AND PERFORMERS", "",
                                   {
                                       MenuDefinition::Item(FrameMenu::PrintTracksByTitle,
                                                            "Print by TITLE Order", ""),
                                   }),
          }),
      window_menu,
      MenuDefinition::Menu(
          0, "&Help", "Windows Help",
          {
              MenuDefinition::Item(FrameMenu::About, "&About", "About this program"),
          }),
  };
  // Each call builds a new definition, so a caller may change its own without affecting another's.
  return frame;
}

}  // namespace songloft::app
