// Create, copy, rename and remove from another block while a transaction holds the
// file: whether they succeed or fail, they leave the transaction's bracket
// to it, so that its rollback still undoes its changes and its commit still
// keeps them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "storage/PageFile.h"
#include "storage/format/FileLayout.h"
#include "storage/pager/PhysicalFile.h"
#include "support/DispatchFixtures.h"

namespace songloft::storage {
namespace {

namespace op = driver::op;
namespace error = driver::error;
using testing::PeopleTable;
using testing::RecordsById;
using testing::TemporaryDirectory;

using Contents = std::map<int32_t, std::string>;

struct TableOperation {
  const char* name;
  // Runs the operation from a block of its own; answers its error.
  std::function<int32_t()> run;
  int32_t expected_error;
};

void PrintTo(const TableOperation& operation, std::ostream* out) {
  *out << operation.name;
}

int32_t CreateTable(const char* name) {
  PeopleTable table(name);
  return table.Create();
}

int32_t CopyTable(const char* name, int32_t code, const char* new_name) {
  PeopleTable table(name);
  table.CallWithText(code, new_name);
  return driver::LastError();
}

// A copy of G\!BIG, whose file has issued numbers up to near the limit, so
// that raising them past the target's would pass it: refused.
int32_t CopyPastTheNumberLimit() {
  {
    PeopleTable big("G\\!BIG");
    if (const int32_t result = big.Create(); result != 0) return result;
  }
  std::shared_ptr<PhysicalFile> file;
  if (const int result =
          PhysicalFile::Open(std::filesystem::absolute("G.PGF").string(), 0x42, &file);
      result != 0)
    return result;
  file->EnterWriteMode();
  file->RaiseLastNumber(kLastNumberLimit - 8);
  if (const int result = file->EndOperation(); result != 0) return result;
  file->ReturnToReadMode();
  file.reset();
  return CopyTable("G\\!BIG", op::kCopy, "F\\!NEW");
}

class TableOperationInTransaction : public ::testing::TestWithParam<TableOperation> {
 protected:
  void SetUp() override {
    SetTransactionFilePath((directory.path() / "held.tcf").string());
    for (const char* name : {"F\\!B", "F\\!A"}) {
      PeopleTable table(name);
      ASSERT_EQ(table.Create(), 0);
    }
    ASSERT_EQ(held.Open(), 0);
    for (int32_t id = 1; id <= 3; ++id) ASSERT_NE(held.Add(id, "N" + std::to_string(id)), 0u);
    before = RecordsById(held);
    ASSERT_EQ(held.Call(op::kLogout), 0);
    ASSERT_NE(held.Add(4, "IN THE TRANSACTION"), 0u);
    after = before;
    after[4] = "IN THE TRANSACTION";
  }
  void TearDown() override {
    held.Close();
    SetTransactionFilePath({});
  }

  // Every record of F\!A as a fresh open sees it.
  static Contents Stored() {
    PeopleTable reader("F\\!A");
    if (reader.Open() != 0) return {};
    return RecordsById(reader);
  }

  TemporaryDirectory directory;
  PeopleTable held{"F\\!A"};
  Contents before, after;
};

TEST_P(TableOperationInTransaction, TheRollbackStillUndoesTheTransaction) {
  EXPECT_EQ(GetParam().run(), GetParam().expected_error);
  held.Call(op::kRollback);
  EXPECT_EQ(driver::LastError(), 0);
  EXPECT_EQ(Stored(), before);
}

TEST_P(TableOperationInTransaction, TheCommitStillKeepsTheTransaction) {
  EXPECT_EQ(GetParam().run(), GetParam().expected_error);
  held.Call(op::kCommit);
  EXPECT_EQ(driver::LastError(), 0);
  EXPECT_EQ(Stored(), after);
}

INSTANTIATE_TEST_SUITE_P(
    FromAnotherBlock, TableOperationInTransaction,
    ::testing::Values(
        TableOperation{"CreateBesideIt", [] { return CreateTable("F\\!C"); }, 0},
        TableOperation{"RenameOntoAnExistingTable",
                       [] { return CopyTable("F\\!B", op::kRename, "F\\!A"); },
                       error::kAccessDenied},
        TableOperation{"CopyOfATableThatIsNotThere",
                       [] { return CopyTable("F\\!NONE", op::kCopy, "F\\!NEW"); },
                       error::kFileNotFound},
        TableOperation{"CopyPastTheNumberLimit", CopyPastTheNumberLimit, error::kAccessDenied},
        TableOperation{"CopyBesideIt", [] { return CopyTable("F\\!B", op::kCopy, "F\\!D"); }, 0},
        TableOperation{"RemoveBesideIt",
                       [] {
                         PeopleTable table("F\\!B");
                         table.Call(op::kRemove);
                         return driver::LastError();
                       },
                       0},
        TableOperation{"CopyOntoItself", [] { return CopyTable("F\\!B", op::kCopy, "F\\!B"); }, 0}),
    [](const ::testing::TestParamInfo<TableOperation>& param_info) {
      return param_info.param.name;
    });

}  // namespace
}  // namespace songloft::storage
