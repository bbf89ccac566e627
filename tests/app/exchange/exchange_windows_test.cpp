// The exchanges as a person uses them, through the test driver: the File
// menu's two items, the file dialogs, the import window with its bad rows,
// progress and choice, and an import cut short by a killed program.
#include <gtest/gtest.h>

#include <signal.h>

#include <cctype>
#include <fstream>
#include <limits>

#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/UsageCounts.h"
#include "app/covers/CoverFiles.h"
#include "app/exchange/CatalogueStore.h"
#include "app/exchange/ExchangeFiles.h"
#include "app/exchange/ExchangeWindows.h"
#include "app/exchange/JsonCatalogue.h"
#include "app/shell/FrameDefinition.h"
#include "app/shell/Main.h"
#include "app/shell/ProcedureTable.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "support/ChildProcess.h"
#include "support/ExchangeFixture.h"
#include "values/Csv.h"
#include "values/Dates.h"

namespace songloft::app::exchange {
namespace {

namespace fs = std::filesystem;
using testing::CatalogueFilesSound;
using testing::CurrentCatalogueJson;
using testing::ReadWhole;
using testing::WriteWhole;

// How many performers and tracks the recordings hold.
std::pair<size_t, size_t> Children(const ExchangeCatalogue& catalogue) {
  size_t performers = 0;
  size_t tracks = 0;
  for (const ExchangeRecording& recording : catalogue) {
    performers += recording.performers.size();
    tracks += recording.tracks.size();
  }
  return {performers, tracks};
}

// What the import window says once it has imported the whole catalogue.
std::string ImportedLine(const ExchangeCatalogue& catalogue) {
  // There is no singular form, so use this for catalogues with more than one recording, or spell
  // the sentence out.
  const auto [performers, tracks] = Children(catalogue);
  return "Imported " + std::to_string(catalogue.size()) + " recordings, " +
         std::to_string(performers) + " performers and " + std::to_string(tracks) + " tracks.";
}

// Runs the real procedures against a data folder of the test's own. The usual course is to write a
// demo catalogue, take its JSON export as `before`, start a procedure with its file dialog
// answered, read the import window by its controls, close it, let the procedure finish, and
// compare the catalogue with `before`. An equal export stands for an unchanged catalogue.
class ExchangeWindows : public testing::ExchangeTest {
 protected:
  // MAIN without its welcome window, as the program runs it.
  platform::WindowId StartMain() {
    MainSetup setup = ProgramSetup();
    setup.splash = nullptr;
    // The setup is captured by value, since MAIN goes on running after this function has returned.
    EXPECT_TRUE(platform::StartProcedure([setup] { RunMain(setup); }, 0));
    EXPECT_TRUE(driver_->WaitUntilIdle());
    return driver_->FindWindow(kFrameLabel);
  }

  // Chooses a File menu item with its dialog answered.
  void Choose(platform::WindowId frame, int item, const fs::path& path, int filter = 0) {
    // The answer is queued before the item is chosen, because the dialog opens as part of
    // choosing. `filter` is the index in the dialog's list of filters; for the export 0 is JSON
    // and 1 is CSV.
    driver_->AnswerFileDialogs({platform::FileChoice{path.string(), filter}});
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(driver_->ChooseMenuItem(frame, item));
  }

  // The current catalogue, checked to begin with the `kept` recordings
  // whose export was `before`, followed by `added` more.
  ExchangeCatalogue KeptThenAdded(const std::string& before, size_t kept, size_t added) {
    ExchangeCatalogue catalogue;
    std::string error;
    EXPECT_TRUE(ReadCatalogue(catalogue, error)) << error;
    EXPECT_EQ(catalogue.size(), kept + added);
    // The slice below would reach past the end of a shorter catalogue. Callers check the size of
    // what they get before they index it, so an empty result stops them there.
    if (catalogue.size() < kept) return {};
    // Exporting the first `kept` recordings again and comparing with the old export checks every
    // field the export writes, children included, without naming them one by one.
    EXPECT_EQ(WriteJsonCatalogue(ExchangeCatalogue(
                  catalogue.begin(), catalogue.begin() + static_cast<std::ptrdiff_t>(kept))),
              before);
    return catalogue;
  }

