// The registered called windows (see UpdateFormSeam.h).
#include "app/browse/UpdateFormSeam.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "platform/GlobalRequest.h"

namespace songloft::app {
namespace {

// Keeps two tables of procedures, one indexed by catalogue file and one keyed by name, and runs
// their entries on the calling thread. The first is an array of atomics used without a lock; the
// second is a map guarded by its own mutex. Both ways of running end in Run, which answers a
// missing entry with a cancelled response.
std::atomic<UpdateFormProcedure> forms[kCatalogueFileCount] = {};

struct Named {
  std::mutex mutex;
  std::map<std::string, UpdateFormProcedure, std::less<>> procedures;
};

Named& TheNamed() {
  static Named named;
  return named;
}

// Copies the pointer out and frees the lock on return, so the procedure runs with the mutex free
// and may itself look up or call other names.
UpdateFormProcedure FindNamed(std::string_view name) {
  Named& named = TheNamed();
  std::lock_guard guard(named.mutex);
  const auto found = named.procedures.find(name);
  return found == named.procedures.end() ? nullptr : found->second;
}

bool Run(UpdateFormProcedure procedure) {
  if (procedure == nullptr) {
    platform::SetGlobalRequest(platform::Request::None);
    platform::SetGlobalResponse(platform::Response::Cancelled);
    return false;
  }
  procedure();
  return true;
}

}  // namespace

void RegisterUpdateForm(CatalogueFileId file, UpdateFormProcedure procedure) {
  forms[IndexOf(file)].store(procedure);
}

bool HasUpdateForm(CatalogueFileId file) {
  return forms[IndexOf(file)].load() != nullptr;
}

bool RunUpdateForm(CatalogueFileId file) {
  return Run(forms[IndexOf(file)].load());
}

void RegisterCalledProcedure(std::string_view name, UpdateFormProcedure procedure) {
  Named& named = TheNamed();
  std::lock_guard guard(named.mutex);
  if (procedure == nullptr) {
    named.procedures.erase(std::string(name));
  } else {
    named.procedures[std::string(name)] = procedure;
  }
}

bool HasCalledProcedure(std::string_view name) {
  return FindNamed(name) != nullptr;
}

bool RunCalledProcedure(std::string_view name) {
  return Run(FindNamed(name));
}

}  // namespace songloft::app
