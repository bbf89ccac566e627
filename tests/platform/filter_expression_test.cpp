// Filter expressions: what they compute over bound names, what malformed
// texts report, and that no text can crash the compiler or the evaluator.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/FilterExpression.h"
#include "values/TypeCodes.h"

namespace songloft::platform {
namespace {

using values::Value;

// The bound variables that the expressions read. The two character arrays have no initial value
// here and hold blank-padded text without a terminating null once SetUp has filled them.
struct Variables {
  int32_t number = 42;
  int16_t small = -7;
  char name[10];
  double real = 2.5;
  char blank[4];
};

// GoogleTest builds a new fixture for each test, so a test may change a variable without affecting
// the next one. The name bindings live outside the fixture and point into it, which is why SetUp
// makes them and TearDown takes them away again.
class FilterExpressions : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copies exactly the ten bytes of the field, so the literal's terminating null is left out.
    std::memcpy(variables.name, "Abc       ", sizeof variables.name);
    std::memset(variables.blank, ' ', sizeof variables.blank);
    Bind("T:NUMBER", values::kTypeLong, 4, &variables.number);
    Bind("T:SMALL", values::kTypeShort, 2, &variables.small);
    Bind("T:NAME", values::kTypeString, sizeof variables.name, variables.name);
    Bind("T:REAL", values::kTypeReal, 8, &variables.real);
    Bind("T:BLANK", values::kTypeString, sizeof variables.blank, variables.blank);
  }
  void TearDown() override {
    // This list has to match the names bound in SetUp: a name left bound would keep the address of
    // a destroyed fixture. One test unbinds T:NAME itself, so unbinding a name twice must be
    // harmless.
    for (const char* name : {"T:NUMBER", "T:SMALL", "T:NAME", "T:REAL", "T:BLANK"}) {
      UnbindName(name);
    }
  }
  void Bind(const char* name, uint8_t type, uint32_t size, void* address) {
    // The lambda keeps the variable's address, not its value, so an evaluation after a change sees
    // the new contents.
    BindName(name, [type, size, address] {
      values::ValueDescriptor descriptor;
      descriptor.type = type;
      descriptor.size = size;
      descriptor.address = address;
      return descriptor;
    });
  }

  Variables variables;
};

TEST_F(FilterExpressions, EvaluateOverBoundNames) {
  struct Case {
    const char* text;
    bool holds;
  };
  // Several rows pin down grouping: 10 - 4 - 3 is 3 only when read from the left (from the right
  // it gives 9), and 12 / 4 / 3 is likewise 1 and not 9. NOT NOT T:NUMBER = 42 holds because NOT
  // applies to the whole comparison; applied to the number first, it would compare 1 with 42. The
  // row 0.1 + 0.2 = 0.3 would fail under plain binary double comparison.
  const Case cases[] = {
      {"T:NUMBER = 42", true},
      {"t:number = 42", true},
      {"T:NUMBER <> 42", false},
      {"T:NAME = 'Abc'", true},  // trailing blanks never matter
      {"T:NAME = 'Abc   '", true},
      {"T:NAME = 'abc'", false},
      {"T:NAME < 'Abd'", true},
      {"T:NAME > 'Ab'", true},
      {"T:NAME >= 'Abc' AND T:NAME <= 'Abc'", true},
      {"'It''s' = \"It's\"", true},
      {"1 + 2 * 3 = 7", true},
      {"(1 + 2) * 3 = 9", true},
      {"10 - 4 - 3 = 3", true},
      {"12 / 4 / 3 = 1", true},
      {"7 / 2 = 3.5", true},
      {"1 / 0 = 0", true},
      {"-T:SMALL = 7", true},
      {"- -T:SMALL = -7", true},
      {"T:REAL * 2 = 5", true},
      {"0.1 + 0.2 = 0.3", true},
      {"2.50 = T:REAL", true},
      {"1.25 < 1.3", true},
      {"-1.5 < -1.25", true},
      {"T:NUMBER = '42'", true},  // a number against a text compares numbers
      {"NOT T:NUMBER = 42", false},
      {"NOT NOT T:NUMBER = 42", true},
      {"T:SMALL < 0 AND T:NUMBER > 40", true},
      {"T:SMALL > 0 OR T:NUMBER >= 42", true},
      {"T:SMALL > 0 OR T:NUMBER > 42", false},
      {"1 OR 0 AND 0", true},  // AND binds closer than OR
      {"(1 OR 0) AND 0", false},
      {"T:NAME", true},
      {"T:BLANK", false},
      {"NOT T:BLANK", true},
      {"T:NUMBER", true},
      {"T:NUMBER - 42", false},
      {"", true},
      {"   ", true},
  };
  for (const Case& c : cases) {
    const FilterExpression expression = FilterExpression::Compile(c.text);
    ASSERT_TRUE(expression.ok()) << c.text << ": " << expression.error();
    EXPECT_EQ(expression.Holds(), c.holds) << c.text;
  }
}

