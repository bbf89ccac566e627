// Guarded reads of a file map: a SIGBUS handler, installed with the first
// map, jumps back into the read that touched a page beyond the file's end.
// A fault outside a guarded read goes to the disposition there was before.
// The handler runs with SIGBUS unblocked (SA_NODEFER), so that the jump need
// not restore the signal mask, which would cost a system call per read.
#include "os/FileMapping.h"

#include <sys/mman.h>

#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>

#include "os/Errors.h"

namespace songloft::os {

namespace {

thread_local sigjmp_buf* guarded_read = nullptr;
struct sigaction previous_action {};

void OnBusError(int signal, siginfo_t* information, void* context) {
  if (sigjmp_buf* jump = guarded_read) {
    guarded_read = nullptr;
    siglongjmp(*jump, 1);
  }
  // Not a read of a map: what was there before deals with it.
  sigaction(SIGBUS, &previous_action, nullptr);
  if (information == nullptr || information->si_code <= 0) {
    raise(signal);
  } else if ((previous_action.sa_flags & SA_SIGINFO) != 0 &&
             previous_action.sa_sigaction != nullptr) {
    previous_action.sa_sigaction(signal, information, context);
  }
  // Otherwise the faulting access runs again under the old disposition.
}

void InstallHandler() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &previous_action);
  });
}

}  // namespace

FileMapping::FileMapping(const uint8_t* base, uint64_t length) : base_(base), length_(length) {
  InstallHandler();
}

FileMapping::~FileMapping() {
  ::munmap(const_cast<uint8_t*>(base_), length_);
}

int FileMapping::Read(uint64_t offset, size_t length, Consumer consume, void* context) const {
  if (offset > length_ || length > length_ - offset) return kReadFault;
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) return kReadFault;
  guarded_read = &jump;
  consume(base_ + offset, length, context);
  guarded_read = nullptr;
  return kSuccess;
}

int FileMapping::Copy(uint64_t offset, size_t length, void* out) const {
  return Read(
      offset, length,
      [](const uint8_t* bytes, size_t count, void* target) { std::memcpy(target, bytes, count); },
      out);
}

}  // namespace songloft::os
