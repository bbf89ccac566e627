// Filter expressions compiled: the registry of bound names and a
// recursive-descent compiler into postfix code, whose nesting is bounded so
// that no expression, however long, recurses deeply.
#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/FilterExpression.h"
#include "platform/FilterProgram.h"

namespace songloft::platform {

using filter::Instruction;
using filter::Operation;

namespace {

// Deeper nesting of parentheses, NOT and signs is refused, so that the
// compiler's recursion stays well inside a procedure thread's stack.
constexpr int kMaximumNesting = 200;

// Upper-cases byte by byte. The cast to unsigned char is needed because toupper is undefined for
// negative char values. Both the registry keys and the keyword test go through here, which is what
// makes names and keywords ignore case.
std::string UpperName(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

struct Registry {
  std::mutex mutex;
  std::map<std::string, VariableLocator> names;
};

// The registry is a local static, so it is built on first use and a binding made during another
// file's static initialisation still finds it ready.
Registry& Names() {
  static Registry registry;
  return registry;
}

// Returns a copy of the locator made under the lock. The compiled program therefore owns its
// locators, and a later BindName or UnbindName cannot pull one away from it.
std::optional<VariableLocator> FindLocator(std::string_view name) {
  Registry& registry = Names();
  std::lock_guard lock(registry.mutex);
  auto found = registry.names.find(UpperName(name));
  if (found == registry.names.end()) return std::nullopt;
  return found->second;
}

enum class TokenKind { kEnd, kNumber, kString, kName, kOperator, kOpen, kClose };

struct Token {
  TokenKind kind = TokenKind::kEnd;
  // For a number this holds the digits as written; for the end of the expression it stays empty.
  std::string text;  // the string's contents, the name, the operator
  size_t start = 0;  // 0-based offset in the expression
};

bool IsNameStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

// A colon may continue a name but not begin one, so REC:REFERENCE_NUMBER is read as a single
// token.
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
    // The first token must be loaded before a grammar rule runs, since the rules look at token_
    // and never at the text.
    if (!Advance()) return error_;
    if (!Or(0)) return error_;
    // Or() stops at the first token it cannot use, so leftovers are caught here: "1 2" gives
    // "unexpected number 2 at character 3".
    if (token_.kind != TokenKind::kEnd) return Fail("unexpected " + Describe(token_), token_);
    return {};
  }

 private:
  // Keeps the first error and ignores later ones, so the message names the place where compiling
  // first went wrong. The 0-based start becomes a 1-based position.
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

  // Replaces token_ with the next token. Reaching the end is a success that leaves kEnd in token_;
  // false means that Fail has already recorded an error.
  bool Advance() {
    while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t'))
      ++position_;
    token_ = Token{};
    token_.start = position_;
    if (position_ >= text_.size()) return true;
    const char c = text_[position_];
    // A point starts a number when a digit follows, so ".5" is a number and a lone "." is an
    // unexpected character. "12." is accepted too. In "1.2.3" the number ends after "1.2" and ".3"
    // becomes a second number, which Run() refuses.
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
          // token_.start is still the opening quote here, so the message points at the string's
          // beginning and not at the end of the text.
          Fail("unterminated string", token_);
          return false;
        }
        if (text_[at] == c) {
          // Two quotes of the enclosing kind stand for one: 'it''s' gives it's. The other kind of
          // quote is ordinary content.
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
      // Keywords are tested after the whole name is read, so ORDER is a name and not OR followed
      // by DER. A name bound as AND, OR or NOT cannot be reached from an expression.
      token_.kind = upper == "AND" || upper == "OR" || upper == "NOT" ? TokenKind::kOperator
                                                                      : TokenKind::kName;
      // IsOperator compares exact text, so keywords must be stored in upper case. Other names keep
      // their spelling for error messages.
      if (token_.kind == TokenKind::kOperator) token_.text = upper;
      position_ = end;
      return true;
    }
    static constexpr std::string_view kTwoCharacter[] = {"<>", "<=", ">="};
    // These must be tried before the single characters, or "<=" would be read as "<" and then "=".
    // At the last character substr gives a shorter view, which matches none of them.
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

