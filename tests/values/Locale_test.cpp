// The locale settings of the profile file.
#include "values/Locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "support/ValueGlobals.h"

namespace songloft::values {
namespace {

TEST(LocaleSettings, ReadsTheIntlSection) {
  // The iTime of [windows] and the sTime of [other] must not leak into the result. Section and key
  // names match in either case, blanks around the equals sign and quotes around the value are
  // dropped, and morning is cut to mo. An empty s2359 is stored as an empty text, whereas an empty
  // sTime falls back to a colon.
  const LocaleSettings settings = ParseLocaleSettings(
      "[windows]\r\niTime=5\r\n"
      "[Intl]\r\n"
      "ITIME=1\r\n"
      "iTLzero = 0\r\n"
      "sTime=.\r\n"
      "s1159=morning\r\n"
      "s2359=\r\n"
      "sShortDate=\"dd.MM.yyyy\"\r\n"
      "sLongDate=dddd, d. MMMM yyyy\r\n"
      "[other]\r\nsTime=-\r\n");
  EXPECT_EQ(settings.time_format, 1);
  EXPECT_EQ(settings.hour_leading_zero, 0);
  EXPECT_EQ(settings.time_separator, ".");
  EXPECT_EQ(settings.morning, "mo");
  EXPECT_EQ(settings.afternoon, "");
  EXPECT_EQ(settings.short_date, "dd.MM.yyyy");
  EXPECT_EQ(settings.long_date, "dddd, d. MMMM yyyy");
}

TEST(LocaleSettings, BadLinesAreIgnored) {
  struct Case {
    const char* text;
    int32_t time_format;
    std::string separator;
  };
  // Numbers are read up to the first other character, so 2x gives 2, and too large ones stop at
  // INT32_MAX. The unclosed [intl line does not end the section. The first occurrence of a key
  // counts even when empty, so iTime= followed by iTime=6 gives 0. A repeated [intl] section can
  // still supply keys the first one lacked.
  const Case cases[] = {
      {"[intl]\niTime=abc\nsTime=", 0, ":"},
      {"[intl]\ngarbage\n=\n[intl\niTime=2x\n", 2, ":"},
      {"iTime=1\nsTime=-", 0, ":"},  // outside any section
      {"[intl]\n;iTime=1\niTime=99999999999\n", INT32_MAX, ":"},
      {"[intl]\n\x01\xFFiTime=3\nsTime=::\n", 0, ":"},
      {"[intl]\niTime=4\n[intl]\niTime=5\nsTime=abc\n", 4, "a"},  // the first one counts
      {"[intl]\niTime=\niTime=6\n", 0, ":"},
      {"", 0, ":"},
  };
  for (const Case& c : cases) {
    const LocaleSettings settings = ParseLocaleSettings(c.text);
    EXPECT_EQ(settings.time_format, c.time_format) << c.text;
    EXPECT_EQ(settings.time_separator, c.separator) << c.text;
    EXPECT_EQ(settings.short_date, "MM/dd/yy") << c.text;
  }
}

TEST(LocaleSettings, MissingFileGivesTheDefaults) {
  testing::ScratchFolder folder;
  const LocaleSettings missing = ReadLocaleSettings((folder.path() / "none.ini").string());
  EXPECT_EQ(missing.long_date, "ddd', 'MMMM' 'dd', 'yyyy");
  EXPECT_EQ(missing.morning, "AM");
  EXPECT_EQ(ReadLocaleSettings(folder.path().string()).short_date, "MM/dd/yy");  // a folder
  const std::string path = folder.Write("win.ini", "[intl]\nsShortDate=yyyy-MM-dd\n");
  EXPECT_EQ(ReadLocaleSettings(path).short_date, "yyyy-MM-dd");
}

// Environment variables belong to the whole process, so the fixture saves both before a test
// changes them and puts them back afterwards.
class ProfilePath : public ::testing::Test {
 protected:
  void SetUp() override {
    Save("XDG_CONFIG_HOME", config_);
    Save("HOME", home_);
  }
  void TearDown() override {
    Restore("XDG_CONFIG_HOME", config_);
    Restore("HOME", home_);
  }

 private:
  // Copies the text at once, since a later setenv may invalidate the pointer from getenv. An unset
  // variable leaves saved empty.
  static void Save(const char* name, std::optional<std::string>& saved) {
    if (const char* value = std::getenv(name)) saved = value;
  }
  // A variable that was unset is removed again, not set to an empty text, because programs can
  // tell the two apart.
  static void Restore(const char* name, const std::optional<std::string>& saved) {
    if (saved) {
      ::setenv(name, saved->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  std::optional<std::string> config_, home_;
};

TEST_F(ProfilePath, FollowsTheConfigurationFolder) {
  ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  ::setenv("HOME", "/home/u", 1);
  EXPECT_EQ(DefaultProfilePath(), "/tmp/cfg/songloft/win.ini");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(DefaultProfilePath(), "/home/u/.config/songloft/win.ini");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(DefaultProfilePath(), "/home/u/.config/songloft/win.ini");
  ::unsetenv("HOME");
  EXPECT_EQ(DefaultProfilePath(), "");
}

}  // namespace
}  // namespace songloft::values
