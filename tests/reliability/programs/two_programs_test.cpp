// Two programs on one demo catalogue, driven as two people drive them: each
// a forked process with its own window runtime and test driver. In turn:
// program A opens the recordings browse and a recording's form and leaves
// it open; program B meanwhile opens a browse, presses Change, must get the
// form, cancels it, closes the browse, and a new browse of its own must
// show the catalogue's rows; then A cancels and closes, and the round
// starts again. At once: both run that round freely. Mixed: each does a
// random mix of what a person does (up to three browses on their threads,
// activations, scrolling, tabs, changes written or cancelled, inserts
// cancelled, and bursts of inputs queued faster than the program answers).
//
// Every round checks, in both programs: no message box, the form open after
// Change, the browse still open after it, and a new browse never empty over
// a file that holds recordings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/browse/BrowseRecordings.h"
#include "app/browse/UpdateFormSeam.h"
#include "app/catalogue/CatalogueFileId.h"
#include "app/catalogue/StandardMessages.h"
#include "app/demo/DemoCatalogue.h"
#include "app/forms/ChildForms.h"
#include "app/forms/RecordingForm.h"
#include "platform/Events.h"
#include "platform/ProgramLock.h"
#include "platform/Runtime.h"
#include "platform/TestDriver.h"
#include "platform/Window.h"
#include "storage/PageFile.h"
#include "support/AlbumTable.h"
#include "support/ChildProcess.h"

namespace songloft::reliability {
namespace {

namespace field = app::browse_recordings;

// One byte through a pipe: the other program's turn. Each side closes the
// end it does not use, and the parent both, so that a program which ended
// early is seen by the other as the end of the pipe instead of a wait.
class Baton {
 public:
  Baton() {
    if (::pipe(ends_) != 0) ends_[0] = ends_[1] = -1;
  }
  ~Baton() { CloseBoth(); }
  Baton(const Baton&) = delete;
  Baton& operator=(const Baton&) = delete;
  bool Pass() {
    Close(0);
    const char mark = 'x';
    return ::write(ends_[1], &mark, 1) == 1;
  }
  bool Take() {
    Close(1);
    char mark = 0;
    return ::read(ends_[0], &mark, 1) == 1;
  }
  void CloseBoth() {
    Close(0);
    Close(1);
  }

 private:
  void Close(int end) {
    if (ends_[end] >= 0) ::close(ends_[end]);
    ends_[end] = -1;
  }
  int ends_[2] = {-1, -1};
};

void HaltedChild(int exit_code) {
  EndChild("the program ended with exit code " + std::to_string(exit_code));
}

// One program: its runtime, its forms, its person.
class Program {
 public:
  Program() {
    // A baton passed to a program that has ended fails instead of killing.
    std::signal(SIGPIPE, SIG_IGN);
    storage::SetWaitHook(&platform::ProgramLockWaitHook);
    app::SetProcessExit(&HaltedChild);
    app::RegisterUpdateForm(app::CatalogueFileId::kRecordings, &app::UpdateRecordingsForm);
    app::RegisterUpdateForm(app::CatalogueFileId::kPerformers, &app::UpdatePerformersForm);
    app::RegisterUpdateForm(app::CatalogueFileId::kTracks, &app::UpdateTracksForm);
    // Whatever is asked, the answer is OK; every box is reported.
    driver_.AnswerMessageBoxes(std::vector<int>(4096, platform::Button::Ok));
  }

  // "" or what went wrong.
  std::string OpenBrowse(platform::WindowId* window) {
    const std::size_t before = driver_.OpenWindows(app::kBrowseRecordingsLabel).size();
    if (!platform::StartProcedure(&app::BrowseRecordings, 50000)) return "no thread";
    if (!driver_.WaitUntilIdle()) return "the browse did not settle";
    const std::vector<platform::WindowId> open = driver_.OpenWindows(app::kBrowseRecordingsLabel);
    if (open.size() != before + 1) return "no browse came" + Boxes();
    *window = open.back();
    if (Rows(*window) == 0) return "a new browse showed no rows" + Boxes();
    return Boxes();
  }

