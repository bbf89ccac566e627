// MAIN and its frame, driven through the test driver.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "app/shell/FrameClock.h"
#include "app/shell/FrameDefinition.h"
#include "app/shell/Main.h"
#include "app/shell/StartUp.h"
#include "platform/GlobalRequest.h"
#include "platform/TestDriver.h"
#include "platform/Window.h"
#include "storage/pager/InternalError.h"
#include "values/Dates.h"

namespace songloft::app {
namespace {

using platform::TestDriver;
using platform::WindowId;

// Starts MAIN as a procedure, acts on its frame through the test driver, and reads back status
// texts, menu states and open windows. RunningMain does the starting and, in its destructor, the
// shutting down, so each test has a fresh frame. The clock is read from two atomics that a test
// sets before the start or before firing the timer. These and the other globals keep their values
// from one test to the next, so a test that relies on one sets it first.
std::atomic<std::int32_t> fixed_today{0};
std::atomic<std::int32_t> fixed_time{0};
// Reaches MAIN through setup.clock. A newly stored serial shows in the frame once its timer fires.
std::int32_t FixedToday() {
  return fixed_today;
}
std::int32_t FixedTime() {
  return fixed_time;
}

// Guards copy_threads, which several copies may fill at once while the test's thread reads it.
std::mutex copies_mutex;
// A set, so two copies on the same thread would count as one. The ids can be told apart only while
// both threads live, as a finished thread's id may be used again.
std::set<std::thread::id> copy_threads;

// Stands in for a procedure the menu starts: a window of its own that
// closes when asked.
void CopyProcedure() {
  {
    // Held for the insertion alone. Kept through the Accept loop, it would block a second copy and
    // the test's own look at the set.
    std::lock_guard guard(copies_mutex);
    copy_threads.insert(std::this_thread::get_id());
  }
  platform::WindowDefinition definition;
  definition.label = "COPY";
  platform::Window window(definition);
  window.Open();
  // Nothing to handle: Accept turns false once the window is closed, and returning then ends the
  // procedure.
  while (window.Accept()) {
  }
}

std::atomic<bool> splash_saw_frame{true};
// Shares its name with a function of the app namespace, which RunningMain reaches by writing app::
// in front; a bare name would find this one.
void SplashProcedure() {
  splash_saw_frame = platform::Runtime::Current().Frame() != 0;
}

// The date picture pads its text to its width; what matters is what shows.
std::string Shown(std::string text) {
  // In "Friday  " the last letter is at 5, so the text is cut from 6. For a text of blanks alone
  // find_last_not_of gives npos, and npos + 1 wraps to 0, which leaves an empty string.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The driver is a member, so it exists before the constructor's body starts MAIN and is still
// there while the destructor's body shuts the runtime down. The constructor uses EXPECT because
// ASSERT returns from its function, which a constructor does not allow. A frame that was not found
// leaves 0 in frame, so tests check that first where it matters.
struct RunningMain {
  explicit RunningMain(MainSetup setup, bool fixed_clock = true) {
    // The welcome window has tests of its own; here it would wait for CONTINUE.
    if (setup.splash == app::SplashProcedure()) setup.splash = nullptr;
    // Passing false keeps the program's own clock, which the time zone test needs.
    if (fixed_clock) setup.clock = {&FixedToday, &FixedTime};
    // The lambda holds its own copy of setup, since MAIN goes on running after this constructor
    // and its parameter are gone.
    EXPECT_TRUE(platform::StartProcedure([setup] { RunMain(setup); }, kLargeStack));
    // The frame can be looked up only when MAIN has opened it and is waiting for events.
    EXPECT_TRUE(driver.WaitUntilIdle());
    frame = driver.FindWindow(kFrameLabel);
  }
  ~RunningMain() { platform::Runtime::Current().Shutdown(); }
  TestDriver driver;
  WindowId frame = 0;
};

// The real setup with two entries replaced, so About and Browse Recordings both open a window
// labelled COPY.
MainSetup TestSetup() {
  MainSetup setup = ProgramSetup();
  for (FrameCommand& command : setup.commands) {
    // The started procedures stand in for the real ones, which have tests of their own.
    if (command.field == FrameMenu::About || command.field == FrameMenu::BrowseRecordings) {
      command.entry = &CopyProcedure;
    }
  }
  return setup;
}

TEST(MainFrame, TheTimerPeriodIsKeptFromOneToAHundredElseBecomesAHundred) {
  struct Case {
    std::optional<int> defined;
    int expected;
  };
  // Values from 1 to 100 pass unchanged; 0, -5 and 101 all give 100. An absent timer is nullopt,
  // which the direct call below passes as 0 with the same result.
  const Case cases[] = {{std::nullopt, 100}, {0, 100},   {-5, 100},    {1, 1}, {50, 50},
                        {100, 100},          {101, 100}, {100000, 100}};
  for (const Case& test : cases) {
    MainSetup setup = ProgramSetup();
    setup.definition_timer = test.defined;
    // Built anew for each row and destroyed at the end of it, so the previous MAIN is shut down
    // before the next one starts.
    RunningMain main(setup);
    ASSERT_NE(main.frame, 0);
    EXPECT_EQ(main.driver.Read(main.frame).timer, test.expected) << test.defined.value_or(0);
    EXPECT_EQ(FrameTimerPeriod(test.defined.value_or(0)), test.expected);
  }
}

TEST(MainFrame, TheClockNamesTheWeekdayAndWritesOnlySectionsOneAndTwo) {
  struct Case {
    std::int32_t serial;
    const char* weekday;
  };
  // The weekday is the serial modulo 7 with Sunday as 0: 7 gives 0, 8 gives 1 and 13 gives 6.
  // Negative serials must wrap upwards: C++ makes -1 % 7 equal -1, yet the day wanted is 6,
  // Saturday.
  const Case cases[] = {{7, "Sunday"},
                        {70000, "Sunday"},
                        {values::Date(2, 5, 1999), "Friday"},
                        {8, "Monday"},
                        {13, "Saturday"},
                        {-7, "Sunday"},
                        {-1, "Saturday"},
                        {values::Date(1, 1, 2000), "Saturday"}};
  for (const Case& test : cases) {
    EXPECT_EQ(WeekdayName(test.serial), test.weekday) << test.serial;
    EXPECT_GE(WeekdayNumber(test.serial), 0);
    EXPECT_LE(WeekdayNumber(test.serial), 6);
  }

  // Set before MAIN starts, because the frame already shows the date and time when it opens,
  // before any tick.
  fixed_today = values::Date(2, 5, 1999);
  fixed_time = values::BuildTime(9, 5, 0, 0);
  RunningMain main(ProgramSetup());
  EXPECT_EQ(Shown(main.driver.StatusText(main.frame, 1)), "Friday, February  5, 1999");
  EXPECT_EQ(main.driver.StatusText(main.frame, 2), " 9:05AM");
  // The clock must leave these sections alone; the third carries the notice of a wait for another
  // program.
  EXPECT_EQ(main.driver.StatusText(main.frame, 3), "");
  EXPECT_EQ(main.driver.StatusText(main.frame, 4), "");

  fixed_today = 7 * 10000;  // a Sunday
  fixed_time = values::BuildTime(12, 30, 0, 0);
  ASSERT_TRUE(main.driver.FireTimer(main.frame));
  // rfind with position 0 matches only at the start, so this asks whether the text begins with the
  // weekday and leaves the rest of the date open.
  EXPECT_EQ(main.driver.StatusText(main.frame, 1).rfind("Sunday, ", 0), 0u)
      << main.driver.StatusText(main.frame, 1);
  EXPECT_EQ(main.driver.StatusText(main.frame, 2), "12:30PM");
}

// The Auckland test expects 01:00 plus 13 hours, which is 14:00 on the same Tuesday, shown as "
// 2:00PM".
std::chrono::system_clock::time_point OneInTheMorningUtc() {
  using namespace std::chrono;
  return sys_days{year{2027} / January / 5} + hours{1};
}

// The program's own clock, in a zone far from UTC: Auckland, 13 hours ahead
// in January, shows the afternoon of the same day.
// A wait for another program that lasts shows in the third section of the
// status bar until it ends.
TEST(MainFrame, AWaitForAnotherProgramShowsInTheStatusBarUntilItEnds) {
  RunningMain main(ProgramSetup());
  ASSERT_NE(main.frame, 0);
  // The file is noted before the wait is told, as the message takes its name from here. Only the
  // last part of the path is shown.
  storage::NoteFileInUse("/data/RECORDINGS.PGF");
  TellWaitForAnotherProgram(os::WaitEvent::kWaiting, os::kWaitNoticeMilliseconds);
  EXPECT_EQ(main.driver.StatusText(main.frame, kWaitStatusSection),
            "Waiting for another program to finish with RECORDINGS.PGF ...");
  TellWaitForAnotherProgram(os::WaitEvent::kEnded, 2 * os::kWaitNoticeMilliseconds);
  EXPECT_EQ(main.driver.StatusText(main.frame, kWaitStatusSection), "");
}

// Changes the zone and the instant source of the whole process, so both are put back at the end
// for the tests that follow.
TEST(MainFrame, TheClockShowsTheDateAndTimeOfTheMachinesZone) {
  const char* const was = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer from getenv. The pointer itself is later
  // compared with null only, to tell an unset TZ from an empty one.
  const std::string zone = was != nullptr ? was : "";
  ::setenv("TZ", "Pacific/Auckland", 1);
  ::tzset();
  values::SetInstantSource(&OneInTheMorningUtc);
  {
    // Lives in a block of its own, so MAIN is shut down before the instant source and the zone
    // change back.
    RunningMain main(ProgramSetup(), false);
    EXPECT_EQ(Shown(main.driver.StatusText(main.frame, 1)), "Tuesday, January  5, 2027");
    EXPECT_EQ(main.driver.StatusText(main.frame, 2), " 2:00PM");
  }
  values::SetInstantSource(nullptr);
  if (was != nullptr) {
    ::setenv("TZ", zone.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST(MainFrame, TheTimeOfDayUsesATwelveHourClock) {
  struct Case {
    int hours;
    int minutes;
    const char* shown;
  };
  // Hour 0 shows as 12 AM and hour 12 as 12 PM; from 13 on, 12 is taken off, so 13:07 becomes "
  // 1:07PM". A one-digit hour gets a leading blank, which keeps each text seven characters wide.
  const Case cases[] = {{0, 0, "12:00AM"},  {9, 5, " 9:05AM"},  {11, 59, "11:59AM"},
                        {12, 0, "12:00PM"}, {13, 7, " 1:07PM"}, {23, 59, "11:59PM"}};
  for (const Case& test : cases) {
    EXPECT_EQ(ClockTimeText(values::BuildTime(test.hours, test.minutes, 0, 0)), test.shown);
  }
}

TEST(MainFrame, AHighlightedMenuItemsMessageReplacesTheDateUntilTheMenusClose) {
  fixed_today = values::Date(2, 5, 1999);
  fixed_time = values::BuildTime(9, 5, 0, 0);
  RunningMain main(ProgramSetup());
  // Kept to show at the end that the section did not simply go back to the text it had before the
  // menus opened.
  const std::string date = main.driver.StatusText(main.frame, 1);

  struct Case {
    int field;
    const char* message;
  };
  const Case cases[] = {{FrameMenu::PrintSetup, "Setup printer"},
                        {FrameMenu::BrowseRecordings, "Browse MAIN RECORDINGS FILE"},
                        {FrameMenu::PrintByArtists, "Print ordered by the REC:ARTISTS key"},
                        {FrameMenu::About, "About this program"}};
  for (const Case& test : cases) {
    ASSERT_TRUE(main.driver.HighlightMenuItem(main.frame, test.field));
    EXPECT_EQ(main.driver.StatusText(main.frame, 1), test.message);
    EXPECT_EQ(main.driver.StatusText(main.frame, 2), " 9:05AM");
  }
  // The timer goes on writing the section's own text under the message.
  fixed_today = values::Date(2, 6, 1999);
  ASSERT_TRUE(main.driver.FireTimer(main.frame));
  EXPECT_EQ(main.driver.StatusText(main.frame, 1), "About this program");
  ASSERT_TRUE(main.driver.LeaveMenus(main.frame));
  // The tick under the message must have been remembered: a copy of the text saved at the first
  // highlight would still say February 5.
  EXPECT_EQ(Shown(main.driver.StatusText(main.frame, 1)), "Saturday, February  6, 1999");
  EXPECT_NE(date, main.driver.StatusText(main.frame, 1));
}

TEST(MainFrame, ItemsWhoseProceduresAreMissingAreDisabledAndDoNothing) {
  RunningMain main(ProgramSetup());
  for (const FrameCommand& command : FrameCommands()) {
    EXPECT_EQ(main.driver.MenuItemEnabled(main.frame, command.field), command.entry != nullptr)
        << command.procedure;
    // A chosen item that works would start its procedure; that has tests of its own.
    if (command.entry == nullptr) {
      // The driver accepts the choice of a disabled item, so true here proves nothing; the count
      // of procedures below does.
      ASSERT_TRUE(main.driver.ChooseMenuItem(main.frame, command.field));
    }
  }
  // MAIN itself is the one procedure alive.
  EXPECT_EQ(platform::Runtime::Current().LiveProcedures(), 1);
  for (int standard :
       {FrameMenu::PrintSetup, FrameMenu::Exit, FrameMenu::Cut, FrameMenu::Copy, FrameMenu::Paste,
        FrameMenu::Tile, FrameMenu::Cascade, FrameMenu::ArrangeIcons}) {
    EXPECT_TRUE(main.driver.MenuItemEnabled(main.frame, standard)) << standard;
  }
}

TEST(MainFrame, ChoosingAnItemTwiceStartsTwoCopiesOnTwoThreads) {
  {
    std::lock_guard guard(copies_mutex);
    copy_threads.clear();
  }
  RunningMain main(TestSetup());
  ASSERT_TRUE(main.driver.HighlightMenuItem(main.frame, FrameMenu::About));
  EXPECT_TRUE(main.driver.OpenWindows("COPY").empty());  // only choosing starts it
  ASSERT_TRUE(main.driver.ChooseMenuItem(main.frame, FrameMenu::About));
  ASSERT_TRUE(main.driver.ChooseMenuItem(main.frame, FrameMenu::About));

  std::vector<WindowId> copies = main.driver.OpenWindows("COPY");
  EXPECT_EQ(copies.size(), 2u);
  // MAIN and the two copies.
  EXPECT_EQ(platform::Runtime::Current().LiveProcedures(), 3);
  // Stays locked to the end of the test, which is harmless because a copy takes the mutex only
  // when it starts. Declared after main, it is released before main's destructor shuts the copies
  // down.
  std::lock_guard guard(copies_mutex);
  EXPECT_EQ(copy_threads.size(), 2u);
  EXPECT_EQ(copy_threads.count(std::this_thread::get_id()), 0u);

  // Closing one leaves the other and the frame running.
  ASSERT_TRUE(main.driver.CloseWindow(copies[0]));
  EXPECT_EQ(main.driver.OpenWindows("COPY"), std::vector<WindowId>{copies[1]});
  EXPECT_NE(main.driver.FindWindow(kFrameLabel), 0);
}

TEST(MainFrame, TheFrameIsRedisplayedOnFirstOpeningOnRegainingFocusAndAfterAStart) {
  RunningMain main(TestSetup());
  struct Step {
    std::function<bool()> act;
    // The running total since the frame opened, not the number added by this step.
    int displays;
  };
  TestDriver& driver = main.driver;
  const WindowId frame = main.frame;
  // The order matters, since each total builds on the steps before it. The first step does nothing
  // and reads the count left by opening. Only the second activation adds one, a tick or Tile adds
  // none, and each started procedure adds one.
  const Step steps[] = {
      {[] { return true; }, 1},
      {[&] { return driver.Activate(frame); }, 1},  // the activation that follows opening
      {[&] { return driver.Activate(frame); }, 2},
      {[&] { return driver.FireTimer(frame); }, 2},
      {[&] { return driver.ChooseMenuItem(frame, FrameMenu::Tile); }, 2},
      {[&] { return driver.ChooseMenuItem(frame, FrameMenu::About); }, 3},
      {[&] { return driver.ChooseMenuItem(frame, FrameMenu::BrowseRecordings); }, 4},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(step.act());
    EXPECT_EQ(driver.Read(frame).display_count, step.displays);
  }
}

TEST(MainFrame, TheWelcomeProcedureRunsBeforeTheFrameOpens) {
  // Set to true so that only a run of the procedure with no frame open can turn it false; a
  // procedure that never ran would fail the test.
  splash_saw_frame = true;
  MainSetup setup = ProgramSetup();
  setup.splash = &SplashProcedure;
  RunningMain main(setup);
  EXPECT_FALSE(splash_saw_frame.load());
  EXPECT_NE(main.frame, 0);
}

TEST(MainFrame, ExitEndsMainWithTheResponseCancelled) {
  // A leftover request is planted so that None below shows that MAIN cleared it at its start.
  platform::SetGlobalRequest(platform::Request::Change);
  RunningMain main(ProgramSetup());
  EXPECT_EQ(platform::GlobalRequest(), platform::Request::None);
  ASSERT_TRUE(main.driver.ChooseMenuItem(main.frame, FrameMenu::Exit));
  // The response is read only after MAIN has ended, since MAIN sets it on its way out.
  ASSERT_TRUE(platform::Runtime::Current().WaitUntilNoProcedures(TestDriver::StuckAfterMs));
  EXPECT_EQ(main.driver.FindWindow(kFrameLabel), 0);
  EXPECT_EQ(platform::GlobalResponse(), platform::Response::Cancelled);
}

TEST(MainFrame, ClosingTheFrameBySystemMenuEndsMainToo) {
  RunningMain main(TestSetup());
  ASSERT_TRUE(main.driver.ChooseMenuItem(main.frame, FrameMenu::About));
  ASSERT_TRUE(main.driver.CloseWindow(main.frame));
  EXPECT_EQ(main.driver.FindWindow(kFrameLabel), 0);
  // The started procedure is not MAIN's to end; the process end closes it.
  EXPECT_EQ(main.driver.OpenWindows("COPY").size(), 1u);
}

}  // namespace
}  // namespace songloft::app
