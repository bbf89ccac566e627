// Filter expressions: the small language a view's filter is written in, and
// the registry of the names it may use.
//
// An expression is built from numbers (12, 3.5), quoted strings ('Abc' or
// "Abc", a doubled quote standing for itself), bound names such as
// REC:REFERENCE_NUMBER, the comparisons = <> < > <= >=, the arithmetic
// + - * / (with unary minus), NOT, AND, OR and parentheses. Keywords and
// names ignore letter case. Two strings compare as blank-padded text in the
// collating order of the character tables; anything else compares as
// numbers. A comparison gives 1 or 0; a value is true when it is a number
// other than 0 or a text that is not all blanks. Division by zero gives 0,
// so that evaluating a record can never fail.
//
// Names are resolved when the expression is compiled; their values are read
// every time it is evaluated, through the locator the name was bound with,
// on the evaluating thread (so per-thread record buffers are read where they
// are).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "values/Value.h"

namespace songloft::platform {

// Gives the variable a bound name stands for, as seen from the calling
// thread. A memo is bound as a string of its text.
using VariableLocator = std::function<values::ValueDescriptor()>;

// The process-wide registry of bound names (thread-safe). Binding a name
// again replaces its locator; expressions compiled before keep the old one.
void BindName(std::string_view name, VariableLocator locator);
void UnbindName(std::string_view name);
bool IsNameBound(std::string_view name);

class FilterExpression {
 public:
  // An empty expression: every record passes.
  FilterExpression();
  ~FilterExpression();
  FilterExpression(FilterExpression&&) noexcept;
  FilterExpression& operator=(FilterExpression&&) noexcept;

  // Compiles text against the names bound now. A text of blanks only is the
  // empty expression. On a malformed text ok() is false and error() says
  // what is wrong and where.
  static FilterExpression Compile(std::string_view text);

  bool ok() const { return error_.empty(); }
  bool empty() const;
  // "<what> at character <n>", n counted from 1; empty when ok().
  const std::string& error() const { return error_; }

  // REQUIRES: ok(). The empty expression gives 1.
  values::Value Evaluate() const;
  // True for the empty expression, false for one that did not compile.
  bool Holds() const;

  // The compiled code; defined where it is compiled.
  struct Program;

 private:
  std::unique_ptr<Program> program_;
  std::string error_;
};

// Whether the variables bound now pass the filter text; for the storage
// engine's dynamic-index builds. An empty text passes; a text that does not
// compile passes nothing. The last text compiled on the thread is kept.
bool RecordPassesFilter(std::string_view text);

}  // namespace songloft::platform
