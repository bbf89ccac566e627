// The compiled form of a filter expression, shared by its compiler
// (FilterCompiler.cpp) and its evaluator (FilterExpression.cpp). Not for use
// outside them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FilterExpression.h"
#include "values/Value.h"

namespace songloft::platform {

namespace filter {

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

}  // namespace filter

struct FilterExpression::Program {
  std::vector<filter::Instruction> code;
  std::vector<values::Value> constants;
  std::vector<VariableLocator> variables;
};

// Compiles `text` into `program` against the names bound now; the error
// text ("<what> at character <n>"), empty on success.
std::string CompileFilter(std::string_view text, FilterExpression::Program& program);

}  // namespace songloft::platform
