// What procedures rely on of each control kind, through the test driver:
// lists in immediate mode, trees, sheets with tabs, bound entries, check
// boxes, options, drop lists, spin boxes, pop-up menus and the accept-all pass.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>

#include "platform/Chart.h"
#include "platform/Events.h"
#include "platform/ListFormat.h"
#include "platform/PopupMenu.h"
#include "platform/TestDriver.h"
#include "platform/Window.h"
#include "values/TypeCodes.h"

namespace songloft::platform {
namespace {

// Plays the person at a window and checks what the program behind it sees. A test describes the
// controls, Run starts a procedure that opens the window and loops in Accept, and the driver
// presses, types or chooses while that loop records events. The test then compares the recorded
// events with a snapshot of the controls. Both sides touch the event list, so a mutex guards it,
// and the runtime is shut down before the fixture goes away. Controls are numbered from 1 in the
// order they are listed; the parsers of formats, menus and colours are tested without a window.
constexpr std::size_t kStack = 25000;

// The parent is the number of another control in the same list, counted from 1, and 0 means that
// the control stands directly on the window.
ControlDefinition Control(ControlKind kind, std::string text = {}, int parent = 0) {
  ControlDefinition control;
  control.kind = kind;
  control.text = std::move(text);
  control.parent = parent;
  return control;
}

// A window run by a procedure that records every event it accepts; `on`
// lets a test act on an event inside the procedure.
class ControlsTest : public ::testing::Test {
 protected:
  // The procedure goes on after Run returns, so its lambda copies the definition and both
  // callbacks. `setup` runs before the window opens, while the test is still waiting here, so it
  // may capture the test's locals by reference; `on` runs later, for each event accepted. An
  // ASSERT that fails in here leaves Run but not the test that called it.
  void Run(WindowDefinition definition, std::function<void(Window&)> setup = {},
           std::function<void(Window&)> on = {}) {
    definition.label = "CONTROLS";
    ASSERT_TRUE(StartProcedure(
        [this, definition, setup, on] {
          Window window(definition);
          if (setup) setup(window);
          window.Open();
          while (window.Accept()) {
            {
              // The lock covers the recording alone and is released before `on` runs. That
              // callback may open a popup or another window and stay there a long time, and the
              // test must still be able to read the events meanwhile.
              std::lock_guard guard(mutex_);
              events_.push_back({window.Event(), window.Field(), window.KeyCode()});
            }
            if (on) on(window);
          }
        },
        kStack));
    // The window is opened by the procedure, not by this call, so it can be looked up by its label
    // only after the runtime has settled.
    ASSERT_TRUE(driver_.WaitUntilIdle());
    window_ = driver_.FindWindow("CONTROLS");
    ASSERT_NE(window_, 0);
    // Opening the window can itself produce events; dropping them lets a test count from its own
    // first action.
    Clear();
  }
  // The procedure holds `this` and writes to the mutex and the event list, so it has to end before
  // those members are destroyed.
  void TearDown() override { Runtime::Current().Shutdown(); }
  // Ends the window's procedure, so that the next Run starts afresh.
  void EndWindow() {
    // The order matters: procedures end first, then the state is reset, then the same driver is
    // installed again for the next Run. Tests that call Run in a loop need this because FindWindow
    // goes by the label, which is the same each time.
    Runtime::Current().Shutdown();
    Runtime::Current().Reset();
    Runtime::Current().Install(&driver_, TimerMode::Manual);
  }
  // Returns a copy made under the lock, so the caller can walk it while the procedure goes on
  // recording.
  std::vector<EventRecord> Events() {
    std::lock_guard guard(mutex_);
    return events_;
  }
  // The events other than focus changes.
  std::vector<std::pair<int, int>> EventsAndFields() {
    std::vector<std::pair<int, int>> seen;
    for (const EventRecord& event : Events()) {
      // Focus changes accompany many actions, so leaving them out keeps the expected lists to what
      // a test is about. Tests that count with Events() see them too.
      if (event.event != Event::Selected) seen.emplace_back(event.event, event.field);
    }
    return seen;
  }
  void Clear() {
    std::lock_guard guard(mutex_);
    events_.clear();
  }

