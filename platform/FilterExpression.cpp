// Filter expressions: a recursive-descent compiler into postfix code and a
// stack evaluator, so that no expression, however long, nests the
// evaluation or the destruction deeply.
#include "platform/FilterExpression.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "values/CharacterTables.h"

namespace songloft::platform {
namespace {

// Deeper nesting of parentheses, NOT and signs is refused, so that the
// compiler's recursion stays well inside a procedure thread's stack.
constexpr int kMaximumNesting = 200;

std::string UpperName(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

struct Registry {
  std::mutex mutex;
  std::map<std::string, VariableLocator> names;
};

Registry& Names() {
  static Registry registry;
  return registry;
}

std::optional<VariableLocator> FindLocator(std::string_view name) {
  Registry& registry = Names();
  std::lock_guard lock(registry.mutex);
  auto found = registry.names.find(UpperName(name));
  if (found == registry.names.end()) return std::nullopt;
  return found->second;
}

enum class Operation {
  kConstant,
  kVariable,
  kNegate,
  kNot,
  kAdd,
  kSubtract,
  kMultiply,
  kDivide,
  kEqual,
  kNotEqual,
  kLess,
  kGreater,
  kLessOrEqual,
  kGreaterOrEqual,
  kAnd,
  kOr,
};

struct Instruction {
  Operation operation;
  size_t operand = 0;  // the constant or variable index
};

}  // namespace

struct FilterExpression::Program {
  std::vector<Instruction> code;
  std::vector<values::Value> constants;
  std::vector<VariableLocator> variables;
};

namespace {

enum class TokenKind { kEnd, kNumber, kString, kName, kOperator, kOpen, kClose };

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string text;  // the string's contents, the name, the operator
  size_t start = 0;  // 0-based offset in the expression
};

bool IsNameStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsNamePart(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

class Compiler {
 public:
  Compiler(std::string_view text, FilterExpression::Program& program)
      : text_(text), program_(program) {}

  // The error text, empty on success.
  std::string Run() {
    if (!Advance()) return error_;
    if (!Or(0)) return error_;
    if (token_.kind != TokenKind::kEnd) return Fail("unexpected " + Describe(token_), token_);
    return {};
  }

 private:
  std::string Fail(const std::string& what, const Token& at) {
    if (error_.empty()) error_ = what + " at character " + std::to_string(at.start + 1);
    return error_;
  }

  static std::string Describe(const Token& token) {
    switch (token.kind) {
      case TokenKind::kEnd:
        return "end of expression";
      case TokenKind::kString:
        return "string";
      case TokenKind::kNumber:
        return "number " + token.text;
      default:
        return "'" + token.text + "'";
    }
  }

  bool Advance() {
    while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t'))
      ++position_;
    token_ = Token{};
    token_.start = position_;
    if (position_ >= text_.size()) return true;
    const char c = text_[position_];
    if (IsDigit(c) || (c == '.' && position_ + 1 < text_.size() && IsDigit(text_[position_ + 1]))) {
      size_t end = position_;
      while (end < text_.size() && IsDigit(text_[end])) ++end;
      if (end < text_.size() && text_[end] == '.') {
        ++end;
        while (end < text_.size() && IsDigit(text_[end])) ++end;
      }
      token_.kind = TokenKind::kNumber;
      token_.text = std::string(text_.substr(position_, end - position_));
      position_ = end;
      return true;
    }
    if (c == '\'' || c == '"') {
      size_t at = position_ + 1;
      for (;;) {
        if (at >= text_.size()) {
          Fail("unterminated string", token_);
          return false;
        }
        if (text_[at] == c) {
          if (at + 1 < text_.size() && text_[at + 1] == c) {
            token_.text += c;
            at += 2;
            continue;
          }
          break;
        }
        token_.text += text_[at++];
      }
      token_.kind = TokenKind::kString;
      position_ = at + 1;
      return true;
    }
    if (IsNameStart(c)) {
      size_t end = position_;
      while (end < text_.size() && IsNamePart(text_[end])) ++end;
      token_.text = std::string(text_.substr(position_, end - position_));
      const std::string upper = UpperName(token_.text);
      token_.kind = upper == "AND" || upper == "OR" || upper == "NOT" ? TokenKind::kOperator
                                                                      : TokenKind::kName;
      if (token_.kind == TokenKind::kOperator) token_.text = upper;
      position_ = end;
      return true;
    }
    static constexpr std::string_view kTwoCharacter[] = {"<>", "<=", ">="};
    for (std::string_view two : kTwoCharacter) {
      if (text_.substr(position_, 2) == two) {
        token_.kind = TokenKind::kOperator;
        token_.text = std::string(two);
        position_ += 2;
        return true;
      }
    }
    if (std::string_view("=<>+-*/").find(c) != std::string_view::npos) {
      token_.kind = TokenKind::kOperator;
      token_.text = std::string(1, c);
      ++position_;
      return true;
    }
    if (c == '(' || c == ')') {
      token_.kind = c == '(' ? TokenKind::kOpen : TokenKind::kClose;
      token_.text = std::string(1, c);
      ++position_;
      return true;
    }
    Fail(std::string("unexpected character '") + c + "'", token_);
    return false;
  }

  bool IsOperator(std::string_view text) const {
    return token_.kind == TokenKind::kOperator && token_.text == text;
  }

  void Emit(Operation operation, size_t operand = 0) {
    program_.code.push_back({operation, operand});
  }

  bool Nested(int depth) {
    if (depth < kMaximumNesting) return true;
    Fail("expression nested too deeply", token_);
    return false;
  }

  bool Or(int depth) {
    if (!And(depth)) return false;
    while (IsOperator("OR")) {
      if (!Advance() || !And(depth)) return false;
      Emit(Operation::kOr);
    }
    return true;
  }

  bool And(int depth) {
    if (!Not(depth)) return false;
    while (IsOperator("AND")) {
      if (!Advance() || !Not(depth)) return false;
      Emit(Operation::kAnd);
    }
    return true;
  }

  bool Not(int depth) {
    if (IsOperator("NOT")) {
      if (!Nested(depth) || !Advance() || !Not(depth + 1)) return false;
      Emit(Operation::kNot);
      return true;
    }
    return Comparison(depth);
  }

  bool Comparison(int depth) {
    if (!Additive(depth)) return false;
    for (;;) {
      static const std::pair<std::string_view, Operation> kComparisons[] = {
          {"=", Operation::kEqual},        {"<>", Operation::kNotEqual},
          {"<", Operation::kLess},         {">", Operation::kGreater},
          {"<=", Operation::kLessOrEqual}, {">=", Operation::kGreaterOrEqual},
      };
      const auto found =
          std::find_if(std::begin(kComparisons), std::end(kComparisons),
                       [this](const auto& entry) { return IsOperator(entry.first); });
      if (found == std::end(kComparisons)) return true;
      if (!Advance() || !Additive(depth)) return false;
      Emit(found->second);
    }
  }

  bool Additive(int depth) {
    if (!Term(depth)) return false;
    while (IsOperator("+") || IsOperator("-")) {
      const Operation operation = token_.text == "+" ? Operation::kAdd : Operation::kSubtract;
      if (!Advance() || !Term(depth)) return false;
      Emit(operation);
    }
    return true;
  }

  bool Term(int depth) {
    if (!Unary(depth)) return false;
    while (IsOperator("*") || IsOperator("/")) {
      const Operation operation = token_.text == "*" ? Operation::kMultiply : Operation::kDivide;
      if (!Advance() || !Unary(depth)) return false;
      Emit(operation);
    }
    return true;
  }

  bool Unary(int depth) {
    if (IsOperator("-") || IsOperator("+")) {
      const bool negate = token_.text == "-";
      if (!Nested(depth) || !Advance() || !Unary(depth + 1)) return false;
      if (negate) Emit(Operation::kNegate);
      return true;
    }
    return Primary(depth);
  }

  bool Primary(int depth) {
    switch (token_.kind) {
      case TokenKind::kNumber: {
        values::Decimal decimal = values::DecimalFromText(token_.text);
        const bool whole = token_.text.find('.') == std::string::npos;
        values::Value value = values::Value::FromDecimal(decimal);
        if (whole && decimal.digits.size() <= 18) {
          value = values::Value::FromInteger(values::DecimalToInteger(decimal));
        }
        Emit(Operation::kConstant, program_.constants.size());
        program_.constants.push_back(std::move(value));
        return Advance();
      }
      case TokenKind::kString:
        Emit(Operation::kConstant, program_.constants.size());
        program_.constants.push_back(values::Value::FromText(token_.text));
        return Advance();
      case TokenKind::kName: {
        auto locator = FindLocator(token_.text);
        if (!locator) {
          Fail("unknown name " + token_.text, token_);
          return false;
        }
        Emit(Operation::kVariable, program_.variables.size());
        program_.variables.push_back(std::move(*locator));
        return Advance();
      }
      case TokenKind::kOpen: {
        const Token open = token_;
        if (!Nested(depth) || !Advance() || !Or(depth + 1)) return false;
        if (token_.kind != TokenKind::kClose) {
          Fail("missing ')' (opened at character " + std::to_string(open.start + 1) + ")", token_);
          return false;
        }
        return Advance();
      }
      default:
        Fail("expected a value, found " + Describe(token_), token_);
        return false;
    }
  }

  std::string_view text_;
  FilterExpression::Program& program_;
  size_t position_ = 0;
  Token token_;
  std::string error_;
};

using values::Value;

bool IsTrue(const Value& value) {
  if (value.kind() == Value::Kind::Text) {
    return value.text().find_first_not_of(' ') != std::string::npos;
  }
  return !value.IsZero();
}

// Sign of a - b for two decimals, exactly.
int CompareDecimals(const values::Decimal& a, const values::Decimal& b) {
  const bool a_zero = values::DecimalIsZero(a);
  const bool b_zero = values::DecimalIsZero(b);
  const bool a_negative = a.negative && !a_zero;
  const bool b_negative = b.negative && !b_zero;
  if (a_negative != b_negative) return a_negative ? -1 : 1;
  // Same sign: align the places and the integer digits, then compare text.
  const int32_t places = std::max(a.places, b.places);
  auto aligned = [places](const values::Decimal& d) {
    std::string digits = d.digits + std::string(static_cast<size_t>(places - d.places), '0');
    const size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? std::string() : digits.substr(first);
  };
  const std::string x = aligned(a);
  const std::string y = aligned(b);
  int magnitude = x.size() != y.size() ? (x.size() < y.size() ? -1 : 1) : x.compare(y);
  magnitude = magnitude < 0 ? -1 : (magnitude > 0 ? 1 : 0);
  return a_negative ? -magnitude : magnitude;
}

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
    if (values::RealsEqual(x, y)) return 0;
    return x < y ? -1 : 1;
  }
  auto exact = [](const Value& value) {
    return value.kind() == Value::Kind::Text
               ? values::DecimalFromText(value.text())
               : value.ToDecimal(value.kind() == Value::Kind::Decimal ? value.decimal().places : 0);
  };
  return CompareDecimals(exact(a), exact(b));
}

bool IsWhole(const Value& value) {
  return value.kind() == Value::Kind::Integer;
}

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

Value Negate(const Value& value) {
  if (IsWhole(value) && value.integer() != INT64_MIN) return Value::FromInteger(-value.integer());
  if (value.kind() == Value::Kind::Decimal) {
    values::Decimal decimal = value.decimal();
    decimal.negative = !decimal.negative;
    return Value::FromDecimal(std::move(decimal));
  }
  return Value::FromReal(-value.ToReal());
}

Value Truth(bool truth) {
  return Value::FromInteger(truth ? 1 : 0);
}

}  // namespace