  // Imports `incoming` whole through the import window; what it says of
  // new reference numbers.
  std::string ImportWhole(const ExchangeCatalogue& incoming) {
    const fs::path file = folder_ / "incoming.json";
    WriteWhole(file, WriteJsonCatalogue(incoming));
    // Works only for a catalogue that leaves nothing to choose. With an unread row or a recording
    // already held, the window would wait for a button and the line below would not be there yet.
    Start(&ImportCatalogueWindow, file.string());
    const platform::WindowId window = ImportWindow();
    EXPECT_NE(window, 0);
    if (window == 0) return {};
    EXPECT_EQ(Text(window, import_window::Line), ImportedLine(incoming));
    // Read before Close is pressed, while the window still exists.
    const std::string renumbered = Text(window, import_window::Renumbered);
    EXPECT_TRUE(driver_->PressButton(window, import_window::Close));
    FinishProcedure();
    return renumbered;
  }

  // The one box shown since `before` boxes, answered with OK.
  std::string AnswerBox(size_t before) {
    // The driver lists every box shown since the test began, so the caller says how many came
    // before. The box stays open while its text is read and is answered only afterwards.
    const std::vector<platform::MessageBoxRequest> boxes = driver_->MessageBoxesShown();
    EXPECT_EQ(boxes.size(), before + 1);
    driver_->AnswerMessageBoxes({platform::Button::Ok});
    EXPECT_TRUE(driver_->WaitUntilIdle());
    return boxes.size() > before ? boxes.back().text : "";
  }
};

// Needs no running program: it compares the frame's definition with the table of commands.
TEST(ExchangeMenu, TheTwoItemsFollowTheFileMenusOwnAndStartTheirProcedures) {
  const platform::WindowDefinition frame = AppFrameDefinition();
  const platform::MenuDefinition& file = frame.menus.front();
  std::vector<std::string> texts;
  // Separators count as items, which puts the export at index 4 and the import at index 5.
  for (const platform::MenuDefinition& item : file.items) {
    texts.push_back(item.separator ? "-" : item.text);
  }
  EXPECT_EQ(texts,
            (std::vector<std::string>{"&Print Setup ...", "-", "E&xit", "-",
                                      "&Export Catalogue ...", "&Import Catalogue ...",
                                      "Export as &Web Pages ...", "Import &Music Folder ..."}));
  EXPECT_EQ(file.items[4].field, FrameMenu::ExportCatalogue);
  EXPECT_EQ(file.items[5].field, FrameMenu::ImportCatalogue);
  int started = 0;
  for (const FrameCommand& command : FrameCommands()) {
    if (command.field == FrameMenu::ExportCatalogue) {
      EXPECT_EQ(command.entry, &ExportCatalogueWindow);
      ++started;
    }
    if (command.field == FrameMenu::ImportCatalogue) {
      EXPECT_EQ(command.entry, &ImportCatalogueWindow);
      ++started;
    }
  }
  // Without this count the loop would pass just as well if neither command were in the table.
  EXPECT_EQ(started, 2);
}

TEST_F(ExchangeWindows, ExportImportIntoAnEmptyFolderAndExportAgainGivesTheSameBytes) {
  WriteDemo(60);
  const fs::path exports = folder_;
  const platform::WindowId frame = StartMain();
  ASSERT_NE(frame, 0);
  // Highlighting shows the item's status text without starting anything; the menus are left again
  // before Choose goes through them.
  ASSERT_TRUE(driver_->HighlightMenuItem(frame, FrameMenu::ExportCatalogue));
  EXPECT_EQ(driver_->StatusText(frame, 1),
            "Write the whole catalogue as a JSON document or CSV files");
  ASSERT_TRUE(driver_->LeaveMenus(frame));

  Choose(frame, FrameMenu::ExportCatalogue, exports / "first.json");
  const std::vector<platform::FileDialogRequest> dialogs = driver_->FileDialogsShown();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, "Export Catalogue");
  EXPECT_EQ(dialogs[0].start, platform::StartFolder::Documents);
  EXPECT_EQ(dialogs[0].mode, platform::FileDialogMode::Save);
  EXPECT_EQ(dialogs[0].filters, (std::vector<std::string>{kJsonFilter, kCsvFilter}));
  // The bar in the message parts its lines.
  EXPECT_EQ(AnswerBox(0), "Exported 60 recordings to|" + (exports / "first.json").string());