  TestDriver driver_;
  WindowId window_ = 0;
  std::mutex mutex_;
  std::vector<EventRecord> events_;
};

WindowDefinition ListWindow(bool immediate) {
  WindowDefinition definition;
  ControlDefinition list = Control(ControlKind::List);
  list.immediate = immediate;
  list.height = 8 * 5 + 8;  // five rows under a header
  // The first column has a header but no picture, so its text is shown unchanged; the second has
  // the picture "@s5", which limits it to five characters.
  list.format = "30L|M~NUMBER~40L~TITLE~@s5@";
  definition.controls = {list};
  return definition;
}

std::vector<ListRow> Rows(std::initializer_list<std::vector<std::string>> cells) {
  std::vector<ListRow> rows;
  for (const auto& row : cells) rows.push_back(ListRow{row});
  return rows;
}

TEST(ListFormat, ColumnsAreReadWithWidthsAlignmentFlagsHeadersAndPictures) {
  // Each column is a width, an alignment letter, flags, a header between tildes and a picture
  // ended by "@". In the first, "|" sets the right border and "M" makes it resizable; in the
  // second, "_" underlines; in the third, "*", "I" and "T" switch on colours, icon and tree. The
  // stored picture keeps its leading "@" but not the closing one.
  const ListFormat format =
      ParseListFormat("191L|M~TITLE~@s50@62R_~TRACK NUMBER~@n_3@800L*IT@s200@");
  ASSERT_TRUE(format.valid);
  ASSERT_EQ(format.columns.size(), 3u);
  EXPECT_EQ(format.columns[0].width, 191);
  EXPECT_TRUE(format.columns[0].right_border && format.columns[0].resizable);
  EXPECT_EQ(format.columns[0].header, "TITLE");
  EXPECT_EQ(format.columns[0].picture, "@s50");
  EXPECT_EQ(format.columns[1].alignment, ColumnAlignment::Right);
  EXPECT_TRUE(format.columns[1].underline);
  EXPECT_FALSE(format.columns[1].right_border);
  EXPECT_TRUE(format.columns[2].colours && format.columns[2].icon && format.columns[2].tree);
  EXPECT_TRUE(format.IsTree());
  EXPECT_TRUE(format.HasHeaders());
}

TEST(ListFormat, AMalformedFormatKeepsTheColumnsBeforeTheFault) {
  struct Case {
    const char* format;
    std::size_t columns;
  };
  // The column holding the fault is dropped whole, not kept in part. "30L@s5" lacks the closing
  // "@" and yields no column, while "30L@s5@40L?" keeps the first and loses only the second. The
  // last row has a width too large for a 32-bit integer. An empty format, by contrast, is valid
  // and simply has no columns.
  const Case cases[] = {
      {"L~A~", 0},   {"30", 0},          {"30X", 0},          {"30L~open", 0},
      {"30L@s5", 0}, {"30L@s5@40L?", 1}, {"99999999999L", 0},
  };
  for (const Case& test : cases) {
    const ListFormat format = ParseListFormat(test.format);
    EXPECT_FALSE(format.valid) << test.format;
    EXPECT_EQ(format.columns.size(), test.columns) << test.format;
  }
  EXPECT_TRUE(ParseListFormat("").valid);
  EXPECT_TRUE(ParseListFormat("20L20R").valid);
}

TEST_F(ControlsTest, AnImmediateListReportsEveryScrollKeyAndActionAndNeverScrollsItself) {
  // Row 2 is highlighted beforehand, so any movement made by the control itself would show at the
  // end.
  Run(ListWindow(true), [](Window& window) {
    window.SetRows(1, Rows({{"1", "one"}, {"2", "two"}, {"3", "three"}}));
    window.Set(1, Property::Selected, std::int64_t{2});
  });
  struct KeyCase {
    int key;
    int event;
  };
  const KeyCase keys[] = {
      {VirtualKey::Up, Event::ScrollUp},
      {VirtualKey::Down, Event::ScrollDown},
      {VirtualKey::PageUp, Event::PageUp},
      {VirtualKey::PageDown, Event::PageDown},
      {VirtualKey::Home, Event::ScrollTop},
      {VirtualKey::End, Event::ScrollBottom},
      {VirtualKey::PageUp + KeyModifier::Ctrl, Event::ScrollTop},
      {VirtualKey::PageDown + KeyModifier::Ctrl, Event::ScrollBottom},
  };
  for (const KeyCase& test : keys) {
    Clear();
    ASSERT_TRUE(driver_.PressKey(window_, 1, test.key));
    const std::vector<EventRecord> events = Events();
    // This counts all events, focus changes included, so a key must bring exactly one event and
    // nothing beside it.
    ASSERT_EQ(events.size(), 1u) << test.key;
    EXPECT_EQ(events[0].event, test.event) << test.key;
    EXPECT_EQ(events[0].field, 1);
  }
  // The loop counts through the event numbers, so it relies on the scroll events from ScrollUp to
  // ScrollBottom being consecutive.
  for (int scroll = Event::ScrollUp; scroll <= Event::ScrollBottom; ++scroll) {
    Clear();
    ASSERT_TRUE(driver_.ScrollList(window_, 1, scroll));
    EXPECT_EQ(EventsAndFields(), (std::vector<std::pair<int, int>>{{scroll, 1}}));
  }
  // After all these keys and scrolls the highlight and the rows are as they were set: an immediate
  // list tells its owner and leaves the moving and refilling to it.
  const WindowSnapshot shown = driver_.Read(window_);
  EXPECT_EQ(AsInteger(shown.Control(1)->Get(Property::Selected)), 2);
  EXPECT_EQ(shown.Control(1)->rows.size(), 3u);
  EXPECT_EQ(shown.Control(1)->rows[0].cells[1], "one");
}

TEST_F(ControlsTest, TheThumbsReleaseSetsItsPositionWithinZeroToAHundredThenReportsTheDrag) {
  Run(ListWindow(true));
  struct Case {
    int released;
    int position;
  };
  // Positions outside the range are clamped, not refused: -4 becomes 0 and 250 becomes 100, and
  // the drag is reported all the same.
  for (const Case& test : {Case{0, 0}, Case{37, 37}, Case{100, 100}, Case{-4, 0}, Case{250, 100}}) {
    Clear();
    ASSERT_TRUE(driver_.ReleaseThumb(window_, 1, test.released));
    EXPECT_EQ(EventsAndFields(), (std::vector<std::pair<int, int>>{{Event::ScrollDrag, 1}}));
    EXPECT_EQ(AsInteger(driver_.Read(window_).Control(1)->Get(Property::ThumbPosition)),
              test.position);
  }
}

TEST_F(ControlsTest, AlertedKeysAreReportedWithTheirCodeAndOtherKeysAsTheListsOwn) {
  // Alerts have to work alike in both modes; the unalerted Up key is the one that differs, giving
  // a scroll event in an immediate list and nothing in the other.
  for (bool immediate : {true, false}) {
    Run(ListWindow(immediate), [](Window& window) {
      window.SetRows(1, Rows({{"1", "one"}}));
      for (int key : {VirtualKey::Insert, VirtualKey::Delete, VirtualKey::Enter + KeyModifier::Ctrl,
                      MouseKey::LeftDouble, VirtualKey::Down}) {
        window.Alert(1, key);
      }
    });
    struct Case {
      int key;
      int event;  // 0: nothing
    };
    const Case cases[] = {
        {VirtualKey::Insert, Event::AlertKey},
        {VirtualKey::Enter + KeyModifier::Ctrl, Event::AlertKey},
        {MouseKey::LeftDouble, Event::AlertKey},
        {VirtualKey::Down, Event::AlertKey},  // an alert beats the scroll
        {VirtualKey::Up, immediate ? Event::ScrollUp : 0},
        {'A', 0},
    };
    for (const Case& test : cases) {
      Clear();
      ASSERT_TRUE(driver_.PressKey(window_, 1, test.key));
      const std::vector<EventRecord> events = Events();
      // Silence is an expected result of its own, so the checks on the first event are skipped
      // when there should be none.
      if (test.event == 0) {
        EXPECT_TRUE(events.empty()) << test.key;
        continue;
      }
      ASSERT_EQ(events.size(), 1u) << test.key;
      EXPECT_EQ(events[0].event, test.event) << test.key;
      EXPECT_EQ(events[0].key_code, test.event == Event::AlertKey ? test.key : test.key);
    }
    // The next round opens a window with the same label, so this one has to be gone first.
    EndWindow();
  }
}

TEST_F(ControlsTest, ANewSelectionCarriesTheKeyCodeAndSetsTheHighlightedAndPressedRow) {
  Run(ListWindow(true), [](Window& window) {
    window.SetRows(1, Rows({{"1", "one"}, {"2", "two"}, {"3", "three"}}));
  });
  // A mouse choice sets both the highlighted row and the pressed row to 3, and the event carries
  // the button that made it.
  ASSERT_TRUE(driver_.ChooseRow(window_, 1, 3, MouseKey::Right));
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0].event, Event::NewSelection);
  EXPECT_EQ(Events()[0].key_code, MouseKey::Right);
  WindowSnapshot shown = driver_.Read(window_);
  EXPECT_EQ(AsInteger(shown.Control(1)->Get(Property::Selected)), 3);
  EXPECT_EQ(AsInteger(shown.Control(1)->Get(Property::PressedRow)), 3);

  // A key moves the highlight but is no press of the mouse; a row beyond the queue is no row.
  Clear();
  ASSERT_TRUE(driver_.ChooseRow(window_, 1, 1, VirtualKey::Down));
  ASSERT_TRUE(driver_.ChooseRow(window_, 1, 4, MouseKey::Left));
  ASSERT_TRUE(driver_.ChooseRow(window_, 1, 0, MouseKey::Left));
  // Of the three choices only the first counts. Row 4 lies beyond the three rows, and a left click
  // on row 0, which means no row, is ignored.
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0].key_code, VirtualKey::Down);
  shown = driver_.Read(window_);
  EXPECT_EQ(AsInteger(shown.Control(1)->Get(Property::Selected)), 1);
  // The Down key moved the highlight to row 1, but the pressed row still names the row last hit
  // with the mouse.
  EXPECT_EQ(AsInteger(shown.Control(1)->Get(Property::PressedRow)), 3);
}