  // Change on the highlighted row; the form must come and the browse stay.
  std::string Change(platform::WindowId browse, platform::WindowId* form) {
    if (!driver_.PressButton(browse, field::Change)) return "Change did not settle";
    if (!IsOpen(browse)) return "the browse disappeared on Change" + Boxes();
    *form = driver_.FindWindow(std::string(app::kRecordingFormLabel));
    if (*form == 0) return "no form came on Change" + Boxes();
    return Boxes();
  }

  std::string Cancel(platform::WindowId form) {
    if (!driver_.PressButton(form, app::recording_form::Cancel)) return "Cancel did not settle";
    return Boxes();
  }

  std::string Ok(platform::WindowId form) {
    if (!driver_.PressButton(form, app::recording_form::Ok)) return "OK did not settle";
    if (driver_.FindWindow(std::string(app::kRecordingFormLabel)) != 0)
      return "the form stayed open" + Boxes();
    return Boxes();
  }

  // The browse comes to the front again: its page is read afresh.
  std::string Activate(platform::WindowId browse) {
    if (!driver_.Activate(browse)) return "the browse did not settle";
    if (!IsOpen(browse)) return "the browse disappeared";
    if (Rows(browse) == 0) return "the browse showed no rows" + Boxes();
    return Boxes();
  }

  std::string Scroll(platform::WindowId browse, int event) {
    if (!driver_.ScrollList(browse, field::List, event)) return "scrolling did not settle";
    if (!IsOpen(browse)) return "the browse disappeared";
    if (Rows(browse) == 0) return "the browse showed no rows" + Boxes();
    return Boxes();
  }

  // Another order: the page is read again around the highlighted record.
  std::string ChooseTab(platform::WindowId browse, int tab) {
    if (!driver_.ChooseTab(browse, field::Sheet, tab)) return "the tab did not settle";
    if (!IsOpen(browse)) return "the browse disappeared";
    if (Rows(browse) == 0) return "the browse showed no rows" + Boxes();
    return Boxes();
  }

  // A new recording, numbered and stored as its form opens, then given up.
  std::string InsertAndCancel(platform::WindowId browse) {
    if (!driver_.PressButton(browse, field::Insert)) return "Insert did not settle";
    const platform::WindowId form = driver_.FindWindow(std::string(app::kRecordingFormLabel));
    if (form == 0) return "no form came on Insert" + Boxes();
    return Cancel(form);
  }

  // What a person does faster than the program answers: a few inputs
  // queued at once (the list laid out anew, a row clicked, the window
  // activated, Change pressed), then whatever form came is cancelled.
  std::string Burst(const std::vector<platform::WindowId>& browses, std::mt19937& random) {
    platform::Runtime& runtime = platform::Runtime::Current();
    const int inputs = 2 + static_cast<int>(random() % 4);
    for (int i = 0; i < inputs; ++i) {
      const platform::WindowId browse = browses[random() % browses.size()];
      switch (random() % 5) {
        case 0:
          runtime.ListRowsShown(browse, field::List, 1 + static_cast<int>(random() % 16));
          break;
        case 1:
          runtime.ListRowChosen(browse, field::List, 1 + static_cast<int>(random() % 12),
                                random() % 2 ? 1 : 5);
          break;
        case 2:
          runtime.Activated(browse);
          break;
        default:
          runtime.PressControl(browse, field::Change);
          break;
      }
    }
    if (!driver_.WaitUntilIdle()) return "the burst did not settle";
    for (int forms = 0; forms < 16; ++forms) {
      const platform::WindowId form = driver_.FindWindow(std::string(app::kRecordingFormLabel));
      if (form == 0) break;
      if (std::string failed = Cancel(form); !failed.empty()) return failed;
    }
    for (platform::WindowId browse : browses) {
      if (!IsOpen(browse)) return "a browse disappeared in a burst" + Boxes();
      if (Rows(browse) == 0) return "a browse showed no rows after a burst" + Boxes();
    }
    return Boxes();
  }

