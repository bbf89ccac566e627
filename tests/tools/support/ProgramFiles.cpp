// Catalogue files made as the program makes them (see ProgramFiles.h).
#include "support/ProgramFiles.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "app/catalogue/OpenSharedFile.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "storage/PageFile.h"

namespace songloft::tools::testing {

// Drives the page file dispatcher directly, in the test's own process, to make and hold files as a
// program would. Each operation leaves its result in LastError, which is therefore read right
// after the call and before the next one. A control block is tied to its record buffer by Declare
// and taken off the list of open files before it goes away.
void CreateLikeTheProgram(const app::FileDeclaration& declaration) {
  std::vector<uint8_t> record(declaration.record_length);
  driver::FileControlBlock block;
  app::Declare(declaration, record.data(), block);
  storage::PageFileDispatch(driver::op::kCreate, block, {});
  ASSERT_EQ(driver::LastError(), 0) << declaration.label;
  driver::UnregisterOpenFile(&block);
}

OpenLikeTheProgram::OpenLikeTheProgram(const app::FileDeclaration& declaration)
    : record_(declaration.record_length) {
  // The block is given a pointer into record_, so that vector must not be resized while the block
  // is in use. It is declared before block_ and so is destroyed after it.
  app::Declare(declaration, record_.data(), block_);
  storage::PageFileDispatch(driver::op::kOpen, block_, {app::kSharedOpenMode});
  EXPECT_EQ(driver::LastError(), 0) << declaration.label;
}

void OpenLikeTheProgram::BeginAChange() {
  // The transaction has to be open before the add, or the record would not be part of it and
  // EndTheChange could not roll it back.
  storage::PageFileDispatch(driver::op::kLogout, block_, {});
  ASSERT_EQ(driver::LastError(), 0);
  storage::PageFileDispatch(driver::op::kAdd, block_, {});
  ASSERT_EQ(driver::LastError(), 0);
}

void OpenLikeTheProgram::EndTheChange() {
  // Ends the change by undoing it, so the added record does not stay in the file.
  storage::PageFileDispatch(driver::op::kRollback, block_, {});
  EXPECT_EQ(driver::LastError(), 0);
}

OpenLikeTheProgram::~OpenLikeTheProgram() {
  storage::PageFileDispatch(driver::op::kClose, block_, {});
  driver::UnregisterOpenFile(&block_);
}

}  // namespace songloft::tools::testing
