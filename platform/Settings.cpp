// The installed settings store (see Settings.h).
#include "platform/Settings.h"

#include <atomic>

namespace songloft::platform {

namespace {
std::atomic<SettingsStore*> installed{nullptr};
}  // namespace

void InstallSettingsStore(SettingsStore* store) {
  installed = store;
}

std::optional<std::string> ReadSetting(const std::string& key) {
  SettingsStore* store = installed;
  if (store == nullptr) return std::nullopt;
  return store->Read(key);
}

void WriteSetting(const std::string& key, const std::string& value) {
  SettingsStore* store = installed;
  if (store != nullptr) store->Write(key, value);
}

}  // namespace songloft::platform
