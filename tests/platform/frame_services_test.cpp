// Menus, the status bar, message boxes and procedure threads as the
// procedures and the person see them.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/Events.h"
#include "platform/GlobalRequest.h"
#include "platform/MessageBox.h"
#include "platform/ProgramLock.h"
#include "platform/TestDriver.h"
#include "platform/Window.h"

namespace songloft::platform {
namespace {

// Procedures run on their own threads inside the one Runtime::Current(), while the test thread
// plays the person through a TestDriver and reads back what the windows, status sections and
// message boxes show. A test starts its procedures, waits until things are idle or until no
// procedure is left, and only then checks. Results cross between the threads through a mutex or
// through atomics. The frame described here is opened by FrameProcedure, and by one status bar
// test directly, to give menus and a status bar something to act on.
WindowDefinition FrameDefinition() {
  WindowDefinition frame;
  frame.label = "FRAME";
  frame.kind = WindowKind::AppFrame;
  // Two sections, numbered from 1 in SetStatusText and StatusText. Section numbers such as 0, 3
  // and -1 therefore lie outside this bar.
  frame.status_sections = {-1, 80};
  frame.timer = 100;
  MenuDefinition file;
  file.text = "&File";
  // An item gives its field number, its text, the message shown while it is highlighted and its
  // standard action. The tests choose an item by its field number and expect that same number
  // among the accepted fields, so a number changed here must change in the test cases too.
  file.items = {
      MenuDefinition::Item(-1, "&Print Setup ...", "Setup printer", StandardAction::PrintSetup),
      MenuDefinition::Separator(),
      MenuDefinition::Item(-2, "E&xit", "Exit this application", StandardAction::Close)};
  MenuDefinition edit;
  edit.text = "&Edit";
  // Go has no standard action, which makes it the one item of this menu that has an effect only
  // through the procedure's own loop.
  edit.items = {MenuDefinition::Item(-3, "Cu&t", "Cut", StandardAction::Cut),
                MenuDefinition::Item(-4, "&Copy", "Copy", StandardAction::Copy),
                MenuDefinition::Item(-5, "&Paste", "Paste", StandardAction::Paste),
                MenuDefinition::Item(-6, "&Go", "Go somewhere", StandardAction::None)};
  MenuDefinition window;
  window.text = "&Window";
  window.window_list = true;
  window.items = {MenuDefinition::Item(-19, "T&ile", "", StandardAction::Tile),
                  MenuDefinition::Item(-20, "&Cascade", "", StandardAction::Cascade),
                  MenuDefinition::Item(-21, "&Arrange Icons", "", StandardAction::ArrangeIcons)};
  frame.menus = {file, edit, window};
  return frame;
}

// A frame procedure that logs the accepted menu fields and writes the
// number of timer events into section 1.
struct FrameProcedure {
  // Guards accepted and ended, which the procedure's thread writes and the test's thread reads.
  std::mutex mutex;
  std::vector<int> accepted;
  bool ended = false;
  // Fields to disable before the window opens. The procedure's thread reads this list without the
  // mutex, so a test has to fill it before it calls Start.
  std::vector<int> disable;

  // The procedure's lambda holds this. A destructor's body runs before the members are destroyed,
  // so the runtime is shut down while the mutex and the vectors still exist.
  ~FrameProcedure() { Runtime::Current().Shutdown(); }

