// The global request and response that pass work between procedures, and
// the calling convention every window procedure follows with them.
#pragma once

namespace songloft::platform {

namespace Request {
inline constexpr int None = 0;
inline constexpr int Insert = 1;
inline constexpr int Change = 2;
inline constexpr int Delete = 3;
inline constexpr int Select = 4;
}  // namespace Request

namespace Response {
inline constexpr int None = 0;  // reads as cancelled
inline constexpr int Completed = 1;
inline constexpr int Cancelled = 2;
}  // namespace Response

int GlobalRequest();
void SetGlobalRequest(int request);
int GlobalResponse();
void SetGlobalResponse(int response);

// A procedure's own copy of the convention: at entry it takes the global
// request (keeping an entry copy to restore after nested calls), starts its
// response at cancelled and clears both globals; Finish() hands its response
// back (cancelled when it is zero).
class ProcedureCall {
 public:
  ProcedureCall();
  int request = Request::None;
  int entry_request = Request::None;
  int response = Response::Cancelled;
  void RestoreRequest() { request = entry_request; }
  void Finish() const;
};

}  // namespace songloft::platform
