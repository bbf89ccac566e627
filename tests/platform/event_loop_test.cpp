// The per-window event loop driven as a person would drive it.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/Events.h"
#include "platform/TestDriver.h"
#include "platform/Window.h"

namespace songloft::platform {
namespace {

// Checks which events a window's loop hands to its procedure, and in what order, with the test
// driver acting as the person. A recording procedure opens the window, appends each event to a
// list under a mutex and then calls the test's handler, which may disable controls, post events or
// start the accept-all pass. The handler must be set before the start, since the procedure reads
// it without the lock. The driver is declared before the procedure in each test, so that it still
// exists when the procedure's destructor shuts the runtime down.
struct SeenEvent {
  int event;
  int field;
  bool operator==(const SeenEvent&) const = default;
};

// A procedure that opens a window and records every event it is given.
class RecordingProcedure {
 public:
  explicit RecordingProcedure(WindowDefinition definition) : definition_(std::move(definition)) {}
  // The thread uses this object: it must have ended first.
  ~RecordingProcedure() { Runtime::Current().Shutdown(); }

  void Start() {
    // The procedure keeps a pointer to this object, which must stay where it is until the
    // shutdown. A failed assertion returns only from Start, and the test goes on.
    ASSERT_TRUE(StartProcedure([this] { Run(); }, 0));
  }

  std::vector<SeenEvent> Events() {
    std::lock_guard guard(mutex_);
    return events_;
  }
  bool Ended() {
    std::lock_guard guard(mutex_);
    return ended_;
  }

  std::function<void(Window&)> onEvent;

 private:
  void Run() {
    Window window(definition_);
    window.Open();
    while (window.Accept()) {
      {
        // An event is recorded before the handler sees it, so it stands in the list ahead of
        // anything the handler posts.
        std::lock_guard guard(mutex_);
        events_.push_back({window.Event(), window.Field()});
      }
      // Called without the lock, since a handler may stay here for long, as one does that runs a
      // nested window.
      if (onEvent) onEvent(window);
    }
    // The window object still exists at this point and is destroyed only after the lock is
    // released. Ended() therefore tells that the loop is over, not that the window is gone.
    std::lock_guard guard(mutex_);
    ended_ = true;
  }