  // Returns void because ASSERT_TRUE can only be used in such a function. A failed start leaves
  // Start alone; the calling test goes on to its next check.
  void Start() {
    ASSERT_TRUE(StartProcedure(
        [this] {
          Window frame(FrameDefinition());
          for (int field : disable) frame.Enable(field, false);
          frame.Open();
          int ticks = 0;
          frame.SetStatusText(1, "ticks 0");
          while (frame.Accept()) {
            if (frame.Event() == Event::Timer) {
              // The count goes up before it is written, so the first timer event turns "ticks 0"
              // into "ticks 1".
              frame.SetStatusText(1, "ticks " + std::to_string(++ticks));
            }
            if (frame.Event() == Event::Accepted) {
              // The lock covers only this append. It is not held while Accept waits, so a test can
              // look at the results while the frame is open.
              std::lock_guard guard(mutex);
              accepted.push_back(frame.Field());
            }
          }
          // The guard is declared after the frame and so goes first: ended becomes true while the
          // Window object still exists. A test that wants the window gone has to wait for the
          // procedure itself to finish.
          std::lock_guard guard(mutex);
          ended = true;
        },
        0));
  }
};

TEST(FrameServices, StandardMenuActionsAreCarriedOutAndStillReachTheProcedure) {
  struct Case {
    int field;
    // The action the driver should have recorded, or None when the item leaves nothing for the
    // view to do.
    StandardAction forTheView;
  };
  const Case cases[] = {{-1, StandardAction::PrintSetup},    {-3, StandardAction::Cut},
                        {-4, StandardAction::Copy},          {-5, StandardAction::Paste},
                        {-19, StandardAction::Tile},         {-20, StandardAction::Cascade},
                        {-21, StandardAction::ArrangeIcons}, {-6, StandardAction::None}};
  for (const Case& test : cases) {
    // A new frame for each case, so the accepted fields hold just the one choice made in it. The
    // frame is declared before the driver and is therefore destroyed after it.
    FrameProcedure procedure;
    TestDriver driver;
    procedure.Start();
    ASSERT_TRUE(driver.WaitUntilIdle());
    ASSERT_TRUE(driver.ChooseMenuItem(driver.FindWindow("FRAME"), test.field));
    std::vector<StandardAction> performed = driver.StandardActionsPerformed();
    // An empty list counts as None, which is what the row for field -6 expects; front() must not
    // be called on an empty vector.
    EXPECT_EQ(performed.empty() ? StandardAction::None : performed.front(), test.forTheView)
        << test.field;
    EXPECT_LE(performed.size(), 1u);
    // As the last local declared, the guard is released before the procedure's destructor calls
    // Shutdown. The procedure's thread takes the same mutex when it leaves its loop, so holding it
    // any longer could block that thread.
    std::lock_guard guard(procedure.mutex);
    EXPECT_EQ(procedure.accepted, std::vector<int>{test.field});
    EXPECT_FALSE(procedure.ended);
  }
}

TEST(FrameServices, ExitClosesTheFrameAndEndsItsLoop) {
  FrameProcedure procedure;
  TestDriver driver;
  procedure.Start();
  ASSERT_TRUE(driver.WaitUntilIdle());
  ASSERT_TRUE(driver.ChooseMenuItem(driver.FindWindow("FRAME"), -2));
  // Idle would not be enough here: ended is set after the loop, and the window goes later still,
  // when the lambda returns.
  ASSERT_TRUE(Runtime::Current().WaitUntilNoProcedures(TestDriver::StuckAfterMs));
  std::lock_guard guard(procedure.mutex);
  EXPECT_TRUE(procedure.ended);
  // FindWindow gives 0 when no window has the label.
  EXPECT_EQ(driver.FindWindow("FRAME"), 0);
}

TEST(FrameServices, ADisabledOrUnknownMenuItemDoesNothing) {
  FrameProcedure procedure;
  // Set before Start, as the procedure applies the list before it opens the frame.
  procedure.disable = {-2, -6};
  TestDriver driver;
  procedure.Start();
  ASSERT_TRUE(driver.WaitUntilIdle());
  WindowId frame = driver.FindWindow("FRAME");
  EXPECT_FALSE(driver.MenuItemEnabled(frame, -2));
  EXPECT_TRUE(driver.MenuItemEnabled(frame, -1));
  // -2 and -6 exist but are disabled; -99, 0 and 5 belong to no item. ChooseMenuItem returns true
  // for all five, so its result does not tell whether the choice had an effect; the empty accepted
  // list does.
  for (int field : {-2, -6, -99, 0, 5}) ASSERT_TRUE(driver.ChooseMenuItem(frame, field));
  std::lock_guard guard(procedure.mutex);
  EXPECT_TRUE(procedure.accepted.empty());
  EXPECT_FALSE(procedure.ended);
}

// Two texts are in play for section 1: the procedure's own and the message laid over it. The timer
// event changes the first to "ticks 1" while "Setup printer" is showing, and that newer text, not
// the "ticks 0" from before, appears once the menus are left.
TEST(FrameServices, AHighlightedItemsMessageCoversSectionOneUntilTheMenusClose) {
  FrameProcedure procedure;
  TestDriver driver;
  procedure.Start();
  ASSERT_TRUE(driver.WaitUntilIdle());
  WindowId frame = driver.FindWindow("FRAME");
  EXPECT_EQ(driver.StatusText(frame, 1), "ticks 0");

  ASSERT_TRUE(driver.HighlightMenuItem(frame, -1));
  EXPECT_EQ(driver.StatusText(frame, 1), "Setup printer");
  ASSERT_TRUE(driver.FireTimer(frame));  // the section's own text goes on changing underneath
  EXPECT_EQ(driver.StatusText(frame, 1), "Setup printer");
  ASSERT_TRUE(driver.HighlightMenuItem(frame, -2));
  EXPECT_EQ(driver.StatusText(frame, 1), "Exit this application");
  // Nothing writes to section 2, so it shows that the message stays within section 1.
  EXPECT_EQ(driver.StatusText(frame, 2), "");

  ASSERT_TRUE(driver.LeaveMenus(frame));
  EXPECT_EQ(driver.StatusText(frame, 1), "ticks 1");
}

TEST(FrameServices, StatusSectionsOutsideTheBarAreIgnored) {
  TestDriver driver;
  ASSERT_TRUE(StartProcedure(
      [] {
        Window frame(FrameDefinition());
        frame.Open();
        // The valid section comes last, so "s2" arriving also shows that the three ignored writes
        // before it did not disturb the procedure.
        for (int section : {0, 3, -1, 2})
          frame.SetStatusText(section, "s" + std::to_string(section));
        // The loop keeps the window open, so that there is something for the snapshot to read.
        while (frame.Accept()) {
        }
      },
      0));
  ASSERT_TRUE(driver.WaitUntilIdle());
  WindowSnapshot frame = driver.Read(driver.FindWindow("FRAME"));
  // The vector counts from 0 and the sections from 1: entry 0 is section 1, never written, and
  // entry 1 is section 2.
  EXPECT_EQ(frame.status_texts, (std::vector<std::string>{"", "s2"}));
}

TEST(MessageBoxes, ThePressedButtonComesBackAsItsBitValue) {
  struct Case {
    // The offered buttons joined as bits; answer and expected are each a single one of them.
    int buttons;
    int answer;
    int expected;
  };
  const Case cases[] = {
      {Button::Ok, Button::Ok, Button::Ok},
      {Button::Yes | Button::No | Button::Cancel, Button::No, Button::No},
      {Button::Abort | Button::Retry | Button::Ignore, Button::Ignore, Button::Ignore},
      {Button::Ok | Button::Cancel | Button::Help, Button::Help, Button::Help},
  };
  for (const Case& test : cases) {
    TestDriver driver;
    std::atomic<int> pressed{0};
    // The answer is given before the procedure starts, so it is already there when the box comes
    // up.
    driver.AnswerMessageBoxes({test.answer});
    ASSERT_TRUE(StartProcedure(
        [&] { pressed = Message("First|Second", "Caption", MessageIcon::Question, test.buttons); },
        0));
    ASSERT_TRUE(driver.WaitUntilIdle());
    // The lambda refers to pressed and to the current case. Waiting for its end makes the value
    // final before it is read and keeps the references from outliving this pass of the loop.
    ASSERT_TRUE(Runtime::Current().WaitUntilNoProcedures(TestDriver::StuckAfterMs));
    EXPECT_EQ(pressed.load(), test.expected);
    ASSERT_EQ(driver.MessageBoxesShown().size(), 1u);
    EXPECT_EQ(driver.MessageBoxesShown()[0].caption, "Caption");
    // A bar in the message separates lines: "First|Second" reads as two.
    EXPECT_EQ(MessageLines(driver.MessageBoxesShown()[0].text), "First\nSecond");
  }
}

// An answer has to be exactly one of the offered buttons. Ok is not offered, and Yes and No
// together are two bits, so both leave the box pending; the later No, under the same id, closes
// it.
TEST(MessageBoxes, AnAnswerThatTheBoxDoesNotOfferIsRefused) {
  TestDriver driver;
  std::atomic<int> pressed{0};
  ASSERT_TRUE(StartProcedure(
      [&] { pressed = Message("Sure?", "Q", MessageIcon::Question, Button::Yes | Button::No); },
      0));
  ASSERT_TRUE(driver.WaitUntilIdle());
  std::vector<MessageBoxRequest> pending = Runtime::Current().PendingMessageBoxes();
  ASSERT_EQ(pending.size(), 1u);
  Runtime::Current().AnswerMessageBox(pending[0].id, Button::Ok);
  Runtime::Current().AnswerMessageBox(pending[0].id, Button::Yes | Button::No);
  // Gives the procedure time to react, so that a wrongly accepted answer would show as a missing
  // box in the next check.
  ASSERT_TRUE(driver.WaitUntilIdle());
  EXPECT_EQ(Runtime::Current().PendingMessageBoxes().size(), 1u);
  Runtime::Current().AnswerMessageBox(pending[0].id, Button::No);
  ASSERT_TRUE(Runtime::Current().WaitUntilNoProcedures(TestDriver::StuckAfterMs));
  EXPECT_EQ(pressed.load(), Button::No);
}

TEST(MessageBoxes, WithNobodyToAnswerTheDefaultOrFirstButtonIsTaken) {
  struct Case {
    int buttons;
    int default_button;
    int expected;
  };
  // The default wins if the box offers it. A default of 0, or Ok on a box with Retry and Cancel,
  // falls back to the first offered button, and a box with no buttons at all yields Ok.
  const Case cases[] = {{Button::Yes | Button::No, Button::No, Button::No},
                        {Button::Yes | Button::No, 0, Button::Yes},
                        {Button::Retry | Button::Cancel, Button::Ok, Button::Retry},
                        {0, 0, Button::Ok}};
  for (const Case& test : cases) {
    EXPECT_EQ(FallbackAnswer(test.buttons, test.default_button), test.expected);
  }
  Runtime::Current().Reset();  // no view installed
  EXPECT_EQ(Message("x", "y", MessageIcon::None, Button::Yes | Button::No, Button::No), Button::No);
}

// Measures the calling thread, so it has to run inside the procedure under test. It returns 0 if
// the attributes cannot be read. pthread_getattr_np fills in an attribute object that must be
// destroyed again, which happens only when the call succeeded.
std::size_t OwnStackSize() {
  pthread_attr_t attributes;
  std::size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
  }
  return size;
}

TEST(ProcedureThreads, TheStackIsAtLeastTheAskedSizeAndNeverBelowTheMinimum) {
  struct Case {
    std::size_t asked;
    std::size_t atLeast;
  };
  // The first three requests are all held to the minimum. The last, 4 << 20 or 4194304 bytes, has
  // to be honoured as asked.
  const Case cases[] = {{0, Runtime::MinimumStackBytes},
                        {25000, Runtime::MinimumStackBytes},
                        {50000, Runtime::MinimumStackBytes},
                        {4 << 20, 4 << 20}};
  TestDriver driver;
  for (const Case& test : cases) {
    std::atomic<std::size_t> size{0};
    ASSERT_TRUE(StartProcedure([&] { size = OwnStackSize(); }, test.asked));
    ASSERT_TRUE(Runtime::Current().WaitUntilNoProcedures(TestDriver::StuckAfterMs));
    // Compares with "at least", since a thread may be given more stack than was requested.
    EXPECT_GE(size.load(), test.atLeast) << test.asked;
  }
}

TEST(ProcedureThreads, OnlyOneRunsProgramCodeAtATime) {
  TestDriver driver;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> turns{0};
  auto procedure = [&] {
    for (int round = 0; round < 200; ++round) {
      // fetch_add returns the value from before the addition. A procedure that is alone gets 0;
      // one that enters while another is between the two counter steps gets 1 or more and counts
      // an overlap.
      if (inside.fetch_add(1) != 0) ++overlaps;
      // Adding 0 leaves turns unchanged; the spin only stretches the stretch of code in which an
      // overlap could be seen.
      for (int spin = 0; spin < 100; ++spin) turns.fetch_add(0);
      inside.fetch_sub(1);
      // The hook comes after the counter has gone down again. Called before that, it would let
      // another procedure in while inside is still 1, and a permitted switch would count as an
      // overlap.
      ProgramLockWaitHook();  // lets the others in between rounds
    }
  };
  for (int thread = 0; thread < 4; ++thread) ASSERT_TRUE(StartProcedure(procedure, 0));
  ASSERT_TRUE(Runtime::Current().WaitUntilNoProcedures(TestDriver::StuckAfterMs));
  EXPECT_EQ(overlaps.load(), 0);
}

TEST(ProcedureThreads, TheWaitHookLetsAnotherProcedureRun) {
  TestDriver driver;
  std::atomic<bool> released{false};
  std::atomic<bool> gave_up{false};
  ASSERT_TRUE(StartProcedure(
      [&] {
        // Holds the program lock; only the hook lets the second procedure in.
        for (long tries = 0; !released; ++tries) {
          // The limit turns a hook that never lets the other procedure in into a failed check
          // instead of an endless loop.
          if (tries > 10'000'000) {
            gave_up = true;
            return;
          }
          ProgramLockWaitHook();
        }
      },
      0));
  ASSERT_TRUE(StartProcedure([&] { released = true; }, 0));
  ASSERT_TRUE(Runtime::Current().WaitUntilNoProcedures(TestDriver::StuckAfterMs * 4));
  EXPECT_TRUE(released.load());
  EXPECT_FALSE(gave_up.load());
}

TEST(GlobalRequest, AProcedureTakesTheRequestClearsBothAndHandsBackItsResponse) {
  // What the caller asked, what the procedure answers, and what the caller should then find.
  struct Case {
    int request;
    int ownResponse;
    int expectedResponse;
  };
  const Case cases[] = {{Request::Insert, Response::Completed, Response::Completed},
                        {Request::Delete, Response::Cancelled, Response::Cancelled},
                        {Request::Change, Response::None, Response::Cancelled}};
  for (const Case& test : cases) {
    SetGlobalRequest(test.request);
    // A leftover Completed, so that both the clearing of the global and the call's own starting
    // value of Cancelled can be told apart from it.
    SetGlobalResponse(Response::Completed);
    ProcedureCall call;
    EXPECT_EQ(call.request, test.request);
    EXPECT_EQ(call.response, Response::Cancelled);
    EXPECT_EQ(GlobalRequest(), Request::None);
    EXPECT_EQ(GlobalResponse(), Response::None);
    // Stands for a procedure that changes its request while working; RestoreRequest brings back
    // the one it was called with.
    call.request = Request::Select;
    call.RestoreRequest();
    EXPECT_EQ(call.request, test.request);
    call.response = test.ownResponse;
    call.Finish();
    // A response of None is handed back as Cancelled, as the third row shows; the other two pass
    // through unchanged.
    EXPECT_EQ(GlobalResponse(), test.expectedResponse);
  }
}

}  // namespace
}  // namespace songloft::platform