TEST_F(FilterExpressions, ArithmeticKeepsWholeNumbersWhole) {
  struct Case {
    const char* text;
    Value::Kind kind;
    double value;
  };
  // Division gives a real even when it comes out even, as 6 / 3 does, and a sum past the largest
  // 64-bit integer turns real instead of wrapping. A comparison yields the integer 1 when it
  // holds.
  const Case cases[] = {
      {"1 + 2 * 3", Value::Kind::Integer, 7},
      {"T:NUMBER * T:SMALL", Value::Kind::Integer, -294},
      {"9223372036854775807 + 1", Value::Kind::Real, 9223372036854775808.0},
      {"6 / 3", Value::Kind::Real, 2},
      {"T:REAL + 1", Value::Kind::Real, 3.5},
      {"T:NUMBER > 1", Value::Kind::Integer, 1},
  };
  for (const Case& c : cases) {
    const FilterExpression expression = FilterExpression::Compile(c.text);
    ASSERT_TRUE(expression.ok()) << c.text << ": " << expression.error();
    const Value value = expression.Evaluate();
    // The kind needs its own check because ToReal gives 2 for an integer 2 and a real 2 alike.
    EXPECT_EQ(value.kind(), c.kind) << c.text;
    EXPECT_DOUBLE_EQ(value.ToReal(), c.value) << c.text;
  }
}

TEST_F(FilterExpressions, ValuesAreReadWhenEvaluatedNotWhenCompiled) {
  const FilterExpression expression = FilterExpression::Compile("T:NUMBER = 42");
  ASSERT_TRUE(expression.ok());
  EXPECT_TRUE(expression.Holds());
  variables.number = 43;
  EXPECT_FALSE(expression.Holds());
}

TEST_F(FilterExpressions, MalformedTextsAreReportedWithTheirPlace) {
  struct Case {
    std::string text;
    const char* error;
  };
  // Places count from 1, and the end of the text is one past its last character: "1 +" has three
  // characters, so its missing value is reported at 4. An unterminated string is reported at its
  // opening quote. The thousandfold nestings must end in an error, not exhaust the stack.
  const Case cases[] = {
      {"1 +", "expected a value, found end of expression at character 4"},
      {"(1 = 1", "missing ')' (opened at character 1) at character 7"},
      {"1 = 1)", "unexpected ')' at character 6"},
      {"T:NAME = 'abc", "unterminated string at character 10"},
      {"T:MISSING = 1", "unknown name T:MISSING at character 1"},
      {"1 # 2", "unexpected character '#' at character 3"},
      {"AND", "expected a value, found 'AND' at character 1"},
      {"1 2", "unexpected number 2 at character 3"},
      {"NOT", "expected a value, found end of expression at character 4"},
      {"()", "expected a value, found ')' at character 2"},
      {"1 = = 1", "expected a value, found '=' at character 5"},
      {std::string(1000, '(') + "1" + std::string(1000, ')'), "nested too deeply"},
      {std::string(1000, '-') + "1", "nested too deeply"},
  };
  for (const Case& c : cases) {
    const FilterExpression expression = FilterExpression::Compile(c.text);
    EXPECT_FALSE(expression.ok()) << c.text;
    // Searches for a part of the message, since the nesting cases give only its wording and no
    // place.
    EXPECT_NE(expression.error().find(c.error), std::string::npos)
        << c.text << " gave: " << expression.error();
    // A text that failed to compile passes nothing, whereas an empty text compiles and passes
    // everything.
    EXPECT_FALSE(expression.Holds()) << c.text;
  }
}