  // MAIN keeps running while the data folder changes under it. The new folder holds no recordings,
  // so every reference number of the file is free and kept; a renumbered recording would make the
  // second export differ from the first.
  UseDataFolder(folder_ / "empty");
  Choose(frame, FrameMenu::ImportCatalogue, exports / "first.json");
  const platform::WindowId window = ImportWindow();
  ASSERT_NE(window, 0);
  // Nothing to choose: the import ran at once, in full.
  EXPECT_EQ(Text(window, import_window::Summary), "JSON catalogue: 60 recordings can be imported.");
  EXPECT_TRUE(UnreadRows(window).empty());
  // DemoExchange builds in memory the same recordings WriteDemo puts into the files, so the
  // expected counts come from it rather than from the window.
  const ExchangeCatalogue demo = testing::DemoExchange(60);
  EXPECT_EQ(Text(window, import_window::Line), ImportedLine(demo));
  const auto [performers, tracks] = Children(demo);
  EXPECT_EQ(platform::AsInteger(
                driver_->Read(window).Control(import_window::Bar)->Get(platform::Property::Value)),
            100);
  ASSERT_TRUE(driver_->PressButton(window, import_window::Close));
  EXPECT_EQ(ImportWindow(), 0);

  Choose(frame, FrameMenu::ExportCatalogue, exports / "again.json");
  AnswerBox(1);
  const std::string first = ReadWhole(exports / "first.json");
  // Guards the comparison below: two exports that were both nearly empty would be equal too.
  EXPECT_GT(first.size(), 10000u);
  EXPECT_EQ(ReadWhole(exports / "again.json"), first);

