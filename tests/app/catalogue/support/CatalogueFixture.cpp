// The catalogue tests' shared fixture (see CatalogueFixture.h).
#include "support/CatalogueFixture.h"

#include <stdlib.h>

#include <map>
#include <mutex>
#include <utility>

#include "app/catalogue/StandardMessages.h"
#include "driver/Driver.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "storage/PageFile.h"

namespace songloft::app::testing {
namespace {

// Keeps the process-wide state of the catalogue tests, the recorded exits and the injected
// failure, behind a mutex each, because procedures and test threads reach it beside the test's own
// thread. SetUp builds from the folder up to the driver, and TearDown undoes it in reverse.
// RunProcedure scripts the answers, starts the body and waits until no procedure is alive.
// InjectFailure redirects a block to FailingDispatch, which counts the calls and either fails one
// or hands it on to the PAGEFILE dispatcher.
std::mutex exits_mutex;
std::vector<int> exits;

void RecordExit(int exit_code) {
  std::lock_guard guard(exits_mutex);
  exits.push_back(exit_code);
}

std::mutex injection_mutex;
InjectedFailure injection;
std::map<std::pair<const driver::FileControlBlock*, int32_t>, int> calls;

}  // namespace

std::vector<int> ProcessExits() {
  std::lock_guard guard(exits_mutex);
  return exits;
}

void DataFolderTest::SetUp() {
  previous_ = std::filesystem::current_path();
  // mkdtemp writes the name it chose over the X's in place, so the pattern must be a writable
  // string, and afterwards it names the folder.
  std::string pattern = (std::filesystem::temp_directory_path() / "catalogue.XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  folder_ = pattern;
  std::filesystem::current_path(folder_);
  storage::SetTransactionFilePath((folder_ / "pagefile.tcf").string());
  {
    std::lock_guard guard(exits_mutex);
    exits.clear();
  }
  SetProcessExit(&RecordExit);
  driver::ClearError();
}

void DataFolderTest::TearDown() {
  ClearInjection();
  SetProcessExit(nullptr);
  std::filesystem::current_path(previous_);
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void ProcedureTest::SetUp() {
  DataFolderTest::SetUp();
  driver_ = std::make_unique<platform::TestDriver>();
}

void ProcedureTest::TearDown() {
  driver_.reset();
  DataFolderTest::TearDown();
}

void ProcedureTest::RunProcedure(const std::function<void()>& body,
                                 const std::vector<int>& answers) {
  std::vector<int> script = answers;
  // The answers given stay in front and only OKs are added: two answers make a script of 34.
  script.resize(answers.size() + 32, platform::Button::Ok);
  driver_->AnswerMessageBoxes(script);
  ASSERT_TRUE(platform::StartProcedure(body, 0));
  // One box may follow another (a fatal message, then "Halt"): answer until
  // the procedure has ended.
  platform::Runtime& runtime = platform::Runtime::Current();
  // The rounds are bounded so that a procedure that never ends fails the last assertion instead of
  // hanging the test.
  for (int round = 0; round < 256 && runtime.LiveProcedures() > 0; ++round) {
    ASSERT_TRUE(driver_->WaitUntilIdle());
    if (runtime.LiveProcedures() > 0 && runtime.PendingMessageBoxes().empty()) {
      runtime.WaitUntilNoProcedures(20);
    }
  }
  ASSERT_TRUE(runtime.WaitUntilNoProcedures(platform::TestDriver::StuckAfterMs));
}

std::vector<platform::MessageBoxRequest> ProcedureTest::Boxes() {
  return driver_->MessageBoxesShown();
}

void InjectFailure(const InjectedFailure& failure) {
  std::lock_guard guard(injection_mutex);
  injection = failure;
  calls.clear();
  failure.block->dispatch = &FailingDispatch;
}

// The block's dispatch pointer stays on FailingDispatch. With a null block in the injection no
// call matches, so each one goes on to PageFileDispatch.
void ClearInjection() {
  std::lock_guard guard(injection_mutex);
  injection = InjectedFailure{};
  calls.clear();
}

int CallsOf(const driver::FileControlBlock* block, int32_t code) {
  std::lock_guard guard(injection_mutex);
  auto found = calls.find({block, code});
  return found == calls.end() ? 0 : found->second;
}

driver::Outcome FailingDispatch(int32_t code, driver::FileControlBlock& block,
                                const driver::Arguments& arguments) {
  bool fail = false;
  int32_t error = 0;
  {
    std::lock_guard guard(injection_mutex);
    const int call = ++calls[{&block, code}];
    // With nth 3 and times 2, calls 3 and 4 fail, while call 5 passes again.
    fail = injection.block == &block && injection.code == code && call >= injection.nth &&
           call < injection.nth + injection.times;
    error = injection.error;
  }
  // The lock is released by now, so the real operation never runs under it.
  if (!fail) return storage::PageFileDispatch(code, block, arguments);
  // Keep the value stack as the driver would.
  for (int i = 0; i < driver::TextArgumentCount(code); ++i) driver::PopText();
  if (driver::HasTextResult(code)) driver::PushText({});
  driver::PostError(error, &block);
  return {0, error};
}

}  // namespace songloft::app::testing
