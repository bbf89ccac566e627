// The find window driven as a person drives it, over small catalogues
// written for each case.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/browse/BrowseRecordings.h"
#include "app/browse/UpdateFormSeam.h"
#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/UsageCounts.h"
#include "app/catalogue/WordIndex.h"
#include "app/demo/DemoCatalogue.h"
#include "app/find/FindWindow.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "platform/Events.h"
#include "platform/GlobalRequest.h"
#include "platform/Window.h"
#include "support/CatalogueFixture.h"

namespace songloft::app {
namespace {

using demo::DemoRecording;
using platform::Property;
using platform::WindowId;
namespace field = find_window;

// Format and category are the same in each recording made here, so those two cannot tell one from
// another. The texts are Windows-1252 bytes, as the record holds them.
DemoRecording Recording(int32_t number, std::string title, std::string artist, std::string label,
                        std::string notes, std::vector<demo::DemoPerformer> performers,
                        std::vector<std::string> tracks) {
  DemoRecording recording;
  recording.record.reference_number = number;
  AssignText(recording.record.title, title);
  AssignText(recording.record.artist, artist);
  AssignText(recording.record.label, label);
  AssignText(recording.record.recording_number, "");
  AssignText(recording.record.format, "CD");
  AssignText(recording.record.category, "JAZZ");
  AssignText(recording.record.speed, "");
  AssignText(recording.record.tape_type, "");
  AssignText(recording.record.dolby, "");
  AssignText(recording.record.stereo, "");
  AssignText(recording.record.cd_recording_type, "");
  recording.notes = std::move(notes);
  recording.performers = std::move(performers);
  // The order of the titles gives the track numbers that the matches show, so the seventh title is
  // found as "track 7".
  for (std::string& title_of_track : tracks) {
    demo::DemoTrack track;
    track.title = std::move(title_of_track);
    track.seconds = 180;
    recording.tracks.push_back(std::move(track));
  }
  return recording;
}

// The cases below rely on which words stand where, and on how often. "Sun" is in one track title
// and "beats" in one performer's notes, so check the expected rows before changing a text. A hex
// escape takes in all hex digits that follow it: \xF6 ends here because "r" is none.
std::vector<DemoRecording> SmallCatalogue() {
  return {
      Recording(1, "Kind of Blue", "Miles Davis", "Columbia", "Modal jazz, one take each",
                {{"John Coltrane", "tenor saxophone"}, {"Bill Evans", "piano"}},
                {"So What", "Freddie Freeloader", "Blue in Green"}),
      Recording(2, "Homogenic", "Bj\xF6rk", "One Little Indian", "",
                {{"Mark Bell", "producer of the beats"}}, {"Hunter", "J\xF3ga", "Bachelorette"}),
      Recording(3, "Abbey Road", "The Beatles", "Apple", "Last recorded together",
                {{"George Harrison", "lead guitar"}},
                {"Come Together", "Something", "Maxwell's Silver Hammer", "Oh! Darling",
                 "Octopus's Garden", "I Want You", "Here Comes the Sun"}),
  };
}

class FindWindowTest : public testing::ProcedureTest {
 protected:
  // ASSERT_TRUE leaves just this function and needs it to return void: after a failure here the
  // test itself goes on.
  void Write(const std::vector<DemoRecording>& catalogue) {
    std::string error;
    ASSERT_TRUE(demo::WriteDemoCatalogue(catalogue, error)) << error;
  }

  // EXPECT is used because a function that returns a value cannot use ASSERT. The count is
  // captured by value, since the procedure goes on running after Start has returned. A result of 0
  // means that no such window was found, which the tests check.
  WindowId Start(int records_per_tick = kFindRecordsPerTick) {
    EXPECT_TRUE(
        platform::StartProcedure([records_per_tick] { RunFindWindow(records_per_tick); }, 50000));
    EXPECT_TRUE(driver_->WaitUntilIdle());
    return driver_->FindWindow(kFindLabel);
  }

