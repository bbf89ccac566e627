// Damaged page files the fuzzer found where the verifier and the engine
// disagreed: the verifier must report the damage that stops the engine, and
// the engine must stop cleanly (through its internal-error path) or answer
// with an error code, never crash. Each case starts from a sound seed and
// damages it the way the fuzzer's input did.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "storage/FileCheck.h"
#include "storage/FileLayout.h"
#include "storage/InternalError.h"
#include "support/AlbumTable.h"
#include "support/ChildProcess.h"

namespace songloft::reliability {
namespace {

const std::filesystem::path kSeeds =
    std::filesystem::path(SONGLOFT_SOURCE_DIR) / "fuzz" / "corpus" / "pagefile";

std::string SeedBytes(const std::string& seed) {
  std::ifstream in(kSeeds / seed, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void PutLittle32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

struct DamageCase {
  const char* name;
  const char* seed;
  std::function<void(std::string&)> damage;
};

const DamageCase kDamage[] = {
    // Every zone empty while the header says commits happened and names a
    // root: the root lies in no zone, which stops the engine at its first
    // access.
    {"CommittedFileWhoseZonesHoldNoPage", "small-table",
     [](std::string& bytes) {
       for (int zone = 0; zone < storage::kZoneCount; ++zone) {
         PutLittle32(bytes, storage::kZoneStartAt + 4 * zone, 0);
         PutLittle32(bytes, storage::kZoneEndAt + 4 * zone, 0);
       }
     }},
};

TEST(FoundFaults, VerifierReportsWhatStopsTheEngine) {
  for (const DamageCase& c : kDamage) {
    SCOPED_TRACE(c.name);
    std::string bytes = SeedBytes(c.seed);
    ASSERT_FALSE(bytes.empty());
    c.damage(bytes);
    ScratchDirectory directory("found");
    {
      std::ofstream out("DAMAGED.PGF", std::ios::binary);
      out << bytes;
    }
    // The engine, in a child of its own: a clean stop or an error, no crash.
    const ChildOutcome engine = RunInChild([] {
      storage::SetInternalErrorHandler(
          [](int check) { EndChild("stopped " + std::to_string(check)); });
      AlbumContents contents;
      return "read: " + ReopenAndRead("DAMAGED.PGF", &contents);
    });
    ASSERT_TRUE(engine.exited && engine.exit_code == 0) << engine.Describe();
    const bool engine_stopped = engine.output.rfind("stopped ", 0) == 0;
    const storage::FileCheckReport report = storage::CheckPageFile("DAMAGED.PGF");
    if (engine_stopped) {
      EXPECT_FALSE(report.Sound())
          << "the engine " << engine.output << " on a file the verifier passes";
    }
  }
}

}  // namespace
}  // namespace songloft::reliability
