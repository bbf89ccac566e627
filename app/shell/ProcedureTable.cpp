// The menu's procedures by field number.
#include "app/shell/ProcedureTable.h"

#include "app/browse/BrowseRecordings.h"
#include "app/exchange/ExchangeWindows.h"
#include "app/find/FindWindow.h"
#include "app/music/MusicFolderWindow.h"
#include "app/reports/ReportProcedures.h"
#include "app/shell/FrameDefinition.h"
#include "app/shell/InformationWindows.h"
#include "app/shell/Splash.h"
#include "app/stats/StatisticsWindow.h"
#include "app/trees/TreeWindows.h"
#include "app/web/WebExportWindow.h"

namespace songloft::app {

const std::vector<FrameCommand>& FrameCommands() {
  static const std::vector<FrameCommand> commands = {
      {FrameMenu::BrowseRecordings, "BROWSERECORDINGS", kLargeStack, &BrowseRecordings},
      {FrameMenu::PerformerTree, "TREEBROWSE", kSmallStack, &TREEBROWSE},
      {FrameMenu::TrackTree, "TREETRACKWINDOW", kSmallStack, &TREETRACKWINDOW},
      {FrameMenu::PrintByReference, "PRINTREC:REFERENCE", kLargeStack, &PRINTREC_REFERENCE},
      {FrameMenu::PrintByTitle, "PRINTREC:TITLES", kLargeStack, &PRINTREC_TITLES},
      {FrameMenu::PrintByArtists, "PRINTREC:ARTISTS", kLargeStack, &PRINTREC_ARTISTS},
      {FrameMenu::PrintByCategory, "PRINTREC:CATEGORIES", kLargeStack, &PRINTREC_CATEGORIES},
      {FrameMenu::PrintByFormat, "PRINTREC:MEDIA", kLargeStack, &PRINTREC_MEDIA},
      {FrameMenu::PrintTracksByTitle, "PRINTTRACKSBYTITLEORDER", kSmallStack,
       &PRINTTRACKSBYTITLEORDER},
      {FrameMenu::About, "ABOUTFORM", kSmallStack, &ABOUTFORM},
      {FrameMenu::ExportCatalogue, "EXPORTCATALOGUE", kLargeStack, &EXPORTCATALOGUE},
      {FrameMenu::ImportCatalogue, "IMPORTCATALOGUE", kLargeStack, &IMPORTCATALOGUE},
      {FrameMenu::ExportWebPages, "EXPORTWEBPAGES", kLargeStack, &EXPORTWEBPAGES},
      {FrameMenu::ImportMusicFolder, "IMPORTMUSICFOLDER", kLargeStack, &IMPORTMUSICFOLDER},
      {FrameMenu::Find, "FINDRECORDINGS", kLargeStack, &FINDRECORDINGS},
      {FrameMenu::Statistics, "CATALOGUESTATISTICS", kLargeStack, &CATALOGUESTATISTICS},
  };
  return commands;
}

Procedure SplashProcedure() {
  return &SPLASH;
}

}  // namespace songloft::app
