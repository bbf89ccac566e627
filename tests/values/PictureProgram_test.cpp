// The pictures the catalogue itself uses, each shown and read back as the
// windows, lists and reports rely on.
#include <string>

#include <gtest/gtest.h>

#include "values/Dates.h"
#include "values/PictureFormat.h"

namespace songloft::values {
namespace {

// Checks a list of pictures in both directions: the text Format shows for a value, and what
// DeformatText makes of that text. Each table row holds the value, its shown text and the number
// that text stands for. Two further tests cover a date picture whose text does not give its serial
// back, and string pictures that cut or pad a title.
struct ProgramPicture {
  const char* picture;
  Value value;
  std::string shown;
  std::string read;  // the number, serial or time value the shown text reads back as
};

TEST(PictureProgramTest, EveryPictureTheProgramUsesShowsAndReadsBack) {
  const int32_t february5th1999 = Date(2, 5, 1999);
  const int32_t quarter_to_two = BuildTime(13, 45, 0, 0);
  // Times count hundredths of a second, with midnight as 1. T4 therefore shows 20501 as 0:03:25,
  // since 3 minutes and 25 seconds are 20500 hundredths and one is added.
  const ProgramPicture pictures[] = {
      {"n_3", Value::FromInteger(7), "  7", "7"},
      {"n3", Value::FromInteger(45), " 45", "45"},
      {"n5", Value::FromInteger(12), "   12", "12"},
      {"n_6", Value::FromInteger(123), "   123", "123"},
      {"n-10.2", Value::FromReal(-1234.5), " -1,234.50", "-1234.5"},
      {"n-10.2", Value::FromDecimal(Decimal{true, "123450", 2}), " -1,234.50", "-1234.5"},
      {"n-10.2", Value::FromInteger(0), "      0.00", "0"},
      {"D5", Value::FromInteger(february5th1999), " 5/02/99", std::to_string(february5th1999)},
      {"T1", Value::FromInteger(quarter_to_two), "13:45", std::to_string(quarter_to_two)},
      {"T3", Value::FromInteger(quarter_to_two), " 1:45PM", std::to_string(quarter_to_two)},
      {"T4", Value::FromInteger(20501), " 0:03:25", "20501"},
      {"s4", Value::FromInteger(12), "12  ", "12"},
  };
  for (const ProgramPicture& p : pictures) {
    const std::string shown = Format(p.value, p.picture);
    EXPECT_EQ(shown, p.shown) << p.picture;
    const std::string read = DeformatText(shown, p.picture);
    // Numbers are compared by value, because the text read back can carry extra zeros; the other
    // kinds must match character for character.
    if (CompilePicture(p.picture).kind == PictureKind::Number) {
      EXPECT_EQ(RealFromText(read), RealFromText(p.read)) << p.picture << " read '" << read << "'";
    } else {
      EXPECT_EQ(read, p.read) << p.picture;
    }
  }
}

TEST(PictureProgramTest, TheMainFrameDateIsForDisplayOnly) {
  const int32_t february5th1999 = Date(2, 5, 1999);
  const std::string shown = Format(Value::FromInteger(february5th1999), "D4");
  EXPECT_EQ(shown, "February  5, 1999    ");
  EXPECT_NE(DeformatText(shown, "D4"), std::to_string(february5th1999));
}

TEST(PictureProgramTest, StringFieldsAreCutOrPaddedToTheirWidth) {
  const std::string title =
      "Symphony No. 9 in D minor, Op. 125 \"Choral\" - Berliner Philharmoniker";
  for (int width : {2, 4, 6, 10, 20, 25, 50, 200}) {
    const std::string picture = "s" + std::to_string(width);
    const std::string shown = Format(Value::FromText(title), picture);
    ASSERT_EQ(shown.size(), static_cast<size_t>(width)) << picture;
    // The title has 69 characters, so the width 200 keeps it whole and must add 131 blanks, while
    // the smaller widths fill up with its first characters and leave nothing to pad.
    const size_t kept = std::min(title.size(), shown.size());
    EXPECT_EQ(shown.substr(0, kept), title.substr(0, kept)) << picture;
    EXPECT_EQ(shown.find_first_not_of(' ', kept), std::string::npos) << picture;
  }
}

}  // namespace
}  // namespace songloft::values
