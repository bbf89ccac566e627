// The frame opens where the person left it: its place, size and maximised
// state come back from the settings in the next run; a remembered place that
// cannot be read is ignored and the frame opens as its definition says.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <map>
#include <mutex>

#include "platform/Runtime.h"
#include "platform/Settings.h"
#include "platform/Window.h"
#include "support/QtTestApplication.h"
#include "ui/qt/QtView.h"

namespace songloft::ui {
namespace {

class MemorySettings : public platform::SettingsStore {
 public:
  std::optional<std::string> Read(const std::string& key) override {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
  }
  void Write(const std::string& key, const std::string& value) override {
    std::lock_guard lock(mutex_);
    values_[key] = value;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> values_;
};

void FrameProcedure() {
  platform::Window frame(MaximisedFrame("FRAME", "Remembered"));
  frame.Open();
  while (frame.Accept()) {
  }
}

class RememberedFrameTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::InstallSettingsStore(&settings_); }
  void TearDown() override { platform::InstallSettingsStore(nullptr); }

  // One run of the program: the frame shown, then whatever the person does.
  void Run(const std::function<void(QMainWindow&)>& act) {
    QtView* view = StartQtView();
    ASSERT_TRUE(platform::StartProcedure(&FrameProcedure, 0));
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return view->FrameWidget() != nullptr && view->FrameWidget()->isVisible(); }));
    act(*view->FrameWidget());
    EndQtView(view);
  }

  MemorySettings settings_;
};

TEST_F(RememberedFrameTest, PlaceSizeAndMaximisedStateComeBackInTheNextRun) {
  const QRect placed(90, 70, 640, 420);
  Run([&](QMainWindow& frame) {
    EXPECT_TRUE(frame.isMaximized());  // nothing remembered yet
    frame.showNormal();
    frame.setGeometry(placed);
    ASSERT_TRUE(ProcessEventsUntil([&] { return frame.geometry() == placed; }));
  });
  ASSERT_TRUE(settings_.Read("frame/geometry").has_value());
  Run([&](QMainWindow& frame) {
    EXPECT_FALSE(frame.isMaximized());
    EXPECT_EQ(frame.geometry(), placed);
    frame.showMaximized();
    ASSERT_TRUE(ProcessEventsUntil([&] { return frame.isMaximized(); }));
  });
  Run([&](QMainWindow& frame) {
    EXPECT_TRUE(frame.isMaximized());
    // Restored, it goes back to the place it had before it was maximised.
    frame.showNormal();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !frame.isMaximized(); }));
    EXPECT_EQ(frame.geometry(), placed);
  });
}

TEST_F(RememberedFrameTest, APlaceThatCannotBeReadIsIgnored) {
  // Empty, not base64, and a place cut short after Qt's header.
  for (const char* saved : {"", "not base64 at all !", "AdnQywADAAA="}) {
    SCOPED_TRACE(saved);
    settings_.Write("frame/geometry", saved);
    Run([&](QMainWindow& frame) { EXPECT_TRUE(frame.isMaximized()); });
  }
}

}  // namespace
}  // namespace songloft::ui
