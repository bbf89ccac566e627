// The settings file (see QtSettingsStore.h).
#include "ui/qt/QtSettingsStore.h"

#include <cstdio>

namespace songloft::ui {

namespace {
// Written into every file this store makes, so that a file of some other
// program under the same name is told apart.
constexpr const char* kFormatKey = "songloft/format";
// Check accepts a file only when its mark equals this number. Raising it makes files written with
// the former number unusable to the store.
constexpr int kFormat = 1;
}  // namespace

QtSettingsStore::QtSettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                            QStringLiteral("songloft"),
                                            QStringLiteral("songloft"))) {
  Check();
}

QtSettingsStore::QtSettingsStore(const QString& path)
    : settings_(std::make_unique<QSettings>(path, QSettings::IniFormat)) {
  Check();
}

// Runs from the constructors only, before another thread can hold the store, so it takes no lock.
// Once usable_ is false, Read finds nothing and Write and Flush do nothing.
void QtSettingsStore::Check() {
  const QString file = settings_->fileName();
  if (settings_->status() != QSettings::NoError) {
    usable_ = false;
    std::fprintf(stderr, "songloft: the settings file %s cannot be read; it is left alone\n",
                 qPrintable(file));
    return;
  }
  const QStringList keys = settings_->allKeys();
  if (keys.isEmpty()) return;  // new
  bool number = false;
  // An INI file gives its values back as text: "1" converts, while a missing or non-numeric mark
  // leaves number false.
  const int format = settings_->value(QString::fromLatin1(kFormatKey)).toInt(&number);
  if (!number || format != kFormat) {
    usable_ = false;
    std::fprintf(stderr,
                 "songloft: the settings file %s is not one of this program's; it is left alone\n",
                 qPrintable(file));
  }
}

std::optional<std::string> QtSettingsStore::Read(const std::string& key) {
  std::lock_guard guard(mutex_);
  if (!usable_) return std::nullopt;
  const QVariant value = settings_->value(QString::fromStdString(key));
  // An absent key gives nothing, which a caller can tell from a key stored with empty text.
  if (!value.isValid()) return std::nullopt;
  return value.toString().toStdString();
}

void QtSettingsStore::Write(const std::string& key, const std::string& value) {
  std::lock_guard guard(mutex_);
  if (!usable_) return;
  // The mark goes in with each value. A file with keys but no mark would be refused by Check at
  // the next start.
  settings_->setValue(QString::fromLatin1(kFormatKey), kFormat);
  settings_->setValue(QString::fromStdString(key), QString::fromStdString(value));
}

void QtSettingsStore::Flush() {
  std::lock_guard guard(mutex_);
  if (usable_) settings_->sync();
}

}  // namespace songloft::ui
