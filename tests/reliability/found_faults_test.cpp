// Damaged page files the fuzzer found: the page-file fuzz target must end
// normally on each, so the engine stops cleanly (its internal-error path)
// or answers with an error code, never crashes or hangs, and the verifier
// reports whatever damage stops the engine. A case is a sound seed damaged
// the way the fuzzer's input was, or the fuzzer's file itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "support/ChildProcess.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace songloft::reliability {
namespace {

const std::filesystem::path kSeeds =
    std::filesystem::path(SONGLOFT_SOURCE_DIR) / "fuzz" / "corpus" / "pagefile";

std::string SeedBytes(const std::string& seed) {
  std::ifstream in(kSeeds / seed, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The header's zone tables as the file lays them out: 60 first pages from
// offset 32, 60 ends from offset 272, 4 bytes each.
constexpr int kZones = 60;
constexpr size_t kZoneStartsAt = 32;
constexpr size_t kZoneEndsAt = 272;

void PutLittle32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

std::string DataBytes(const std::string& name) {
  std::ifstream in(
      std::filesystem::path(SONGLOFT_SOURCE_DIR) / "tests" / "reliability" / "data" / name,
      std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A damaged file: a seed changed by `damage`, or (without a seed) a file the
// fuzzer made, kept under data/.
struct DamageCase {
  const char* name;
  const char* seed;
  std::function<void(std::string&)> damage;
  const char* data_file = nullptr;
};

const DamageCase kDamage[] = {
    // Every zone empty while the header says commits happened and names a
    // root: the root lies in no zone, which stops the engine at its first
    // access.
    {"CommittedFileWhoseZonesHoldNoPage", "small-table",
     [](std::string& bytes) {
       for (int zone = 0; zone < kZones; ++zone) {
         PutLittle32(bytes, kZoneStartsAt + 4 * zone, 0);
         PutLittle32(bytes, kZoneEndsAt + 4 * zone, 0);
       }
     }},
    // Items of one memo out of order across two leaves: reading the memo's
    // chunks with FindNext went back to an earlier chunk and never ended.
    {"MemoChunksOutOfOrderAcrossLeaves", nullptr, nullptr, "memo-chunks-out-of-order.pgf"},
    // An unfinished commit whose pending area holds no copy of the header:
    // recovery has no header to take and stops the engine.
    {"PendingAreaWithoutAHeaderCopy", nullptr, nullptr, "pending-area-without-header.pgf"},
};

TEST(FoundFaults, PageFileFuzzTargetEndsNormallyOnEachFoundInput) {
  for (const DamageCase& c : kDamage) {
    SCOPED_TRACE(c.name);
    std::string bytes = c.seed ? SeedBytes(c.seed) : DataBytes(c.data_file);
    ASSERT_FALSE(bytes.empty());
    if (c.damage) c.damage(bytes);
    // The fuzz target's own run, in a child: it aborts when the engine
    // stops on a file the verifier passes, and must end (the sound run
    // takes milliseconds; the watchdog only catches a hang).
    const ChildOutcome outcome = RunInChild(
        [&bytes] {
          LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
          return std::string("ended");
        },
        /*watchdog_seconds=*/30);
    EXPECT_TRUE(outcome.EndedWith("ended")) << outcome.Describe();
  }
}

}  // namespace
}  // namespace songloft::reliability
