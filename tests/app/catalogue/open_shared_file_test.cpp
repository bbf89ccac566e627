// The shared open routine: the first start creating the three files
// silently, and every branch of a failed open with its messages and the
// program's end.
#include "app/catalogue/OpenSharedFile.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/catalogue/CatalogueFileId.h"
#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/UsageCounts.h"
#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "platform/MessageBox.h"
#include "storage/PageFile.h"
#include "support/CatalogueFixture.h"

namespace songloft::app {
namespace {

namespace op = driver::op;
namespace error = driver::error;
namespace Button = platform::Button;

// Opens catalogue files through UseFile on real page files, and through OpenSharedFile on a block
// whose dispatcher answers from a script, then checks the result, the message boxes and the
// program's exit. The opens run inside RunProcedure, which is also given the buttons to answer
// with; Boxes() and ProcessExits() are read once it has returned. The script and the list of calls
// are shared by ScriptedDispatch and the tests, so they have to be set before the open. The
// table-driven tests renew the fixture for each case.
class OpenSharedFileTest : public testing::ProcedureTest {};

// Keeps the order in which the boxes appeared, so one comparison checks both which boxes came and
// their sequence.
std::vector<std::string> Captions(const std::vector<platform::MessageBoxRequest>& boxes) {
  std::vector<std::string> captions;
  for (const auto& box : boxes) captions.push_back(box.caption);
  return captions;
}

// Follows the files from a start with none on disk, through use and release, to the definitions
// stored in them.
TEST_F(OpenSharedFileTest, FirstStartCreatesTheThreeFilesSilently) {
  bool used[kCatalogueFileCount] = {};
  RunProcedure([&] {
    // All three are taken into use before the first is counted, so the files are open at the same
    // time.
    for (CatalogueFileId file : kCatalogueFileIds) used[IndexOf(file)] = UseFile(file);
    // The program works on the empty files.
    for (CatalogueFileId file : kCatalogueFileIds) {
      driver::FileControlBlock& block = ThreadBlock(file);
      const driver::Outcome counted = driver::Perform(block, op::kRecordsFile);
      EXPECT_EQ(counted.value, 0);
      EXPECT_EQ(counted.error, 0);
    }
    // Released inside the procedure, before the code below checks the files on disk and opens them
    // again through blocks of its own.
    for (CatalogueFileId file : kCatalogueFileIds) ReleaseFile(file);
  });
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(testing::ProcessExits().empty());
  for (CatalogueFileId file : kCatalogueFileIds) {
    const std::string label(DeclarationOf(file).label);
    SCOPED_TRACE(label);
    EXPECT_TRUE(used[IndexOf(file)]);
    const std::filesystem::path path = folder_ / (label + ".PGF");
    ASSERT_TRUE(std::filesystem::exists(path));
    const storage::FileCheckReport report = storage::CheckPageFile(path.string());
    // The first finding is added to the failure message only when there is one, as front() on an
    // empty list is undefined.
    EXPECT_TRUE(report.Sound()) << (report.findings.empty() ? "" : report.findings.front());
    EXPECT_EQ(report.tables, 1u);
    EXPECT_EQ(report.records, 0u);

    // The stored definition is the declared one: a fresh block declared the
    // same opens; one whose key differs is refused.
    std::vector<uint8_t> buffer(DeclarationOf(file).record_length);
    driver::FileControlBlock same;
    Declare(DeclarationOf(file), buffer.data(), same);
    EXPECT_EQ(driver::Perform(same, op::kOpen, {kSharedOpenMode}).error, 0);
    EXPECT_EQ(driver::Perform(same, op::kClose).error, 0);
    driver::FileControlBlock other;
    Declare(DeclarationOf(file), buffer.data(), other);
    // Flips the duplicates bit of the last key, so whether the declaration had it set or clear,
    // this block now differs from the stored definition in that one bit. The open is refused, so
    // there is nothing to close.
    other.keys.back().flags ^= driver::kKeyDuplicates;
    EXPECT_EQ(driver::Perform(other, op::kOpen, {kSharedOpenMode}).error,
              error::kInvalidRecordDeclaration);
  }
}

TEST_F(OpenSharedFileTest, AFileOnDiskThatDoesNotMatchItsDeclarationEndsTheProgram) {
  // The text belongs to the first box and halt to the second, which announces the end of the
  // program.
  struct Case {
    const char* what;
    bool foreign_declaration;  // else bytes that are no page file
    std::vector<std::string> captions;
    std::string text;
    std::string halt;
  };
  const Case cases[] = {
      {"another declaration",
       true,
       {"Invalid File", "Halt"},
       "Error: (Invalid Record Declaration (47)) accessing RECORDINGS.  Press OK to end this "
       "application.",
       "Invalid File!"},
      {"not a page file",
       false,
       {"File Access Error", "Halt"},
       "File (RECORDINGS) could not be opened.  Error: Invalid Data File (36).",
       "Disk Error"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    // The framework has already run SetUp once and will run TearDown at the end, so each case
    // undoes the last SetUp and starts its own. The second case must not meet the file the first
    // one made.
    TearDown();
    SetUp();
    if (test.foreign_declaration) {
      RecordingsRecord record{};
      driver::FileControlBlock foreign;
      Declare(kRecordingsDeclaration, reinterpret_cast<uint8_t*>(&record), foreign);
      // The file is created with four of the five keys, so it is a sound page file whose
      // definition differs from the one UseFile declares.
      foreign.keys.pop_back();
      ASSERT_EQ(driver::Perform(foreign, op::kCreate).error, 0);
    } else {
      // The stream is a temporary and closes at the end of this statement, so the bytes are on
      // disk before the file is opened.
      std::ofstream(folder_ / "RECORDINGS.PGF") << std::string(4096, 'x');
    }
    // Starts with the value the test does not want, so the check fails if the procedure never gets
    // to assign it.
    bool opened = true;
    RunProcedure([&] { opened = UseFile(CatalogueFileId::kRecordings); });
    EXPECT_FALSE(opened);
    // A failed open must not leave a use counted, or the count would no longer match the files
    // really open.
    EXPECT_EQ(UsageCount(CatalogueFileId::kRecordings), 0);
    const std::vector<platform::MessageBoxRequest> boxes = Boxes();
    EXPECT_EQ(Captions(boxes), test.captions);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, test.text);
    EXPECT_EQ(boxes[1].text, test.halt);
    EXPECT_EQ(testing::ProcessExits(), std::vector<int>{0});
  }
}

// A driver that answers each code from a script of errors, in turn.
std::map<int32_t, std::deque<int32_t>> script;
// Operation codes in the order they arrived, name requests included; a test that compares them
// clears the list first.
std::vector<int32_t> scripted_calls;

// Each call takes the next error from the queue of its code, and a code with no queue or an empty
// one succeeds. With one error scripted for the open, the first open fails and the second works.
driver::Outcome ScriptedDispatch(int32_t code, driver::FileControlBlock& block,
                                 const driver::Arguments& arguments) {
  scripted_calls.push_back(code);
  // Answered by pushing the text and returning early, so asking for the name neither uses up the
  // script nor clears the error of the failed open that a message is about to report.
  if (code == op::kName) {
    driver::PushText("SCRIPTED.PGF");
    return {};
  }
  if (code == op::kOpen) {
    EXPECT_EQ(arguments[0], kSharedOpenMode);
  }
  int32_t result = 0;
  if (auto found = script.find(code); found != script.end() && !found->second.empty()) {
    result = found->second.front();
    found->second.pop_front();
  }
  // The error is posted as well as returned, and a success clears the previous one, so code that
  // reads the posted error sees the outcome of the latest operation.
  if (result != 0) {
    driver::PostError(result, &block);
  } else {
    driver::ClearError();
  }
  return {0, result};
}

TEST_F(OpenSharedFileTest, EachFailedOpenTakesItsOwnWay) {
  struct Case {
    const char* what;
    std::map<int32_t, std::deque<int32_t>> script;
    std::vector<int> answers;
    bool opened;
    std::vector<int32_t> calls;  // without the name requests
    std::vector<std::string> captions;
    std::string lastText;  // of the last box
  };
  // Two rows differ only in what came before the failing second open. After a create it is
  // reported as a creation error; after a key rebuild it is reported as a file access error. Codes
  // missing from a row's script succeed, such as the create in "missing, created".
  const Case cases[] = {
      {"open", {}, {}, true, {op::kOpen}, {}, ""},
      {"already open", {{op::kOpen, {error::kFileAlreadyOpen}}}, {}, true, {op::kOpen}, {}, ""},
      {"missing, created",
       {{op::kOpen, {error::kFileNotFound}}},
       {},
       true,
       {op::kOpen, op::kCreate, op::kOpen},
       {},
       ""},
      {"missing, create fails",
       {{op::kOpen, {error::kFileNotFound}}, {op::kCreate, {error::kAccessDenied}}},
       {},
       false,
       {op::kOpen, op::kCreate},
       {"File Creation Error", "Halt"},
       "File Creation Error!"},
      {"missing, created, reopen fails",
       {{op::kOpen, {error::kFileNotFound, error::kAccessDenied}}},
       {},
       false,
       {op::kOpen, op::kCreate, op::kOpen},
       {"File Creation Error", "Halt"},
       "File Creation Error!"},
      {"key file rebuilt",
       {{op::kOpen, {error::kKeyFileMustBeRebuilt}}},
       {Button::Yes},
       true,
       {op::kOpen, op::kBuildFile, op::kOpen},
       {"Invalid Key"},
       "SCRIPTED.PGF key file is invalid.  Do you want to rebuild the key?"},
      {"key rebuild refused",
       {{op::kOpen, {error::kKeyFileMustBeRebuilt}}},
       {Button::No},
       false,
       {op::kOpen},
       {"Invalid Key", "Halt"},
       "Invalid Key!"},
      {"key rebuild fails",
       {{op::kOpen, {error::kKeyFileMustBeRebuilt}}, {op::kBuildFile, {error::kAccessDenied}}},
       {Button::Yes},
       false,
       {op::kOpen, op::kBuildFile},
       {"Invalid Key", "Key Rebuild Error", "Halt"},
       "Error Rebuilding Key!"},
      {"rebuilt, reopen fails",
       {{op::kOpen, {error::kKeyFileMustBeRebuilt, error::kInvalidDataFile}}},
       {Button::Yes},
       false,
       {op::kOpen, op::kBuildFile, op::kOpen},
       {"Invalid Key", "File Access Error", "Halt"},
       "Disk Error"},
      {"any other error",
       {{op::kOpen, {error::kPathNotFound}}},
       {},
       false,
       {op::kOpen},
       {"File Access Error", "Halt"},
       "Disk Error"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    TearDown();
    SetUp();
    // A copy, because ScriptedDispatch removes the errors it hands out and the cases are constant.
    script = test.script;
    scripted_calls.clear();
    // Starts as the opposite of the expected result, so a procedure that never assigns it fails
    // the check in either kind of case.
    bool opened = !test.opened;
    RunProcedure(
        [&] {
          driver::FileControlBlock block;
          block.name = "SCRIPTED";
          block.dispatch = &ScriptedDispatch;
          opened = OpenSharedFile(block);
        },
        test.answers);
    EXPECT_EQ(opened, test.opened);
    std::vector<int32_t> calls;
    for (int32_t code : scripted_calls) {
      // Name requests are left out, so the expected calls do not depend on how often a message
      // asks for the file's name.
      if (code != op::kName) calls.push_back(code);
    }
    EXPECT_EQ(calls, test.calls);
    const std::vector<platform::MessageBoxRequest> boxes = Boxes();
    EXPECT_EQ(Captions(boxes), test.captions);
    if (!boxes.empty()) {
      EXPECT_EQ(boxes.back().text, test.lastText);
    }
    // A successful open must not end the program, and a failed one ends it exactly once, with exit
    // code 0 in spite of the error.
    EXPECT_EQ(testing::ProcessExits(), test.opened ? std::vector<int>{} : std::vector<int>{0});
  }
}

TEST_F(OpenSharedFileTest, TheMessageNamesTheFileAndTheOpensError) {
  // Replaces whatever an earlier test left in the shared script.
  script = {{op::kOpen, {error::kPathNotFound}}};
  RunProcedure([&] {
    driver::FileControlBlock block;
    block.name = "SCRIPTED";
    block.dispatch = &ScriptedDispatch;
    OpenSharedFile(block);
  });
  const std::vector<platform::MessageBoxRequest> boxes = Boxes();
  ASSERT_FALSE(boxes.empty());
  // The name in the message is the dispatcher's answer, "SCRIPTED.PGF", and not the block's own
  // name, "SCRIPTED". The error appears as its text followed by its number.
  EXPECT_EQ(boxes[0].text, "File (SCRIPTED.PGF) could not be opened.  Error: Path Not Found (3).");
}

}  // namespace
}  // namespace songloft::app