  // The same catalogue as three CSV files, a header row and a row a record.
  Choose(frame, FrameMenu::ExportCatalogue, exports / "catalogue.csv", 1);
  AnswerBox(2);
  // The name chosen in the dialog is only the stem: catalogue.csv becomes one file for each kind
  // of record, with the kind added before the extension.
  const std::pair<const char*, size_t> files[] = {{"catalogue-RECORDINGS.csv", 60},
                                                  {"catalogue-PERFORMERS.csv", performers},
                                                  {"catalogue-TRACKS.csv", tracks}};
  for (const auto& [name, records] : files) {
    std::vector<std::vector<std::string>> rows;
    std::string problem;
    ASSERT_TRUE(values::ParseCsv(ReadWhole(exports / name), &rows, &problem)) << name;
    // One row more than there are records, for the header.
    ASSERT_EQ(rows.size(), records + 1) << name;
    EXPECT_EQ(rows[0][0], "REFERENCE_NUMBER") << name;
  }
}

TEST_F(ExchangeWindows, TheThreeCsvFilesOfAnExportReadBackFromAnyOfThemOrTheNameGiven) {
  WriteDemo(25);
  const std::string before = CurrentCatalogueJson();
  std::string error;
  ASSERT_TRUE(ExportCatalogue(folder_ / "cat.csv", ExportFormat::kCsv, error)) << error;
  // Any one of the three files leads to the other two, and so do the name given to the export and
  // that name without its extension. Each must give the same catalogue as the direct export.
  for (const char* chosen :
       {"cat-RECORDINGS.csv", "cat-PERFORMERS.csv", "cat-TRACKS.csv", "cat.csv", "cat"}) {
    SCOPED_TRACE(chosen);
    const ImportDocument document = ReadImportFile(folder_ / chosen);
    ASSERT_EQ(document.error, "");
    EXPECT_TRUE(document.unread.empty());
    EXPECT_EQ(WriteJsonCatalogue(document.catalogue), before);
  }
  EXPECT_EQ(ReadImportFile(folder_ / "dog.csv").error,
            "Cannot read " + (folder_ / "dog.csv").string() + ".");
  fs::remove(folder_ / "cat-TRACKS.csv");
  // The error names the file that is absent, not the one that was chosen.
  EXPECT_EQ(ReadImportFile(folder_ / "cat-RECORDINGS.csv").error,
            "Cannot read " + (folder_ / "cat-TRACKS.csv").string() + ".");
  // Brings back the track file removed above. This has to happen before the data folder changes,
  // as the export writes whatever catalogue is current.
  ASSERT_TRUE(ExportCatalogue(folder_ / "cat.csv", ExportFormat::kCsv, error)) << error;

  // Imported through the window into an empty folder: the same catalogue.
  UseDataFolder(folder_ / "empty");
  Start(&ImportCatalogueWindow, (folder_ / "cat-TRACKS.csv").string());
  const platform::WindowId window = ImportWindow();
  ASSERT_NE(window, 0);
  EXPECT_EQ(Text(window, import_window::Summary), "CSV catalogue: 25 recordings can be imported.");
  // The list of recordings already held stays hidden when there are none.
  EXPECT_FALSE(driver_->Read(window).Visible(import_window::Stored));
  EXPECT_EQ(Text(window, import_window::Line), ImportedLine(testing::DemoExchange(25)));
  ASSERT_TRUE(driver_->PressButton(window, import_window::Close));
  FinishProcedure();
  EXPECT_EQ(CurrentCatalogueJson(), before);
}

constexpr const char* kDiscogsCollection =
    "Catalog#,Artist,Title,Label,Format,Rating,Released,release_id,CollectionFolder,Date Added,"
    "Collection Media Condition,Collection Sleeve Condition,Collection Notes\n"
    "\"TPLP 101, A\",Caf\xC3\xA9 Tacvba (2),\"Re, \"\"Remastered\"\"\",WEA (3),\"LP, Album\",5,"
    "1994,101,Rock,2023-04-12 12:24:52,Mint (M),Mint (M),\"Bought in M\xC3\xA9xico\"\n"
    "\n"
    "XX-1,Someone,When Never,Nobody,CD,,0,102,Uncategorized,2023-02-30 10:00:00,,,\n"
    ",,,,,,,,,,,,\n"
    "ZZ 9,Sigur R\xC3\xB3s,\xC3\x81g\xC3\xA6tis byrjun,Sm\xC3\xA1"
    "ekkleysa,\"CD, Album\",,1999,"
    "103,Uncategorized,2024-01-02 08:00:00,,,\n";

// Goes through the same file twice, first declining and then importing, to show that the mere
// reading and listing leaves the catalogue alone.
TEST_F(ExchangeWindows, ADiscogsCollectionListsItsBadRowThenImportsTheRestOrNothing) {
  WriteDemo(3);
  const std::string before = CurrentCatalogueJson();
  const fs::path collection = folder_ / "discogs.csv";
  WriteWhole(collection, kDiscogsCollection);

  Start(&ImportCatalogueWindow, collection.string());
  platform::WindowId window = ImportWindow();
  ASSERT_NE(window, 0);
  EXPECT_EQ(Text(window, import_window::File), collection.string());
  EXPECT_EQ(Text(window, import_window::Summary),
            "Discogs collection: 2 recordings can be imported; 1 row cannot be read:");
  EXPECT_EQ(UnreadRows(window),
            (std::vector<std::string>{"line 4: Date Added \"2023-02-30 10:00:00\" is no date and "
                                      "time (YYYY-MM-DD hh:mm:ss)"}));
  // A bad row makes the window wait: nothing is imported until one of the two buttons is pressed.
  EXPECT_EQ(Text(window, import_window::Import), "&Import the rest");
  EXPECT_EQ(Text(window, import_window::Cancel), "Import &nothing");
  EXPECT_EQ(driver_->Read(window).focus, import_window::Import);
  ASSERT_TRUE(driver_->PressButton(window, import_window::Cancel));
  FinishProcedure();
  EXPECT_EQ(CurrentCatalogueJson(), before);

  // The first procedure has ended with its window, so the file is chosen and read anew.
  Start(&ImportCatalogueWindow, collection.string());
  window = ImportWindow();
  ASSERT_NE(window, 0);
  ASSERT_TRUE(driver_->PressButton(window, import_window::Import));
  EXPECT_EQ(Text(window, import_window::Line), "Imported 2 recordings, 0 performers and 0 tracks.");
  EXPECT_EQ(Text(window, import_window::Renumbered), "");  // the rows came without numbers
  {
    // Only Close is left once the import has run.
    const platform::WindowSnapshot shown = driver_->Read(window);
    EXPECT_FALSE(shown.Visible(import_window::Import));
    EXPECT_FALSE(shown.Visible(import_window::Cancel));
    EXPECT_TRUE(shown.Visible(import_window::Close));
  }
  ASSERT_TRUE(driver_->PressButton(window, import_window::Close));
  FinishProcedure();

  // What was there is as it was; the new recordings follow with new numbers.
  const ExchangeCatalogue catalogue = KeptThenAdded(before, 3, 2);
  ASSERT_EQ(catalogue.size(), 5u);
  const RecordingsRecord& cafe = catalogue[3].record;
  const RecordingsRecord& sigur = catalogue[4].record;
  const int32_t cafe_number = cafe.reference_number;
  const int32_t sigur_number = sigur.reference_number;
  const int32_t cafe_date = cafe.purchase_date;
  // The demo recordings hold 1 to 3, so the rows, which came with 0, get 4 and 5.
  EXPECT_EQ(cafe_number, 4);
  EXPECT_EQ(sigur_number, 5);
  EXPECT_EQ(FieldText(cafe.title), "Re, \"Remastered\"");
  // Records and notes hold Windows characters, one byte each: the UTF-8 pair C3 A9 of the file is
  // the single byte E9 here.
  EXPECT_EQ(FieldText(cafe.artist), "Caf\xE9 Tacvba");
  EXPECT_EQ(FieldText(cafe.label), "WEA");
  EXPECT_EQ(FieldText(cafe.recording_number), "TPLP 101, A");
  EXPECT_EQ(FieldText(cafe.format), "ALBUM");
  EXPECT_EQ(FieldText(cafe.category), "ROCK");
  EXPECT_EQ(cafe_date, values::Date(4, 12, 2023));
  EXPECT_EQ(catalogue[3].notes,
            "Format: LP, Album\nRating: 5\nReleased: 1994\nrelease_id: 101\n"
            "Collection Media Condition: Mint (M)\nCollection Sleeve Condition: Mint (M)\n"
            "Collection Notes: Bought in M\xE9xico");
  EXPECT_EQ(FieldText(sigur.title), "\xC1g\xE6tis byrjun");
  EXPECT_EQ(FieldText(sigur.format), "CD");
  EXPECT_TRUE(CatalogueFilesSound());
}

TEST_F(ExchangeWindows, TakenReferenceNumbersGetNewOnesAndTheirChildrenFollow) {
  WriteDemo(3);
  const std::string before = CurrentCatalogueJson();
  // These must differ from the recordings in the catalogue, or the import would wait for a choice
  // and ImportWhole would fail.
  ExchangeCatalogue incoming = testing::DemoExchange(3, 99);
  incoming[0].record.reference_number = 2;  // taken in the catalogue
  incoming[1].record.reference_number = 4;  // free: kept, and given to no other
  incoming[2].record.reference_number = 4;  // taken by the one before
  // A cover under a free number belongs to no recording: none takes it.
  std::filesystem::create_directories(covers::kCoversFolder);
  // The stream is a temporary and closes at the end of the statement, so the file is complete when
  // CoverOf looks for it on the next line.
  std::ofstream(std::filesystem::path(covers::kCoversFolder) / "4.png") << "left behind";
  // Shows that the cover is found before the import; only then does its absence afterwards say
  // anything.
  ASSERT_FALSE(covers::CoverOf(4).empty());
  EXPECT_EQ(ImportWhole(incoming),
            "2 recordings have new reference numbers, as their own were taken.");

  const ExchangeCatalogue catalogue = KeptThenAdded(before, 3, 3);
  ASSERT_EQ(catalogue.size(), 6u);
  EXPECT_TRUE(covers::CoverOf(4).empty());
  // New numbers lie above every number the file carries; the children came
  // along under them, in their order.
  incoming[0].record.reference_number = 5;
  incoming[2].record.reference_number = 6;
  // The catalogue comes back ordered by number, not by place in the file. The second recording
  // kept 4 and comes first; the first got 5 and the third 6, both counted on from 4, the highest
  // number in use.
  EXPECT_EQ(WriteJsonCatalogue({catalogue[3], catalogue[4], catalogue[5]}),
            WriteJsonCatalogue({incoming[1], incoming[0], incoming[2]}));
}

// A child finds its recording by number alone, so a new recording numbered 4 or 5 would take over
// a performer or track that was never its own.
TEST_F(ExchangeWindows, NewNumbersPassOverThoseThatChildrenLeftBehindLinkTo) {
  WriteDemo(3);
  // A performer and a track whose recordings 4 and 5 are gone.
  RunProcedure([] {
    // ASSERT returns from this lambda only. The files are opened and released inside the procedure
    // that uses them.
    for (CatalogueFileId file : kCatalogueFileIds) ASSERT_TRUE(UseFile(file));
    Performers().record = PerformersRecord{};
    Performers().record.reference_number = 4;
    AssignText(Performers().record.performersDetails, "LEFT BEHIND");
    // Adds the performer straight to its file, which is how it can name a recording that does not
    // exist.
    EXPECT_EQ(driver::Perform(Performers().block, driver::op::kAdd).error, 0);
    Tracks().record = TracksRecord{};
    Tracks().record.reference_number = 5;
    AssignText(Tracks().record.title, "LEFT BEHIND");
    EXPECT_EQ(driver::Perform(Tracks().block, driver::op::kAdd).error, 0);
    for (CatalogueFileId file : kCatalogueFileIds) ReleaseFile(file);
  });
  ExchangeCatalogue incoming = testing::DemoExchange(2, 99);
  // Both get a number the catalogue already uses, so both need a new one.
  for (ExchangeRecording& recording : incoming) recording.record.reference_number = 2;  // taken
  EXPECT_EQ(ImportWhole(incoming),
            "2 recordings have new reference numbers, as their own were taken.");
  ExchangeCatalogue catalogue;
  std::string error;
  ASSERT_TRUE(ReadCatalogue(catalogue, error)) << error;
  std::vector<int32_t> numbers;
  for (const ExchangeRecording& recording : catalogue) {
    numbers.push_back(recording.record.reference_number);
  }
  // After 3 the next numbers would be 4 and 5, but the children left behind link to those, so the
  // two recordings get 6 and 7.
  EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 3, 6, 7}));
}