TEST_F(FilterExpressions, LongChainsEvaluateWithoutDeepNesting) {
  std::string text = "1";
  // Adds 49,999 terms to the first one, for a sum of 50000. A chain of equal operators must not
  // count towards the nesting limit that stops a thousand parentheses.
  for (int i = 1; i < 50000; ++i) text += " + 1";
  const FilterExpression expression = FilterExpression::Compile(text + " = 50000");
  ASSERT_TRUE(expression.ok()) << expression.error();
  EXPECT_TRUE(expression.Holds());
}

TEST_F(FilterExpressions, RandomTextsNeverCrash) {
  static const char* const kPieces[] = {
      "T:NUMBER", "T:NAME",
      "T:REAL",   "T:SMALL",
      "T:NOPE",   "42",
      "0",        "3.25",
      ".5",       "'x'",
      "'a''b'",   "\"q\"",
      "'",        "\"",
      "(",        ")",
      "=",        "<>",
      "<",        ">",
      "<=",       ">=",
      "+",        "-",
      "*",        "/",
      "AND",      "OR",
      "NOT",      " ",
      "#",        ":",
      "\t",       "9999999999999999999999",
  };
  // The fixed seed repeats the same texts on every run with the same standard library, so a
  // failure can be reproduced.
  std::mt19937 random(20261220);
  std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> length(0, 24);
  std::uniform_int_distribution<int> byte(0, 255);
  int compiled = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const int pieces = length(random);
    for (int j = 0; j < pieces; ++j) {
      // Now and then a raw byte, so that every character meets the lexer.
      if (j % 7 == 3) {
        // No blank follows the raw byte, so it runs straight into the next piece.
        text += static_cast<char>(byte(random));
      } else {
        text += kPieces[piece(random)];
        text += ' ';
      }
    }
    const FilterExpression expression = FilterExpression::Compile(text);
    if (expression.ok()) {
      ++compiled;
      // The value is ignored; what matters is that evaluating any text that compiled returns.
      expression.Evaluate();
    } else {
      EXPECT_NE(expression.error().find(" at character "), std::string::npos) << text;
    }
  }
  // The generator must reach the evaluator, or the test would prove little.
  EXPECT_GT(compiled, 100);
}

TEST_F(FilterExpressions, RecordPassesFilterForTheIndexBuild) {
  EXPECT_TRUE(RecordPassesFilter(""));
  EXPECT_TRUE(RecordPassesFilter("T:NUMBER = 42"));
  variables.number = 1;
  EXPECT_FALSE(RecordPassesFilter("T:NUMBER = 42"));  // the kept expression reads anew
  // The text differs from the one before, so an expression kept from that call must not answer for
  // it: with the number now 1, the old one would say false.
  EXPECT_TRUE(RecordPassesFilter("T:NUMBER = 1"));
  // A malformed filter rejects the record instead of letting it through.
  EXPECT_FALSE(RecordPassesFilter("T:NUMBER ="));
}

TEST_F(FilterExpressions, UnboundNamesAreUnknownToLaterCompiles) {
  // Lookup ignores case here too: the name was bound in capitals.
  EXPECT_TRUE(IsNameBound("t:name"));
  UnbindName("T:NAME");
  EXPECT_FALSE(IsNameBound("T:NAME"));
  EXPECT_FALSE(FilterExpression::Compile("T:NAME = 'Abc'").ok());
}

}  // namespace
}  // namespace songloft::platform