  std::string Status(WindowId window) {
    return driver_->Read(window).Control(field::Status)->Text();
  }
  int Progress(WindowId window) {
    return static_cast<int>(
        platform::AsInteger(driver_->Read(window).Control(field::Progress)->Get(Property::Value)));
  }
  // A search reads a batch of records at each tick of the window's timer, so a running timer means
  // a running search.
  bool Searching(WindowId window) { return driver_->Read(window).timer > 0; }

  // Types the words and Return, then lets the timer run until the search ends.
  std::vector<std::vector<std::string>> Find(WindowId window, const std::string& words) {
    EXPECT_TRUE(driver_->TypeInto(window, field::Words, words));
    // Typing them searched already; Return searches again.
    EXPECT_TRUE(driver_->PressEnter(window, field::Words));
    // The tests fire the timer themselves, so no search depends on real time. The limit turns a
    // search that never ends into a failure below instead of a hang.
    for (int tick = 0; tick < 1000 && Searching(window); ++tick) {
      EXPECT_TRUE(driver_->FireTimer(window));
    }
    EXPECT_FALSE(Searching(window));
    return driver_->Read(window).ListTexts(field::Matches);
  }

  // Many tests end with the find window still open, so the runtime is shut down first. The form is
  // then taken back because its registration outlives the test object: a later test that expects
  // the Change button disabled would find it enabled.
  void TearDown() override {
    platform::Runtime::Current().Shutdown();
    RegisterUpdateForm(CatalogueFileId::kRecordings, nullptr);
    ProcedureTest::TearDown();
  }
};

TEST_F(FindWindowTest, FindsEveryWordInARecordingOrItsChildrenWhateverTheCaseAndAccents) {
  Write(SmallCatalogue());
  const WindowId window = Start();
  ASSERT_NE(window, 0);
  struct Case {
    std::string words;
    std::vector<std::vector<std::string>> rows;
  };
  // The last column says where the words were found, and a word is given one place even if it has
  // more: "blue" is also in track 3 and "together" in track 1, yet just the title and the notes
  // are named.
  const Case cases[] = {
      // only in a track title
      {"SUN", {{"Abbey Road", "The Beatles", "track 7: Here Comes the Sun"}}},
      // only in a performer's notes
      {"beats", {{"Homogenic", "Bj\xF6rk", "performer Mark Bell notes: producer of the beats"}}},
      // two words in different fields of one recording
      {"columbia coltrane",
       {{"Kind of Blue", "Miles Davis", "label: Columbia; performer: John Coltrane"}}},
      // accented words found unaccented
      {"bjork joga", {{"Homogenic", "Bj\xF6rk", "artist: Bj\xF6rk; track 2: J\xF3ga"}}},
      // one in each of two recordings is no match
      {"harrison coltrane", {}},
      {"blue", {{"Kind of Blue", "Miles Davis", "title: Kind of Blue"}}},
      {"together", {{"Abbey Road", "The Beatles", "notes: Last recorded together"}}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(Find(window, test.words), test.rows) << test.words;
    // Progress reaches 100 for the search without a match too.
    EXPECT_EQ(Progress(window), 100) << test.words;
  }
  // This is the status of the last case, "together", so it depends on the order of the table.
  EXPECT_EQ(Status(window), "1 recording found");
  Find(window, "harrison coltrane");
  EXPECT_EQ(Status(window), "Nothing found");
  // Blanks hold no word, so there is nothing to search and the status asks for words instead.
  Find(window, "   ");
  EXPECT_EQ(Status(window), "Type the words to find");
  EXPECT_FALSE(driver_->Read(window).Control(field::Browse)->Enabled());
}

TEST_F(FindWindowTest, TheMatchesFollowTheWordsAsTheyAreTypedWithoutFind) {
  Write(SmallCatalogue());
  const WindowId window = Start();
  ASSERT_NE(window, 0);
  struct Case {
    std::string typed;  // the entry after one more key
    std::vector<std::string> titles;
  };
  // The words are found inside longer ones: "ha" is in "What". Two of them may also share a word,
  // as "ha" and "wh" both do there. Each case edits the text of the one before it, so the order
  // matters.
  const Case cases[] = {
      {"h", {"Kind of Blue", "Homogenic", "Abbey Road"}},
      {"ha", {"Kind of Blue", "Abbey Road"}},  // "So What", "Harrison"
      {"har", {"Abbey Road"}},
      {"ha", {"Kind of Blue", "Abbey Road"}},  // a backspace
      {"ha s", {"Kind of Blue", "Abbey Road"}},
      {"ha wh", {"Kind of Blue"}},
      {"ha wh ", {"Kind of Blue"}},  // a blank alone does not search again
  };
  for (const Case& test : cases) {
    // The status of the search before is kept, to show that a blank at the end leaves it as it
    // was.
    const std::string before = Status(window);
    // This changes the entry without Return or the Find button, unlike the Find helper above.
    ASSERT_TRUE(driver_->ChangeControl(window, field::Words, Property::Text, test.typed));
    if (test.typed.back() == ' ') {
      EXPECT_FALSE(Searching(window));
      EXPECT_EQ(Status(window), before);
    } else {
      EXPECT_TRUE(Searching(window)) << test.typed << ": the edit alone starts the search";
    }
    // After the blank no search runs, so the loop does nothing and the titles compared are those
    // of the search before.
    for (int tick = 0; tick < 100 && Searching(window); ++tick) {
      ASSERT_TRUE(driver_->FireTimer(window));
    }
    std::vector<std::string> titles;
    for (const auto& row : driver_->Read(window).ListTexts(field::Matches))
      titles.push_back(row.at(0));
    EXPECT_EQ(titles, test.titles) << test.typed;
  }
  EXPECT_EQ(Status(window), "1 recording found");
  // Leaving the words as they are searches nothing.
  ASSERT_TRUE(driver_->TypeInto(window, field::Words, "ha wh"));
  // The entry held "ha wh " with a blank at its end, so its text did change here. It is the words
  // that are compared, and they are the same.
  EXPECT_FALSE(Searching(window));
  // Find searches again, for the keyboard.
  ASSERT_TRUE(driver_->PressButton(window, field::Find));
  EXPECT_TRUE(Searching(window));
}

TEST_F(FindWindowTest, CancelHalfwayStopsWithTheMatchesFoundSoFar) {
  const std::vector<DemoRecording> catalogue = demo::GenerateDemoCatalogue();
  Write(catalogue);
  const demo::DemoCounts counts = demo::CountsOf(catalogue);
  constexpr int kPerTick = 50;
  // A small batch spreads the search over many ticks, which leaves room to stop it in the middle.
  const WindowId window = Start(kPerTick);
  // Every recording has an "e" somewhere: the whole catalogue matches.
  const auto all = Find(window, "e");
  // This holds only while the demo catalogue has no more recordings than kMostMatchesShown, since
  // the list stops there.
  ASSERT_EQ(static_cast<int64_t>(all.size()), counts.recordings);

  // The entry holds "e" already, so typing it starts nothing and the Find button starts the second
  // search.
  ASSERT_TRUE(driver_->TypeInto(window, field::Words, "e"));
  ASSERT_TRUE(driver_->PressButton(window, field::Find));
  // Into the recordings, which are read last, half of them read.
  const int64_t ticks = (counts.tracks + counts.performers + counts.recordings / 2) / kPerTick;
  // With 1000 tracks, 500 performers and 200 recordings, for example, this would be (1000 + 500 +
  // 100) / 50 = 32 ticks. Stopping among the tracks or performers could leave the list empty, as
  // the recordings are still to be read.
  for (int64_t tick = 0; tick < ticks; ++tick) ASSERT_TRUE(driver_->FireTimer(window));
  ASSERT_TRUE(Searching(window));
  EXPECT_TRUE(driver_->Read(window).Control(field::Cancel)->Enabled());
  ASSERT_TRUE(driver_->PressButton(window, field::Cancel));
  const auto partial = driver_->Read(window).ListTexts(field::Matches);
  const int progress = Progress(window);
  EXPECT_FALSE(Searching(window));
  // All tracks and performers and half of the recordings are more than half of the records, hence
  // the lower bound.
  EXPECT_GT(progress, 50);
  EXPECT_LT(progress, 100);
  ASSERT_GT(partial.size(), 0u);
  ASSERT_LT(partial.size(), all.size());
  // The matches so far must be the first ones of the full list, in the same order. std::equal
  // reads as many rows from `all` as `partial` has, which the check above has shown to be there.
  EXPECT_TRUE(std::equal(partial.begin(), partial.end(), all.begin()));
  EXPECT_EQ(Status(window),
            "Search cancelled: " + std::to_string(partial.size()) + " recordings found so far");
  EXPECT_FALSE(driver_->Read(window).Control(field::Cancel)->Enabled());
  // Nothing more is read after Cancel.
  ASSERT_TRUE(driver_->FireTimer(window));
  EXPECT_EQ(driver_->Read(window).ListTexts(field::Matches), partial);
  EXPECT_EQ(Progress(window), progress);
}

TEST_F(FindWindowTest, ASearchOverAStaleIndexGoesOnPastTheShownMatchesToBuildTheIndex) {
  // Since "e" matches any demo recording, 100 more than can be shown make sure that the list is
  // full before the search is done.
  Write(demo::GenerateDemoCatalogue(3, kMostMatchesShown + 100));
  // Without the index file the search has to read the records themselves, and to build the index
  // as it goes.
  std::filesystem::remove(kWordIndexFileName);
  const WindowId window = Start();
  const auto rows = Find(window, "e");
  EXPECT_EQ(rows.size(), static_cast<std::size_t>(kMostMatchesShown));
  EXPECT_EQ(Status(window), "The first " + std::to_string(kMostMatchesShown) +
                                " recordings found are shown: more words find fewer");
  // The window is closed and its procedure has ended before the index is looked at from another
  // one.
  ASSERT_TRUE(driver_->CloseWindow(window));
  ASSERT_TRUE(driver_->WaitUntilIdle());
  bool current = false;
  // The files and the index are opened inside a procedure, the three catalogue files before the
  // index that is checked against them. A search that stopped at the last match shown would leave
  // the index unfinished, and `current` would stay false.
  RunProcedure([&] {
    FileUse recordings(CatalogueFileId::kRecordings);
    FileUse performers(CatalogueFileId::kPerformers);
    FileUse tracks(CatalogueFileId::kTracks);
    WordIndexUse use;
    current = use.Usable() && WordIndexCurrent();
  });
  EXPECT_TRUE(current);
}

TEST_F(FindWindowTest, TheHighlightedMatchShowsItsCover) {
  Write(SmallCatalogue());
  std::filesystem::create_directories("covers");
  // The cover is found by the recording's number, 3 for "Abbey Road". The stream is a temporary
  // and is closed at the end of this statement, before the window looks for the file.
  std::ofstream("covers/3.png") << "not read as an image here";
  const WindowId window = Start();
  ASSERT_NE(window, 0);
  const auto cover = [&] { return driver_->Read(window).Control(field::Cover)->Text(); };
  EXPECT_EQ(cover(), "");
  ASSERT_EQ(Find(window, "abbey").size(), 1u);
  EXPECT_EQ(cover(), "covers/3.png");
  // Recording 2 has no cover file, so the picture of the match before must go away and not stay.
  ASSERT_EQ(Find(window, "homogenic").size(), 1u);
  EXPECT_EQ(cover(), "");
  ASSERT_EQ(Find(window, "nowhere at all").size(), 0u);
  EXPECT_EQ(cover(), "");
}

TEST_F(FindWindowTest, AMatchOpensTheBrowseOnItsRecording) {
  std::vector<DemoRecording> catalogue = demo::GenerateDemoCatalogue(7, 60);
  // Index 40 gets number 41, the number looked for in the browse at the end. It lies well inside
  // the 60 recordings, so a browse that merely opened on its first row would fail.
  catalogue[40] = Recording(41, "Needle", "Nobody", "", "", {}, {"Haystack"});
  Write(catalogue);
  const WindowId window = Start();
  ASSERT_EQ(Find(window, "haystack").size(), 1u);
  // Rows are counted from 1 here, and so is the Selected property read below.
  ASSERT_TRUE(driver_->ChooseRow(window, field::Matches, 1));
  ASSERT_TRUE(driver_->PressKey(window, field::Matches, platform::MouseKey::LeftDouble));
  const WindowId browse = driver_->FindWindow(kBrowseRecordingsLabel);
  ASSERT_NE(browse, 0);
  const platform::WindowSnapshot shown = driver_->Read(browse);
  const auto rows = shown.ListTexts(browse_recordings::List);
  const auto highlighted =
      platform::AsInteger(shown.Control(browse_recordings::List)->Get(Property::Selected));
  // The range is checked before the row is used as an index: with nothing highlighted, highlighted
  // - 1 would become a huge unsigned number.
  ASSERT_GE(highlighted, 1);
  ASSERT_LE(highlighted, static_cast<int64_t>(rows.size()));
  const auto& row = rows[static_cast<std::size_t>(highlighted - 1)];
  EXPECT_EQ(row[0], "Needle");
  // Column 8 of the browse list holds the reference number as text.
  EXPECT_EQ(std::stoi(row[8]), 41);
}

// Stands in for the recording form: renames and renumbers the recording it
// was given.
void RenamingForm() {
  // The record to change is already in the Recordings() buffer when the form is called, so it is
  // written back without being read first. Completed is answered only if the write succeeded, and
  // Finish is reached on each path.
  platform::ProcedureCall call;
  if (call.request == platform::Request::Change) {
    AssignText(Recordings().record.title, "Renamed");
    // The small catalogue uses 1 to 3, so 9 clashes with none of them.
    Recordings().record.reference_number = 9;
    if (driver::Perform(Recordings().block, driver::op::kPut).ok())
      call.response = platform::Response::Completed;
  }
  call.Finish();
}

TEST_F(FindWindowTest, ChangeOpensTheFormOnTheMatchAndShowsWhatItWrote) {
  Write(SmallCatalogue());
  const WindowId window = Start();
  ASSERT_EQ(Find(window, "hammer").size(), 1u);
  // No form is registered yet, so Change stays disabled even with a match highlighted.
  EXPECT_FALSE(driver_->Read(window).Control(field::Change)->Enabled());

  RegisterUpdateForm(CatalogueFileId::kRecordings, &RenamingForm);
  // The search is run again after the registration, and the button is looked at after that.
  ASSERT_EQ(Find(window, "hammer").size(), 1u);
  ASSERT_TRUE(driver_->Read(window).Control(field::Change)->Enabled());
  ASSERT_TRUE(driver_->PressButton(window, field::Change));
  // The row shows the new title without a new search.
  EXPECT_EQ(driver_->Read(window).ListTexts(field::Matches)[0][0], "Renamed");
  // The match follows the recording to its new number.
  ASSERT_TRUE(driver_->PressButton(window, field::Browse));
  const WindowId browse = driver_->FindWindow(kBrowseRecordingsLabel);
  ASSERT_NE(browse, 0);
  const platform::WindowSnapshot shown = driver_->Read(browse);
  const auto highlighted =
      platform::AsInteger(shown.Control(browse_recordings::List)->Get(Property::Selected));
  ASSERT_GE(highlighted, 1);
  const auto row =
      shown.ListTexts(browse_recordings::List)[static_cast<std::size_t>(highlighted - 1)];
  // The recording was number 3 when it was found. A match that kept that number would lead the
  // browse to a recording that is no longer there.
  EXPECT_EQ(row[0], "Renamed");
  EXPECT_EQ(std::stoi(row[8]), 9);
  // What the form wrote is in the file.
  EXPECT_EQ(Find(window, "renamed").size(), 1u);
}

}  // namespace
}  // namespace songloft::app
