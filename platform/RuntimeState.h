// The inside of the Runtime, shared by the files that implement it (see
// Runtime.cpp for which holds what). Not for use outside them.
//
// Every record is guarded by the runtime's mutex.
#pragma once

#include <pthread.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/RowSequence.h"
#include "platform/Runtime.h"

namespace songloft::platform {

using Clock = std::chrono::steady_clock;

// The row changes of one list the view has not taken yet. A reset drops
// the changes before it and after it: the view takes every row then.
struct RowJournal {
  bool reset = true;
  std::vector<RowChange> changes;
};

struct Runtime::WindowRecord {
  WindowId id = 0;
  std::shared_ptr<const WindowDefinition> definition;
  std::string caption;
  bool open = false;
  bool closing = false;  // a close event was delivered: the next accept ends the loop
  bool activated_before = false;
  const void* owner = nullptr;  // the procedure thread that opened it
  std::uint64_t opened_as = 0;  // order of opening, across all windows
  int timer = 0;
  Clock::time_point timer_due;
  std::vector<std::string> status_texts;
  std::string attention_message;
  // The window whose focused control's message attention_message is; it
  // goes with that window.
  WindowId attention_from = 0;
  std::vector<ControlState> controls;
  std::map<int, ControlState> menu_items;
  int focus = 0;
  bool accept_all = false;
  std::size_t accept_all_next = 0;
  std::deque<EventRecord> queue;
  int display_count = 0;
  std::map<int, values::ValueDescriptor> bindings;
  // Bound controls the person changed since their variable was last shown;
  // only these store into it, so a value primed by the program survives.
  std::set<int> edited;
  std::map<int, RowJournal> row_journals;  // by field
  // The rows of lists and trees, by field: changed range by range, and
  // copied into a ControlState only for a snapshot that asks for them.
  std::map<int, RowSequence<ListRow>> list_rows;
  // A window whose changes its OK (save_field) writes: whether it holds
  // some of its own besides what is typed and not yet stored.
  int save_field = 0;
  bool unsaved = false;
};

struct Runtime::ThreadRecord {
  pthread_t handle{};
  ThreadActivity activity = ThreadActivity::Running;
  WindowId waiting_on = 0;
  int answer_for = 0;  // the box or pop-up it waits on
  bool joined = false;
};

namespace detail {

// The thread record of the procedure running on this thread; null on any
// other thread (the view's, a test's).
extern thread_local Runtime::ThreadRecord* current_thread;

std::string WithoutAmpersands(const std::string& text);
std::string WithoutTrailingBlanks(std::string text);
// The accept-all pass re-validates the controls that hold a value.
bool HoldsValue(ControlKind kind);
// Controls of kinds that can have the focus (prompts, pictures and tabs cannot).
bool TakesFocus(ControlKind kind);
// The radios of an option group show which of them holds its value.
// Shown on the screen (WindowSnapshot::Visible), read in place.
bool ControlVisible(const WindowDefinition& definition, const std::vector<ControlState>& controls,
                    int field);
std::vector<int> SheetTabs(const WindowDefinition& definition, int sheet);
int ChosenTabOf(const ControlState& sheet);  // 1 until a tab is chosen
void MarkChosenRadio(const WindowDefinition& definition, std::vector<ControlState>& controls,
                     int option);

}  // namespace detail

}  // namespace songloft::platform
