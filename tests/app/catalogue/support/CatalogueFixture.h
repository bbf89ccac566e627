// What the catalogue's tests share: a fresh data folder as the current
// directory, the process exit replaced by a recorder, the window runtime
// driven by the test driver (answering every box with OK unless told
// otherwise), procedures run on a thread of their own as the program runs
// them, and a dispatcher that fails a chosen operation on a chosen file.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/FileControlBlock.h"
#include "driver/Runtime.h"
#include "platform/TestDriver.h"

namespace songloft::app::testing {

// Every call of the process exit, with its code.
std::vector<int> ProcessExits();

// A fresh folder as the current directory (the transaction file inside it),
// restored and removed afterwards.
class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path folder_;

 private:
  std::filesystem::path previous_;
};

// With the runtime driven by a test driver.
class ProcedureTest : public DataFolderTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs body on a procedure thread until it ends, answering its boxes from
  // answers, then OK. REQUIRES: body releases every file it used.
  void RunProcedure(const std::function<void()>& body, const std::vector<int>& answers = {});
  // The boxes shown so far: caption and text.
  std::vector<platform::MessageBoxRequest> Boxes();

  std::unique_ptr<platform::TestDriver> driver_;
};

// Fails the nth (from 1) call of code on block with error, and the calls
// after it up to `times` in all; every other call
// reaches the PAGEFILE dispatcher. Install with InjectFailure, which points
// block at the failing dispatcher; the injection stays until ClearInjection.
struct InjectedFailure {
  driver::FileControlBlock* block = nullptr;
  int32_t code = 0;
  int nth = 1;
  int32_t error = 0;
  int times = 1;
};
void InjectFailure(const InjectedFailure& failure);
void ClearInjection();
// How often code reached block through the failing dispatcher.
int CallsOf(const driver::FileControlBlock* block, int32_t code);
driver::Outcome FailingDispatch(int32_t code, driver::FileControlBlock& block,
                                const driver::Arguments& arguments);

}  // namespace songloft::app::testing
