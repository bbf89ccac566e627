// One step of the event loop of a window that shows browse lists, shared
// by the browses and the recording form.
#pragma once

#include <vector>

#include "app/browse/BrowseList.h"
#include "platform/GlobalRequest.h"
#include "platform/Window.h"

namespace songloft::app {

// The controls of a window whose event loop serves lists.
struct BrowseWindowFields {
  int first_control = 0;  // selected at every EVENT:OpenWindow
  int sheet = 0;          // its tab changes refresh the window; 0: none
  // An update form's lists: the form's own response takes the response of
  // the form a list's button called, and keeps it.
  bool adopts_response = false;
};

// One step of the event loop of a window showing lists, shared by the
// browses and the recording form. REQUIRES: the lists and call outlive the
// loop.
class BrowseWindowLoop {
 public:
  BrowseWindowLoop(platform::Window& window, std::vector<BrowseList*> lists,
                   BrowseWindowFields fields, platform::ProcedureCall& call);
  ~BrowseWindowLoop();
  BrowseWindowLoop(const BrowseWindowLoop&) = delete;
  BrowseWindowLoop& operator=(const BrowseWindowLoop&) = delete;

  // Takes the event just accepted if it is one of these; true then:
  // - EVENT:OpenWindow: the first time the window refresh; then
  //   first_control selected;
  // - EVENT:GainFocus: every list rebuilt at the refresh that follows;
  // - a list's own events, and its buttons: every list's highlighted record
  //   fetched, then the call made with the procedure's own request set to
  //   the button's and restored to the entry request afterwards;
  // - the sheet's events: the window refresh on a change of tab.
  bool Step();
  void Refresh();

 private:
  platform::Window& window_;
  std::vector<BrowseList*> lists_;
  BrowseWindowFields fields_;
  platform::ProcedureCall& call_;
  bool opened_before_ = false;
};

}  // namespace songloft::app
