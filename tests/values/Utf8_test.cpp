// UTF-8 to and from the Windows character set, exact and for showing.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "values/Utf8.h"

namespace songloft::values {
namespace {

TEST(Utf8, ConvertsExactlyReplacesWhatTheSetLacksOrShowsWhatIsNoUtf8) {
  const struct {
    const char* utf8;
    std::optional<std::string> exact;      // Utf8ToWindows, nothing when it fails
    std::optional<std::string> replacing;  // Utf8ToWindowsReplacing
    std::string shown;                     // Utf8ToWindowsShown
  } cases[] = {
      {"Abbey Road", "Abbey Road", "Abbey Road", "Abbey Road"},
      {"Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xE9 \x80", "Caf\xE9 \x80", "Caf\xE9 \x80"},
      // A character the set lacks: one "?" for it, the rest kept.
      {"\xC3\xA9\xE2\x98\x83", std::nullopt, "\xE9?", "\xE9?"},
      // Not UTF-8: every byte beyond ASCII shown as "?".
      {"a\xE9z\xC3", std::nullopt, std::nullopt, "a?z?"},
  };
  for (const auto& c : cases) {
    std::string exact;
    const bool converted = Utf8ToWindows(c.utf8, &exact);
    EXPECT_EQ(converted, c.exact.has_value()) << c.utf8;
    if (converted && c.exact) {
      EXPECT_EQ(exact, *c.exact) << c.utf8;
    }
    EXPECT_EQ(Utf8ToWindowsReplacing(c.utf8), c.replacing) << c.utf8;
    EXPECT_EQ(Utf8ToWindowsShown(c.utf8), c.shown) << c.utf8;
    if (converted) {
      EXPECT_EQ(WindowsToUtf8(exact), c.utf8);
    }
  }
}

}  // namespace
}  // namespace songloft::values