TEST_F(ControlsTest, ARightClickOnNoRowReachesTheOwnerEvenOnAnEmptyList) {
  Run(ListWindow(true));
  // A right click on no row is reported, which lets an owner offer a menu even on an empty list;
  // the left click that follows adds no event. The highlight stays at 0, meaning none.
  ASSERT_TRUE(driver_.ChooseRow(window_, 1, 0, MouseKey::Right));
  ASSERT_TRUE(driver_.ChooseRow(window_, 1, 0, MouseKey::Left));
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0].event, Event::NewSelection);
  EXPECT_EQ(Events()[0].key_code, MouseKey::Right);
  EXPECT_EQ(AsInteger(driver_.Read(window_).Control(1)->Get(Property::Selected)), 0);
}

TEST_F(ControlsTest, AChangeOfTheRowsAListShowsReachesItsOwnerOnce) {
  Run(ListWindow(true));
  ASSERT_TRUE(driver_.ResizeList(window_, 1, 9));
  ASSERT_TRUE(driver_.ResizeList(window_, 1, 9));  // no change: nothing to tell
  ASSERT_TRUE(driver_.ResizeList(window_, 1, 0));  // never below one row
  // Three resizes give two events: five rows to nine, then nine to one. The repeated nine is no
  // change, and the request for none is raised to one row, which still differs from nine.
  ASSERT_EQ(Events().size(), 2u);
  EXPECT_EQ(Events()[0].event, Event::Sized);
  EXPECT_EQ(Events()[0].field, 1);
  EXPECT_EQ(AsInteger(driver_.Read(window_).Control(1)->Get(Property::RowsShown)), 1);
}

TEST_F(ControlsTest, AListShowsItsRowsThroughTheColumnPicturesAndKnowsHowManyRowsItShows) {
  Run(ListWindow(true), [](Window& window) {
    window.SetRows(1, Rows({{"12", "Abbey Road"}, {"7", "Help"}}));
  });
  const WindowSnapshot shown = driver_.Read(window_);
  const auto texts = shown.ListTexts(1);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0][0], "12");     // no picture: as it stands
  EXPECT_EQ(texts[0][1], "Abbey");  // "@s5" cuts to five
  EXPECT_EQ(texts[1][1], "Help");   // padded to five, shown without the blank
  // The list is 48 units high; taking 8 for the header leaves 40, which at 8 a row makes five,
  // whether or not there are rows to fill them.
  EXPECT_EQ(AsInteger(shown.Control(1)->Get(Property::RowsShown)), 5);
}

// A window holding one tree.
WindowDefinition TreeWindow() {
  WindowDefinition definition;
  ControlDefinition tree = Control(ControlKind::Tree);
  tree.format = "800L*IT@s200@";
  definition.controls = {tree};
  return definition;
}

TEST_F(ControlsTest, ATreeFlipsTheLevelOfAToggledNodeAndReportsExpandedOrContracted) {
  WindowDefinition definition = TreeWindow();
  Run(definition, [](Window& window) {
    std::vector<ListRow> rows(3);
    // The size of a level is the depth and its sign the state: negative is contracted, positive is
    // expanded or a leaf. Row 1 has a box because the deeper row 2 follows it, row 3 because its
    // level is negative.
    rows[0].level = 1;
    rows[1].level = 2;
    rows[2].level = -1;
    for (ListRow& row : rows) row.cells = {"node"};
    window.SetRows(1, rows);
    window.SetIcon(1, 2, "STAR2.ICO");
  });
  struct Case {
    int row;
    int event;
    int level_after;
  };
  // Event::None: the row has no box (a leaf), so nothing flips or is told.
  const Case cases[] = {{3, Event::Expanded, 1},
                        {1, Event::Contracted, -1},
                        {1, Event::Expanded, 1},
                        {2, Event::None, 2},
                        {3, Event::None, 1}};
  int pressed = 0;
  // The cases build on each other. Row 3 first expands from -1 to 1, and since no deeper row
  // follows it, it then counts as a leaf, so the last toggle of the same row does nothing.
  for (const Case& test : cases) {
    Clear();
    ASSERT_TRUE(driver_.ToggleNode(window_, 1, test.row));
    std::vector<std::pair<int, int>> told;
    if (test.event != Event::None) {
      told = {{test.event, 1}};
      // Only a toggle that flips a node moves the pressed row, so the expected value carries over
      // the refused ones.
      pressed = test.row;
    }
    EXPECT_EQ(EventsAndFields(), told) << "row " << test.row;
    const WindowSnapshot shown = driver_.Read(window_);
    EXPECT_EQ(shown.Control(1)->rows[test.row - 1].level, test.level_after);
    EXPECT_EQ(AsInteger(shown.Control(1)->Get(Property::PressedRow)), pressed);
  }
  const WindowSnapshot shown = driver_.Read(window_);
  // Setting icon 2 alone makes a list of two, with an empty name in the first place.
  EXPECT_EQ(shown.Control(1)->icons, (std::vector<std::string>{"", "STAR2.ICO"}));
}

// What the view is told of a list's rows, in short: "reset a,b", "insert
// 1 c", "remove 1+2", "replace 0 -x" (a row's level shown by its sign).
std::string Told(const std::vector<RowChange>& changes) {
  std::string told;
  for (const RowChange& change : changes) {
    if (!told.empty()) told += "; ";
    // The names are picked by the numeric value of the kind, so their order has to follow the
    // order of RowChange::Kind; a new or moved kind needs the same change here.
    static const char* const kKinds[] = {"reset", "insert", "remove", "replace"};
    told += kKinds[static_cast<int>(change.kind)];
    // Positions in a change count from 0, whereas the runtime's row calls count from 1: inserting
    // at row 2 is told as "insert 1". A reset concerns the whole list and has no position.
    if (change.kind != RowChange::Kind::Reset) told += " " + std::to_string(change.first);
    if (change.kind == RowChange::Kind::Remove) told += "+" + std::to_string(change.count);
    std::string texts;
    for (const ListRow& row : change.rows) {
      texts += (texts.empty() ? " " : ",") + std::string(row.level < 0 ? "-" : "") + row.cells[0];
    }
    told += texts;
  }
  return told;
}

