// The shared steps of a dispatch call, so that every driver follows the same
// contract: text arguments taken from the value stack, the block's state
// created on first use, the state check, the operation, the end of the
// operation, the state bits updated, the error posted or cleared, and the
// result rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/FileControlBlock.h"
#include "driver/Runtime.h"

namespace songloft::driver {

// What an operation did.
struct OperationResult {
  int32_t value = 0;                // the numeric result on success
  int32_t error = 0;                // 0 on success
  std::optional<std::string> text;  // the text result of a code that has one

  static OperationResult Success(int32_t value = 0) { return {value, 0, std::nullopt}; }
  static OperationResult Text(std::string text) { return {0, 0, std::move(text)}; }
  static OperationResult Failure(int32_t error) { return {0, error, std::nullopt}; }
  bool failed() const { return error != 0; }
};

// The texts of one call, in the order the caller pushed them.
using TextArguments = std::vector<std::string>;

// What a driver supplies to the shared steps.
class DriverOperations {
 public:
  virtual ~DriverOperations() = default;
  // Builds block.state (which must then be non-null); 0 or the error number.
  virtual int32_t CreateState(FileControlBlock& block) = 0;
  // Runs one operation after the state check passed.
  virtual OperationResult Run(int32_t code, FileControlBlock& block, const Arguments& arguments,
                              TextArguments& texts) = 0;
  // Ends the operation (commits and ends the bracket unless a transaction or
  // stream holds it open); 0 or the error number. Not called when the table
  // is closed.
  virtual int32_t EndOperation(FileControlBlock& block, int32_t code) = 0;
};

// Number of texts code takes from the value stack before it runs.
int TextArgumentCount(int32_t code);
// Whether code leaves a text result on the value stack. Such a code always
// leaves exactly one text, empty after a failure, so the stack stays
// balanced for the caller.
bool HasTextResult(int32_t code);
// Whether a successful code leaves the last error in place.
bool KeepsErrorOnSuccess(int32_t code);
// Whether a failure of code, once the operation ran, discards the block's
// state (open, share, close, copy, create, remove, rename).
bool DiscardsStateOnFailure(int32_t code);

// The whole dispatch call for one driver.
Outcome RunDispatch(DriverOperations& driver, int32_t code, FileControlBlock& block,
                    const Arguments& arguments);

}  // namespace songloft::driver