  std::string CloseBrowse(platform::WindowId browse) {
    if (!driver_.PressButton(browse, field::Close)) return "Close did not settle";
    if (IsOpen(browse)) return "the browse stayed open";
    return Boxes();
  }

 private:
  bool IsOpen(platform::WindowId window) {
    for (platform::WindowId open : driver_.OpenWindows(app::kBrowseRecordingsLabel)) {
      if (open == window) return true;
    }
    return false;
  }
  std::size_t Rows(platform::WindowId window) {
    const platform::WindowSnapshot snapshot = driver_.Read(window);
    const platform::ControlState* list = snapshot.Control(field::List);
    return list == nullptr ? 0 : list->rows.size();
  }
  // The boxes not reported yet, as a text ("" when none).
  std::string Boxes() {
    const std::vector<platform::MessageBoxRequest> shown = driver_.MessageBoxesShown();
    std::string said;
    for (; reported_ < shown.size(); ++reported_) {
      said += "; box \"" + shown[reported_].caption + "\": " + shown[reported_].text;
    }
    return said;
  }

  platform::TestDriver driver_;
  std::size_t reported_ = 0;
};

// Runs the steps in order; the first failure, prefixed with the program
// and round.
#define STEP(call)                                                                  \
  do {                                                                              \
    if (std::string failed = (call); !failed.empty()) {                             \
      return std::string(name) + " round " + std::to_string(round) + ": " + failed; \
    }                                                                               \
  } while (0)

// A: keeps a form open while B takes its turn.
std::string ProgramA(int rounds, Baton& to_b, Baton& to_a) {
  Program program;
  const char* name = "A";
  for (int round = 1; round <= rounds; ++round) {
    platform::WindowId browse = 0;
    platform::WindowId form = 0;
    STEP(program.OpenBrowse(&browse));
    STEP(program.Change(browse, &form));
    if (!to_b.Pass() || !to_a.Take()) return "A lost B";
    STEP(program.Cancel(form));
    STEP(program.CloseBrowse(browse));
  }
  return "ok";
}

// B: the whole round while A's form is open.
std::string ProgramB(int rounds, Baton& to_b, Baton& to_a) {
  Program program;
  const char* name = "B";
  for (int round = 1; round <= rounds; ++round) {
    if (!to_b.Take()) return "B lost A";
    platform::WindowId browse = 0;
    platform::WindowId form = 0;
    STEP(program.OpenBrowse(&browse));
    STEP(program.Change(browse, &form));
    STEP(program.Cancel(form));
    STEP(program.CloseBrowse(browse));
    STEP(program.OpenBrowse(&browse));
    STEP(program.CloseBrowse(browse));
    if (!to_a.Pass()) return "B lost A";
  }
  return "ok";
}

// Either program, not waiting for the other.
std::string FreeProgram(const char* name, int rounds) {
  Program program;
  for (int round = 1; round <= rounds; ++round) {
    platform::WindowId browse = 0;
    platform::WindowId form = 0;
    STEP(program.OpenBrowse(&browse));
    STEP(program.Change(browse, &form));
    STEP(program.Cancel(form));
    STEP(program.CloseBrowse(browse));
  }
  return "ok";
}

// Either program, a random mix of what a person does, with up to two
// browses open at once.
std::string MixedProgram(const char* name, int rounds, unsigned seed) {
  Program program;
  std::mt19937 random(seed);
  std::vector<platform::WindowId> browses;
  for (int round = 1; round <= rounds; ++round) {
    const int choice = static_cast<int>(random() % 12);
    if (browses.empty() || (choice == 0 && browses.size() < 3)) {
      platform::WindowId browse = 0;
      STEP(program.OpenBrowse(&browse));
      browses.push_back(browse);
      continue;
    }
    const std::size_t which = random() % browses.size();
    const platform::WindowId browse = browses[which];
    platform::WindowId form = 0;
    switch (choice) {
      case 1:
        STEP(program.Activate(browse));
        break;
      case 2:
        STEP(program.Scroll(browse,
                            random() % 2 ? platform::Event::PageDown : platform::Event::ScrollTop));
        break;
      case 3:
      case 4:
        STEP(program.Change(browse, &form));
        STEP(program.Ok(form));
        break;
      case 5:
      case 6:
        STEP(program.Change(browse, &form));
        STEP(program.Cancel(form));
        break;
      case 7:
        STEP(program.ChooseTab(browse, field::FirstTab + static_cast<int>(random() % 5)));
        break;
      case 8:
        STEP(program.InsertAndCancel(browse));
        break;
      case 9:
      case 10:
        STEP(program.Burst(browses, random));
        break;
      default:
        STEP(program.CloseBrowse(browse));
        browses.erase(browses.begin() + static_cast<std::ptrdiff_t>(which));
        break;
    }
  }
  return "ok";
}

#undef STEP

class TwoPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    storage::SetTransactionFilePath((directory_.path() / "pagefile.tcf").string());
    const ChildOutcome made = RunInChild([] {
      std::string error;
      return app::demo::PrepareDemoCatalogue(error) ? std::string("ok") : error;
    });
    ASSERT_TRUE(made.EndedWith("ok")) << made.Describe();
  }