void BindName(std::string_view name, VariableLocator locator) {
  Registry& registry = Names();
  std::lock_guard lock(registry.mutex);
  registry.names[UpperName(name)] = std::move(locator);
}

void UnbindName(std::string_view name) {
  Registry& registry = Names();
  std::lock_guard lock(registry.mutex);
  registry.names.erase(UpperName(name));
}

bool IsNameBound(std::string_view name) {
  return FindLocator(name).has_value();
}

FilterExpression::FilterExpression() = default;
FilterExpression::~FilterExpression() = default;
FilterExpression::FilterExpression(FilterExpression&&) noexcept = default;
FilterExpression& FilterExpression::operator=(FilterExpression&&) noexcept = default;

FilterExpression FilterExpression::Compile(std::string_view text) {
  FilterExpression expression;
  if (text.find_first_not_of(" \t") == std::string_view::npos) return expression;
  auto program = std::make_unique<Program>();
  expression.error_ = Compiler(text, *program).Run();
  if (expression.ok()) expression.program_ = std::move(program);
  return expression;
}

bool FilterExpression::empty() const {
  return ok() && !program_;
}

values::Value FilterExpression::Evaluate() const {
  if (!program_) return Value::FromInteger(1);
  std::vector<Value> stack;
  stack.reserve(program_->code.size());
  for (const Instruction& instruction : program_->code) {
    switch (instruction.operation) {
      case Operation::kConstant:
        stack.push_back(program_->constants[instruction.operand]);
        continue;
      case Operation::kVariable:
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
  if (!ok()) return false;
  return IsTrue(Evaluate());
}

bool RecordPassesFilter(std::string_view text) {
  thread_local std::string last_text;
  thread_local FilterExpression last_expression;
  thread_local bool compiled = false;
  if (!compiled || text != last_text || !last_expression.ok()) {
    last_expression = FilterExpression::Compile(text);
    last_text = std::string(text);
    compiled = true;
  }
  return last_expression.Holds();
}

}  // namespace songloft::platform