TEST_F(ControlsTest, RowsChangedInPlaceReachTheViewAsTheRowsThatChangedAndManyChangesAsAReset) {
  WindowDefinition definition = TreeWindow();
  const auto node = [](std::string text, int level) {
    ListRow row;
    row.cells = {std::move(text)};
    row.level = level;
    return row;
  };
  Run(definition, [&](Window& window) { window.SetRows(1, {node("a", -1), node("b", 1)}); });
  Runtime& runtime = Runtime::Current();
  struct Step {
    const char* what;
    std::function<void()> act;
    std::string told;
    std::string rows;  // the model's rows afterwards
  };
  // Each step starts from the rows the one before left, and `told` covers just that step's
  // changes. Inserting at row 5 of four rows appends, while row 7 of five is out of reach and is
  // ignored without a change being told.
  const Step steps[] = {
      {"the window's first rows", [] {}, "reset -a,b", "-a,b"},
      {"nothing since", [] {}, "", "-a,b"},
      {"children under a",
       [&] {
         runtime.InsertRows(window_, 1, 2, {node("c", 2), node("d", 2)});
       },
       "insert 1 c,d", "-a,c,d,b"},
      {"a row at the end", [&] { runtime.InsertRows(window_, 1, 5, {node("e", 1)}); }, "insert 4 e",
       "-a,c,d,b,e"},
      {"beyond the end: nothing", [&] { runtime.InsertRows(window_, 1, 7, {node("f", 1)}); }, "",
       "-a,c,d,b,e"},
      {"a toggle flips a's level", [&] { ASSERT_TRUE(driver_.ToggleNode(window_, 1, 1)); },
       "replace 0 a", "a,c,d,b,e"},
      {"a refused toggle still redraws its row",
       [&] { ASSERT_TRUE(driver_.ToggleNode(window_, 1, 2)); }, "replace 1 c", "a,c,d,b,e"},
      {"one removed, one replaced",
       [&] {
         // Removing two rows from row 2 turns a,c,d,b,e into a,b,e. The two edits are told
         // separately and in the order they were made, since the positions in the second hold only
         // after the first.
         runtime.RemoveRows(window_, 1, 2, 2);
         runtime.ReplaceRow(window_, 1, 1, node("A", -1));
       },
       "remove 1+2; replace 0 -A", "-A,b,e"},
      {"a remove past the end stops there", [&] { runtime.RemoveRows(window_, 1, 3, 9); },
       "remove 2+1", "-A,b"},
      {"the rows whole: told as the rows that differ",
       [&] { runtime.SetRows(window_, 1, {node("g", 1)}); }, "replace 0 g; remove 1+1", "g"},
      {"more changes than are worth telling",
       [&] {
         // Forty inserts and 39 removals leave one "h" before "g". Telling the steps one by one
         // would cost more than the two rows they end in, so the view gets a reset with the final
         // rows.
         for (int i = 0; i < 40; ++i) runtime.InsertRows(window_, 1, 1, {node("h", 1)});
         runtime.RemoveRows(window_, 1, 1, 39);
       },
       "reset h,g", "h,g"},
  };
  for (const Step& step : steps) {
    step.act();
    ASSERT_TRUE(driver_.WaitUntilIdle());
    // Taking the changes also empties them, which is why a step that does nothing is told as
    // nothing.
    EXPECT_EQ(Told(runtime.TakeRowChanges(window_, 1)), step.told) << step.what;
    std::string rows;
    for (const ListRow& row : runtime.Rows(window_, 1)) {
      // The model's rows are checked apart from what was told, so an error in either one shows by
      // itself.
      rows += (rows.empty() ? "" : ",") + std::string(row.level < 0 ? "-" : "") + row.cells[0];
    }
    EXPECT_EQ(rows, step.rows) << step.what;
  }
}

// Rows written "-a" (level -1), "a" (1) or " c" (2).
std::vector<ListRow> Nodes(const std::vector<std::string>& written) {
  std::vector<ListRow> rows;
  for (const std::string& text : written) {
    ListRow row;
    // A contracted node and a plain one have the same depth and differ in sign alone; a leading
    // blank makes a child at depth 2. The mark is stripped from the text on the next line.
    row.level = text[0] == '-' ? -1 : text[0] == ' ' ? 2 : 1;
    row.cells = {text[0] == '-' || text[0] == ' ' ? text.substr(1) : text};
    rows.push_back(row);
  }
  return rows;
}

TEST_F(ControlsTest, NewRowsForAListOrTreeAreToldAsTheRangeThatDiffers) {
  WindowDefinition definition = TreeWindow();
  Run(definition);
  Runtime& runtime = Runtime::Current();
  std::vector<std::string> many;
  for (int i = 0; i < 100; ++i) many.push_back("m" + std::to_string(i));
  std::vector<std::string> many_changed = many;
  // Rows 10 to 89 change, 80 out of 100, while both ends stay equal. That is too much to be worth
  // telling row by row.
  for (std::size_t i = 10; i < 90; ++i) many_changed[i] += "'";
  struct Case {
    const char* what;
    std::vector<std::string> before, after;
    std::string told;
  };
  // Equal rows at the front and the back are left out, and only the stretch between is told.
  // Opening "-b" onto two children keeps "a" and "c", replaces "b" for its changed sign and
  // inserts "x" and "y". A row whose depth changes is not replaced but removed and inserted anew,
  // as where " x" takes the place of "b".
  const Case cases[] = {
      {"the same rows", {"-a", "b"}, {"-a", "b"}, ""},
      {"one title changed", {"-a", "b", "c"}, {"-a", "B", "c"}, "replace 1 B"},
      {"a page of as many rows, all new", {"a", "b", "c"}, {"d", "e", "f"}, "replace 0 d,e,f"},
      {"a recording put in between", {"a", "c"}, {"a", "b", "c"}, "insert 1 b"},
      {"the first recording gone", {"a", "b", "c"}, {"b", "c"}, "remove 0+1"},
      {"the last recording gone", {"a", "b", "c"}, {"a", "b"}, "remove 2+1"},
      {"a recording opened onto its children",
       {"a", "-b", "c"},
       {"a", "b", " x", " y", "c"},
       "replace 1 b; insert 2 x,y"},
      {"an open recording gone with its children",
       {"a", "b", " x", " y", "c"},
       {"a", "c"},
       "remove 1+3"},
      {"a child where a recording stood", {"a", "b"}, {"a", " x"}, "remove 1+1; insert 1 x"},
      {"a child added to an open recording",
       {"a", " x", "b"},
       {"a", " x", " y", "b"},
       "insert 2 y"},
      {"most of many rows changed", many, many_changed, "reset"},
      {"every row gone", {"a", "b"}, {}, "remove 0+2"},
      {"rows into an empty tree", {}, {"a", " x"}, "insert 0 a,x"},
  };
  for (const Case& test : cases) {
    runtime.SetRows(window_, 1, Nodes(test.before));
    // The changes that set up the starting rows are thrown away here, so that only the step from
    // `before` to `after` is told.
    runtime.TakeRowChanges(window_, 1);
    runtime.SetRows(window_, 1, Nodes(test.after));
    std::string told = Told(runtime.TakeRowChanges(window_, 1));
    // The many rows' reset is told with all of them: its kind is enough.
    if (told.rfind("reset", 0) == 0) told = "reset";
    EXPECT_EQ(told, test.told) << test.what;
    // Whatever way the change was told, the model must hold exactly the new rows, levels included.
    EXPECT_EQ(runtime.Rows(window_, 1), Nodes(test.after)) << test.what;
  }
}

TEST_F(ControlsTest, AControlIsReadAloneWithoutItsRowsAndWithWhetherItIsShown) {
  WindowDefinition definition = ListWindow(true);
  ControlDefinition hidden = Control(ControlKind::List);
  hidden.hidden = true;
  definition.controls.push_back(hidden);
  definition.controls.push_back(Control(ControlKind::Chart));  // 3
  Run(definition, [](Window& window) {
    window.SetRows(1, Rows({{"12", "Abbey Road"}, {"7", "Help"}}));
    window.Set(1, Property::Selected, std::int64_t{2});
    window.SetRows(3, ChartRows({{"CD", 12, "12"}, {"LP", 3, "3"}}));
  });
  const std::optional<ControlView> list = Runtime::Current().ReadControl(window_, 1);
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(list->visible);
  // The rows are left out of this reading, yet the selection and the parsed format are there, so a
  // view can redraw the control without copying a long list.
  EXPECT_TRUE(list->state.rows.empty());
  EXPECT_EQ(list->state.kind, ControlKind::List);
  EXPECT_EQ(AsInteger(list->state.Get(Property::Selected)), 2);
  ASSERT_NE(list->state.list_format, nullptr);
  const std::optional<ControlView> other = Runtime::Current().ReadControl(window_, 2);
  ASSERT_TRUE(other.has_value());
  EXPECT_FALSE(other->visible);
  // A chart is drawn from its rows: it keeps them.
  const std::optional<ControlView> chart = Runtime::Current().ReadControl(window_, 3);
  ASSERT_TRUE(chart.has_value());
  EXPECT_EQ(ChartFigures(chart->state.rows).size(), 2u);
  // The window has three controls, so number 4 gives an empty optional rather than a blank
  // control.
  EXPECT_FALSE(Runtime::Current().ReadControl(window_, 4).has_value());
  // A snapshot without rows leaves them out of every list, and only them.
  const std::optional<WindowSnapshot> bare = Runtime::Current().Snapshot(window_, false);
  ASSERT_TRUE(bare.has_value());
  EXPECT_TRUE(bare->Control(1)->rows.empty());
  EXPECT_EQ(AsInteger(bare->Control(1)->Get(Property::Selected)), 2);
  EXPECT_EQ(bare->Control(3)->rows.size(), 2u);
  EXPECT_EQ(driver_.Read(window_).Control(1)->rows.size(), 2u);
}

