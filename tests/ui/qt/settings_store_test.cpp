// The settings file: what is written comes back in the next run; a file
// that is not this program's, or not settings at all, is read as nothing
// and never written over.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "support/QtTestApplication.h"
#include "ui/qt/QtSettingsStore.h"

namespace songloft::ui {
namespace {

// A file that can't be opened gives empty bytes, which match none of the cases below, so a deleted
// file fails too.
QByteArray Bytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Returns void because ASSERT_TRUE needs it; a failure leaves only this function. The file is
// closed on return, before a store reads it.
void Put(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

TEST(SettingsStore, WhatIsWrittenComesBackInTheNextRun) {
  EnsureApplication();
  QTemporaryDir folder;
  const QString path = folder.filePath("songloft.ini");
  {
    // The inner scope ends this store before the next one opens the path, so the values must come
    // from the file.
    QtSettingsStore store(path);
    EXPECT_EQ(store.Read("frame/geometry"), std::nullopt);
    store.Write("frame/geometry", "AdnQywADAAA=");
    store.Write("browse/recordings/tab", "3");
    store.Flush();
  }
  QtSettingsStore next(path);
  EXPECT_EQ(next.Read("frame/geometry"), "AdnQywADAAA=");
  EXPECT_EQ(next.Read("browse/recordings/tab"), "3");
}

TEST(SettingsStore, AFileNotOfThisProgramIsReadAsNothingAndLeftAlone) {
  EnsureApplication();
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  // The first two files do hold the key the test reads, so nullopt means the file was refused, not
  // that the key was absent. The last gives its length, 12, since it starts with a zero byte that
  // would otherwise end the string.
  const Case cases[] = {
      {"another program's settings", "[browse]\nrecordings\\tab=2\n[frame]\ngeometry=xyz\n"},
      {"a later format", "[songloft]\nformat=99\n[browse]\nrecordings\\tab=2\n"},
      {"no settings at all", QByteArray("\x00\xff[[[\n=\n\x89PNG", 12)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir folder;
    const QString path = folder.filePath("songloft.ini");
    Put(path, c.bytes);
    {
      QtSettingsStore store(path);
      EXPECT_EQ(store.Read("browse/recordings/tab"), std::nullopt);
      store.Write("browse/recordings/tab", "4");
      store.Flush();
    }
    // Compared after the store is gone, so a write made by its destructor would show as well.
    EXPECT_EQ(Bytes(path), c.bytes);
  }
}

}  // namespace
}  // namespace songloft::ui