namespace songloft::platform {
namespace {

TEST(FrameServices, AFocusedControlsMessageShowsInTheStatusBarThatServesItsWindow) {
  struct Case {
    bool formHasStatusBar;
    const char* frameShows;
    const char* formShows;
  };
  // Without a bar of its own the form's message goes to the frame, and StatusText for the form is
  // empty. With one, the message stays in the form and the frame keeps "ticks 0".
  const Case cases[] = {{false, "Type the title", ""}, {true, "ticks 0", "Type the title"}};
  for (const Case& test : cases) {
    FrameProcedure frame;
    TestDriver driver;
    frame.Start();
    ASSERT_TRUE(driver.WaitUntilIdle());
    ASSERT_TRUE(StartProcedure(
        [&test] {
          WindowDefinition definition;
          definition.label = "FORM";
          definition.kind = WindowKind::MdiChild;
          if (test.formHasStatusBar) definition.status_sections = {-1};
          ControlDefinition title;
          title.kind = ControlKind::Entry;
          title.message = "Type the title";
          ControlDefinition plain;
          plain.kind = ControlKind::Entry;
          // Controls are numbered from 1 in this order: the one with the message is 1 and the
          // plain one is 2 for FocusControl.
          definition.controls = {title, plain};
          Window form(definition);
          form.Open();
          while (form.Accept()) {
          }
        },
        0));
    ASSERT_TRUE(driver.WaitUntilIdle());
    const WindowId frame_window = driver.FindWindow("FRAME");
    const WindowId form = driver.FindWindow("FORM");
    ASSERT_TRUE(driver.FocusControl(form, 1));
    EXPECT_EQ(driver.StatusText(frame_window, 1), test.frameShows);
    EXPECT_EQ(driver.StatusText(form, 1), test.formShows);
    ASSERT_TRUE(driver.FocusControl(form, 2));  // a control without a message clears it
    EXPECT_EQ(driver.StatusText(frame_window, 1), "ticks 0");
    EXPECT_EQ(driver.Read(form).focus, 2);
  }
}

// A window without a status bar whose list shows "Browsing Records" in the
// frame's: closing it takes the message away, unless another window's
// control has put its own there since.
TEST(FrameServices, AClosedWindowsMessageLeavesTheFramesStatusBar) {
  struct Case {
    const char* name;
    bool second_focused;  // BROWSE2's list took the focus after BROWSE1's
    const char* shown;    // section 1 once BROWSE1 has closed
  };
  const Case cases[] = {{"the last window", false, "ticks 0"},
                        {"another window's since", true, "Browsing Tracks"}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    FrameProcedure frame;
    TestDriver driver;
    frame.Start();
    ASSERT_TRUE(driver.WaitUntilIdle());
    // std::pair deduces const char* from the literals, so both pairs have the same type and can
    // stand in one braced list.
    for (const auto& [label, message] :
         {std::pair{"BROWSE1", "Browsing Records"}, std::pair{"BROWSE2", "Browsing Tracks"}}) {
      ASSERT_TRUE(StartProcedure(
          [label = std::string(label), message = std::string(message)] {
            WindowDefinition definition;
            definition.label = label;
            definition.kind = WindowKind::MdiChild;
            ControlDefinition list;
            list.kind = ControlKind::List;
            list.message = message;
            definition.controls = {list};
            Window browse(definition);
            browse.Open();
            while (browse.Accept()) {
            }
          },
          0));
    }
    ASSERT_TRUE(driver.WaitUntilIdle());
    const WindowId frame_window = driver.FindWindow("FRAME");
    const WindowId first = driver.FindWindow("BROWSE1");
    // BROWSE1 takes the focus first in both cases, so in the second its message has already been
    // replaced when it closes.
    ASSERT_TRUE(driver.FocusControl(first, 1));
    if (test.second_focused) {
      ASSERT_TRUE(driver.FocusControl(driver.FindWindow("BROWSE2"), 1));
    }
    ASSERT_TRUE(driver.CloseWindow(first));
    ASSERT_TRUE(driver.WaitUntilIdle());
    ASSERT_EQ(driver.FindWindow("BROWSE1"), 0);
    EXPECT_EQ(driver.StatusText(frame_window, 1), test.shown);
  }
}

// Busy spells are counted: outer makes 1, inner 2, and the cursor returns to normal only when the
// count is back at 0. Had the unmatched end taken it to -1, the next spell would only reach 0 and
// show no hourglass.
TEST(FrameServices, TheHourglassStaysUntilTheOutermostBusySpellEnds) {
  TestDriver driver;
  EXPECT_FALSE(Runtime::Current().BusyCursor());
  {
    BusyCursor outer;
    {
      BusyCursor inner;
      EXPECT_TRUE(Runtime::Current().BusyCursor());
    }
    EXPECT_TRUE(Runtime::Current().BusyCursor());
  }
  EXPECT_FALSE(Runtime::Current().BusyCursor());
  Runtime::Current().SetBusyCursor(false);  // an unmatched end does not go below normal
  BusyCursor again;
  EXPECT_TRUE(Runtime::Current().BusyCursor());
}

}  // namespace
}  // namespace songloft::platform
