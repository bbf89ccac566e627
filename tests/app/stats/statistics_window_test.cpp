// The statistics window over a small catalogue whose figures are worked
// out by hand below, driven through the test driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/OpenSharedFile.h"
#include "app/demo/DemoCatalogue.h"
#include "app/stats/CatalogueStatistics.h"
#include "app/stats/StatisticsWindow.h"
#include "driver/OperationCodes.h"
#include "platform/Chart.h"
#include "platform/Window.h"
#include "support/CatalogueFixture.h"
#include "values/Dates.h"
#include "values/PackedDecimal.h"

namespace songloft::platform {
// GoogleTest finds this through the argument's namespace, so it must stand in songloft::platform.
// Without it a failed comparison would show a figure's raw bytes.
void PrintTo(const ChartFigure& figure, std::ostream* out) {
  *out << "{" << figure.label << ", " << figure.value << ", " << figure.text << "}";
}
}  // namespace songloft::platform

namespace songloft::app {
namespace {

using platform::ChartFigure;
using platform::Property;
using platform::WindowId;
namespace field = statistics_window;

// Builds one recording with just the fields the statistics depend on; the other texts are set to
// empty. The price is given as digits without a point, and with two decimals "1250" is 12.50. The
// tracks differ in nothing but their seconds.
demo::DemoRecording Recording(int32_t number, std::string format, std::string category,
                              std::string artist, int16_t length, int32_t purchased,
                              std::string price, std::vector<int16_t> track_seconds) {
  demo::DemoRecording recording;
  RecordingsRecord& record = recording.record;
  record.reference_number = number;
  AssignText(record.title, "Title " + std::to_string(number));
  AssignText(record.artist, artist);
  AssignText(record.label, "");
  AssignText(record.recording_number, "");
  AssignText(record.speed, "");
  AssignText(record.tape_type, "");
  AssignText(record.dolby, "");
  AssignText(record.stereo, "");
  AssignText(record.cd_recording_type, "");
  AssignText(record.format, format);
  AssignText(record.category, category);
  record.length = length;
  record.purchase_date = purchased;
  values::WritePackedDecimal(values::Decimal{false, price, 2}, record.price, sizeof record.price, 2,
                             values::SignKind::Leading);
  for (const int16_t seconds : track_seconds) {
    demo::DemoTrack track;
    track.title = "Track";
    track.seconds = seconds;
    recording.tracks.push_back(track);
  }
  return recording;
}

// Worked out by hand (formats in the order the form offers them):
//   formats     CD 2 (1 and 2), CASSETTE 1 (4), ALBUM 1 (3)
//   categories  JAZZ 3, ROCK 1
//   years       1999: 2 (1 and 4), 2001: 1 (2), not known: 1 (3)
//   time        1 has its length, 1:00:00 (its tracks do not count); 2 has
//               none, its tracks' 300 + 400 + 500 s = 0:20:00; 3 has
//               neither, 0; 4 0:30:00; in all 1:50:00, CD 1:20:00
//   price       12.50 + 0 + 20.00 + 7.25 = 39.75 over 3 priced: 13.25
//   artists     Miles Davis 2, then Bill Evans and The Beatles 1 each
std::vector<demo::DemoRecording> KnownCatalogue() {
  // Each special case has one recording to carry it: 1 has tracks whose 300 seconds disagree with
  // its length, 2 has tracks but no length and no price, and 3 has neither length, tracks nor
  // date.
  return {
      Recording(1, "CD", "JAZZ", "Miles Davis", 3600, values::Date(3, 5, 1999), "1250", {100, 200}),
      Recording(2, "CD", "ROCK", "Miles Davis", 0, values::Date(1, 1, 2001), "0", {300, 400, 500}),
      Recording(3, "ALBUM", "JAZZ", "Bill Evans", 0, 0, "2000", {}),
      Recording(4, "CASSETTE", "JAZZ", "The Beatles", 1800, values::Date(12, 31, 1999), "725", {}),
  };
}

// Stands in for the view's chart output: keeps what it was asked.
class RecordingOutput : public platform::ChartOutput {
 public:
  // The empty result stands for success: the window then reports the chart as saved, which the
  // saving test expects to read in a message box.
  std::string SavePicture(const platform::ChartPicture& chart, const std::string& path) override {
    std::lock_guard guard(mutex);
    saved.push_back(chart);
    paths.push_back(path);
    return "";
  }
  platform::PrintOutcome Print(const platform::ChartPicture& chart,
                               const std::string& job_name) override {
    std::lock_guard guard(mutex);
    printed.push_back(chart);
    jobs.push_back(job_name);
    // A printed outcome lets the window carry on as after a successful print, with nothing sent to
    // a printer.
    platform::PrintOutcome outcome;
    outcome.printed = true;
    return outcome;
  }
  // Guards the four lists below, which the window's procedure fills from its own thread while the
  // test reads them. A test must let go of it before pressing a button that saves or prints, or
  // that call would wait for it.
  std::mutex mutex;
  std::vector<platform::ChartPicture> saved, printed;
  std::vector<std::string> paths, jobs;
};

class StatisticsWindowTest : public testing::ProcedureTest {
 protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    std::string error;
    // Written before any window opens. A failed assertion in SetUp keeps the test's body from
    // running on a catalogue that is not there.
    ASSERT_TRUE(demo::WriteDemoCatalogue(KnownCatalogue(), error)) << error;
  }
  void TearDown() override {
    platform::Runtime::Current().Shutdown();
    // A test's output is a local of its body, so the pointer is cleared here before another test
    // can start with it.
    platform::InstallChartOutput(nullptr);
    ProcedureTest::TearDown();
  }
  // Gives the open window, with its first activation already used up, so the next Activate a test
  // makes counts as regaining the focus. The result is 0 when no window was found, which the tests
  // check before reading from it.
  WindowId Start() {
    EXPECT_TRUE(platform::StartProcedure(&ShowStatistics, 50000));
    EXPECT_TRUE(driver_->WaitUntilIdle());
    const WindowId window = driver_->FindWindow(kStatisticsLabel);
    // A view activates a window as it opens; that is no regain of the focus.
    EXPECT_TRUE(driver_->Activate(window));
    return window;
  }
  // Charts are counted from 0 and their controls have consecutive numbers from FirstChart. The
  // tabs of the sheet count from 1, so chart 1 is on tab 2.
  std::vector<ChartFigure> Figures(WindowId window, int chart) {
    const platform::WindowSnapshot shown = driver_->Read(window);
    return platform::ChartFigures(shown.Control(field::FirstChart + chart)->rows);
  }
  std::string Title(WindowId window, int chart) {
    return driver_->Read(window).Control(field::FirstChart + chart)->Text();
  }
};

TEST_F(StatisticsWindowTest, TheChartsShowTheFiguresWorkedOutByHand) {
  const WindowId window = Start();
  ASSERT_NE(window, 0);
  using Shown = std::vector<ChartFigure>;
  // The order is that of the form's formats, not of the counts: CASSETTE stands before ALBUM
  // although both have 1.
  EXPECT_EQ(Figures(window, 0), (Shown{{"CD", 2, "2"}, {"CASSETTE", 1, "1"}, {"ALBUM", 1, "1"}}));
  EXPECT_EQ(Figures(window, 1), (Shown{{"JAZZ", 3, "3"}, {"ROCK", 1, "1"}}));
  EXPECT_EQ(Figures(window, 2), (Shown{{"1999", 2, "2"}, {"2001", 1, "1"}, {"not known", 1, "1"}}));
  EXPECT_EQ(Title(window, 3), "Playing time by format, in hours: 1:50:00 in all");
  // The value is in hours and compared exactly, so it is written as the division itself: 3600 +
  // 1200 = 4800 seconds. ALBUM has no playing time yet still keeps its place with a 0.
  EXPECT_EQ(Figures(window, 3), (Shown{{"CD", 4800.0 / 3600, "1:20:00"},
                                       {"CASSETTE", 0.5, "0:30:00"},
                                       {"ALBUM", 0, "0:00:00"}}));
  EXPECT_EQ(Title(window, 4), "Price by format: 39.75 in all, 13.25 on average");
  EXPECT_EQ(Figures(window, 4),
            (Shown{{"CD", 12.5, "12.50"}, {"CASSETTE", 7.25, "7.25"}, {"ALBUM", 20, "20.00"}}));
  EXPECT_EQ(Figures(window, 5),
            (Shown{{"Miles Davis", 2, "2"}, {"Bill Evans", 1, "1"}, {"The Beatles", 1, "1"}}));
  EXPECT_EQ(driver_->Read(window).Control(field::Summary)->Text(),
            "4 recordings; playing time 1:50:00; price 39.75 in all, 13.25 on average over the 3 "
            "with a price");
}

TEST_F(StatisticsWindowTest, TheFiguresAreGatheredAgainWhenTheWindowGainsTheFocus) {
  const WindowId window = Start();
  ASSERT_NE(window, 0);
  // Another program adds a recording meanwhile.
  {
    // A control block of its own on the same file, as another program would have. It is opened
    // shared, because the window is up meanwhile.
    RecordingsFile other(kRecordingsDeclaration);
    ASSERT_EQ(driver::Perform(other.block, driver::op::kOpen, {kSharedOpenMode}).error, 0);
    // Just the record is taken from the built recording; the notes are a separate buffer and are
    // filled with spaces before the add.
    other.record =
        Recording(5, "CD", "POP", "Bill Evans", 600, values::Date(6, 1, 2001), "1000", {}).record;
    other.Notes().assign(kRecordingNotesSize, ' ');
    EXPECT_EQ(driver::Perform(other.block, driver::op::kAdd).error, 0);
    driver::Perform(other.block, driver::op::kClose);
  }
  // The added recording is in the file by now, yet the window still shows 2. This proves that the
  // change below comes from regaining the focus.
  ASSERT_EQ(Figures(window, 0)[0], (ChartFigure{"CD", 2, "2"}));
  ASSERT_TRUE(driver_->Activate(window));
  EXPECT_EQ(Figures(window, 0)[0], (ChartFigure{"CD", 3, "3"}));
  // Bill Evans now has 2, level with Miles Davis, and comes first, as an order by name among
  // equals would have it.
  EXPECT_EQ(Figures(window, 5)[0], (ChartFigure{"Bill Evans", 2, "2"}));
  // 39.75 + 10.00 = 49.75 over four priced recordings is 12.4375, shown rounded as 12.44.
  EXPECT_EQ(Title(window, 4), "Price by format: 49.75 in all, 12.44 on average");
}

TEST_F(StatisticsWindowTest, TheChartShownIsSavedAndPrintedWithItsFigures) {
  RecordingOutput output;
  platform::InstallChartOutput(&output);
  const WindowId window = Start();
  ASSERT_NE(window, 0);
  driver_->AnswerMessageBoxes({platform::Button::Ok});
  // The person names the picture's file, offered in their documents folder;
  // a cancelled dialog saves nothing.
  const std::string chosen = (folder_ / "chosen.png").string();
  // The answers are used in order: the first Save meets a cancelled dialog and the second gets the
  // chosen path. Both are queued before a button is pressed.
  driver_->AnswerFileDialogs({std::nullopt, platform::FileChoice{chosen, 0}});
  ASSERT_TRUE(driver_->ChooseTab(window, field::Sheet, 2));
  ASSERT_TRUE(driver_->PressButton(window, field::Save));
  {
    // The lock is held in a block of its own so that it is released before Save is pressed again;
    // SavePicture needs the same mutex.
    std::lock_guard guard(output.mutex);
    EXPECT_TRUE(output.saved.empty());
  }
  ASSERT_TRUE(driver_->PressButton(window, field::Save));
  const auto dialogs = driver_->FileDialogsShown();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].mode, platform::FileDialogMode::Save);
  EXPECT_EQ(dialogs[1].start, platform::StartFolder::Documents);
  // The suggested name follows the chart on the shown tab: tab 2 is the category chart.
  EXPECT_EQ(dialogs[1].file_name, "STATISTICS_CATEGORY.png");
  ASSERT_TRUE(driver_->ChooseTab(window, field::Sheet, 5));
  ASSERT_TRUE(driver_->PressButton(window, field::Print));
  // No button is pressed after this point, so the lock can be kept to the end of the test.
  std::lock_guard guard(output.mutex);
  ASSERT_EQ(output.saved.size(), 1u);
  EXPECT_EQ(output.saved[0].title, "Recordings by category");
  EXPECT_EQ(output.saved[0].figures, Figures(window, 1));
  EXPECT_EQ(output.paths[0], chosen);
  ASSERT_EQ(output.printed.size(), 1u);
  // Tab 5 shows chart 4, the price chart, and its printed title has to be the one on screen,
  // totals included.
  EXPECT_EQ(output.printed[0].title, Title(window, 4));
  EXPECT_EQ(output.jobs[0], "STATISTICS_PRICE");
  const auto boxes = driver_->MessageBoxesShown();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front().text, "The chart was saved to " + output.paths[0]);
}

TEST(StatisticsTexts, PlayingTimesAndMoneyAreWrittenInFull) {
  // 3909 seconds are 1 hour (3600), 5 minutes (300) and 9 seconds. Hours are neither padded nor
  // wrapped at a day, so 360001 seconds give 100:00:01.
  EXPECT_EQ(PlayingTimeText(0), "0:00:00");
  EXPECT_EQ(PlayingTimeText(3909), "1:05:09");
  EXPECT_EQ(PlayingTimeText(100 * 3600 + 1), "100:00:01");
  EXPECT_EQ(MoneyText(0), "0.00");
  // The amount is in hundredths, so 5 is 0.05: the zeros before it have to be written. Thousands
  // are grouped, and a minus sign stands before the first digit.
  EXPECT_EQ(MoneyText(5), "0.05");
  EXPECT_EQ(MoneyText(123456789), "1,234,567.89");
  EXPECT_EQ(MoneyText(-100050), "-1,000.50");
}

}  // namespace
}  // namespace songloft::app
