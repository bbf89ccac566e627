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

// Ties the frame's menu items to the procedures they start. The frame walks the table once to
// disable items whose entry is null, then again at each accepted item to find the matching field
// and start its entry on a thread with that row's stack size. The welcome procedure is handed over
// apart from the table, because it belongs to no menu item.
const std::vector<FrameCommand>& FrameCommands() {
  // Built at the first call and kept until the program ends, so the returned reference stays
  // valid. Field numbers must not repeat: the frame does not stop at the first match and would
  // start both procedures.
  static const std::vector<FrameCommand> commands = {
      {FrameMenu::BrowseRecordings, "BROWSERECORDINGS", kLargeStack, &BrowseRecordings},
      {FrameMenu::PerformerTree, "TREEBROWSE", kSmallStack, &BrowsePerformerTree},
      {FrameMenu::TrackTree, "TREETRACKWINDOW", kSmallStack, &BrowseTrackTree},
      {FrameMenu::PrintByReference, "PRINTREC:REFERENCE", kLargeStack, &PrintRecordingsByReference},
      {FrameMenu::PrintByTitle, "PRINTREC:TITLES", kLargeStack, &PrintRecordingsByTitle},
      {FrameMenu::PrintByArtists, "PRINTREC:ARTISTS", kLargeStack, &PrintRecordingsByArtist},
      {FrameMenu::PrintByCategory, "PRINTREC:CATEGORIES", kLargeStack, &PrintRecordingsByCategory},
      {FrameMenu::PrintByFormat, "PRINTREC:MEDIA", kLargeStack, &PrintRecordingsByMedia},
      {FrameMenu::PrintTracksByTitle, "PRINTTRACKSBYTITLEORDER", kSmallStack, &PrintTracksByTitle},
      {FrameMenu::About, "ABOUTFORM", kSmallStack, &ShowAbout},
      {FrameMenu::ExportCatalogue, "EXPORTCATALOGUE", kLargeStack, &ExportCatalogueWindow},
      {FrameMenu::ImportCatalogue, "IMPORTCATALOGUE", kLargeStack, &ImportCatalogueWindow},
      {FrameMenu::ExportWebPages, "EXPORTWEBPAGES", kLargeStack, &ExportWebPages},
      {FrameMenu::ImportMusicFolder, "IMPORTMUSICFOLDER", kLargeStack, &ImportMusicFolder},
      {FrameMenu::Find, "FINDRECORDINGS", kLargeStack, &FindRecordings},
      {FrameMenu::Statistics, "CATALOGUESTATISTICS", kLargeStack, &ShowStatistics},
  };
  return commands;
}

// RunMain calls this pointer directly, on its own thread, so the frame opens only after the
// welcome window has closed.
Procedure SplashProcedure() {
  return &ShowSplash;
}

}  // namespace songloft::app
