// The recordings browse driven as a person drives it: the page sliding and
// jumping over files of every size, the thumb, the orders, focus, other
// programs changing the file between two steps, the update forms, and what
// each step costs in reads.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "app/browse/BrowseRecordings.h"
#include "app/browse/UpdateFormSeam.h"
#include "app/catalogue/CatalogueFiles.h"
#include "driver/OperationCodes.h"
#include "platform/Events.h"
#include "platform/GlobalRequest.h"
#include "platform/Runtime.h"
#include "platform/Settings.h"
#include "support/BrowseFixture.h"

namespace songloft::app {
namespace {

namespace op = driver::op;
namespace field = browse_recordings;
namespace Event = platform::Event;
using platform::WindowId;
using testing::Numbered;
using testing::Recording;

// Each test seeds a catalogue through the fixture, opens one or more browses, drives them with the
// fixture's driver and compares the rows and the highlight with the expected ones. Records come
// from a separate open of the file, so adding or removing them after StartBrowse plays another
// program's change. A registered RecordingForm logs its calls in form_calls and lets form_action
// alter the file before it answers. Data must be in place before the browse opens if it is to be
// on the first page, and form_action must be set before the button that starts the form.
constexpr int kPage = 13;  // rows the list shows before a view measures it
constexpr int kLarge = 100000;

// Numbered gives record n the number n, so a page can be checked by its top alone:
// Consecutive(50000, 3) is 50000, 50001, 50002.
std::vector<int32_t> Consecutive(int32_t first, int count) {
  std::vector<int32_t> numbers;
  for (int i = 0; i < count; ++i) numbers.push_back(first + i);
  return numbers;
}

// What the registered form saw, and what it does before answering.
struct FormCall {
  int request = 0;
  int32_t number = 0;
  std::string title;
  std::string notes;
};
// Filled by RecordingForm in call order and emptied by SetUp, so an empty vector proves that no
// form ran in this test.
std::vector<FormCall> form_calls;
// Runs inside the form, while the record the browse handed over is still in the shared buffer.
// When empty, the form answers Cancelled.
std::function<int()> form_action;  // returns the response

// Stands in for the real update form: it logs the request and the record found in Recordings(),
// lets form_action work on the file, then hands the response back to the browse that called it.
void RecordingForm() {
  platform::ProcedureCall call;
  RecordingsFile& file = Recordings();
  std::string notes = file.Notes();
  // The notes buffer is padded with spaces. For an all-blank buffer find_last_not_of gives npos,
  // and npos + 1 wraps to 0, so the whole string is erased.
  notes.erase(notes.find_last_not_of(' ') + 1);
  // Logged before form_action runs, because an action may overwrite the record: the insert test
  // puts number 5 into the same buffer.
  form_calls.push_back({call.request, file.record.reference_number,
                        std::string(FieldText(file.record.title)), notes});
  call.response = form_action ? form_action() : platform::Response::Cancelled;
  call.Finish();
}

// Shared base of the browse tests. It starts without an update form, since the presence of one
// decides whether Insert, Change and Delete are enabled; tests that need it call WithForm before
// StartBrowse.
class RecordingsBrowseTest : public testing::BrowseTest {
 protected:
  void SetUp() override {
    BrowseTest::SetUp();
    // These are globals, so calls and actions of an earlier test in the same process would
    // otherwise carry over.
    form_calls.clear();
    form_action = nullptr;
    RegisterUpdateForm(CatalogueFileId::kRecordings, nullptr);
  }
  void TearDown() override {
    // The base goes first because it ends every browse; only then can the form be unregistered
    // without a running browse still reaching for it.
    BrowseTest::TearDown();
    RegisterUpdateForm(CatalogueFileId::kRecordings, nullptr);
  }
  void WithForm() { RegisterUpdateForm(CatalogueFileId::kRecordings, &RecordingForm); }
  // Stops at the first event the driver could not deliver, so one ASSERT_TRUE covers the sequence.
  bool Events(WindowId window, std::initializer_list<int> events) {
    for (int event : events) {
      if (!Scroll(window, event)) return false;
    }
    return true;
  }
  // Rows count from 1 at the top of the page, not from the start of the file. Row 0 is used for a
  // click on an empty list.
  bool Row(WindowId window, int row, int key = platform::MouseKey::Left) {
    return driver_->ChooseRow(window, field::List, row, key);
  }
  bool Tab(WindowId window, int tab) { return driver_->ChooseTab(window, field::Sheet, tab); }
};

TEST_F(RecordingsBrowseTest, AnEmptyFileShowsNoRowsAndOffersOnlyInsert) {
  WithForm();
  const WindowId window = StartBrowse();
  EXPECT_EQ(driver_->Read(window).caption, "Browse the RECORDINGS File");
  EXPECT_TRUE(Numbers(window).empty());
  EXPECT_TRUE(Enabled(window, field::Insert));
  EXPECT_FALSE(Enabled(window, field::Change));
  EXPECT_FALSE(Enabled(window, field::Delete));
  // Relies on the list events being consecutive codes from ScrollUp to ScrollBottom, so the loop
  // also covers the single and page steps between them.
  for (int event = Event::ScrollUp; event <= Event::ScrollBottom; ++event) {
    ASSERT_TRUE(Scroll(window, event));
    EXPECT_TRUE(Numbers(window).empty()) << event;
  }
  // Delete and Ctrl+Enter act on nothing; the Insert key inserts.
  ASSERT_TRUE(driver_->PressKey(window, field::List, platform::VirtualKey::Delete));
  ASSERT_TRUE(driver_->PressKey(window, field::List,
                                platform::KeyModifier::Ctrl + platform::VirtualKey::Enter));
  EXPECT_TRUE(form_calls.empty());
  ASSERT_TRUE(driver_->PressKey(window, field::List, platform::VirtualKey::Insert));
  ASSERT_EQ(form_calls.size(), 1u);
  EXPECT_EQ(form_calls[0].request, platform::Request::Insert);
  // Number 0 and a blank title show that an insert starts from a cleared record.
  EXPECT_EQ(form_calls[0].number, 0);
  EXPECT_EQ(form_calls[0].title, "");
}

TEST_F(RecordingsBrowseTest, WithoutAFormInsertChangeAndDeleteAreShownButDisabled) {
  Add(Numbered(3));
  const WindowId window = StartBrowse();
  EXPECT_FALSE(Enabled(window, field::Insert));
  EXPECT_FALSE(Enabled(window, field::Change));
  EXPECT_FALSE(Enabled(window, field::Delete));
  // The popup is answered with its first item, so the test also proves that choosing a disabled
  // item starts no form.
  driver_->AnswerPopups({1});
  ASSERT_TRUE(Row(window, 2, platform::MouseKey::Right));
  const auto popups = driver_->PopupsShown();
  ASSERT_EQ(popups.size(), 1u);
  ASSERT_EQ(popups[0].items.size(), 3u);
  for (const auto& item : popups[0].items) EXPECT_FALSE(item.enabled) << item.text;
  // A double click asks for Change when a form is registered; here it must do nothing.
  ASSERT_TRUE(driver_->PressKey(window, field::List, platform::MouseKey::LeftDouble));
  EXPECT_TRUE(form_calls.empty());
}

TEST_F(RecordingsBrowseTest, AFileSmallerThanThePageHidesTheBarAndMovesOnlyTheHighlight) {
  Add(Numbered(3));
  const WindowId window = StartBrowse();
  EXPECT_EQ(Numbers(window), Consecutive(1, 3));
  EXPECT_EQ(Highlighted(window), 1);
  EXPECT_FALSE(ScrollBarShown(window));
  struct Step {
    int event;
    int highlighted;
  };
  // The steps run on in one window, each from the row the last one left. With three rows a page
  // step goes straight to the first or last row, and a step beyond either end stays there.
  const Step steps[] = {{Event::ScrollUp, 1},  {Event::PageDown, 3},     {Event::ScrollDown, 3},
                        {Event::PageUp, 1},    {Event::ScrollBottom, 3}, {Event::ScrollTop, 1},
                        {Event::ScrollDown, 2}};
  for (const Step& step : steps) {
    ASSERT_TRUE(Scroll(window, step.event));
    EXPECT_EQ(Numbers(window), Consecutive(1, 3)) << step.event;
    EXPECT_EQ(Highlighted(window), step.highlighted) << step.event;
  }
}

TEST_F(RecordingsBrowseTest, AFileOfExactlyOnePageNeverSlides) {
  Add(Numbered(kPage));
  const WindowId window = StartBrowse();
  // Guards the premise: if the list showed another number of rows, thirteen records would no
  // longer be exactly one page and the checks below would test something else.
  ASSERT_EQ(RowsShown(window), kPage);
  EXPECT_EQ(Numbers(window), Consecutive(1, kPage));
  ASSERT_TRUE(Events(window, {Event::ScrollBottom, Event::ScrollDown, Event::PageDown}));
  EXPECT_EQ(Numbers(window), Consecutive(1, kPage));
  // Three downward events leave the highlight on row 13: the first takes it there and the others
  // find no record to slide to.
  EXPECT_EQ(Highlighted(window), kPage);
  ASSERT_TRUE(Events(window, {Event::PageUp}));
  EXPECT_EQ(Highlighted(window), 1);
  EXPECT_EQ(Numbers(window), Consecutive(1, kPage));
}

// Runs on records 1 to 100000 whose titles are zero-padded numbers, so number order and title
// order agree and a page in either is a run of consecutive numbers.
class LargeCatalogueTest : public RecordingsBrowseTest {
 protected:
  void SetUp() override {
    RecordingsBrowseTest::SetUp();
    UseLargeCatalogue(kLarge);
  }
};

TEST_F(LargeCatalogueTest, ScrollingSlidesTheHighlightThenThePage) {
  struct Case {
    const char* name;
    // Negating events lets one list mix both kinds of step; it works because event codes are
    // positive. {13, -ScrollDown} chooses row 13 and then scrolls down once.
    std::vector<int> before;  // rows chosen (positive) or events (negative)
    int32_t top;
    int highlighted;
  };
  // For "page down near the end", the end puts 99988 at the top, row 1 is chosen and five steps up
  // slide the top to 99983. Page down can then slide only five, back to 99988, and the highlight
  // moves the other eight, from row 1 to row 9. "Page up near the start" mirrors it: the top goes
  // from 6 to 1 and the highlight from row 13 up to row 5.
  const Case cases[] = {
      {"down inside the page", {-Event::ScrollDown, -Event::ScrollDown}, 1, 3},
      {"down past the edge slides by one",
       std::vector<int>{kPage, -Event::ScrollDown, -Event::ScrollDown}, 3, kPage},
      {"up past the top row of the file", {-Event::ScrollUp}, 1, 1},
      {"page down", {-Event::PageDown}, 1 + kPage, 1},
      {"page down then up", {-Event::PageDown, -Event::PageUp}, 1, 1},
      {"end", {-Event::ScrollBottom}, kLarge - kPage + 1, kPage},
      {"end then home", {-Event::ScrollBottom, -Event::ScrollTop}, 1, 1},
      {"page down at the end moves nothing",
       {-Event::ScrollBottom, -Event::PageDown},
       kLarge - kPage + 1,
       kPage},
      {"page up at the end", {-Event::ScrollBottom, -Event::PageUp}, kLarge - 2 * kPage + 1, kPage},
      // Five records after the page: it slides by five, the highlight makes up
      // the other eight.
      {"page down near the end",
       {-Event::ScrollBottom, 1, -Event::ScrollUp, -Event::ScrollUp, -Event::ScrollUp,
        -Event::ScrollUp, -Event::ScrollUp, -Event::PageDown},
       kLarge - kPage + 1,
       1 + kPage - 5},
      {"page up near the start",
       {kPage, -Event::ScrollDown, -Event::ScrollDown, -Event::ScrollDown, -Event::ScrollDown,
        -Event::ScrollDown, -Event::PageUp},
       1,
       kPage - (kPage - 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window for each case keeps the position reached by one from becoming the start of the
    // next.
    const WindowId window = StartBrowse();
    for (int step : c.before) {
      ASSERT_TRUE(step > 0 ? Row(window, step) : Scroll(window, -step));
    }
    EXPECT_EQ(Numbers(window), Consecutive(c.top, kPage));
    EXPECT_EQ(Highlighted(window), c.highlighted);
    EXPECT_TRUE(driver_->CloseWindow(window));
  }
}

TEST_F(LargeCatalogueTest, TheThumbReleasedJumpsAndIsPlacedAgainstTheTable) {
  struct Case {
    int released;
    int32_t top;
    int thumb;
  };
  // Entry 50 of the number spread of 1 … 100000.
  const int32_t middle = 1 + static_cast<int32_t>(49.0 * (kLarge - 1) / 99);
  // The spread has 100 entries with 99 gaps between them, so entry 50 is 1 + 49 * 99999 / 99, cut
  // to 49495. Position 1 falls on the first record, like position 0, so the thumb comes to rest at
  // 0. Position 100 shows the last full page, from 99988, rather than one row.
  const Case cases[] = {
      {0, 1, 0},
      {1, 1, 0},
      {50, middle, 50},
      {100, kLarge - kPage + 1, 100},
  };
  const WindowId window = StartBrowse();
  EXPECT_TRUE(ScrollBarShown(window));
  for (const Case& c : cases) {
    ASSERT_TRUE(driver_->ReleaseThumb(window, field::List, c.released));
    EXPECT_EQ(Numbers(window).front(), c.top) << c.released;
    EXPECT_EQ(Thumb(window), c.thumb) << c.released;
  }
}

TEST_F(LargeCatalogueTest, ALocateBeyondTheLastRecordShowsTheFirstPageHighlightedAndReady) {
  WithForm();
  const WindowId window = StartBrowse();
  ASSERT_TRUE(Tab(window, 2));  // by title: "TITLE 000001" … "TITLE 100000"
  // Moves off the first page and off row 1, so that the checks below see the failed locate bring
  // both back.
  ASSERT_TRUE(Events(window, {Event::PageDown, Event::ScrollDown}));
  // After the common "TITLE " the digits count for nothing, so the middle
  // entries are "TITLE AAAA", past every title.
  ASSERT_TRUE(driver_->ReleaseThumb(window, field::List, 50));
  EXPECT_EQ(Numbers(window), Consecutive(1, kPage));
  EXPECT_EQ(Highlighted(window), 1);
  EXPECT_TRUE(Enabled(window, field::Change));
  EXPECT_TRUE(Enabled(window, field::Delete));
  // An enabled button alone would not show that the record is the right one; the form must receive
  // number 1.
  ASSERT_TRUE(driver_->PressButton(window, field::Change));
  ASSERT_EQ(form_calls.size(), 1u);
  EXPECT_EQ(form_calls[0].number, 1);
}

TEST_F(LargeCatalogueTest, TypedLettersGoToTheFirstRecordStartingWithThemInTheOrderShown) {
  struct Case {
    const char* what;
    int tab;
    std::string typed;
    int32_t top;  // the first row of the page
    int highlighted;
  };
  // Typing "title 05" lands on 050000, the lowest title with that start. A hit near the end cannot
  // go to the top without leaving the page short: 99995 appears on the last page, 99988 to 100000,
  // as row 8.
  const Case cases[] = {
      {"a title's start, in any case", 2, "title 05", 50000, 1},
      {"the whole of a title", 2, "TITLE 073512", 73512, 1},
      {"a title near the end", 2, "Title 099995", kLarge - kPage + 1, kPage - 5},
      {"past every title: the first page", 2, "zebra", 1, 1},
      {"a reference number", 1, "4242", 4242, 1},
      {"letters in a number's order find nothing", 1, "abc", 4242, 1},
      {"a category", 4, "po", 1, 1},
  };
  const WindowId window = StartBrowse();
  // The cases share one window and depend on their order: "abc" finds nothing in number order, so
  // it must leave the page at 4242, where the case before it put it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Tab(window, c.tab));
    ASSERT_TRUE(driver_->TypeInList(window, field::List, c.typed));
    EXPECT_EQ(Numbers(window), Consecutive(c.top, kPage));
    EXPECT_EQ(Highlighted(window), c.highlighted);
  }
  // The highlighted record is the one found, ready for the buttons.
  ASSERT_TRUE(Tab(window, 2));
  ASSERT_TRUE(driver_->TypeInList(window, field::List, "TITLE 0600"));
  EXPECT_EQ(Titles(window).front(), "TITLE 060000");
}

TEST_F(LargeCatalogueTest, GainingFocusRebuildsAroundTheHighlightedRecordAtTheTop) {
  const WindowId window = StartBrowse();
  // The page now starts at 14, so row 6 is record 19. Activating moves that record to row 1 and
  // fills the page from there, 19 to 31.
  ASSERT_TRUE(Events(window, {Event::PageDown}));
  ASSERT_TRUE(Row(window, 6));
  ASSERT_TRUE(driver_->Activate(window));
  EXPECT_EQ(Numbers(window), Consecutive(kPage + 6, kPage));
  EXPECT_EQ(Highlighted(window), 1);
}

// Counts the file operations behind each step, so a change that reads more than it needs fails
// here even if the screen looks right. Only the browse's own operations are counted, because
// CountingDispatch is set on its file alone.
TEST_F(LargeCatalogueTest, EachStepCostsWhatItMustAndTheFileIsNeverCounted) {
  const WindowId window = StartBrowse();
  struct Case {
    const char* name;
    int event;
    int reads;
  };
  // Event 0 marks the step that needs the edge row chosen first; it is then sent as ScrollDown.
  // With 13 rows a page turn costs 1 + 13 = 14 reads, while a jump to either end needs no
  // re-anchor and costs 13.
  const Case cases[] = {
      {"a step inside the page", Event::ScrollDown, 0},
      {"a step past the edge: a re-anchor and a read", 0, 2},
      {"a page turn: a re-anchor and the rows", Event::PageDown, 1 + kPage},
      {"a jump to the end: one page", Event::ScrollBottom, kPage},
      {"a jump to the start: one page", Event::ScrollTop, kPage},
  };
  for (const Case& c : cases) {
    if (c.event == 0) {
      // Done before the counts are reset, so that only the scroll is measured and not the choosing
      // of the row.
      ASSERT_TRUE(Row(window, kPage));
    }
    testing::ResetCounts();
    ASSERT_TRUE(Scroll(window, c.event == 0 ? Event::ScrollDown : c.event));
    EXPECT_EQ(testing::Reads(), c.reads) << c.name;
    // Equal counts mean that rows are read without their notes; the notes are fetched only when a
    // form or a regained focus needs the whole record.
    EXPECT_EQ(testing::Count(op::kNoMemo), testing::Reads()) << c.name;
  }
  // Regaining focus: the highlighted record read again whole, one read to
  // see what follows it, one page, and the thumb table's two reads.
  testing::ResetCounts();
  ASSERT_TRUE(driver_->Activate(window));
  // The reget is counted apart because Reads covers only next and previous. The reads come to 1 +
  // 13 + 2 = 16.
  EXPECT_EQ(testing::Count(op::kRegetKey), 1);
  EXPECT_EQ(testing::Reads(), 1 + kPage + 2);
  // Counting the records of a large file is what the browse must avoid; the sum is zero only if
  // neither way of counting was used.
  EXPECT_EQ(testing::Count(op::kRecordsFile) + testing::Count(op::kRecordsKey), 0);
}

TEST_F(LargeCatalogueTest, TwoCopiesKeepTheirOwnOrderAndPage) {
  const WindowId first = StartBrowse();
  const WindowId second = StartBrowse();
  ASSERT_NE(first, second);
  ASSERT_TRUE(Tab(second, 5));  // by format, then title: all "CD", so by title
  // The second window moves before the first, so an order or page shared between them would show
  // in the first window's rows.
  ASSERT_TRUE(Events(second, {Event::ScrollBottom}));
  ASSERT_TRUE(Events(first, {Event::PageDown}));
  EXPECT_EQ(Numbers(first), Consecutive(1 + kPage, kPage));
  EXPECT_EQ(Numbers(second), Consecutive(kLarge - kPage + 1, kPage));
  EXPECT_EQ(Titles(second).back(), "TITLE 100000");
}

TEST_F(RecordingsBrowseTest, ATabChangeKeepsTheHighlightedRecordAtTheTopEvenAmongDuplicates) {
  // Three recordings of one title: the title order alone cannot tell them apart.
  Add({{1, "SAME", "C ARTIST", "POP", "CD", ""},
       {2, "SAME", "A ARTIST", "JAZZ", "ALBUM", ""},
       {3, "SAME", "B ARTIST", "ROCK", "CD", ""},
       {4, "OTHER", "D ARTIST", "BLUES", "REEL", ""}});
  const WindowId window = StartBrowse();
  // The browse opens by reference number, so row 3 is recording 3.
  ASSERT_TRUE(Row(window, 3));  // recording 3
  struct Case {
    int tab;
    std::vector<int32_t> numbers;
  };
  // The tabs follow one another in the same window, so each change must keep recording 3
  // highlighted for the next. By artist the order is 2, 3, 1, 4, which leaves 3, 1, 4 from the
  // record on; by title it is 4, 1, 2, 3, which leaves 3 alone.
  const Case cases[] = {
      {2, {3}},        // by title: OTHER, then the three of SAME; 3 is the last
      {3, {3, 1, 4}},  // by artist: A, B, C, D
      {4, {3}},        // by category: ROCK is last
      {5, {3, 1, 4}},  // by format: ALBUM, CD SAME B, CD SAME C, REEL
      {1, {3, 4}},     // by reference number
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Tab(window, c.tab));
    const std::vector<int32_t> numbers = Numbers(window);
    ASSERT_FALSE(numbers.empty());
    const int top = Highlighted(window);
    // Rows count from 1. Without this check a missing highlight of 0 would become a huge index in
    // the cast below.
    ASSERT_GE(top, 1);
    EXPECT_EQ(numbers[static_cast<size_t>(top - 1)], 3) << "tab " << c.tab;
    // The record is as near the top as the end of the order allows.
    EXPECT_EQ(std::vector<int32_t>(numbers.begin() + (top - 1), numbers.end()), c.numbers)
        << "tab " << c.tab;
  }
}

// Settings kept in memory, as the view's store keeps them in a file.
class MemorySettings : public platform::SettingsStore {
 public:
  // A key never written gives nullopt, which the browse must be able to tell from a stored value.
  std::optional<std::string> Read(const std::string& key) override {
    std::lock_guard guard(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
  }
  void Write(const std::string& key, const std::string& value) override {
    // The test and the browse it started both use the store, so each access to the map takes the
    // lock.
    std::lock_guard guard(mutex_);
    values_[key] = value;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> values_;
};

TEST_F(RecordingsBrowseTest, ABrowseOpensInTheOrderTheLastOneWasLeftIn) {
  Add({{1, "B TITLE", "Z ARTIST", "POP", "CD", ""}, {2, "A TITLE", "Y ARTIST", "JAZZ", "LP", ""}});
  MemorySettings settings;
  platform::InstallSettingsStore(&settings);
  auto tab_of = [](WindowId window) {
    return platform::AsInteger(
        platform::Runtime::Current().Get(window, field::Sheet, platform::Property::Selected));
  };
  struct Case {
    std::optional<std::string> stored;  // what the settings hold before it opens
    int64_t opens_on;
  };
  // The case with nothing stored must come first, since every pass ends by leaving "3" in the
  // store. Text that is not a whole number, such as "3x", or a number with no tab, such as "9",
  // opens the first tab.
  const Case cases[] = {
      {std::nullopt, 1}, {"2", 2}, {"5", 5}, {"9", 1}, {"", 1}, {"3x", 1}, {"\xff", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or("(none)"));
    if (c.stored) settings.Write("browse/recordings/tab", *c.stored);
    const WindowId window = StartBrowse();
    ASSERT_NE(window, 0);
    EXPECT_EQ(tab_of(window), c.opens_on);
    // The order shown is the tab's: by title, "A TITLE" comes first.
    if (c.opens_on == 2) {
      EXPECT_EQ(Numbers(window).front(), 2);
    }
    // Each pass leaves by tab 3, whatever it opened on, so the stored value must come from this
    // browse's last tab and not from the one it opened with.
    ASSERT_TRUE(Tab(window, 3));
    ASSERT_TRUE(driver_->PressButton(window, field::Close));
    EXPECT_EQ(settings.Read("browse/recordings/tab"), "3");
  }
  platform::InstallSettingsStore(nullptr);
}

TEST_F(RecordingsBrowseTest, RecordsAddedAndDeletedByAnotherProgramBetweenTwoSteps) {
  std::vector<Recording> recordings = Numbered(40);
  // Spacing the numbers by ten leaves room to add a record between two others: 135 falls between
  // 130 and 140.
  for (Recording& recording : recordings) recording.number *= 10;
  Add(recordings);
  const WindowId window = StartBrowse();
  // Row 13 holds 130, the edge of the page, so the next step down has to read from the file.
  ASSERT_TRUE(Row(window, kPage));
  ASSERT_EQ(Numbers(window).back(), 130);
  Add({{135, "NEW", "NEW", "POP", "CD", ""}});
  ASSERT_TRUE(Scroll(window, Event::ScrollDown));
  EXPECT_EQ(Numbers(window).back(), 135);
  // The edge row's record goes: the step shows the record after it, not the
  // one after that.
  Remove(135);
  ASSERT_TRUE(Scroll(window, Event::ScrollDown));
  EXPECT_EQ(Numbers(window).back(), 140);
  EXPECT_EQ(Highlighted(window), kPage);
}

TEST_F(RecordingsBrowseTest, AHighlightedRecordThatIsGoneIsNotHandedToAForm) {
  WithForm();
  Add(Numbered(5));
  const WindowId window = StartBrowse();
  ASSERT_TRUE(Row(window, 5));
  // The row stays on screen after its record is gone, so the browse can learn of it only when it
  // reads the record for the form.
  Remove(5);
  ASSERT_TRUE(driver_->PressButton(window, field::Change));
  EXPECT_TRUE(form_calls.empty());
  EXPECT_EQ(Numbers(window), Consecutive(1, 4));
  // The saved row is gone: the nearest row there is, the new last one.
  EXPECT_EQ(Highlighted(window), 4);
  // The browse must have loaded record 4 anew for this. The form answers Cancelled, so the record
  // itself stays.
  ASSERT_TRUE(driver_->PressButton(window, field::Delete));
  ASSERT_EQ(form_calls.size(), 1u);
  EXPECT_EQ(form_calls[0].request, platform::Request::Delete);
  EXPECT_EQ(form_calls[0].number, 4);
}

TEST_F(RecordingsBrowseTest, AFormGetsTheWholeRecordWithItsNotes) {
  WithForm();
  Add({{1, "FIRST", "A", "POP", "CD", "notes of the first"},
       {2, "SECOND", "B", "POP", "CD", "notes of the second"}});
  const WindowId window = StartBrowse();
  ASSERT_TRUE(Row(window, 2));
  ASSERT_TRUE(driver_->PressKey(window, field::List, platform::MouseKey::LeftDouble));
  ASSERT_EQ(form_calls.size(), 1u);
  EXPECT_EQ(form_calls[0].request, platform::Request::Change);
  EXPECT_EQ(form_calls[0].number, 2);
  // Rows are read without notes, so this holds only if the browse reads the whole record again
  // before it calls the form.
  EXPECT_EQ(form_calls[0].notes, "notes of the second");
}

int help_calls = 0;
// Counts its calls and finishes at once, so the browse that opened it carries on.
void HelpWindow() {
  platform::ProcedureCall call;
  ++help_calls;
  call.Finish();
}

TEST_F(RecordingsBrowseTest, TheDesktopsKeysInsertOpenTheHelpAndClose) {
  WithForm();
  help_calls = 0;
  RegisterCalledProcedure("MAINHELPFORM", &HelpWindow);
  Add({{1, "ALPHA", "A", "POP", "CD", ""}});
  const WindowId window = StartBrowse();
  ASSERT_NE(window, 0);
  ASSERT_TRUE(driver_->PressShortcut(window, platform::DesktopKey::New));
  ASSERT_EQ(form_calls.size(), 1u);
  EXPECT_EQ(form_calls[0].request, platform::Request::Insert);
  ASSERT_TRUE(driver_->PressShortcut(window, platform::VirtualKey::F1));
  EXPECT_EQ(help_calls, 1);
  ASSERT_TRUE(driver_->PressShortcut(window, platform::DesktopKey::Close));
  EXPECT_TRUE(driver_->OpenWindows(kBrowseRecordingsLabel).empty());
  RegisterCalledProcedure("MAINHELPFORM", nullptr);
}

TEST_F(RecordingsBrowseTest, AfterAnInsertTheNewRecordIsAtTheTopNotTheFirstOfItsDuplicates) {
  WithForm();
  Add({{1, "ALPHA", "A", "POP", "CD", ""},
       {2, "SAME", "B", "POP", "CD", ""},
       {3, "SAME", "C", "POP", "CD", ""},
       {4, "ZULU", "D", "POP", "CD", ""}});
  // Adds the record through the browse's own file, as a real form would. A failed add answers
  // Cancelled, so the browse would not look for a record that is not there.
  form_action = [] {
    RecordingsFile& file = Recordings();
    file.record.reference_number = 5;
    AssignText(file.record.title, "SAME");
    AssignText(file.record.artist, "E");
    return driver::Perform(file.block, op::kAdd).ok() ? platform::Response::Completed
                                                      : platform::Response::Cancelled;
  };
  const WindowId window = StartBrowse();
  ASSERT_TRUE(Tab(window, 2));
  ASSERT_TRUE(driver_->PressButton(window, field::Insert));
  ASSERT_EQ(form_calls.size(), 1u);
  const std::vector<int32_t> numbers = Numbers(window);
  ASSERT_FALSE(numbers.empty());
  // By title the order is 1, 2, 3, 5, 4. A locate by title alone would stop at 2, the first SAME;
  // finding 5 takes the record's own position.
  EXPECT_EQ(numbers[static_cast<size_t>(Highlighted(window) - 1)], 5);
}

TEST_F(RecordingsBrowseTest, AfterADeleteTheRowThatTookItsPlaceStaysHighlighted) {
  WithForm();
  Add(Numbered(5));
  // Deletes the record the browse read just before the call, which is the one the highlight was
  // on.
  form_action = [] {
    RecordingsFile& file = Recordings();
    return driver::Perform(file.block, op::kDelete).ok() ? platform::Response::Completed
                                                         : platform::Response::Cancelled;
  };
  const WindowId window = StartBrowse();
  struct Case {
    int row;
    std::vector<int32_t> left;
    int highlighted;
  };
  // The deletions add up. Removing row 2 brings record 3 into its place; removing row 4, then the
  // last, moves the highlight up to row 3; removing row 1 leaves 3 and 4.
  const Case cases[] = {{2, {1, 3, 4, 5}, 2}, {4, {1, 3, 4}, 3}, {1, {3, 4}, 1}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Row(window, c.row));
    ASSERT_TRUE(driver_->PressButton(window, field::Delete));
    EXPECT_EQ(Numbers(window), c.left);
    EXPECT_EQ(Highlighted(window), c.highlighted);
  }
  // Takes the last two records from the bottom up, to reach the empty list by deletion rather than
  // by opening an empty file.
  ASSERT_TRUE(Row(window, 2));
  ASSERT_TRUE(driver_->PressButton(window, field::Delete));
  ASSERT_TRUE(Row(window, 1));
  ASSERT_TRUE(driver_->PressButton(window, field::Delete));
  EXPECT_TRUE(Numbers(window).empty());
  EXPECT_FALSE(Enabled(window, field::Change));
  EXPECT_FALSE(Enabled(window, field::Delete));
}

TEST_F(RecordingsBrowseTest, TheRightClickMenuPressesTheButtonOfTheItemChosen) {
  WithForm();
  Add(Numbered(3));
  const WindowId window = StartBrowse();
  // Answers are used in order: the first menu gets its second item, Change, and the second is
  // dismissed with 0.
  driver_->AnswerPopups({2, 0});
  ASSERT_TRUE(Row(window, 3, platform::MouseKey::Right));
  ASSERT_TRUE(Row(window, 1, platform::MouseKey::Right));
  const auto popups = driver_->PopupsShown();
  ASSERT_EQ(popups.size(), 2u);
  std::vector<std::string> texts;
  for (const auto& item : popups[0].items) {
    texts.push_back(item.text);
    EXPECT_TRUE(item.enabled) << item.text;
  }
  EXPECT_EQ(texts,
            (std::vector<std::string>{"&Insert a new recording", "&Change a recordings details",
                                      "&Delete a recording"}));
  // One call for two menus shows that the dismissed one pressed nothing. Its number, 3, shows that
  // the right click moved the highlight before the menu acted.
  ASSERT_EQ(form_calls.size(), 1u);
  EXPECT_EQ(form_calls[0].request, platform::Request::Change);
  EXPECT_EQ(form_calls[0].number, 3);
}

TEST_F(LargeCatalogueTest, AListThatShrinksOrGrowsKeepsItsPageToTheRowsItShows) {
  const WindowId window = StartBrowse();
  ASSERT_TRUE(Row(window, 10));
  struct Case {
    int rows;
    int32_t top;
    int highlighted;  // recording 10 stays highlighted
  };
  // The sizes follow one another. At five rows the page 1 to 13 becomes 6 to 10, so that record 10
  // still fits, on row 5. Growing to 20 adds rows below and keeps the top at 6; shrinking to one
  // row leaves only record 10, and growing again fills from there.
  const Case cases[] = {{5, 6, 5}, {20, 6, 5}, {1, 10, 1}, {kPage, 10, 1}};
  for (const Case& c : cases) {
    ASSERT_TRUE(driver_->ResizeList(window, field::List, c.rows));
    EXPECT_EQ(Numbers(window), Consecutive(c.top, c.rows)) << c.rows;
    EXPECT_EQ(Highlighted(window), c.highlighted) << c.rows;
  }
  // A list shrunk while its owner was busy: the next step drops what no
  // longer fits instead of growing the page.
  platform::Runtime::Current().ViewSet(window, field::List, platform::Property::RowsShown,
                                       std::int64_t{4});
  // Row 1 is record 10, so the step up brings in 9, and the page is cut to four rows, 9 to 12. The
  // page down then starts at 13.
  ASSERT_TRUE(Row(window, 1));
  ASSERT_TRUE(Scroll(window, Event::ScrollUp));
  EXPECT_EQ(Numbers(window), Consecutive(9, 4));
  ASSERT_TRUE(Events(window, {Event::PageDown}));
  EXPECT_EQ(Numbers(window), Consecutive(13, 4));
}

// The view measures the list on its own thread: the list may shrink while
// the browse is still reading the page for the size it had.
TEST_F(LargeCatalogueTest, AListThatShrinksWhileItsPageIsReadKeepsTheHighlightedRow) {
  const WindowId window = StartBrowse();
  ASSERT_EQ(Highlighted(window), 1);
  int reads = 0;
  // While the browse reads rows for a list of 12, the third next reports a height of 10. The count
  // rises only for next operations and matches 3 once, so the list shrinks a single time.
  testing::BeforeDispatch([&](int32_t code) {
    if (code == op::kNext && ++reads == 3) {
      platform::Runtime::Current().ListRowsShown(window, field::List, 10);
    }
  });
  // The result is kept and checked only after the hook is removed. The hook holds references to
  // this test's locals, so an assertion that returned first would leave it pointing at dead
  // variables.
  const bool resized = driver_->ResizeList(window, field::List, 12);
  testing::BeforeDispatch(nullptr);
  ASSERT_TRUE(resized);
  EXPECT_EQ(Numbers(window), Consecutive(1, 10));
  EXPECT_EQ(Highlighted(window), 1);
}

TEST_F(RecordingsBrowseTest, ARightClickOnAnEmptyListOffersOnlyInsert) {
  WithForm();
  const WindowId window = StartBrowse();
  driver_->AnswerPopups({1});
  // Row 0 stands for the empty area of the list, as there is no row to click.
  ASSERT_TRUE(Row(window, 0, platform::MouseKey::Right));
  const auto popups = driver_->PopupsShown();
  ASSERT_EQ(popups.size(), 1u);
  ASSERT_EQ(popups[0].items.size(), 3u);
  EXPECT_TRUE(popups[0].items[0].enabled);
  EXPECT_FALSE(popups[0].items[1].enabled);
  EXPECT_FALSE(popups[0].items[2].enabled);
  ASSERT_EQ(form_calls.size(), 1u);
  EXPECT_EQ(form_calls[0].request, platform::Request::Insert);
}

}  // namespace
}  // namespace songloft::app
