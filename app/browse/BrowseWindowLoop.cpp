// One step of the event loop of a window showing lists (see
// BrowseWindowLoop.h).
#include "app/browse/BrowseWindowLoop.h"

#include <utility>

#include "platform/Events.h"

namespace songloft::app {
namespace {

namespace Event = platform::Event;

}  // namespace

// Hands each accepted event to whoever serves it: events with field 0 are the window's own, the
// rest go to the lists in turn until one takes them, then to the sheet, and a false result leaves
// the event to the caller's loop. The constructor hangs a callback on each list through which that
// list can refresh the whole window. The destructor takes it off again, since the lists outlive
// the loop and the callback holds the loop's address.
BrowseWindowLoop::BrowseWindowLoop(platform::Window& window, std::vector<BrowseList*> lists,
                                   BrowseWindowFields fields, platform::ProcedureCall& call)
    : window_(window), lists_(std::move(lists)), fields_(fields), call_(call) {
  for (BrowseList* list : lists_) list->window_refresh_ = [this] { Refresh(); };
}

BrowseWindowLoop::~BrowseWindowLoop() {
  for (BrowseList* list : lists_) list->window_refresh_ = nullptr;
}

void BrowseWindowLoop::Refresh() {
  BrowseList::RefreshLists(window_, lists_);
}

bool BrowseWindowLoop::Step() {
  const int event = window_.Event();
  const int field = window_.Field();
  if (field == 0) {
    if (event == Event::OpenWindow) {
      if (!opened_before_) {
        opened_before_ = true;
        Refresh();
      }
      window_.Select(fields_.first_control);
      return true;
    }
    if (event == Event::GainFocus) {
      for (BrowseList* list : lists_) list->SetForceRefresh();
      Refresh();
      return true;
    }
    return false;
  }
  for (BrowseList* list : lists_) {
    const int request = event == Event::Accepted ? list->RequestOfButton(field) : 0;
    if (request != 0) {
      for (BrowseList* other : lists_) {
        // The other lists' highlighted records are fetched before HandleEvent makes the call, so
        // the called form finds them current in their buffers.
        if (other != list) other->FetchSelected();
      }
      call_.request = request;
    }
    if (!list->HandleEvent(event, field, window_.KeyCode())) continue;
    if (request != 0) {
      call_.RestoreRequest();
      // A form response of 0 leaves the response already held in call_ standing.
      if (fields_.adopts_response && list->FormResponse() != 0) {
        call_.response = list->FormResponse();
      }
    }
    return true;
  }
  if (field == fields_.sheet && fields_.sheet != 0) {
    if (event == Event::Accepted || event == Event::NewSelection || event == Event::TabChanging ||
        event == Event::Selected) {
      Refresh();
    }
    return true;
  }
  return false;
}

}  // namespace songloft::app
