// The program's remembered settings (where the frame was, each browse's
// last order): texts by key, kept between runs by the store the view
// installs. Without a store nothing is read and writes are dropped, so
// that tests and tools remember nothing.
#pragma once

#include <optional>
#include <string>

namespace songloft::platform {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // Both may be called from any thread.
  virtual std::optional<std::string> Read(const std::string& key) = 0;
  virtual void Write(const std::string& key, const std::string& value) = 0;
};

// Null removes the store. The object must live until it is replaced.
void InstallSettingsStore(SettingsStore* store);

std::optional<std::string> ReadSetting(const std::string& key);
void WriteSetting(const std::string& key, const std::string& value);

}  // namespace songloft::platform
