// The counted words of the windows' summaries.
#include "values/CountedText.h"

#include <gtest/gtest.h>

namespace songloft::values {
namespace {

// Checks that a count is joined with the singular for exactly 1 and with the plural otherwise, so
// 0 and -1 take the plural too.
TEST(CountedText, OneTakesTheSingularEveryOtherCountThePlural) {
  const struct {
    int64_t count;
    const char* shown;
  } cases[] = {
      {0, "0 tracks"},           {1, "1 track"}, {2, "2 tracks"}, {-1, "-1 tracks"},
      {100000, "100000 tracks"},
  };
  for (const auto& c : cases) EXPECT_EQ(Counted(c.count, "track", "tracks"), c.shown) << c.count;
  // The words may include a verb, which then agrees with the count.
  EXPECT_EQ(Counted(1, "cover was", "covers were"), "1 cover was");
  EXPECT_EQ(Counted(4, "cover was", "covers were"), "4 covers were");
}

}  // namespace
}  // namespace songloft::values
