// Compiling picture texts: what is a picture, its width and cells, and the
// string and key-in pictures that show text.
#include "values/Picture.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "values/PictureFormat.h"

namespace songloft::values {
namespace {

TEST(PictureCompileTest, TextsThatBreakTheirKindsRulesAreNoPictures) {
  // This text has 256 characters but would fill just 254 cells, fewer than the 255 that n255 may
  // have, so width is not what rules it out.
  const std::string too_long = "P" + std::string(254, '#') + "P";
  // Many entries sit one step beyond a valid neighbour: n256 after n255, E6 before e7, D19 after
  // D18, T9 after T8. The closing letter of a P or K picture must have the case of the opening
  // one, so P###p fails. In K##\K the backslash makes the last K a literal, which leaves the
  // picture without an end.
  const char* invalid[] = {
      "",        "@",     "b",      "@nb",
      "n",       "X10",   "n0",     "n256",
      "n-$12.2", "n(10",  "n10)",   "n-10-",
      "n~EUR10", "n3.2$", "n10.2x", "n10..2.",
      "n12V.2",  "n5v",   "n 10",   "n10.256",
      "E6",      "E12V",  "E12.1.", "E8.9",
      "s0",      "s256",  "s10x",   "s",
      "D0",      "D19",   "D1x",    "D1--",
      "D_",      "T0",    "T9",     "T1:",
      "P###p",   "PP",    "P#",     "K##\\K",
      "KK",      "k#K",   "Z1",     too_long.c_str(),
  };
  for (const char* text : invalid) {
    const CompiledPicture picture = CompilePicture(text);
    EXPECT_FALSE(picture.valid) << "'" << text << "'";
    EXPECT_TRUE(picture.cells.empty()) << "'" << text << "'";
    // A picture that does not compile shows an empty text, not the bare number.
    EXPECT_EQ(Format(Value::FromInteger(12), text), "") << "'" << text << "'";
    // Reading without any picture is the free-form number instead.
    if (*text != '\0') {
      EXPECT_EQ(DeformatText("12", text), "") << "'" << text << "'";
    }
  }
}

TEST(PictureCompileTest, KindWidthAndBlankWhenZero) {
  const struct {
    const char* text;
    PictureKind kind;
    int32_t width;
    bool blank_when_zero;
  } cases[] = {
      {"n-10.2", PictureKind::Number, 10, false},
      {"@n_6", PictureKind::Number, 6, false},
      {"N-10.2B", PictureKind::Number, 10, true},
      {"n$-5.2", PictureKind::Number, 5, false},
      {"n~EUR~10", PictureKind::Number, 10, false},
      {"n255", PictureKind::Number, 255, false},
      {"E12.1", PictureKind::Exponent, 12, false},
      {"e7", PictureKind::Exponent, 7, false},
      {"@s50", PictureKind::String, 50, false},
      {"S255b", PictureKind::String, 255, true},
      {"D4", PictureKind::Date, 21, false},
      {"@d1b", PictureKind::Date, 8, true},
      {"D18", PictureKind::Date, 18, false},
      {"T3", PictureKind::Time, 7, false},
      {"T8", PictureKind::Time, 11, false},
      {"P###-##-####P", PictureKind::Pattern, 11, false},
      {"@p<#bp", PictureKind::Pattern, 3, false},
      {"P##PB", PictureKind::Pattern, 2, true},
      {"K##|##K", PictureKind::KeyIn, 5, false},
      {"K\\##\\KK", PictureKind::KeyIn, 3, false},
  };
  for (const auto& c : cases) {
    const CompiledPicture picture = CompilePicture(c.text);
    ASSERT_TRUE(picture.valid) << c.text;
    EXPECT_EQ(picture.kind, c.kind) << c.text;
    EXPECT_EQ(picture.width, c.width) << c.text;
    EXPECT_EQ(picture.cells.size(), static_cast<size_t>(c.width)) << c.text;
    EXPECT_EQ(picture.blank_when_zero, c.blank_when_zero) << c.text;
  }
}

// Writes one letter per cell, so a whole layout can be compared as a short string. A role without
// a letter of its own turns into a question mark and fails the comparison.
std::string Roles(const CompiledPicture& picture) {
  std::string roles;
  for (const PictureCell& cell : picture.cells) {
    switch (cell.role) {
      case CellRole::Sign:
        roles += 's';
        break;
      case CellRole::Currency:
        roles += '$';
        break;
      case CellRole::Grouping:
        roles += 'g';
        break;
      case CellRole::LeadingDigit:
        roles += 'l';
        break;
      case CellRole::Digit:
        roles += '9';
        break;
      case CellRole::Decimal:
        roles += '.';
        break;
      case CellRole::ImpliedDecimal:
        roles += 'v';
        break;
      case CellRole::ExponentSign:
        roles += 'x';
        break;
      case CellRole::Literal:
        roles += 'L';
        break;
      case CellRole::PatternPosition:
        roles += 'p';
        break;
      case CellRole::Stop:
        roles += '|';
        break;
      default:
        roles += '?';
        break;
    }
  }
  return roles;
}

TEST(PictureCompileTest, NumberCellsGroupEveryFourthIntegerCellFromTheUnits) {
  const struct {
    const char* text;
    const char* roles;
  } cases[] = {
      {"n-12.2", "sglllgll9.99"}, {"n$-12.2", "$slllgll9.99"},  {"n(10)", "sglllgll9s"},
      {"n_6", "lllll9"},          {"n12.", "glllglllgll9"},     {"n5v2", "llv99"},
      {"n~ab~5-$", "$$9s$"},      {"E14_.3", "sll9.9999Lx999"}, {"E16_.4", "slgll9.9999Lx999"},
      {"K#<?|\\#K", "9lp|L"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Roles(CompilePicture(c.text)), c.roles) << c.text;
  }
}

TEST(PictureStringTest, StringAndKeyInPicturesShowTheText) {
  const struct {
    const char* picture;
    Value value;
    const char* shown;
  } cases[] = {
      {"s4", Value::FromInteger(12), "12  "},
      {"s4", Value::FromInteger(-12), "12  "},
      {"s2", Value::FromInteger(12345), "12"},
      {"s6", Value::FromText("ab"), "ab    "},
      {"s4", Value::FromText("abcdef"), "abcd"},
      {"s8", Value::FromReal(-2.5), "-2.5    "},
      {"s8b", Value::FromInteger(0), "        "},
      {"s8b", Value::FromText("0"), "0       "},
      {"K##|##K", Value::FromText("1234"), "12 34"},
      {"K(###) ###-####K", Value::FromText("5551234567"), "(555) 123-4567"},
      {"K\\##K", Value::FromText("5"), "#5"},
      {"K@^-?_K", Value::FromText("abc"), "ab-c "},
      {"K##K", Value::FromInteger(-7), "7 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Format(c.value, c.picture), c.shown) << c.picture;
  }
}

TEST(PictureStringTest, StringPicturesReadAFreeFormNumber) {
  const struct {
    const char* picture;
    const char* text;
    const char* read;
  } cases[] = {
      {"s20", "abc12.5e3x", "12.5e3"},
      {"s20", "-12.5", "-12.5"},
      {"s20", "1e-5", "1e-5"},
      {"s20", "1E+5e7", "1E+57"},
      {"s20", " - 12", "-12"},
      {"s20", "12-3", "123"},
      {"s20", "1e5-", "1e5"},
      {"s3", "12345", "123"},
      {"", "abc12.5e3x", "12.5e3"},
      {"", "x", ""},
      {"K(###) ###-####K", "(555) 123-4567", "5551234567"},
      {"K@^-?_K", "ab-cd", "abcd"},
      {"K-##K", "-12", "12"},
      {"K##K", "-1", "-1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeformatText(c.text, c.picture), c.read)
        << c.picture << " reading '" << c.text << "'";
  }
  EXPECT_EQ(Deformat("-12.5", "s10").text(), "-12.5");
}

TEST(PictureCompileTest, TheCacheGivesEveryThreadTheSameCompiledForm) {
  // The texts include an invalid one, so CachedPicture must also return an object for a picture
  // that does not compile.
  const char* texts[] = {"n-10.2", "D4", "T3", "s50", "n_6", "D5", "T4", "bad", "P###P"};
  std::vector<std::thread> threads;
  // Each thread writes to its own element, and the vector is not resized while they run, so no
  // lock is needed for the results.
  std::vector<std::string> failures(8);
  for (size_t t = 0; t < failures.size(); ++t) {
    // The index is captured by value because t changes as the loop goes on; the vectors and texts
    // are shared by reference.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        for (const char* text : texts) {
          // A form compiled outside the cache serves as the reference on every round, whichever
          // thread filled the cache.
          const CompiledPicture fresh = CompilePicture(text);
          const auto cached = CachedPicture(text);
          if (cached->valid != fresh.valid || cached->width != fresh.width ||
              Format(Value::FromInteger(1234), *cached) !=
                  Format(Value::FromInteger(1234), fresh)) {
            failures[t] = text;
          }
        }
      }
    });
  }
  // All threads must be joined before their results are read and before the objects they refer to
  // go out of scope. The checks then run on the main thread.
  for (auto& thread : threads) thread.join();
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace songloft::values