// The file holds five recordings: the first three count as held already, the fourth is new by its
// label and the fifth is another recording altogether. Only the held ones are listed for ticking;
// the others are imported in any case.
TEST_F(ExchangeWindows, RecordingsTheCatalogueHoldsAlreadyAreLeftOutUnlessTicked) {
  WriteDemo(4);
  const std::string before = CurrentCatalogueJson();
  ExchangeCatalogue incoming = testing::DemoExchange(4);  // what the files hold
  // The same but for case and trailing blanks; another label is another one.
  std::string title(FieldText(incoming[1].record.title));
  // The cast to unsigned char matters: tolower is undefined for the negative values an accented
  // character can have as a plain char.
  for (char& c : title) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  AssignText(incoming[1].record.title, title + "  ");
  AssignText(incoming[3].record.label, "ANOTHER LABEL");
  incoming.push_back(testing::DemoExchange(1, 99)[0]);
  const fs::path file = folder_ / "twice.json";
  WriteWhole(file, WriteJsonCatalogue(incoming));

  Start(&ImportCatalogueWindow, file.string());
  const platform::WindowId window = ImportWindow();
  ASSERT_NE(window, 0);
  EXPECT_EQ(Text(window, import_window::Summary),
            "JSON catalogue: 5 recordings can be imported; 3 are in the catalogue already.");
  // Builds the text a row should show: the box, a blank, then the parts that are not empty, joined
  // by " - ". An unticked box has two blanks between its brackets.
  const auto row = [&](size_t i, bool ticked) {
    const RecordingsRecord& r = incoming[i].record;
    std::string text = ticked ? "[x]" : "[  ]";
    const char* separator = " ";
    for (std::string_view part : {FieldText(r.title), FieldText(r.artist), FieldText(r.label),
                                  FieldText(r.recording_number)}) {
      if (part.empty()) continue;
      text += separator + std::string(part);
      separator = " - ";
    }
    return text;
  };
  const auto stored_rows = [&] {
    std::vector<std::string> rows;
    for (const auto& cells : driver_->Read(window).ListTexts(import_window::Stored)) {
      rows.push_back(cells.at(0));
    }
    return rows;
  };
  EXPECT_EQ(stored_rows(), (std::vector<std::string>{row(0, false), row(1, false), row(2, false)}));
  EXPECT_TRUE(driver_->Read(window).Visible(import_window::Stored));
  // Nothing starts by itself; a double-click ticks the second, Space ticks
  // the third and a second Space takes it back, a double-click the first
  // and another takes it back.
  EXPECT_EQ(Text(window, import_window::Line), "");
  // Rows count from 1 here, while `row` counts from 0: press(2, ...) changes row(1, ...). The key
  // is sent only if the row could be chosen.
  const auto press = [&](int at, int key) {
    return driver_->ChooseRow(window, import_window::Stored, at) &&
           driver_->PressKey(window, import_window::Stored, key);
  };
  ASSERT_TRUE(press(2, platform::MouseKey::LeftDouble));
  // 0x20 is the space bar. The two presses cancel each other, so the third row ends unticked.
  ASSERT_TRUE(press(3, 0x20));
  ASSERT_TRUE(press(3, 0x20));
  ASSERT_TRUE(press(1, platform::MouseKey::LeftDouble));
  EXPECT_EQ(stored_rows(), (std::vector<std::string>{row(0, true), row(1, true), row(2, false)}));
  // Takes the first tick back, leaving only the second row ticked. The import then takes incoming
  // 1, 3 and 4 and leaves out 0 and 2.
  ASSERT_TRUE(press(1, platform::MouseKey::LeftDouble));
  ASSERT_TRUE(driver_->PressButton(window, import_window::Import));
  EXPECT_EQ(Text(window, import_window::Line),
            ImportedLine({incoming[1], incoming[3], incoming[4]}));
  // A ticked recording is added as a new one beside the one already held. It cannot share that
  // one's number, so it is counted among the renumbered.
  EXPECT_EQ(Text(window, import_window::Renumbered),
            "2 recordings left out, as the catalogue holds them already. 3 recordings have new "
            "reference numbers, as their own were taken.");
  ASSERT_TRUE(driver_->PressButton(window, import_window::Close));
  FinishProcedure();
  const ExchangeCatalogue catalogue = KeptThenAdded(before, 4, 3);
  ASSERT_EQ(catalogue.size(), 7u);
  // The lower-case title shows that the recording from the file was stored. The two blanks added
  // at its end do not come back.
  EXPECT_EQ(FieldText(catalogue[4].record.title), title);
  EXPECT_EQ(FieldText(catalogue[5].record.label), "ANOTHER LABEL");
}

