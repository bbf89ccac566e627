// Damaged files through the pagefile tool: check reports them with exit 1
// or 2, and no command is ended by a signal, whatever byte was changed; the
// engine meeting damage ends the program with its internal-error report.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/RunTool.h"

namespace songloft::tools {
namespace {

using testing::ReadFile;
using testing::RunPagefile;
using testing::WorkDirectory;
using testing::WriteFile;

// Where the file keeps its magic, and the header's size before the pages.
constexpr size_t kMagicAt = 14;
constexpr size_t kHeaderSize = 512;

constexpr const char* kSchema = R"({
  "fields": [{"name": "PEO:ID", "type": "INT32"}, {"name": "PEO:NAME", "type": "STRING", "length": 30}],
  "memos": [{"name": "PEO:NOTES", "size": 600}],
  "keys": [{"name": "PEO:BYID", "components": ["PEO:ID"]},
           {"name": "PEO:BYNAME", "duplicates": true, "components": ["PEO:NAME"]}]
})";

class PagefileDamage : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile("schema.json", kSchema);
    ASSERT_EQ(RunPagefile({"create", "sound.PGF", "--schema", "schema.json"}).exit_code, 0);
    std::string csv = "PEO:ID,PEO:NAME,PEO:NOTES\n";
    for (int i = 1; i <= 400; ++i)
      csv += std::to_string(i) + ",name " + std::to_string(i * 37 % 400) + "," +
             (i % 4 == 0 ? std::string(300, 'a' + i % 26) : "") + "\n";
    WriteFile("people.csv", csv);
    ASSERT_EQ(RunPagefile({"import", "sound.PGF", "--from", "people.csv"}).exit_code, 0);
    image_ = ReadFile("sound.PGF");
    ASSERT_EQ(RunPagefile({"check", "sound.PGF"}).exit_code, 0);
  }

  WorkDirectory directory_;
  std::string image_;
};

TEST_F(PagefileDamage, CheckReportsEachKindOfDamage) {
  struct Case {
    const char* what;
    std::string bytes;
    int exit_code;
    const char* says;
  };
  std::string wrong_magic = image_;
  wrong_magic[kMagicAt] = 'X';
  std::string changed_page = image_;
  changed_page[kHeaderSize + 6] ^= 0x21;  // the first page's unpacked size
  const Case cases[] = {
      {"a wrong magic", wrong_magic, 2, "magic"},
      {"a byte changed in a page", changed_page, 1, "page"},
      {"a file cut in half", image_.substr(0, image_.size() / 2), 1, "cut short"},
      {"a file cut inside its header", image_.substr(0, 300), 1, "shorter than its"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("damaged.PGF", c.bytes);
    const auto run = RunPagefile({"check", "damaged.PGF"});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output << run.errors;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
}

// Damage the checker would report, met by the engine instead: the tool's
// own internal-error report and exit code 2.
TEST_F(PagefileDamage, EngineMeetingDamageEndsWithTheInternalErrorReport) {
  std::string damaged = image_;
  damaged[kHeaderSize + 6] ^= 0x21;  // the first page's unpacked size
  WriteFile("damaged.PGF", damaged);
  const auto run = RunPagefile({"dump", "damaged.PGF", "--key", "PEO:BYNAME"});
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.errors.find("pagefile: internal error "), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("damaged.PGF"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("pagefile check"), std::string::npos) << run.errors;
}

// A sample of byte positions across the whole file, each flipped in turn:
// every command ends with an exit code, never with a signal.
TEST_F(PagefileDamage, NoFlippedByteEndsACommandWithASignal) {
  const size_t step = image_.size() / 20 + 1;
  for (size_t at = 0; at < image_.size(); at += step) {
    std::string damaged = image_;
    damaged[at] ^= 0xFF;
    WriteFile("damaged.PGF", damaged);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"check", "damaged.PGF"},
          {"tables", "damaged.PGF"},
          {"dump", "damaged.PGF", "--key", "PEO:BYNAME"},
          {"stats", "damaged.PGF"}}) {
      SCOPED_TRACE(command[0] + " with byte " + std::to_string(at) + " flipped");
      const auto run = RunPagefile(command);
      EXPECT_EQ(run.signal, 0);
      EXPECT_GE(run.exit_code, 0);
      EXPECT_LE(run.exit_code, 2);
      if (command[0] == "check") {
        EXPECT_FALSE(run.output.empty());
      }
      if (run.errors.find("internal error") != std::string::npos) {
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_NE(run.errors.find("damaged.PGF"), std::string::npos) << run.errors;
      }
    }
  }
}

}  // namespace
}  // namespace songloft::tools