TEST_F(ControlsTest, ControlsOnAnUnselectedTabAreHiddenAndTakeNoInput) {
  WindowDefinition definition;
  definition.controls = {
      Control(ControlKind::Sheet),              // 1
      Control(ControlKind::Tab, "&Title", 1),   // 2
      Control(ControlKind::Button, "A", 2),     // 3
      Control(ControlKind::Tab, "&Artist", 1),  // 4
      Control(ControlKind::Button, "B", 4),     // 5
      Control(ControlKind::Button, "C"),        // 6
  };
  Run(definition);
  WindowSnapshot shown = driver_.Read(window_);
  // Tabs are given by their control numbers, 2 and 4, while ChooseTab and ChosenTab count
  // positions within the sheet, so tab 2 below is control 4.
  EXPECT_EQ(shown.Tabs(1), (std::vector<int>{2, 4}));
  EXPECT_TRUE(shown.Visible(3));
  EXPECT_FALSE(shown.Visible(5));
  EXPECT_TRUE(shown.Visible(6));
  // The driver's call succeeds even though the button cannot be seen; the input is dropped without
  // an event, and the empty list is what shows it.
  ASSERT_TRUE(driver_.PressButton(window_, 5));
  EXPECT_TRUE(Events().empty());

  ASSERT_TRUE(driver_.ChooseTab(window_, 1, 2));
  // Both events carry the sheet's number, not the tab's: first the warning that the tab is about
  // to change, then the new selection.
  EXPECT_EQ(EventsAndFields(),
            (std::vector<std::pair<int, int>>{{Event::TabChanging, 1}, {Event::NewSelection, 1}}));
  shown = driver_.Read(window_);
  EXPECT_EQ(shown.ChosenTab(1), 2);
  EXPECT_FALSE(shown.Visible(3));
  EXPECT_TRUE(shown.Visible(5));
  Clear();
  ASSERT_TRUE(driver_.PressButton(window_, 5));
  EXPECT_EQ(EventsAndFields(), (std::vector<std::pair<int, int>>{{Event::Accepted, 5}}));
  // Choosing the shown tab again, or a tab that is not there, changes nothing.
  Clear();
  ASSERT_TRUE(driver_.ChooseTab(window_, 1, 2));
  ASSERT_TRUE(driver_.ChooseTab(window_, 1, 3));
  EXPECT_TRUE(Events().empty());
}

TEST_F(ControlsTest, SelectingAControlOnATabNotShownChoosesItsTabFirst) {
  WindowDefinition definition;
  // The entries come before the tabs that hold them, so a parent number may point forward in the
  // list.
  definition.controls = {
      Control(ControlKind::Sheet),              // 1
      Control(ControlKind::Entry, "", 4),       // 2, on the first tab
      Control(ControlKind::Entry, "", 5),       // 3, on the second tab
      Control(ControlKind::Tab, "General", 1),  // 4
      Control(ControlKind::Tab, "NOTES", 1),    // 5
  };
  Run(definition);
  struct Case {
    int selected;
    int tab;
  };
  // Control 3 is selected twice in a row to show that nothing changes when its tab is already in
  // front, and control 2 then leads back to the first tab.
  for (const Case& test : {Case{2, 1}, Case{3, 2}, Case{3, 2}, Case{2, 1}}) {
    Runtime::Current().Select(window_, test.selected);
    // The selection is asked of the runtime directly, not through the driver, so the test waits
    // for it to take effect before it reads the window.
    ASSERT_TRUE(driver_.WaitUntilIdle());
    const WindowSnapshot shown = driver_.Read(window_);
    EXPECT_EQ(shown.focus, test.selected);
    EXPECT_EQ(shown.ChosenTab(1), test.tab) << test.selected;
    EXPECT_TRUE(shown.Visible(test.selected)) << test.selected;
  }
  // The program's choice of a tab is no tab change by the person.
  EXPECT_EQ(EventsAndFields(), (std::vector<std::pair<int, int>>{}));
}

TEST_F(ControlsTest, AnOptionsValueChecksItsRadioAndAHiddenHolderHidesWhatItHolds) {
  WindowDefinition definition;
  definition.controls = {Control(ControlKind::Option, "Type"),
                         Control(ControlKind::Radio, "&Mono", 1),
                         Control(ControlKind::Radio, "S&tereo", 1)};
  Run(definition);
  struct Case {
    const char* value;
    bool mono;
    bool stereo;
  };
  // The option's value is compared with each radio's text without the "&", so "Stereo" checks
  // "S&tereo". A value that no radio carries, such as "Quad", leaves both unchecked instead of
  // keeping the last one.
  for (const Case& test :
       {Case{"Stereo", false, true}, Case{"Mono", true, false}, Case{"Quad", false, false}}) {
    Runtime::Current().Set(window_, 1, Property::Value, std::string(test.value));
    const WindowSnapshot shown = driver_.Read(window_);
    EXPECT_EQ(AsInteger(shown.Control(2)->Get(Property::Checked)) != 0, test.mono) << test.value;
    EXPECT_EQ(AsInteger(shown.Control(3)->Get(Property::Checked)) != 0, test.stereo) << test.value;
  }
  // Hiding the option makes its radios invisible and deaf to input, though their own Hidden
  // property is untouched; visibility therefore has to be worked out through the parents.
  Runtime::Current().Set(window_, 1, Property::Hidden, std::int64_t{1});
  const WindowSnapshot shown = driver_.Read(window_);
  EXPECT_FALSE(shown.Visible(2));
  EXPECT_FALSE(shown.Control(2)->Hidden());  // its own property is the program's
  ASSERT_TRUE(driver_.PressButton(window_, 2));
  EXPECT_TRUE(Events().empty());
}

struct Variables {
  // The character fields have fixed lengths, are padded with blanks and carry no terminating zero.
  // Their lengths must agree with the sizes given to Bind below, and a value is compared with an
  // explicit length.
  std::int32_t number = 0;
  char title[10];
  char stereo[3];
  char choice[10];
  char option[8];
  std::int32_t spin = 0;
};

