// The program's settings kept between runs in an INI file,
// $XDG_CONFIG_HOME/songloft/songloft.ini (QSettings). A file that cannot be
// read as settings, or that holds settings of another kind, is ignored with
// a line on standard error and never written over.
#pragma once

#include <QSettings>
#include <memory>
#include <mutex>

#include "platform/Settings.h"

namespace songloft::ui {

class QtSettingsStore : public platform::SettingsStore {
 public:
  // Reads the file now; call once the application object exists.
  QtSettingsStore();
  // A store on the INI file at path, for tests.
  explicit QtSettingsStore(const QString& path);

  std::optional<std::string> Read(const std::string& key) override;
  void Write(const std::string& key, const std::string& value) override;
  // Writes what was changed to the file.
  void Flush();

 private:
  void Check();

  std::mutex mutex_;
  std::unique_ptr<QSettings> settings_;
  bool usable_ = true;
};

}  // namespace songloft::ui