  // The CI form's rounds; SONGLOFT_RELIABILITY_SCALE multiplies them.
  static int Rounds() { return 20 * ReliabilityScale(); }

  // Runs both programs to their ends and says how long they took; `note`
  // goes with a failure.
  // `started` runs in the parent once both are forked.
  static void RunBoth(const char* what, int rounds, const std::function<std::string()>& a,
                      const std::function<std::string()>& b, const std::string& note = {},
                      const std::function<void()>& started = {}) {
    const auto start = std::chrono::steady_clock::now();
    ChildProcess first(a);
    ChildProcess second(b);
    if (started) started();
    const ChildOutcome second_outcome = second.Finish();
    const ChildOutcome first_outcome = first.Finish();
    EXPECT_TRUE(first_outcome.EndedWith("ok")) << first_outcome.Describe() << note;
    EXPECT_TRUE(second_outcome.EndedWith("ok")) << second_outcome.Describe() << note;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("two programs %s: %d rounds each in %.1f s\n", what, rounds, seconds);
  }

  ScratchDirectory directory_{"two-programs"};
};

TEST_F(TwoPrograms, AChangeBesideTheOtherProgramsOpenFormGetsItsFormAndKeepsTheCatalogue) {
  const int rounds = Rounds();
  Baton to_b;
  Baton to_a;
  RunBoth(
      "in turn", rounds, [&] { return ProgramA(rounds, to_b, to_a); },
      [&] { return ProgramB(rounds, to_b, to_a); }, {},
      [&] {
        to_b.CloseBoth();
        to_a.CloseBoth();
      });
}

TEST_F(TwoPrograms, BothChangingAtOnceGetTheirFormsAndKeepTheCatalogue) {
  const int rounds = Rounds();
  RunBoth(
      "at once", rounds, [&] { return FreeProgram("A", rounds); },
      [&] { return FreeProgram("B", rounds); });
}

TEST_F(TwoPrograms, AMixOfWhatTwoPeopleDoKeepsEveryBrowseFull) {
  const int rounds = 5 * Rounds();
  const unsigned seed = static_cast<unsigned>(std::random_device{}());
  RunBoth(
      "mixed", rounds, [&] { return MixedProgram("A", rounds, seed); },
      [&] { return MixedProgram("B", rounds, seed + 1); }, " (seed " + std::to_string(seed) + ")");
}

}  // namespace
}  // namespace songloft::reliability