  WindowDefinition definition_;
  std::mutex mutex_;
  std::vector<SeenEvent> events_;
  bool ended_ = false;
};

ControlDefinition Control(ControlKind kind, const char* text) {
  ControlDefinition control;
  control.kind = kind;
  control.text = text;
  return control;
}

// The tests refer to these controls by place: 1 the prompt, 2 the entry, 3 OK, 4 the check box and
// 5 Cancel.
WindowDefinition FormDefinition() {
  WindowDefinition form;
  form.label = "FORM";
  form.caption = "A form";
  form.controls = {Control(ControlKind::Prompt, "&Name:"), Control(ControlKind::Entry, ""),
                   Control(ControlKind::Button, "OK"), Control(ControlKind::Check, "Stereo"),
                   Control(ControlKind::Button, "Cancel")};
  return form;
}

TEST(EventLoop, OpenWindowComesFirstThenWhatThePersonDidInOrder) {
  TestDriver driver;
  RecordingProcedure procedure(FormDefinition());
  procedure.Start();
  ASSERT_TRUE(driver.WaitUntilIdle());
  WindowId form = driver.FindWindow("FORM");
  ASSERT_NE(form, 0);

  ASSERT_TRUE(driver.PressButton(form, 3));
  ASSERT_TRUE(driver.PressButton(form, 5));
  ASSERT_TRUE(driver.CloseWindow(form));

  // The whole list is compared, so nothing else may come between. CloseWindow is still handed to
  // the procedure, and only the next Accept ends the loop.
  EXPECT_EQ(procedure.Events(), (std::vector<SeenEvent>{{Event::OpenWindow, 0},
                                                        {Event::Accepted, 3},
                                                        {Event::Accepted, 5},
                                                        {Event::CloseWindow, 0}}));
  EXPECT_TRUE(procedure.Ended());
  EXPECT_EQ(driver.FindWindow("FORM"), 0);
}

TEST(EventLoop, DisabledHiddenAndMissingControlsCannotBePressed) {
  TestDriver driver;
  RecordingProcedure procedure(FormDefinition());
  procedure.onEvent = [](Window& window) {
    if (window.Event() == Event::OpenWindow) {
      window.Enable(3, false);
      window.Hide(5, true);
    }
  };
  procedure.Start();
  ASSERT_TRUE(driver.WaitUntilIdle());
  WindowId form = driver.FindWindow("FORM");
  // Numbers 0 and -1 lie before the first control and 6 after the last. The driver returns true
  // for each, so the event list is what proves that nothing was pressed.
  for (int field : {3, 5, 0, 6, -1}) ASSERT_TRUE(driver.PressButton(form, field));
  EXPECT_EQ(procedure.Events(), (std::vector<SeenEvent>{{Event::OpenWindow, 0}}));
  EXPECT_FALSE(driver.Read(form).Control(3)->Enabled());
  EXPECT_TRUE(driver.Read(form).Control(5)->Hidden());
}

TEST(EventLoop, PostedEventsReachTheLoopAndACloseEventEndsIt) {
  TestDriver driver;
  RecordingProcedure procedure(FormDefinition());
  procedure.onEvent = [](Window& window) {
    // The test itself does nothing after the start: the posted NewSelection comes back to this
    // handler, which then posts the close. Posting without a field gives field 0.
    if (window.Event() == Event::OpenWindow) window.Post(Event::NewSelection, 2);
    if (window.Event() == Event::NewSelection) window.Post(Event::CloseWindow);
  };
  procedure.Start();
  ASSERT_TRUE(driver.WaitUntilIdle());
  EXPECT_EQ(procedure.Events(),
            (std::vector<SeenEvent>{
                {Event::OpenWindow, 0}, {Event::NewSelection, 2}, {Event::CloseWindow, 0}}));
  EXPECT_TRUE(procedure.Ended());
  EXPECT_EQ(Runtime::Current().LiveProcedures(), 0);
}

TEST(EventLoop, TimerEventsOnlyForAWindowWithATimer) {
  struct Case {
    int timer;
    bool expectTimer;
  };
  // The driver and the procedure are made anew for each case, and the procedure is destroyed
  // first, which shuts the runtime down before the next case begins.
  for (Case test : {Case{0, false}, Case{1, true}, Case{100, true}}) {
    TestDriver driver;
    WindowDefinition definition = FormDefinition();
    definition.timer = test.timer;
    RecordingProcedure procedure(definition);
    procedure.Start();
    ASSERT_TRUE(driver.WaitUntilIdle());
    ASSERT_TRUE(driver.FireTimer(driver.FindWindow("FORM")));
    std::vector<SeenEvent> events = procedure.Events();
    // With no timer the last event is still OpenWindow, although firing the timer returned true.
    EXPECT_EQ(events.back() == (SeenEvent{Event::Timer, 0}), test.expectTimer) << test.timer;
  }
}

TEST(EventLoop, GainFocusOnlyWhenTheWindowIsActivatedAgain) {
  TestDriver driver;
  RecordingProcedure procedure(FormDefinition());
  procedure.Start();
  ASSERT_TRUE(driver.WaitUntilIdle());
  WindowId form = driver.FindWindow("FORM");
  ASSERT_TRUE(driver.Activate(form));  // the activation that follows opening
  EXPECT_EQ(procedure.Events().size(), 1u);
  ASSERT_TRUE(driver.Activate(form));
  EXPECT_EQ(procedure.Events().back(), (SeenEvent{Event::GainFocus, 0}));
}

TEST(EventLoop, SelectPassesTheFocusOnFromAPromptAndSkipsDisabledControls) {
  struct Case {
    int disable;
    int select;
    int expectedFocus;
  };
  // The prompt passes the focus on to 2, or to 3 when 2 is disabled. Selecting 0 looks from the
  // start and also finds 2, and a disabled 3 passes it on to 4.
  for (Case test : {Case{0, 1, 2}, Case{0, 0, 2}, Case{2, 1, 3}, Case{3, 3, 4}}) {
    TestDriver driver;
    RecordingProcedure procedure(FormDefinition());
    procedure.onEvent = [test](Window& window) {
      // Select causes a Selected event that comes back to this handler. Without this line it would
      // select again in answer to its own event.
      if (window.Event() != Event::OpenWindow) return;
      if (test.disable != 0) window.Enable(test.disable, false);
      window.Select(test.select);
    };
    procedure.Start();
    ASSERT_TRUE(driver.WaitUntilIdle());
    WindowId form = driver.FindWindow("FORM");
    EXPECT_EQ(driver.Read(form).focus, test.expectedFocus) << test.select;
    // The event names the control that got the focus, not the one that was asked for.
    EXPECT_EQ(procedure.Events().back(), (SeenEvent{Event::Selected, test.expectedFocus}));
  }
}

TEST(EventLoop, AcceptAllOffersEveryValueControlInOrderThenCompletes) {
  TestDriver driver;
  RecordingProcedure procedure(FormDefinition());
  procedure.onEvent = [](Window& window) {
    // The pass offers no buttons, so it does not come back to control 3 and start itself again.
    if (window.Event() == Event::Accepted && window.Field() == 3) window.StartAcceptAll();
  };
  procedure.Start();
  ASSERT_TRUE(driver.WaitUntilIdle());
  WindowId form = driver.FindWindow("FORM");
  ASSERT_TRUE(driver.PressButton(form, 3));
  // Of the five controls only the entry and the check box are offered; the prompt and both buttons
  // are passed over.
  EXPECT_EQ(procedure.Events(), (std::vector<SeenEvent>{{Event::OpenWindow, 0},
                                                        {Event::Accepted, 3},
                                                        {Event::Accepted, 2},
                                                        {Event::Accepted, 4},
                                                        {Event::Completed, 0}}));
  EXPECT_FALSE(driver.Read(form).in_accept_all);
}

TEST(EventLoop, ACheckThatFailsEndsTheAcceptAllPassWithoutCompleting) {
  TestDriver driver;
  RecordingProcedure procedure(FormDefinition());
  procedure.onEvent = [](Window& window) {
    if (window.Event() != Event::Accepted) return;
    if (window.Field() == 3) window.StartAcceptAll();
    // The check for a running pass keeps an ordinary Accepted from the entry out of this branch.
    if (window.Field() == 2 && window.InAcceptAll()) {
      window.StopAcceptAll();
      window.Select(2);
    }
  };
  procedure.Start();
  ASSERT_TRUE(driver.WaitUntilIdle());
  WindowId form = driver.FindWindow("FORM");
  ASSERT_TRUE(driver.PressButton(form, 3));
  // Control 4 is never offered and Completed does not come. The focus change is the last event.
  EXPECT_EQ(procedure.Events(), (std::vector<SeenEvent>{{Event::OpenWindow, 0},
                                                        {Event::Accepted, 3},
                                                        {Event::Accepted, 2},
                                                        {Event::Selected, 2}}));
  EXPECT_EQ(driver.Read(form).focus, 2);
}

TEST(EventLoop, ShutdownGivesEveryWindowTheCloseDownEvent) {
  TestDriver driver;
  RecordingProcedure first(FormDefinition());
  RecordingProcedure second(FormDefinition());
  first.Start();
  second.Start();
  ASSERT_TRUE(driver.WaitUntilIdle());
  EXPECT_EQ(Runtime::Current().LiveProcedures(), 2);
  // Both procedures have ended when this returns, which the checks below rely on. Their
  // destructors call it again later, with nothing left to end.
  Runtime::Current().Shutdown();
  for (RecordingProcedure* procedure : {&first, &second}) {
    EXPECT_TRUE(procedure->Ended());
    EXPECT_EQ(procedure->Events().back(), (SeenEvent{Event::CloseDown, 0}));
  }
  EXPECT_EQ(Runtime::Current().LiveProcedures(), 0);
}

}  // namespace
}  // namespace songloft::platform

