// The menu's procedures by field number.
#include "app/shell/ProcedureTable.h"

#include "app/shell/FrameDefinition.h"
#include "app/shell/InformationWindows.h"
#include "app/shell/Splash.h"

namespace songloft::app {

const std::vector<FrameCommand>& FrameCommands() {
  static const std::vector<FrameCommand> commands = {
      {FrameMenu::BrowseRecordings, "BROWSERECORDINGS", kLargeStack, nullptr},
      {FrameMenu::PerformerTree, "TREEBROWSE", kSmallStack, nullptr},
      {FrameMenu::TrackTree, "TREETRACKWINDOW", kSmallStack, nullptr},
      {FrameMenu::PrintByReference, "PRINTREC:REFERENCE", kLargeStack, nullptr},
      {FrameMenu::PrintByTitle, "PRINTREC:TITLES", kLargeStack, nullptr},
      {FrameMenu::PrintByArtists, "PRINTREC:ARTISTS", kLargeStack, nullptr},
      {FrameMenu::PrintByCategory, "PRINTREC:CATEGORIES", kLargeStack, nullptr},
      {FrameMenu::PrintByFormat, "PRINTREC:MEDIA", kLargeStack, nullptr},
      {FrameMenu::PrintTracksByTitle, "PRINTTRACKSBYTITLEORDER", kSmallStack, nullptr},
      {FrameMenu::About, "ABOUTFORM", kSmallStack, &ABOUTFORM},
  };
  return commands;
}

Procedure SplashProcedure() {
  return &SPLASH;
}

}  // namespace songloft::app
