// The page-file seeds of the fuzz corpus stay meaningful: each is a sound
// page file the engine reads, and one holds an unfinished commit, so the
// fuzzer starts from the recovery path as well as from plain files. Inputs
// named "found-..." are damaged files the fuzzer found, kept to be replayed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "storage/PageFile.h"
#include "support/AlbumTable.h"

namespace songloft::reliability {
namespace {

const std::filesystem::path kPageFileSeeds =
    std::filesystem::path(SONGLOFT_SOURCE_DIR) / "fuzz" / "corpus" / "pagefile";

bool FoundInput(const std::filesystem::directory_entry& entry) {
  return entry.path().filename().string().starts_with("found-");
}

TEST(FuzzSeeds, PageFileSeedsAreSoundAndOneHasAnUnfinishedCommit) {
  int seeds = 0;
  int unfinished = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kPageFileSeeds)) {
    if (FoundInput(entry)) continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++seeds;
    const storage::FileCheckReport report = storage::CheckPageFile(entry.path().string());
    EXPECT_TRUE(report.Sound()) << VerifyFile(entry.path().string());
    unfinished += report.unfinished_commit;
  }
  EXPECT_GE(seeds, 4);
  EXPECT_GE(unfinished, 1);
}

TEST(FuzzSeeds, EngineReadsEveryRecordOfEveryPageFileSeed) {
  for (const auto& entry : std::filesystem::directory_iterator(kPageFileSeeds)) {
    if (FoundInput(entry)) continue;
    SCOPED_TRACE(entry.path().filename().string());
    ScratchDirectory directory("seeds");
    std::filesystem::copy_file(entry.path(), directory.path() / "SEED.PGF");
    // Every seed holds the unnamed table, declared as the fuzz target does.
    AlbumTable table("SEED.PGF");
    ASSERT_EQ(table.Open(), 0);
    const int32_t stored = table.Call(driver::op::kRecordsFile);
    table.Call(driver::op::kSetFile);
    int32_t read = 0;
    while (table.Call(driver::op::kNext) == 0 && driver::LastError() == 0) ++read;
    EXPECT_EQ(driver::LastError(), driver::error::kRecordNotAvailable);
    EXPECT_EQ(read, stored);
    EXPECT_EQ(table.Close(), 0);
  }
}

}  // namespace
}  // namespace songloft::reliability
