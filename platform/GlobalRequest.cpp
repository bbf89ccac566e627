// The two process-wide values shared by all procedure threads.
#include "platform/GlobalRequest.h"

#include <atomic>

namespace songloft::platform {
namespace {
// Each value is atomic by itself; the two are not updated as a pair.
std::atomic<int> global_request{Request::None};
std::atomic<int> global_response{Response::None};
}  // namespace

int GlobalRequest() {
  return global_request.load();
}
void SetGlobalRequest(int request) {
  global_request.store(request);
}
int GlobalResponse() {
  return global_response.load();
}
void SetGlobalResponse(int response) {
  global_response.store(response);
}

// request is declared before entry_request and so is initialised first, which lets the entry copy
// take its value. Both reads must precede the clearing in the body.
ProcedureCall::ProcedureCall() : request(GlobalRequest()), entry_request(request) {
  SetGlobalRequest(Request::None);
  SetGlobalResponse(Response::None);
}

void ProcedureCall::Finish() const {
  SetGlobalResponse(response == Response::None ? Response::Cancelled : response);
}

}  // namespace songloft::platform