// A number outside 1 ... 32767 could own no performers or tracks, with or
// without children in the document: it is given a new one, and the words
// say why.
TEST_F(ExchangeWindows, NumbersChildrenCannotLinkToGetNewOnes) {
  WriteDemo(3);
  const std::string before = CurrentCatalogueJson();
  ExchangeCatalogue incoming = testing::DemoExchange(4, 99);
  // The largest value an int32_t holds has no number after it, so new numbers cannot be counted on
  // from the highest one in the file here.
  incoming[0].record.reference_number = std::numeric_limits<int32_t>::max();
  incoming[1].record.reference_number = 40000;
  // Without children nothing would need the link now, yet the number is still replaced.
  incoming[1].performers.clear();
  incoming[1].tracks.clear();
  // One above the limit of 32767, so the smallest number that does not fit.
  incoming[2].record.reference_number = 32768;
  incoming[3].record.reference_number = 2;  // taken in the catalogue
  // The two reasons are counted apart: one number was taken, three do not fit the link.
  EXPECT_EQ(ImportWhole(incoming),
            "1 recording has a new reference number, as its own was taken. 3 recordings have new "
            "reference numbers, as their own do not fit the link of performers and tracks.");

  const ExchangeCatalogue catalogue = KeptThenAdded(before, 3, 4);
  ASSERT_EQ(catalogue.size(), 7u);
  // All four are replaced. The numbers outside the range do not raise the starting point, so the
  // new ones are 4 to 7 in the order of the file.
  for (size_t i = 0; i < incoming.size(); ++i) incoming[i].record.reference_number = 4 + i;
  EXPECT_EQ(WriteJsonCatalogue({catalogue[3], catalogue[4], catalogue[5], catalogue[6]}),
            WriteJsonCatalogue(incoming));
}