  // Called wherever the recursion goes one level deeper: NOT, a sign or an opening parenthesis.
  // The three share one count, so 200 levels in whatever mix are accepted and the 201st is
  // refused.
  bool Nested(int depth) {
    if (depth < kMaximumNesting) return true;
    Fail("expression nested too deeply", token_);
    return false;
  }

  // Loosest rule of the grammar; each rule calls the next tighter one for its operands. Operand
  // code is emitted first and the operator after it, so "a OR b" becomes a, b, kOr. Looping
  // instead of recursing makes chains group from the left without using nesting depth.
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

  // NOT binds looser than comparisons, so "NOT 1 = 2" negates the result of 1 = 2. It is not
  // accepted as the right side of a comparison: "1 = NOT 2" fails in Primary().
  bool Not(int depth) {
    if (IsOperator("NOT")) {
      if (!Nested(depth) || !Advance() || !Not(depth + 1)) return false;
      Emit(Operation::kNot);
      return true;
    }
    return Comparison(depth);
  }

  // Comparisons chain from the left on their 1 or 0 results: "3 > 2 > 1" compares 3 > 2, giving 1,
  // and then 1 > 1, giving 0.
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
      // The operation is picked before Advance(), which overwrites token_. The loop groups from
      // the left, so 10 - 4 - 3 is 3.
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

  // A sign binds tighter than * and /. Minus is emitted as an instruction after its operand, so
  // number constants are never negative themselves; plus emits nothing.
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
        // Eighteen digits fit an int64_t, whose largest value has nineteen, so such numbers become
        // integers and get exact integer arithmetic. Longer ones, and those written with a point,
        // stay decimals.
        if (whole && decimal.digits.size() <= 18) {
          value = values::Value::FromInteger(values::DecimalToInteger(decimal));
        }
        // The operand is the index the constant is about to take, so it must be read before the
        // push_back.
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
        // Each occurrence of a name gets its own entry, so a name used twice is read twice in one
        // evaluation.
        Emit(Operation::kVariable, program_.variables.size());
        program_.variables.push_back(std::move(*locator));
        return Advance();
      }
      case TokenKind::kOpen: {
        // Copied because Advance() overwrites token_, and the message needs the opening position:
        // "(1 + 2" reports "missing ')' (opened at character 1) at character 7".
        const Token open = token_;
        if (!Nested(depth) || !Advance() || !Or(depth + 1)) return false;
        if (token_.kind != TokenKind::kClose) {
          Fail("missing ')' (opened at character " + std::to_string(open.start + 1) + ")", token_);
          return false;
        }
        return Advance();
      }
      default:
        // Operators, a closing parenthesis and the end of the text land here: "1 +" gives
        // "expected a value, found end of expression at character 4".
        Fail("expected a value, found " + Describe(token_), token_);
        return false;
    }
  }

  // A view of the caller's text, which must outlive the Compiler.
  std::string_view text_;
  FilterExpression::Program& program_;
  size_t position_ = 0;
  // The next token not yet consumed; a rule that succeeds leaves it on the first token after its
  // own text.
  Token token_;
  std::string error_;
};

}  // namespace

void BindName(std::string_view name, VariableLocator locator) {
  Registry& registry = Names();
  std::lock_guard lock(registry.mutex);
  registry.names[UpperName(name)] = std::move(locator);
}

// Removing a name that is not bound does nothing.
void UnbindName(std::string_view name) {
  Registry& registry = Names();
  std::lock_guard lock(registry.mutex);
  registry.names.erase(UpperName(name));
}

bool IsNameBound(std::string_view name) {
  return FindLocator(name).has_value();
}

// On failure the program may hold code for part of the text, so the caller must discard it, as
// FilterExpression::Compile does.
std::string CompileFilter(std::string_view text, FilterExpression::Program& program) {
  return Compiler(text, program).Run();
}

}  // namespace songloft::platform