TEST_F(ControlsTest, BoundControlsShowTheirVariableAndStoreWhatThePersonGaveWhenAccepted) {
  auto variables = std::make_shared<Variables>();
  variables->number = 1234;
  std::memcpy(variables->title, "Help      ", 10);
  std::memcpy(variables->stereo, "NO ", 3);
  std::memset(variables->choice, ' ', 10);
  std::memset(variables->option, ' ', 8);
  WindowDefinition definition;
  ControlDefinition number = Control(ControlKind::Entry);
  number.format = "@n_6";
  ControlDefinition title = Control(ControlKind::Entry);
  title.format = "@s10";
  ControlDefinition stereo = Control(ControlKind::Check, "Stereo");
  // A check box bound to text stores one of these two words. "NO " in the three-byte variable
  // counts as "NO", so the trailing blank does not matter.
  stereo.true_value = "YES";
  stereo.false_value = "NO";
  ControlDefinition drop = Control(ControlKind::DropList);
  drop.format = "CD|CASSETTE|REEL";
  ControlDefinition spin = Control(ControlKind::Spin);
  spin.range_low = 1;
  spin.range_high = 99;
  definition.controls = {number,
                         title,
                         stereo,
                         drop,
                         Control(ControlKind::Option),  // 5
                         Control(ControlKind::Radio, "&Mono", 5),
                         Control(ControlKind::Radio, "S&tereo", 5),
                         spin};
  // Describes a variable by type code, address and size. No copy of the value is made here: the
  // control works on the memory itself, so the variable has to stay in place while it is bound.
  auto descriptor = [](std::uint8_t type, void* address, std::uint32_t size) {
    values::ValueDescriptor variable;
    variable.type = type;
    variable.address = address;
    variable.size = size;
    return variable;
  };
  Run(definition, [&](Window& window) {
    window.Bind(1, descriptor(values::kTypeLong, &variables->number, 4));
    window.Bind(2, descriptor(values::kTypeString, variables->title, 10));
    window.Bind(3, descriptor(values::kTypeString, variables->stereo, 3));
    window.Bind(4, descriptor(values::kTypeString, variables->choice, 10));
    window.Bind(5, descriptor(values::kTypeString, variables->option, 8));
    window.Bind(8, descriptor(values::kTypeLong, &variables->spin, 4));
  });
  WindowSnapshot shown = driver_.Read(window_);
  // The picture "@n_6" right-aligns the number in six places, so 1234 is shown with two blanks
  // before it.
  EXPECT_EQ(shown.Control(1)->Text(), "  1234");
  EXPECT_EQ(shown.Control(2)->Text(), "Help      ");
  EXPECT_EQ(AsInteger(shown.Control(3)->Get(Property::Checked)), 0);

  // The typed text goes back through the picture, so the leading blanks are dropped and the
  // variable receives 987. Text is treated the other way: "Revolver" is padded to its ten bytes.
  ASSERT_TRUE(driver_.TypeInto(window_, 1, "  987"));
  ASSERT_TRUE(driver_.TypeInto(window_, 2, "Revolver"));
  // The change and the press that follows stand for one action by the person, and together they
  // give a single Accepted event.
  ASSERT_TRUE(driver_.ChangeControl(window_, 3, Property::Checked, std::int64_t{1}));
  ASSERT_TRUE(driver_.PressButton(window_, 3));
  ASSERT_TRUE(driver_.ChangeControl(window_, 4, Property::Value, std::string("REEL")));
  ASSERT_TRUE(driver_.PressButton(window_, 4));
  ASSERT_TRUE(driver_.PressButton(window_, 7));  // a radio accepts its option group
  ASSERT_TRUE(driver_.ChangeControl(window_, 8, Property::Value, std::int64_t{45}));
  ASSERT_TRUE(driver_.PressButton(window_, 8));
  // Control 7 was pressed, but the event names option 5, which holds the value; radios are not
  // reported themselves. The option then stores "Stereo", the radio's text without its "&", padded
  // to eight.
  EXPECT_EQ(EventsAndFields(), (std::vector<std::pair<int, int>>{{Event::Accepted, 1},
                                                                 {Event::Accepted, 2},
                                                                 {Event::Accepted, 3},
                                                                 {Event::Accepted, 4},
                                                                 {Event::Accepted, 5},
                                                                 {Event::Accepted, 8}}));
  EXPECT_EQ(variables->number, 987);
  EXPECT_EQ(std::string(variables->title, 10), "Revolver  ");
  EXPECT_EQ(std::string(variables->stereo, 3), "YES");
  EXPECT_EQ(std::string(variables->choice, 10), "REEL      ");
  EXPECT_EQ(std::string(variables->option, 8), "Stereo  ");
  EXPECT_EQ(variables->spin, 45);
}

TEST_F(ControlsTest, TheAcceptAllPassStoresOnlyWhatThePersonChangedSoAPrimedHiddenEntryKeepsIt) {
  auto shown_number = std::make_shared<std::int32_t>(5);
  auto hidden_number = std::make_shared<std::int32_t>(6);
  WindowDefinition definition;
  ControlDefinition shown = Control(ControlKind::Entry);
  shown.format = "@n_6";
  // The hidden entry is a copy of the shown one, so the two differ in nothing but visibility and
  // variable.
  ControlDefinition hidden = shown;
  hidden.hidden = true;
  definition.controls = {shown, hidden, Control(ControlKind::Button, "OK")};
  auto bind = [](std::int32_t* address) {
    values::ValueDescriptor variable;
    variable.type = values::kTypeLong;
    variable.size = 4;
    variable.address = address;
    return variable;
  };
  Run(
      definition,
      [&](Window& window) {
        window.Bind(1, bind(shown_number.get()));
        window.Bind(2, bind(hidden_number.get()));
      },
      [hidden_number](Window& window) {
        // The button's own event starts the pass. At that moment the hidden entry still shows 6
        // while its variable already holds 77.
        if (window.Event() == Event::Accepted && window.Field() == 3) {
          *hidden_number = 77;  // primed after it was shown
          window.StartAcceptAll();
        }
      });
  ASSERT_TRUE(driver_.TypeInto(window_, 1, "42"));
  ASSERT_TRUE(driver_.PressButton(window_, 3));
  // The first Accepted comes from typing and the second from the button; the pass then offers 1
  // and 2, the hidden entry included, and ends with Completed on field 0. The button is not
  // offered, as it holds no value.
  EXPECT_EQ(EventsAndFields(), (std::vector<std::pair<int, int>>{{Event::Accepted, 1},
                                                                 {Event::Accepted, 3},
                                                                 {Event::Accepted, 1},
                                                                 {Event::Accepted, 2},
                                                                 {Event::Completed, 0}}));
  EXPECT_EQ(*shown_number, 42);
  // The person never touched the hidden entry, so its text is not written back. Storing it would
  // have replaced 77 with the old 6.
  EXPECT_EQ(*hidden_number, 77);
}