TEST_F(ExchangeWindows, AJsonRecordingThatCannotBeReadIsListedByItsLineAndPlace) {
  std::string text = WriteJsonCatalogue(testing::DemoExchange(3));
  // Finds the second recording first and then the date after it. The comma in the pattern keeps
  // the 2 from matching a longer number such as 20.
  const size_t date = text.find("\"PURCHASE_DATE\"", text.find("\"REFERENCE_NUMBER\": 2,"));
  ASSERT_NE(date, std::string::npos);
  // The quoted key is 15 characters long and a colon follows, so the search from 16 on meets the
  // opening quote of the value. Twelve characters are the date and its two quotes; the new text is
  // as long, so no line moves.
  text.replace(text.find('"', date + 16), 12, "\"1999-13-01\"");
  const fs::path file = folder_ / "edited.json";
  WriteWhole(file, text);

  Start(&ImportCatalogueWindow, file.string());
  const platform::WindowId window = ImportWindow();
  ASSERT_NE(window, 0);
  // The place counts from 1, so recording 2 is element 1 of the line numbers.
  EXPECT_EQ(UnreadRows(window),
            (std::vector<std::string>{"line " + std::to_string(RecordingLines(text)[1]) +
                                      ", recording 2: PURCHASE_DATE is no date (YYYY-MM-DD) "
                                      "between 1801 and 2099"}));
  // The unread row keeps the import from starting, so the window is left by Cancel.
  ASSERT_TRUE(driver_->PressButton(window, import_window::Cancel));
  FinishProcedure();
}

