// The internal-error stop and its handler.
#include "storage/pager/InternalError.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace songloft::storage {

namespace {

// The program's exit code after an internal error of the engine.
constexpr int kInternalErrorExitCode = 2;

void DefaultHandler(int check) {
  std::fprintf(stderr, "Runtime error: %s\n", InternalErrorText(check).c_str());
  std::fflush(stderr);
  // Skips static destructors and exit handlers, which could touch the inconsistent state.
  std::_Exit(kInternalErrorExitCode);
}

std::atomic<InternalErrorHandler> installed{nullptr};

}  // namespace

void SetInternalErrorHandler(InternalErrorHandler handler) {
  installed.store(handler);
}

// Each thread has its own copy, so no lock is needed; empty until the thread notes a file.
thread_local std::string file_in_use;

void NoteFileInUse(const std::string& file) {
  if (file_in_use != file) file_in_use = file;
}

std::string FileInUse() {
  return file_in_use;
}

std::string InternalErrorText(int check) {
  return "Internal error : pgtree line " + std::to_string(check);
}

void InternalError(InternalCheck check) {
  // Loaded once, so that the handler tested is the one called even if another thread installs a
  // new one.
  InternalErrorHandler handler = installed.load();
  if (handler == nullptr) handler = DefaultHandler;
  handler(static_cast<int>(check));
  // Reached only when a handler returns; one that throws leaves past it.
  std::abort();
}

void ThrowingInternalErrorHandler(int check) {
  throw InternalErrorStop(check);
}

}  // namespace songloft::storage
