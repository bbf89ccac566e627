// The frame's menu bar in order, with the status message of every item.
#include "app/shell/FrameDefinition.h"

#include <iterator>

namespace songloft::app {

using platform::MenuDefinition;
using platform::StandardAction;

namespace {

MenuDefinition Item(int field, const char* text, const char* message,
                    StandardAction action = StandardAction::None) {
  MenuDefinition item;
  item.field = field;
  item.text = text;
  item.message = message;
  item.action = action;
  return item;
}

MenuDefinition Menu(int field, const char* text, const char* message,
                    std::vector<MenuDefinition> items) {
  MenuDefinition menu = Item(field, text, message);
  menu.items = std::move(items);
  return menu;
}

}  // namespace

platform::WindowDefinition AppFrameDefinition() {
  platform::WindowDefinition frame;
  frame.label = kFrameLabel;
  frame.caption = kFrameCaption;
  frame.kind = platform::WindowKind::AppFrame;
  frame.placement = platform::Placement::Default;
  frame.width = 400;
  frame.height = 250;
  frame.opensMaximised = true;
  frame.frame = platform::FrameKind::Resizable;
  frame.systemMenu = true;
  frame.maximiseBox = true;
  frame.font = {"MS Sans Serif", 8};
  frame.timer = 0;
  frame.statusSections.assign(std::begin(kStatusSectionWidths), std::end(kStatusSectionWidths));

  MenuDefinition window_menu = Menu(
      0, "&Window", "Create and Arrange windows",
      {
          Item(FrameMenu::Tile, "T&ile", "Make all open windows visible", StandardAction::Tile),
          Item(FrameMenu::Cascade, "&Cascade", "Stack all open windows", StandardAction::Cascade),
          Item(FrameMenu::ArrangeIcons, "&Arrange Icons", "Align all window icons",
               StandardAction::ArrangeIcons),
      });
  window_menu.windowList = true;

  frame.menus = {
      Menu(0, "&File", "",
           {
               Item(FrameMenu::PrintSetup, "&Print Setup ...", "Setup printer",
                    StandardAction::PrintSetup),
               MenuDefinition::Separator(),
               Item(FrameMenu::Exit, "E&xit", "Exit this application", StandardAction::Close),
           }),
      Menu(
          0, "&Edit", "",
          {
              Item(FrameMenu::Cut, "Cu&t", "Remove item to Windows Clipboard", StandardAction::Cut),
              Item(FrameMenu::Copy, "&Copy", "Copy item to Windows Clipboard",
                   StandardAction::Copy),
              Item(FrameMenu::Paste, "&Paste", "Paste contents of Windows Clipboard",
                   StandardAction::Paste),
          }),
      Menu(FrameMenu::BrowseFiles, "&Browse Files", "",
           {
               Item(FrameMenu::BrowseRecordings, "Browse MAIN RECORDINGS FILE",
                    "Browse MAIN RECORDINGS FILE"),
               Item(FrameMenu::PerformerTree, "&Browse/Edit Performer Tree",
                    "Tree View of Recordings/Performers"),
               Item(FrameMenu::TrackTree, "B&rowse/Edit Track Tree",
                    "Tree View of Recordings/Tracks"),
           }),
      Menu(
          FrameMenu::Reports, "&Reports", "Report data",
          {
              Menu(FrameMenu::ReportRecordings, "Report MAIN RECORDINGS FILE", "",
                   {
                       Item(FrameMenu::PrintByReference, "Print by MASTER REFERENCE NUMBER KEY",
                            "Print ordered by MASTER REFERENCE NUMBER KEY"),
                       Item(FrameMenu::PrintByTitle, "Print by RECORDINGS BY TITLE",
                            "Print ordered by RECORDINGS BY TITLE"),
                       Item(FrameMenu::PrintByArtists, "Print by REC:ARTISTS key",
                            "Print ordered by the REC:ARTISTS key"),
                       Item(FrameMenu::PrintByCategory, "Print by BY CATEGORY",
                            "Print ordered by BY CATEGORY"),
                       Item(FrameMenu::PrintByFormat, "Print by FORMAT", "Print ordered by FORMAT"),
                   }),
              Menu(FrameMenu::ReportTracks, "Report TRACKS AND PERFORMERS", "",
                   {
                       Item(FrameMenu::PrintTracksByTitle, "Print by TITLE Order", ""),
                   }),
          }),
      window_menu,
      Menu(0, "&Help", "Windows Help",
           {
               Item(FrameMenu::About, "&About", "About this program"),
           }),
  };
  return frame;
}

}  // namespace songloft::app
