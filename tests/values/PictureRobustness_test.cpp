// Random picture texts and random input: compiling, formatting and reading
// back never crash or read outside their text, and the formatted text always
// has the picture's width. A fixed seed keeps every run the same.
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "values/PictureFormat.h"

namespace songloft::values {
namespace {

// Runs a long loop of random cases through compiling, formatting and reading back. Each round
// takes a picture text, either plain random bytes or a mutated seed, compiles it, formats a random
// value and reads back three inputs. What must hold is independent of the values: a valid picture
// has as many cells as its width and shows exactly that many characters, and an invalid one gives
// empty results. One generator drives all choices, so adding or removing a draw changes the cases
// that follow it.
constexpr int kCases = 300000;

// Starting points for the mutations, with pictures of several kinds and some very wide ones, since
// plain random bytes seldom form a valid picture.
const char* const kSeeds[] = {
    "n-10.2",
    "@n_6",
    "n$-12.2",
    "n(10)",
    "n~EUR~-14.2$",
    "n-012.2b",
    "n12_.2",
    "n12`2",
    "n5v2",
    "n*-12.2-",
    "E12.1",
    "E16_.4",
    "E255.200",
    "s50",
    "S255",
    "D4",
    "D_1-",
    "D018`",
    "D3b",
    "T3",
    "T*6_",
    "T8",
    "P###-##-####P",
    "p<<#/##p",
    "K(###) ###-####K",
    "K\\##|?@^_<K",
    "n255.250",
    "P<<<<<<<<<<<<<<<<<<<<<<<<<<<<#P",
};

// Characters that mean something in some picture, so that mutations keep
// hitting the parsers' branches.
const char kPictureCharacters[] = "@NnEeSsDdTtPpKkBb0123456789-()$~_*.`Vv#<?^|\\/:, ";

// The length runs from 0 to max_length inclusive, and the bytes may be zero or above 127, so the
// text cannot be treated as a C string.
std::string RandomBytes(std::mt19937_64& random, size_t max_length) {
  std::string text(random() % (max_length + 1), '\0');
  for (char& c : text) c = static_cast<char>(random() & 0xFF);
  return text;
}

// The size of the array counts the terminating zero, which must not be drawn.
char PictureCharacter(std::mt19937_64& random) {
  return kPictureCharacters[random() % (sizeof kPictureCharacters - 1)];
}

std::string MutatedSeed(std::mt19937_64& random) {
  std::string text = kSeeds[random() % std::size(kSeeds)];
  const int mutations = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < mutations; ++i) {
    // The position may equal the length, which is a valid place to insert but not to overwrite or
    // erase; those cases test it first and otherwise leave the text alone.
    const size_t at = text.empty() ? 0 : random() % (text.size() + 1);
    switch (random() % 5) {
      case 0:
        if (at < text.size()) text[at] = PictureCharacter(random);
        break;
      case 1:
        text.insert(at, 1, PictureCharacter(random));
        break;
      case 2:
        if (at < text.size()) text.erase(at, 1);
        break;
      case 3:
        // Up to 299 copies of one character lead to long digit runs and to texts beyond the length
        // limit.
        text.insert(at, std::string(random() % 300, PictureCharacter(random)));
        break;
      default:
        if (at < text.size()) text[at] = static_cast<char>(random() & 0xFF);
        break;
    }
  }
  // A text that is far too long is cut to the limit or to one or two characters more, so lengths
  // on both sides of the limit are compiled.
  if (text.size() > kMaxPictureLength + 2) text.resize(kMaxPictureLength + random() % 3);
  return text;
}

Value RandomValue(std::mt19937_64& random) {
  switch (random() % 6) {
    case 0:
      return Value::FromInteger(static_cast<int64_t>(random()));
    case 1:
      // From -50000 to 149999: small numbers, which the full 64-bit draw above would hardly ever
      // give.
      return Value::FromInteger(static_cast<int64_t>(random() % 200000) - 50000);
    case 2: {
      const double specials[] = {0.0,
                                 -0.0,
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(),
                                 std::nan(""),
                                 std::numeric_limits<double>::max(),
                                 std::numeric_limits<double>::denorm_min(),
                                 -std::numeric_limits<double>::min(),
                                 999.995,
                                 -0.004};
      return Value::FromReal(specials[random() % std::size(specials)]);
    }
    case 3: {
      // The mantissa runs from -1000 to 999.999 and is scaled by a power of two between -200 and
      // 199, giving very small and very large reals.
      const double mantissa = static_cast<double>(random() % 2000000) / 1000.0 - 1000.0;
      return Value::FromReal(std::ldexp(mantissa, static_cast<int>(random() % 400) - 200));
    }
    case 4: {
      Decimal decimal;
      decimal.negative = random() % 2 == 0;
      decimal.digits.clear();
      const size_t digits = 1 + random() % 31;
      for (size_t i = 0; i < digits; ++i)
        decimal.digits.push_back(static_cast<char>('0' + random() % 10));
      // With up to 39 places and at most 31 digits, the point can lie to the left of the first
      // digit.
      decimal.places = static_cast<int32_t>(random() % 40);
      return Value::FromDecimal(decimal);
    }
    default:
      return Value::FromText(RandomBytes(random, 40));
  }
}

TEST(PictureRobustnessTest, RandomPicturesAndInputNeverBreakTheWidthOrTheBounds) {
  std::mt19937_64 random(20261220);
  int valid_pictures = 0;
  for (int i = 0; i < kCases; ++i) {
    const std::string text =
        random() % 4 == 0 ? RandomBytes(random, kMaxPictureLength + 2) : MutatedSeed(random);
    const CompiledPicture picture = CompilePicture(text);
    if (picture.valid) {
      ++valid_pictures;
      ASSERT_GE(picture.width, 1) << text;
      ASSERT_LE(picture.width, kMaxPictureWidth) << text;
      ASSERT_EQ(picture.cells.size(), static_cast<size_t>(picture.width)) << text;
    } else {
      ASSERT_TRUE(picture.cells.empty()) << text;
    }
    const Value value = RandomValue(random);
    const std::string shown = Format(value, picture);
    ASSERT_EQ(shown.size(), picture.valid ? static_cast<size_t>(picture.width) : 0) << text;

    // Read back what was shown, random bytes, and the shown text cut short.
    const std::string read_shown = DeformatText(shown, picture);
    // Up to 300 bytes, so the input can be longer than the picture as well as shorter.
    const std::string noise = RandomBytes(random, 300);
    const std::string read_noise = DeformatText(noise, picture);
    const std::string read_cut = DeformatText(shown.substr(0, shown.size() / 2), picture);
    if (!picture.valid) {
      ASSERT_EQ(read_shown, "") << text;
      ASSERT_EQ(read_noise, "") << text;
      ASSERT_EQ(read_cut, "") << text;
    }
    // Through the cache now and then, so that it churns under the same load.
    if (i % 16 == 0) {
      // Looking the picture up by its text must give the same result as the copy compiled above.
      ASSERT_EQ(Format(value, text), shown) << text;
      if (!text.empty()) {
        ASSERT_EQ(DeformatText(noise, text), read_noise) << text;
      }
    }
  }
  // The mutations must reach valid pictures often enough to test them.
  EXPECT_GT(valid_pictures, kCases / 10);
}

}  // namespace
}  // namespace songloft::values