TEST_F(ControlsTest, TheAcceptAllPassOffersEachValueControlInOrderThenCompletesUnlessStopped) {
  WindowDefinition definition;
  definition.controls = {Control(ControlKind::Entry), Control(ControlKind::Button, "OK"),
                         Control(ControlKind::Check, "x"), Control(ControlKind::Entry)};
  // Fields count from 1, so a stop at 0 matches no Accepted event and lets the pass run to its
  // end.
  for (int stop_at : {0, 3}) {
    Run(definition, {}, [stop_at](Window& window) {
      if (window.Event() == Event::Accepted && window.Field() == 2) window.StartAcceptAll();
      // Asking whether a pass is running keeps an ordinary acceptance of the same field from
      // stopping anything.
      if (window.Event() == Event::Accepted && window.Field() == stop_at && window.InAcceptAll()) {
        window.StopAcceptAll();
      }
    });
    ASSERT_TRUE(driver_.PressButton(window_, 2));
    std::vector<std::pair<int, int>> expected = {
        {Event::Accepted, 2}, {Event::Accepted, 1}, {Event::Accepted, 3}};
    // Stopped at field 3, the pass neither offers field 4 nor reports Completed, so a program can
    // take Completed to mean that all the fields were gone through.
    if (stop_at == 0) {
      expected.push_back({Event::Accepted, 4});
      expected.push_back({Event::Completed, 0});
    }
    EXPECT_EQ(EventsAndFields(), expected) << stop_at;
    EndWindow();
  }
}

TEST(Colours, AWindowsColourValueBecomesRedGreenBlue) {
  struct Case {
    std::int32_t windows;
    std::int32_t rgb;
  };
  // Windows keeps red in the lowest byte, so the outer two bytes change places: 0x123456 becomes
  // 0x563412, and a grey stays as it is. The value -1 is no colour to convert but asks for the
  // default.
  for (const Case& test :
       {Case{0x0000FF, 0xFF0000}, Case{0xFF0000, 0x0000FF}, Case{0xC0C0C0, 0xC0C0C0},
        Case{0x123456, 0x563412}, Case{-1, DefaultColour}}) {
    EXPECT_EQ(ColourFromWindows(test.windows), test.rgb) << std::hex << test.windows;
  }
}

TEST(PopupMenu, ItemsSkipEmptiesNumberAroundSeparatorsAndShowTildesDisabled) {
  // The empty parts at both ends and between the double bars vanish. A disabled item still uses up
  // a number and a separator does not, so the items count 1, 2, none, 3.
  const std::vector<PopupItem> items = ParsePopupMenu("|&Insert|~&Change||-|&Delete|");
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].text, "&Insert");
  EXPECT_EQ(items[0].number, 1);
  EXPECT_FALSE(items[1].enabled);
  EXPECT_EQ(items[1].text, "&Change");
  EXPECT_EQ(items[1].number, 2);
  EXPECT_TRUE(items[2].separator);
  EXPECT_EQ(items[3].number, 3);
  EXPECT_TRUE(ParsePopupMenu("").empty());
}

TEST_F(ControlsTest, APopupReturnsTheChosenEnabledItemsNumberAndZeroOtherwise) {
  auto answers = std::make_shared<std::vector<int>>();
  WindowDefinition definition;
  definition.controls = {Control(ControlKind::Button, "Menu")};
  Run(definition, {}, [answers](Window& window) {
    if (window.Event() == Event::Accepted) answers->push_back(Popup("&Insert|~&Change|-|&Delete"));
  });
  // Choice 3 is "&Delete", numbered past the separator. Choice 2 is disabled, 0 chooses nothing
  // and 7 does not exist, and all three come back as 0, so the program has a single value for
  // nothing chosen.
  for (int choice : {3, 2, 0, 7}) {
    // The answer is laid ready before the press, because the popup is opened while the procedure
    // handles that press and takes its answer there.
    driver_.AnswerPopups({choice});
    ASSERT_TRUE(driver_.PressButton(window_, 1));
  }
  EXPECT_EQ(*answers, (std::vector<int>{3, 0, 0, 0}));
  ASSERT_EQ(driver_.PopupsShown().size(), 4u);
  // The menu as shown has four entries, since the separator is one of them although it has no
  // number.
  EXPECT_EQ(driver_.PopupsShown()[0].items.size(), 4u);
}

TEST_F(ControlsTest, AButtonWithTheCloseActionEndsTheWindowAfterItsAcceptedEvent) {
  WindowDefinition definition;
  ControlDefinition close = Control(ControlKind::Button, "Close");
  close.action = StandardAction::Close;
  definition.controls = {close};
  Run(definition);
  ASSERT_TRUE(driver_.PressButton(window_, 1));
  // The program sees its button accepted before the window is told to close, so it can still act
  // on the press. Afterwards the label finds no window, which reads as 0.
  EXPECT_EQ(EventsAndFields(),
            (std::vector<std::pair<int, int>>{{Event::Accepted, 1}, {Event::CloseWindow, 0}}));
  EXPECT_EQ(driver_.FindWindow("CONTROLS"), 0);
}

// Return from any control but a text box goes to the window's default
// button, a focused button takes it itself, and only a window without a
// default button accepts the entry or list it was pressed on.
TEST_F(ControlsTest, ReturnPressesTheDefaultButtonFromEveryControlButATextBox) {
  // These names are control numbers, so they must follow the order of the controls listed below,
  // starting at 1. Inserting a control means adding its name in the same place.
  enum : int { kEntry = 1, kDrop, kCheck, kSpin, kTextBox, kOther, kDefault, kList, kAlerted };
  const auto window_with = [](bool with_default) {
    WindowDefinition definition;
    ControlDefinition ok = Control(ControlKind::Button, "OK");
    // Without this flag the button is still there and still takes Return when it has the focus; it
    // just no longer receives it from the others.
    ok.is_default = with_default;
    definition.controls = {Control(ControlKind::Entry),
                           Control(ControlKind::DropList),
                           Control(ControlKind::Check),
                           Control(ControlKind::Spin),
                           Control(ControlKind::TextBox),
                           Control(ControlKind::Button, "Other"),
                           ok,
                           Control(ControlKind::List),
                           Control(ControlKind::List)};
    return definition;
  };
  const auto alert_enter = [](Window& window) {
    window.Alert(kAlerted, VirtualKey::Enter);
    // The list gets a row so that Return has something to accept when no default button takes it.
    window.SetRows(kList, Rows({{"1"}}));
  };
  struct Case {
    int field;
    int with_default;  // the field accepted with a default button, 0 none
    int without;       // and without one
  };
  // Read across, the entry sends Return to the default button if there is one and accepts itself
  // otherwise. The drop list, check and spin box accept nothing without a default button, and the
  // text box keeps the key in both cases.
  const Case cases[] = {
      {kEntry, kDefault, kEntry},     {kDrop, kDefault, 0},     {kCheck, kDefault, 0},
      {kSpin, kDefault, 0},           {kTextBox, 0, 0},         {kOther, kOther, kOther},
      {kDefault, kDefault, kDefault}, {kList, kDefault, kList},
  };
  for (bool with_default : {true, false}) {
    Run(window_with(with_default), alert_enter);
    for (const Case& test : cases) {
      Clear();
      // A list receives Return as a key like any other, so it is pressed through PressKey; the
      // remaining controls go through PressEnter.
      if (test.field == kList) {
        ASSERT_TRUE(driver_.PressKey(window_, test.field, VirtualKey::Enter));
      } else {
        ASSERT_TRUE(driver_.PressEnter(window_, test.field));
      }
      const int accepted = with_default ? test.with_default : test.without;
      std::vector<std::pair<int, int>> expected;
      if (accepted != 0) expected.emplace_back(Event::Accepted, accepted);
      EXPECT_EQ(EventsAndFields(), expected) << test.field << " " << with_default;
    }
    // An alerted Enter is the list's alone.
    Clear();
    ASSERT_TRUE(driver_.PressKey(window_, kAlerted, VirtualKey::Enter));
    EXPECT_EQ(EventsAndFields(), (std::vector<std::pair<int, int>>{{Event::AlertKey, kAlerted}}));
    EndWindow();
  }
  // A disabled default button takes Return and does nothing.
  Run(window_with(true), [](Window& window) { window.Enable(kDefault, false); });
  ASSERT_TRUE(driver_.PressEnter(window_, kEntry));
  EXPECT_TRUE(EventsAndFields().empty());
}

