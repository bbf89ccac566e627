// Catalogue files made as the program makes them (see ProgramFiles.h).
#include "support/ProgramFiles.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "storage/PageFile.h"

namespace songloft::tools::testing {

void CreateLikeTheProgram(const app::FileDeclaration& declaration) {
  std::vector<uint8_t> record(declaration.record_length);
  driver::FileControlBlock block;
  app::Declare(declaration, record.data(), block);
  storage::PageFileDispatch(driver::op::kCreate, block, {});
  ASSERT_EQ(driver::LastError(), 0) << declaration.label;
  driver::UnregisterOpenFile(&block);
}

}  // namespace songloft::tools::testing