namespace songloft::platform {
namespace {

TEST(EventLoop, AWindowWaitingInANestedCallTakesNoInputUntilTheCallReturns) {
  TestDriver driver;
  RecordingProcedure outer(FormDefinition());
  outer.onEvent = [](Window& window) {
    if (window.Event() != Event::Accepted || window.Field() != 3) return;
    WindowDefinition definition;
    definition.label = "NESTED";
    Window nested(definition);  // runs on the caller's thread, which waits in the call
    nested.Open();
    // The body is empty because Accept deals with the close by itself. Until it returns false the
    // handler does not return, and the outer loop cannot ask for its next event.
    while (nested.Accept()) {
    }
  };
  outer.Start();
  ASSERT_TRUE(driver.WaitUntilIdle());
  const WindowId form = driver.FindWindow("FORM");
  ASSERT_TRUE(driver.PressButton(form, 3));
  const WindowId nested = driver.FindWindow("NESTED");
  ASSERT_NE(nested, 0);
  EXPECT_TRUE(driver.Read(form).blocked);
  EXPECT_FALSE(driver.Read(nested).blocked);

  // These three go to the waiting window and have no effect. Had the close been taken, the form
  // could not accept the press that follows the nested window's end.
  ASSERT_TRUE(driver.PressButton(form, 5));
  ASSERT_TRUE(driver.ChooseMenuItem(form, -1));
  ASSERT_TRUE(driver.CloseWindow(form));
  ASSERT_TRUE(driver.CloseWindow(nested));
  EXPECT_FALSE(driver.Read(form).blocked);
  ASSERT_TRUE(driver.PressButton(form, 5));
  // Cancel was pressed twice and appears once, so input to a waiting window is dropped and not
  // kept for later.
  EXPECT_EQ(
      outer.Events(),
      (std::vector<SeenEvent>{{Event::OpenWindow, 0}, {Event::Accepted, 3}, {Event::Accepted, 5}}));
}

TEST(EventLoop, WindowsOfOtherThreadsStayUsable) {
  TestDriver driver;
  RecordingProcedure first(FormDefinition());
  RecordingProcedure second(FormDefinition());
  first.Start();
  ASSERT_TRUE(driver.WaitUntilIdle());
  second.Start();
  ASSERT_TRUE(driver.WaitUntilIdle());
  // Both forms have the same label, so they are fetched as a list. Neither waits in a call of the
  // other, so neither is blocked.
  for (WindowId form : driver.OpenWindows("FORM")) {
    EXPECT_FALSE(driver.Read(form).blocked);
    ASSERT_TRUE(driver.PressButton(form, 5));
  }
  EXPECT_EQ(first.Events().back(), (SeenEvent{Event::Accepted, 5}));
  EXPECT_EQ(second.Events().back(), (SeenEvent{Event::Accepted, 5}));
}

}  // namespace
}  // namespace songloft::platform

