// Number, exponent and pattern pictures: layout from exact digits, rounding,
// overflow, grouping, floating sign and currency, and reading back.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "values/PictureFormat.h"
#include "values/Value.h"

namespace songloft::values {
namespace {

// Formats values with number, exponent and pattern pictures and compares the exact text, blanks
// included. Most tests hand a table of picture, value and expected text to ExpectShown, with the
// values made by the short helpers for reals, integers and packed decimals. Two tests go the other
// way through DeformatText: one compares the raw text it returns, the other formats a grid of
// values and checks that each one that fits reads back as its rounded self. The tests share no
// state and can run in any order.
struct FormatCase {
  const char* picture;
  Value value;
  const char* shown;
};

Value Real(double value) {
  return Value::FromReal(value);
}
Value Integer(int64_t value) {
  return Value::FromInteger(value);
}
// The digits are a whole number with the point set that many places from the right: 99999995 with
// 3 places is 99999.995.
Value Packed(bool negative, const char* digits, int32_t places) {
  return Value::FromDecimal(Decimal{negative, digits, places});
}

void ExpectShown(const std::vector<FormatCase>& cases) {
  for (const FormatCase& c : cases) {
    EXPECT_EQ(Format(c.value, c.picture), c.shown) << c.picture << " of " << c.value.ToText();
  }
}

// -12.5 shows as 13 because n_6 has no cell for a sign. 99999.995 rounds to 100000.00, which needs
// all six cells left of the point, so the grouping comma gives way to a digit.
TEST(PictureNumberTest, RoundsHalfAwayFromZeroAndCarriesIntoANewDigit) {
  ExpectShown({
      {"n10.2", Real(999.995), "  1,000.00"},
      {"n-10.2", Real(1234.565), "  1,234.57"},
      {"n-10.2", Real(-1234.567), " -1,234.57"},
      {"n-10.2", Real(0.004), "      0.00"},
      {"n_6", Real(12.5), "    13"},
      {"n_6", Real(-12.5), "    13"},
      {"n-10.2", Packed(false, "99999995", 3), " 100000.00"},
      {"n-10.2", Packed(false, "9999995", 3), " 10,000.00"},
      {"n-10.2", Packed(false, "999995", 3), "  1,000.00"},
  });
}

// n-10.2 has six cells left of the point, so seven digits cannot fit: digit and comma cells turn
// into #, while the point, sign and currency stay. Infinity shows the same way, and NaN without a
// sign.
TEST(PictureNumberTest, OverflowFillsDigitAndGroupingCellsKeepingTheSign) {
  ExpectShown({
      {"n-10.2", Real(9999999.99), " ######.##"},
      {"n-10.2", Real(-9999999.99), "-######.##"},
      {"n-7", Integer(-1234567), "-######"},
      {"n9`2", Integer(1234567), "######,##"},
      {"n_6", Integer(1234567), "######"},
      {"n3", Integer(1000), "###"},
      {"n$6", Integer(123456), "$#####"},
      {"n-10.2", Real(std::numeric_limits<double>::infinity()), " ######.##"},
      {"n-10.2", Real(-std::numeric_limits<double>::infinity()), "-######.##"},
      {"n-10.2", Real(std::nan("")), " ######.##"},
  });
}

// n-12.2 has eight cells left of the point, the first and fifth of them for grouping. 1234567
// needs seven digits, so the first becomes a digit and 1234,567 results; 12345678 needs the fifth
// as well and shows no comma.
TEST(PictureNumberTest, LeftmostGroupingCellsBecomeDigitsWhenTheNumberNeedsThem) {
  ExpectShown({
      {"n-10.2", Integer(-123456), "-123456.00"},
      {"n-12.2", Integer(-1234567), "-1234,567.00"},
      {"n-12.2", Integer(-12345678), "-12345678.00"},
      {"n5", Integer(12345), "12345"},
      {"n5", Integer(-9999), "9,999"},
  });
}

// With blank fill, a leading minus, bracket or currency text moves right until it meets the first
// digit; with 0 or * as the fill it stays in the first cell. Signs behind the number do not move.
// n$12.2 has no sign, so -1234.5 loses its minus.
TEST(PictureNumberTest, SignAndCurrencyFloatUpToTheFirstDigitUnlessFilled) {
  ExpectShown({
      {"n-10.2", Real(-1234.567), " -1,234.57"},
      {"n-10.2", Integer(-5), "     -5.00"},
      {"n$10", Integer(1234), "    $1,234"},
      {"n~EUR~10", Integer(1234), "  EUR1,234"},
      {"n(10)", Integer(-1234), "   (1,234)"},
      {"n(10)", Integer(1234), "    1,234 "},
      {"n$-12.2", Real(-1234.5), "  $-1,234.50"},
      {"n$12.2", Real(-1234.5), "   $1,234.50"},
      {"n12.2-", Real(-1234.5), "   1,234.50-"},
      {"n12.2-", Real(1234.5), "   1,234.50 "},
      {"n12.2$", Real(1234.5), "   1,234.50$"},
      {"n-012.2", Real(-1234.5), "-00001234.50"},
      {"n$*10", Integer(1234), "$*****1234"},
      {"n-_8", Integer(-42), "     -42"},
      // No integer cells: the sign stops in front of the point.
      {"n-4.2", Real(-0.5), "-.50"},
  });
}

// For 123 in n~1~5 the currency 1 moves into the unused grouping cell. A layout that judged by the
// character to the left would take that 1 for a digit of the number and show 1,123.
TEST(PictureNumberTest, AGroupingCellShowsOnlyAfterADigitOfTheNumber) {
  ExpectShown({
      // The currency text ends in a digit; it floats and leaves its cell blank.
      {"n~1~5", Integer(2), "   12"},
      {"n~1~5", Integer(123), " 1123"},
      {"n~1~5", Integer(1234), "11234"},
      {"n~9~6", Integer(1234), "91,234"},
      {"n~A1~7", Integer(5), "    A15"},
      {"n$*10", Integer(1234), "$*****1234"},
  });
}

// The sign comes from the value before rounding: -0.004 and -1e-20 keep their minus in front of
// 0.00, while a negative real zero and a negative packed zero show none.
TEST(PictureNumberTest, NegativeValuesKeepTheirSignOnlyWhereThePictureHasOne) {
  ExpectShown({
      {"n-10.2", Real(-0.004), "     -0.00"},
      {"n-10.2", Real(-1e-20), "     -0.00"},
      {"n-10.2", Real(-0.0), "      0.00"},
      {"n-10.2", Packed(true, "000", 2), "      0.00"},
      {"n-10.2", Packed(true, "725", 2), "     -7.25"},
      {"n5", Integer(-9999), "9,999"},
      {"n_6", Integer(-5), "     5"},
  });
}

// Zero is also judged before rounding, so 0.001 shows as 0.00 and not as blanks.
TEST(PictureNumberTest, BlankWhenZeroOnlyForAValueThatIsZero) {
  ExpectShown({
      {"n10.2b", Integer(0), "          "},
      {"n10.2B", Real(0.0), "          "},
      {"n10.2b", Packed(false, "0000", 2), "          "},
      {"n10.2b", Real(0.001), "      0.00"},
      {"n-10.2b", Real(-1e-20), "     -0.00"},
      {"n10.2", Integer(0), "      0.00"},
      {"E12.1b", Integer(0), "            "},
      {"P###Pb", Integer(0), "   "},
  });
}

// With places behind it, a full stop is the decimal point and commas group; a backquote swaps the
// two, so n12`2 gives 1.234.567,50. With no places behind it, the mark itself is the grouping
// character. The v takes no cell: n5v2 shows 12.34 as 1234.
TEST(PictureNumberTest, GroupingAndDecimalCharacters) {
  ExpectShown({
      {"n12_.2", Real(1234567.5), "1 234 567.50"},
      {"n12`2", Real(1234567.5), "1.234.567,50"},
      {"n12.", Integer(1234567), "   1.234.567"},
      {"n12`", Integer(1234567), "   1,234,567"},
      {"n12._2", Real(1234567.5), "1.234.567 50"},
      {"n_12.2", Real(1234567.5), "  1234567.50"},
      {"n012.2", Real(1234.5), "000001234.50"},
      {"n5v2", Real(12.34), " 1234"},
  });
}

// The smallest 64-bit integer has 19 digits, which with 6 commas and the sign fill the 26 cells
// exactly.
TEST(PictureNumberTest, ValuesOfEveryKindAreLaidOutFromExactDigits) {
  ExpectShown({
      {"n-26", Integer(std::numeric_limits<int64_t>::min()), "-9,223,372,036,854,775,808"},
      {"n-10.2", Value::FromText("1234.5"), "  1,234.50"},
      {"n-10.2", Value::FromText("-12.345e2  "), " -1,234.50"},
      {"n-10.2", Value::FromText("abc"), "      0.00"},
      // A packed decimal is not passed through a real: its half stays a half.
      {"n-10.2", Packed(false, "10000005", 3), " 10,000.01"},
      {"n-8.3", Packed(false, "5", 5), "   0.000"},
      {"n-8.3", Packed(false, "50", 5), "   0.001"},
  });
}

// E12.1 has five mantissa digits once the sign, the point and the five exponent cells are taken.
// 9.99999 rounds up to 10.000, so the exponent rises by one and 1.0000E+001 shows. Zero gets the
// exponent -001.
TEST(PictureNumberTest, ExponentPictures) {
  ExpectShown({
      {"E12.1", Real(1234.5), " 1.2345E+003"},
      {"E12.1", Real(-0.000123), "-1.2300E-004"},
      {"E12.3", Real(1234.5), " 123.45E+001"},
      {"E12", Real(1234.5), " .12345E+004"},
      {"E12.1", Integer(0), " 0.0000E-001"},
      {"E12.1", Real(9.99999), " 1.0000E+001"},
      {"E12.1", Integer(-1), "-1.0000E+000"},
      {"E12.1", Real(1e300), " 1.0000E+300"},
      {"E8.1", Integer(5), " 5.E+000"},
      {"E12.1", Real(std::numeric_limits<double>::infinity()), " #.####E+###"},
  });
}

// A # shows a leading zero and a < a leading blank. Other characters are copied as they stand, so
// the full stop in P##.##P says nothing about the value and 1234 shows as 12.34.
TEST(PictureNumberTest, PatternPictures) {
  ExpectShown({
      {"P###-##-####P", Integer(123456789), "123-45-6789"},
      {"P<<#/##P", Integer(123), "  1/23"},
      {"P###P", Integer(12345), "###"},
      {"P###P", Real(12.5), "013"},
      {"P###P", Integer(-5), "005"},
      {"P##.##P", Integer(1234), "12.34"},
      {"p(###)p", Integer(7), "(007)"},
  });
}

struct ReadCase {
  const char* picture;
  const char* text;
  const char* read;
};

// The expected text is the reader's raw result, so surplus zeros remain. Cells decide the meaning:
// the full stop in 1234.5 is not in the cell of the picture's point and is skipped, which gives
// 12345. For n5v2 the point is put back before the last two digits.
TEST(PictureNumberTest, ReadsTextCellByCell) {
  const ReadCase cases[] = {
      {"n-10.2", " -1,234.57", "-1234.57"},
      {"n_6", "123   ", "12300"},
      {"n-10.2", "1234.5", "12345"},
      {"n(10)", "   (1,234)", "-01234"},
      {"n-10.2", "+12", "12"},
      {"n12`2", "1.234.567,50", "1234567.50"},
      {"E12.1", " 1.2345E+003", "1.2345e+003"},
      {"E12.1", "-1.2300E-004", "-1.2300e-004"},
      {"n5v2", " 1234", "012.34"},
      {"P###-##-####P", "123-45-6789", "123456789"},
      {"n-10.2", "", ""},
      {"n-10.2", "x", ""},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(DeformatText(c.text, c.picture), c.read)
        << c.picture << " reading '" << c.text << "'";
  }
}

// Whatever the layout does to a value, reading its text back gives the value
// rounded to the picture's places (numbers) or to its mantissa (exponents).
TEST(PictureNumberTest, FormattedNumbersReadBackAsTheirRoundedValue) {
  // Each of these pictures has a place for the sign; without one, a negative value would read back
  // as positive.
  const char* pictures[] = {"n-10.2", "n-12_.2", "n-12`2",  "n$-12.2",     "n(12.2)",
                            "n12.2-", "n-012.2", "n-*12.2", "n~EUR~-14.2", "n-_9",
                            "n-12.",  "n-5v2",   "E14.1",   "E14.3",       "E12"};
  const double values[] = {0,      5,           -5,        1234.5,   -1234.567, 999.995,
                           0.004,  -0.004,      123456.78, -9999.99, 0.5,       -0.125,
                           12.345, -98765.4321, 1e-3,      3.14159};
  for (const char* text : pictures) {
    const CompiledPicture picture = CompilePicture(text);
    ASSERT_TRUE(picture.valid) << text;
    for (double value : values) {
      const std::string shown = Format(Value::FromReal(value), picture);
      // A value too wide for its picture has no digits to read back: n-5v2 has two cells before
      // its implied point, so 1234.5 shows as #.
      if (shown.find('#') != std::string::npos) continue;
      const double read = RealFromText(DeformatText(shown, picture));
      if (picture.kind == PictureKind::Number) {
        const Decimal rounded = RoundDecimal(DecimalFromReal(value), picture.places);
        EXPECT_EQ(read, RealFromText(DecimalToText(rounded)))
            << text << " of " << value << " shown '" << shown << "'";
      } else {
        // The tolerance scales with the value, so zero must read back exactly. E12 has the fewest
        // mantissa digits, five: at .10000 the rounding error is at most 0.000005, a relative
        // 5e-5, which stays within 1e-4.
        EXPECT_NEAR(read, value, std::abs(value) * 1e-4)
            << text << " of " << value << " shown '" << shown << "'";
      }
    }
  }
}

}  // namespace
}  // namespace songloft::values
