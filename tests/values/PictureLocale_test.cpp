// The locale pictures D17, D18, T7 and T8, built from the locale settings.
#include "values/PictureLocale.h"

#include <string>

#include <gtest/gtest.h>

#include "values/Dates.h"
#include "values/PictureFormat.h"

namespace songloft::values {
namespace {

// Checks that the date and time pictures follow the settings they were built from. The table tests
// fill a fresh LocaleSettings for each case, call BuildLocalePictures, then format a fixed date or
// time and compare the text; short dates and long times are also read back to their numbers. The
// built pictures are shared by the whole process, so building must come before formatting, and the
// fixture restores the defaults after each test.
const int32_t kFeb5th1999 = Date(2, 5, 1999);
const int32_t kQuarterToTwo = BuildTime(13, 45, 0, 0);
const int32_t kFivePastNine = BuildTime(9, 5, 7, 0);

// Every test builds its own locale pictures and leaves the default ones.
class PictureLocaleTest : public ::testing::Test {
 protected:
  // Without this rebuild, the layout of a test's last case would still be in force for the next
  // test in the same process.
  void TearDown() override { BuildLocalePictures(LocaleSettings{}); }

  static std::string Shown(int32_t value, const char* picture) {
    return Format(Value::FromInteger(value), picture);
  }
};

// Parts a layout leaves out are added behind those it names: yy gives 99/ 2/ 5, and dd/MM gains a
// two-digit year. An empty layout shows as M/d/yy does, and MMM still gives the month in digits.
TEST_F(PictureLocaleTest, ShortDateFollowsTheOrderDigitsAndSeparatorOfTheLayout) {
  const struct {
    const char* layout;
    const char* shown;
  } cases[] = {
      {"MM/dd/yy", "02/05/99"},   {"dd.MM.yyyy", "05.02.1999"},
      {"M/d/yy", " 2/ 5/99"},     {"yyyy-MM-dd", "1999-02-05"},
      {"d/M/yyyy", " 5/ 2/1999"}, {"yy", "99/ 2/ 5"},
      {"", " 2/ 5/99"},           {"dd-MMM-yy", "05-02-99"},
      {"dd/MM", "05/02/99"},
  };
  for (const auto& c : cases) {
    LocaleSettings settings;
    settings.short_date = c.layout;
    BuildLocalePictures(settings);
    EXPECT_EQ(Shown(kFeb5th1999, "D17"), c.shown) << "'" << c.layout << "'";
    EXPECT_EQ(DeformatText(c.shown, "D17"), std::to_string(kFeb5th1999)) << "'" << c.layout << "'";
  }
}

// Text in front of the first part is dropped, such as the comma after a leading weekday, while
// text behind it stays, as the empty () shows. Rows with MMMM end in one blank: February has one
// letter fewer than September.
TEST_F(PictureLocaleTest, LongDateLaysOutThePartsInTheirOrderWithoutTheWeekday) {
  const struct {
    const char* layout;
    const char* shown;
  } cases[] = {
      {"ddd', 'MMMM' 'dd', 'yyyy", "February 05, 1999 "},
      {"dddd, d. MMMM yyyy", " 5. February 1999 "},
      {"d MMM yyyy", " 5 Feb 1999"},
      {"yyyy'-'MM'-'dd", "1999-02-05"},
      {"dddd d 'de' MMMM 'de' yyyy", " 5 de February de 1999 "},
      {"MMMM d, yyyy (dddd)", "February  5, 1999 () "},
      {"'Day' d M yy", " 5  2 99"},
      {"yyyyy", "1999"},
      {"", "February 05, 1999 "},
      {"no parts here", "February 05, 1999 "},
  };
  for (const auto& c : cases) {
    LocaleSettings settings;
    settings.long_date = c.layout;
    BuildLocalePictures(settings);
    EXPECT_EQ(Shown(kFeb5th1999, "D18"), c.shown) << "'" << c.layout << "'";
  }
}

TEST_F(PictureLocaleTest, LongDateOfAHugeLayoutStaysWithinTheWidthLimit) {
  LocaleSettings settings;
  settings.long_date = "d" + std::string(300, 'x') + "MMMM yyyy";
  BuildLocalePictures(settings);
  const CompiledPicture picture = CompilePicture("D18");
  ASSERT_TRUE(picture.valid);
  EXPECT_EQ(picture.width, kMaxPictureWidth);
  EXPECT_EQ(Shown(kFeb5th1999, "D18").size(), static_cast<size_t>(kMaxPictureWidth));
}

// T7 leaves the seconds out, so 9:05:07 shows as 09:05. An empty separator falls back to a colon,
// and a one-letter text is padded to two columns.
TEST_F(PictureLocaleTest, LocaleTimesFollowClockLeadingZeroSeparatorAndTexts) {
  const struct {
    int32_t time_format, hour_leading_zero;
    const char *separator, *morning, *afternoon;
    const char *short_morning, *long_afternoon;
    int32_t long_read;
  } cases[] = {
      {0, 1, ":", "AM", "PM", "09:05 AM", "01:45:00 PM", kQuarterToTwo},
      {1, 1, ":", "AM", "PM", "09:05", "13:45:00", kQuarterToTwo},
      {0, 0, ":", "AM", "PM", " 9:05 AM", " 1:45:00 PM", kQuarterToTwo},
      {1, 0, ".", "AM", "PM", " 9.05", "13.45.00", kQuarterToTwo},
      {0, 1, "", "vm", "nm", "09:05 vm", "01:45:00 nm", kQuarterToTwo},
      {0, 1, ":", "a", "p", "09:05 a ", "01:45:00 p ", kQuarterToTwo},
      // Without texts nothing tells the afternoon apart.
      {0, 1, ":", "", "", "09:05   ", "01:45:00   ", BuildTime(1, 45, 0, 0)},
  };
  for (const auto& c : cases) {
    LocaleSettings settings;
    settings.time_format = c.time_format;
    settings.hour_leading_zero = c.hour_leading_zero;
    settings.time_separator = c.separator;
    settings.morning = c.morning;
    settings.afternoon = c.afternoon;
    BuildLocalePictures(settings);
    EXPECT_EQ(Shown(kFivePastNine, "T7"), c.short_morning) << c.time_format << c.hour_leading_zero;
    EXPECT_EQ(Shown(kQuarterToTwo, "T8"), c.long_afternoon) << c.time_format << c.hour_leading_zero;
    // With its afternoon text, 01:45:00 PM must come back as 13:45; the reader has to use the same
    // settings as the layout.
    EXPECT_EQ(DeformatText(c.long_afternoon, "T8"), std::to_string(c.long_read))
        << c.time_format << c.hour_leading_zero << c.afternoon;
  }
}

// The first checks use D17 and T7 by their text, so compiled copies can already be held when the
// settings change. The same texts must then show the new layout, and the old one again after the
// second rebuild.
TEST_F(PictureLocaleTest, CachedLocalePicturesFollowARebuild) {
  EXPECT_EQ(Shown(kFeb5th1999, "D17"), "02/05/99");
  EXPECT_EQ(Shown(kFivePastNine, "T7"), "09:05 AM");
  LocaleSettings settings;
  settings.short_date = "dd.MM.yyyy";
  settings.time_format = 1;
  BuildLocalePictures(settings);
  EXPECT_EQ(Shown(kFeb5th1999, "D17"), "05.02.1999");
  EXPECT_EQ(Shown(kFivePastNine, "T7"), "09:05");
  BuildLocalePictures(LocaleSettings{});
  EXPECT_EQ(Shown(kFeb5th1999, "D17"), "02/05/99");
}

}  // namespace
}  // namespace songloft::values