namespace songloft::platform {
namespace {

TEST(EventLoop, ControlEventsCarryTheirKeyCodeAndChangedValuesReachTheModel) {
  TestDriver driver;
  // What the handler captures by reference is declared before the procedure and so outlives it.
  std::mutex mutex;
  std::vector<std::pair<SeenEvent, int>> keyed;
  std::string typed;
  RecordingProcedure procedure(FormDefinition());
  procedure.onEvent = [&](Window& window) {
    std::lock_guard guard(mutex);
    keyed.push_back({{window.Event(), window.Field()}, window.KeyCode()});
    if (window.Event() == Event::Accepted && window.Field() == 2) {
      typed = AsText(window.Get(2, Property::Text));
    }
  };
  procedure.Start();
  ASSERT_TRUE(driver.WaitUntilIdle());
  const WindowId form = driver.FindWindow("FORM");
  ASSERT_TRUE(driver.SendControlEvent(form, 2, Event::ScrollDown, 0x28));
  ASSERT_TRUE(driver.SendControlEvent(form, 2, Event::NewSelection, MouseKey::Right));
  // Changing the text brings no event of its own; the procedure reads it when the entry is
  // accepted.
  ASSERT_TRUE(driver.ChangeControl(form, 2, Property::Text, std::string("Abbey Road")));
  ASSERT_TRUE(driver.PressButton(form, 2));
  ASSERT_TRUE(driver.SendControlEvent(form, 9, Event::ScrollDown));  // no such control

  // This lock is declared last and so released first. The procedure's destructor then shuts down,
  // and the handler needs the same mutex for the event that brings.
  std::lock_guard guard(mutex);
  // A press that accepts a control carries key code 0, and the event sent to control 9 leaves no
  // entry.
  const std::vector<std::pair<SeenEvent, int>> expected = {
      {{Event::OpenWindow, 0}, 0},
      {{Event::ScrollDown, 2}, 0x28},
      {{Event::NewSelection, 2}, MouseKey::Right},
      {{Event::Accepted, 2}, 0}};
  EXPECT_EQ(keyed, expected);
  EXPECT_EQ(typed, "Abbey Road");
}

}  // namespace
}  // namespace songloft::platform
