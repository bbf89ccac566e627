// Resolving block names into file and table names.
#include "storage/tables/Naming.h"

#include <gtest/gtest.h>

#include "driver/ErrorCodes.h"
#include "support/DispatchFixtures.h"

namespace songloft::storage {
namespace {

// Checks how ResolveName splits a name at "\!" into a file part, made absolute with ".PGF" added
// where it has no extension, and a table part, put in upper case or "UNNAMED" when absent. The
// expected paths rely on TemporaryDirectory being the current directory while it lives.
TEST(Naming, ResolvesAgainstTheCurrentDirectory) {
  testing::TemporaryDirectory directory;
  const std::string here = directory.path().string();
  const struct {
    const char* name;
    std::string file;
    const char* table;
    bool has_table_part;
  } cases[] = {
      {"DATA\\!people", here + "/DATA.PGF", "PEOPLE", true},
      {"data", here + "/data.PGF", "UNNAMED", false},
      {"sub/x.dat", here + "/sub/x.dat", "UNNAMED", false},
      {"sub.d/plain", here + "/sub.d/plain.PGF", "UNNAMED", false},
      {"./a/../b", here + "/b.PGF", "UNNAMED", false},
      {"/srv/music/Cat", "/srv/music/Cat.PGF", "UNNAMED", false},
      {"/srv/music/Cat.pgf\\!Rock Songs", "/srv/music/Cat.pgf", "ROCK SONGS", true},
      {"dev:thing", "dev:thing", "UNNAMED", false},
  };
  // Only the last path component decides about the extension: "sub.d/plain" still gets one despite
  // the dot in its directory.
  for (const auto& c : cases) {
    const ResolvedName resolved = ResolveName(c.name);
    EXPECT_EQ(resolved.error, 0) << c.name;
    EXPECT_EQ(resolved.file, c.file) << c.name;
    EXPECT_EQ(resolved.table, c.table) << c.name;
    EXPECT_EQ(resolved.has_table_part, c.has_table_part) << c.name;
  }
}

TEST(Naming, RefusesEmptyAndOverlongFileNames) {
  testing::TemporaryDirectory directory;
  const std::string longest(kMaximumFileNameLength, 'a');
  EXPECT_EQ(ResolveName("").error, driver::error::kInvalidFilename);
  // A table part alone does not help; the file part is empty.
  EXPECT_EQ(ResolveName("\\!PEOPLE").error, driver::error::kInvalidFilename);
  EXPECT_EQ(ResolveName(longest + "a").error, driver::error::kInvalidFilename);
  // Its resolved path is longer than the limit, so the length is taken from the name as given.
  EXPECT_EQ(ResolveName(longest).error, 0);
  // The limit counts the file part only.
  EXPECT_EQ(ResolveName(longest + "\\!T").error, 0);
}

TEST(Naming, TextDriverNamesGetNoExtension) {
  testing::TemporaryDirectory directory;
  // Passing false turns the added extension off.
  EXPECT_EQ(ResolveName("README", false).file, directory.path().string() + "/README");
}

}  // namespace
}  // namespace songloft::storage