TEST_F(ControlsTest, CtrlPageDownAndUpTurnTheTabsOfTheSheetRoundTheEndsPassingADisabledTab) {
  WindowDefinition definition;
  definition.controls = {
      Control(ControlKind::Sheet),              // 1
      Control(ControlKind::Tab, "&Title", 1),   // 2
      Control(ControlKind::Entry, "", 2),       // 3
      Control(ControlKind::Tab, "&Artist", 1),  // 4, disabled
      Control(ControlKind::Tab, "&Label", 1),   // 5
      Control(ControlKind::Entry, "", 5),       // 6
      Control(ControlKind::Button, "OK"),       // 7, outside the sheet
  };
  Run(definition, [](Window& window) { window.Enable(4, false); });
  struct Case {
    int field;  // with the focus
    int step;
    int tab;    // the tab shown afterwards
    int focus;  // the focus afterwards; 0: where it was
  };
  // The cases continue from one another. From tab 1 a step forward passes the disabled second tab
  // and lands on 3, the next wraps round to 1, and a step back wraps to 3 again. The focus moves
  // into the new tab only if it was inside the old one: from button 7, or with no focus given, it
  // stays where it was.
  const Case cases[] = {{3, 1, 3, 6}, {6, 1, 1, 3}, {3, -1, 3, 6}, {7, -1, 1, 0}, {0, 1, 3, 0}};
  for (const Case& test : cases) {
    Clear();
    const int focus_before = driver_.Read(window_).focus;
    ASSERT_TRUE(driver_.TurnTab(window_, test.field, test.step));
    const WindowSnapshot shown = driver_.Read(window_);
    EXPECT_EQ(shown.ChosenTab(1), test.tab) << test.field << " " << test.step;
    EXPECT_EQ(shown.focus, test.focus == 0 ? focus_before : test.focus) << test.field;
    EXPECT_EQ(EventsAndFields(), (std::vector<std::pair<int, int>>{{Event::TabChanging, 1},
                                                                   {Event::NewSelection, 1}}));
  }
  EndWindow();
  definition.controls = {Control(ControlKind::Entry)};
  Run(definition);
  // A window without a sheet has nothing to turn, and the false tells the caller that the key was
  // not used.
  EXPECT_FALSE(Runtime::Current().TurnTab(window_, 1, 1));
}

// The letter after "&" in a shown, enabled control's text; a hidden control
// or one on a tab not shown leaves the letter to the frame's menus.
TEST_F(ControlsTest, AltAndALetterPressesOrFocusesTheWindowsOwnControlThatMarksIt) {
  WindowDefinition definition;
  definition.controls = {
      Control(ControlKind::Prompt, "&Words:"),          // 1
      Control(ControlKind::Entry),                      // 2
      Control(ControlKind::Button, "&Find"),            // 3
      Control(ControlKind::Button, "&Hidden"),          // 4
      Control(ControlKind::Check, "&Stereo"),           // 5
      Control(ControlKind::Sheet),                      // 6
      Control(ControlKind::Tab, "&Title", 6),           // 7
      Control(ControlKind::Tab, "&Artist", 6),          // 8
      Control(ControlKind::Button, "&Go", 8),           // 9
      Control(ControlKind::Button, "Salt && &Pepper"),  // 10
  };
  // The hidden button keeps its marked letter, so "h" shows that a hidden control gives the letter
  // up.
  Run(definition, [](Window& window) { window.Hide(4, true); });
  Runtime& runtime = Runtime::Current();
  using Seen = std::vector<std::pair<int, int>>;
  struct Case {
    char letter;
    bool taken;
    Seen events;
    int focus;  // 0: unchanged
  };
  // The order matters: "g" is refused while the second tab is out of sight, then "a" brings that
  // tab forward, and the same letter works. "W" belongs to a prompt, which cannot take the focus
  // and passes it to the entry after it. "&&" is a plain ampersand, so the last button answers to
  // "p". Case makes no difference.
  const Case cases[] = {
      {'f', true, {{Event::Accepted, 3}}, 0},
      {'h', false, {}, 0},
      {'g', false, {}, 0},  // on the tab not shown
      {'W', true, {}, 2},
      {'s', true, {{Event::Accepted, 5}}, 5},
      {'a', true, {{Event::TabChanging, 6}, {Event::NewSelection, 6}}, 0},
      {'g', true, {{Event::Accepted, 9}}, 0},
      {'p', true, {{Event::Accepted, 10}}, 0},
      {'x', false, {}, 0},
  };
  for (const Case& test : cases) {
    Clear();
    const int focus_before = driver_.Read(window_).focus;
    // This question must come before the press and must change nothing, since pressing a letter
    // such as "a" alters which letters are available.
    EXPECT_EQ(runtime.MnemonicControl(window_, test.letter) != 0, test.taken) << test.letter;
    EXPECT_EQ(runtime.PressMnemonic(window_, 2, test.letter), test.taken) << test.letter;
    ASSERT_TRUE(driver_.WaitUntilIdle());
    EXPECT_EQ(EventsAndFields(), test.events) << test.letter;
    EXPECT_EQ(driver_.Read(window_).focus, test.focus == 0 ? focus_before : test.focus)
        << test.letter;
  }
  // The letter toggled the check box as well as focusing and accepting it.
  EXPECT_EQ(AsInteger(driver_.Read(window_).Control(5)->Get(Property::Checked)), 1);
}

TEST_F(ControlsTest, AWindowWaitsOnTheNewestWindowItsThreadOpenedSince) {
  WindowDefinition definition;
  definition.controls = {Control(ControlKind::Button, "Open")};
  Run(definition, {}, [](Window& window) {
    // Events other than the button's are passed over, so a focus change cannot open the inner
    // window.
    if (window.Event() != Event::Accepted) return;
    WindowDefinition inner;
    inner.label = "INNER";
    inner.controls = {Control(ControlKind::Button, "Close")};
    inner.controls[0].action = StandardAction::Close;
    Window over(inner);
    over.Open();
    // The nested loop keeps the outer window's procedure inside its callback, so the outer window
    // accepts nothing until the inner one closes. That is the state WaitingOn reports.
    while (over.Accept()) {
    }
  });
  EXPECT_EQ(Runtime::Current().WaitingOn(window_), 0);
  ASSERT_TRUE(driver_.PressButton(window_, 1));
  const WindowId inner = driver_.FindWindow("INNER");
  ASSERT_NE(inner, 0);
  EXPECT_EQ(Runtime::Current().WaitingOn(window_), inner);
  // The newest window waits on none, so following WaitingOn from window to window comes to an end
  // at 0.
  EXPECT_EQ(Runtime::Current().WaitingOn(inner), 0);
  ASSERT_TRUE(driver_.PressButton(inner, 1));
  EXPECT_EQ(Runtime::Current().WaitingOn(window_), 0);
}

}  // namespace
}  // namespace songloft::platform
