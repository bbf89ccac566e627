// Filter expressions evaluated: a stack machine over the compiled postfix
// code, so that no expression, however long, nests the evaluation or the
// destruction deeply.
#include "platform/FilterExpression.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/FilterProgram.h"
#include "values/CharacterTables.h"

namespace songloft::platform {

using filter::Instruction;
using filter::Operation;

namespace {

using values::Value;

// A text counts by its characters and not by its numeric value: the text '0' is true while the
// number 0 is false. An empty text is false.
bool IsTrue(const Value& value) {
  if (value.kind() == Value::Kind::Text) {
    return value.text().find_first_not_of(' ') != std::string::npos;
  }
  return !value.IsZero();
}

// Sign of a - b for two decimals, exactly.
int CompareDecimals(const values::Decimal& a, const values::Decimal& b) {
  // The sign of a zero is dropped, so that -0 and 0 compare equal.
  const bool a_zero = values::DecimalIsZero(a);
  const bool b_zero = values::DecimalIsZero(b);
  const bool a_negative = a.negative && !a_zero;
  const bool b_negative = b.negative && !b_zero;
  if (a_negative != b_negative) return a_negative ? -1 : 1;
  // Same sign: align the places and the integer digits, then compare text.
  const int32_t places = std::max(a.places, b.places);
  // Pads with zeros to the common number of places, then strips leading zeros. 1.5 and 1.25 become
  // 150 and 125, which can be compared as whole numbers. A zero becomes the empty string.
  auto aligned = [places](const values::Decimal& d) {
    std::string digits = d.digits + std::string(static_cast<size_t>(places - d.places), '0');
    const size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? std::string() : digits.substr(first);
  };
  const std::string x = aligned(a);
  const std::string y = aligned(b);
  // Without leading zeros the longer digit string is the larger number; at equal length text order
  // is numeric order.
  int magnitude = x.size() != y.size() ? (x.size() < y.size() ? -1 : 1) : x.compare(y);
  magnitude = magnitude < 0 ? -1 : (magnitude > 0 ? 1 : 0);
  // Between two negatives the larger magnitude is the smaller number.
  return a_negative ? -magnitude : magnitude;
}

// The kinds are tested in order: two texts collate, two integers compare directly, a real on
// either side makes both real, and the rest compare as exact decimals. So '10' and '9' compare as
// text, but '10' > 9 compares numbers.
int CompareValues(const Value& a, const Value& b) {
  if (a.kind() == Value::Kind::Text && b.kind() == Value::Kind::Text) {
    const int order = values::CurrentCharacterTables().CompareStrings(a.text(), b.text());
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
  }
  if (a.kind() == Value::Kind::Integer && b.kind() == Value::Kind::Integer) {
    return a.integer() < b.integer() ? -1 : (a.integer() > b.integer() ? 1 : 0);
  }
  if (a.kind() == Value::Kind::Real || b.kind() == Value::Kind::Real) {
    const double x = a.ToReal();
    const double y = b.ToReal();
    // Equality is settled by RealsEqual before the order is looked at, so =, < and > cannot
    // contradict one another for the same pair.
    if (values::RealsEqual(x, y)) return 0;
    return x < y ? -1 : 1;
  }
  auto exact = [](const Value& value) {
    // A decimal keeps its own number of places, so the conversion does not round it; an integer
    // needs none.
    return value.kind() == Value::Kind::Text
               ? values::DecimalFromText(value.text())
               : value.ToDecimal(value.kind() == Value::Kind::Decimal ? value.decimal().places : 0);
  };
  return CompareDecimals(exact(a), exact(b));
}

bool IsWhole(const Value& value) {
  return value.kind() == Value::Kind::Integer;
}

// Integers stay integers for +, - and * while the result fits. Division and all other kinds go
// through double, so 7 / 2 is 3.5 and 6 / 2 is a real 3.
Value Arithmetic(Operation operation, const Value& a, const Value& b) {
  if (IsWhole(a) && IsWhole(b) && operation != Operation::kDivide) {
    int64_t result = 0;
    bool overflow = false;
    switch (operation) {
      case Operation::kAdd:
        overflow = __builtin_add_overflow(a.integer(), b.integer(), &result);
        break;
      case Operation::kSubtract:
        overflow = __builtin_sub_overflow(a.integer(), b.integer(), &result);
        break;
      default:
        overflow = __builtin_mul_overflow(a.integer(), b.integer(), &result);
        break;
    }
    // On overflow the wrapped result is dropped and the work is redone in double:
    // 999999999999999999 * 100 gives a real near 1e20.
    if (!overflow) return Value::FromInteger(result);
  }
  const double x = a.ToReal();
  const double y = b.ToReal();
  switch (operation) {
    case Operation::kAdd:
      return Value::FromReal(x + y);
    case Operation::kSubtract:
      return Value::FromReal(x - y);
    case Operation::kMultiply:
      return Value::FromReal(x * y);
    default:
      if (y == 0) return Value::FromInteger(0);
      return Value::FromReal(x / y);
  }
}

// INT64_MIN has no positive counterpart in int64_t, so it is negated as a real. A decimal just
// flips its sign and stays exact.
Value Negate(const Value& value) {
  if (IsWhole(value) && value.integer() != INT64_MIN) return Value::FromInteger(-value.integer());
  if (value.kind() == Value::Kind::Decimal) {
    values::Decimal decimal = value.decimal();
    decimal.negative = !decimal.negative;
    return Value::FromDecimal(std::move(decimal));
  }
  return Value::FromReal(-value.ToReal());
}

// Truth values are plain integers, so they can be used in arithmetic: (2 > 1) + 1 is 2.
Value Truth(bool truth) {
  return Value::FromInteger(truth ? 1 : 0);
}

}  // namespace

FilterExpression::FilterExpression() = default;
FilterExpression::~FilterExpression() = default;
FilterExpression::FilterExpression(FilterExpression&&) noexcept = default;
FilterExpression& FilterExpression::operator=(FilterExpression&&) noexcept = default;

FilterExpression FilterExpression::Compile(std::string_view text) {
  FilterExpression expression;
  // Neither a program nor an error is set here, and that combination is what empty() recognises.
  if (text.find_first_not_of(" \t") == std::string_view::npos) return expression;
  auto program = std::make_unique<Program>();
  expression.error_ = CompileFilter(text, *program);
  // The program is kept only on success, so a non-null program_ means complete code.
  if (expression.ok()) expression.program_ = std::move(program);
  return expression;
}

bool FilterExpression::empty() const {
  return ok() && !program_;
}

// Operands are pushed and operators replace them with their result. 2 + 3 * 4 is compiled to 2, 3,
// 4, *, + and the stack goes 2 3 4, then 2 12, then 14.
values::Value FilterExpression::Evaluate() const {
  if (!program_) return Value::FromInteger(1);
  std::vector<Value> stack;
  // An instruction pushes at most one value, so the stack never outgrows this.
  stack.reserve(program_->code.size());
  for (const Instruction& instruction : program_->code) {
    switch (instruction.operation) {
      case Operation::kConstant:
        stack.push_back(program_->constants[instruction.operand]);
        continue;
      case Operation::kVariable:
        // The locator is called on each evaluation, so the same compiled expression sees the
        // current record's values.
        stack.push_back(values::ReadVariable(program_->variables[instruction.operand]()));
        continue;
      case Operation::kNegate:
        stack.back() = Negate(stack.back());
        continue;
      case Operation::kNot:
        stack.back() = Truth(!IsTrue(stack.back()));
        continue;
      default:
        break;
    }
    // Binary operators: the compiler put both operands on the stack.
    Value right = std::move(stack.back());
    stack.pop_back();
    // The right operand was on top, the left lies beneath. The result overwrites the left in
    // place, leaving the stack one shorter.
    Value& left = stack.back();
    switch (instruction.operation) {
      case Operation::kAdd:
      case Operation::kSubtract:
      case Operation::kMultiply:
      case Operation::kDivide:
        left = Arithmetic(instruction.operation, left, right);
        break;
      case Operation::kEqual:
        left = Truth(CompareValues(left, right) == 0);
        break;
      case Operation::kNotEqual:
        left = Truth(CompareValues(left, right) != 0);
        break;
      case Operation::kLess:
        left = Truth(CompareValues(left, right) < 0);
        break;
      case Operation::kGreater:
        left = Truth(CompareValues(left, right) > 0);
        break;
      case Operation::kLessOrEqual:
        left = Truth(CompareValues(left, right) <= 0);
        break;
      case Operation::kGreaterOrEqual:
        left = Truth(CompareValues(left, right) >= 0);
        break;
      case Operation::kAnd:
        // Both sides have already been evaluated by now; AND and OR do not skip reading the
        // variables on their right.
        left = Truth(IsTrue(left) && IsTrue(right));
        break;
      case Operation::kOr:
        left = Truth(IsTrue(left) || IsTrue(right));
        break;
      default:
        break;
    }
  }
  return stack.empty() ? Value::FromInteger(0) : stack.back();
}

bool FilterExpression::Holds() const {
  // This test must come first: a failed expression has no program, and Evaluate() would give 1 for
  // it, passing every record.
  if (!ok()) return false;
  return IsTrue(Evaluate());
}

// The cache is per thread, so it needs no lock, and testing many records against one filter
// compiles it once.
bool RecordPassesFilter(std::string_view text) {
  thread_local std::string last_text;
  thread_local FilterExpression last_expression;
  thread_local bool compiled = false;
  // A text that failed is compiled again on each call, so a filter naming an unbound name starts
  // to work once that name is bound.
  if (!compiled || text != last_text || !last_expression.ok()) {
    last_expression = FilterExpression::Compile(text);
    last_text = std::string(text);
    compiled = true;
  }
  return last_expression.Holds();
}

}  // namespace songloft::platform