TEST_F(ExchangeWindows, AnImportCutByAKilledProgramLeavesTheCatalogueAsItWas) {
  WriteDemo(20);
  const std::string before = CurrentCatalogueJson();
  const fs::path file = folder_ / "big.json";
  WriteWhole(file, WriteJsonCatalogue(testing::DemoExchange(200, 5)));

  // Runs in a process of its own, so the kill ends that process and not the test. The hook, too,
  // is set only there. Both work on the same data folder, which lets the parent examine what was
  // left behind.
  const reliability::ChildOutcome outcome = reliability::RunInChild([&] {
    // The program dies halfway through the import's transaction.
    SetImportProgressHook([](size_t done, size_t total) {
      // SIGKILL cannot be caught, so no handler or destructor gets to tidy the files.
      if (done == total / 2) ::raise(SIGKILL);
    });
    driver_->AnswerFileDialogs({platform::FileChoice{file.string(), 0}});
    platform::StartProcedure(&ImportCatalogueWindow, 0);
    driver_->WaitUntilIdle();
    // Reached only if the hook never fired. The child then exits normally, and the ASSERT below
    // tells this from a kill.
    return std::string("the import ran to its end");
  });
  ASSERT_FALSE(outcome.exited) << outcome.Describe();
  EXPECT_EQ(outcome.signal, SIGKILL);

  // Checked before and after the catalogue is read: once as the killed process left the files, and
  // once after they have been opened again.
  EXPECT_TRUE(CatalogueFilesSound());
  EXPECT_EQ(CurrentCatalogueJson(), before);
  EXPECT_TRUE(CatalogueFilesSound());
}

TEST_F(ExchangeWindows, ACancelledDialogOrAFileThatIsNoCatalogueImportsNothing) {
  WriteDemo(2);
  const std::string before = CurrentCatalogueJson();
  // No path stands for a cancelled dialog. The procedure ends without a word, unlike the two
  // below.
  Start(&ImportCatalogueWindow, std::nullopt);
  FinishProcedure();
  EXPECT_TRUE(driver_->MessageBoxesShown().empty());

  const fs::path file = folder_ / "notes.txt";
  WriteWhole(file, "just some notes\n");
  Start(&ImportCatalogueWindow, file.string());
  // A file refused as a whole gets a message box and no import window.
  EXPECT_EQ(ImportWindow(), 0);
  FinishProcedure();
  const std::vector<platform::MessageBoxRequest> boxes = driver_->MessageBoxesShown();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Import Catalogue");
  EXPECT_EQ(boxes[0].text,
            "The file is neither a catalogue exported by this program nor a Discogs collection.");

  Start(&ImportCatalogueWindow, (folder_ / "missing.json").string());
  FinishProcedure();
  // The box for notes.txt is still in the list, so the newest one is looked at.
  EXPECT_EQ(driver_->MessageBoxesShown().back().text,
            "Cannot read " + (folder_ / "missing.json").string() + ".");
  EXPECT_EQ(CurrentCatalogueJson(), before);
}

}  // namespace
}  // namespace songloft::app::exchange
