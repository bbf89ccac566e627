// The program's standard messages: every error and warning text the
// catalogue shows, with its caption, icon, buttons and default button; the
// error description (ERR) built from the last file error; and the ending of
// the program after a fatal file error (the "Halt" box, then exit code 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace songloft::app {

// Message numbers.
namespace message {
inline constexpr int kInvalidFile = 1;
inline constexpr int kInvalidKey = 2;
inline constexpr int kKeyRebuildError = 3;
inline constexpr int kFileCreationError = 4;
inline constexpr int kCreatedFileOpenError = 5;
inline constexpr int kRangeError = 10;
inline constexpr int kRecordInsertError = 14;
inline constexpr int kUpdateOperationError = 15;
inline constexpr int kRecordUpdateError = 16;
inline constexpr int kDeleteOperationError = 17;
inline constexpr int kRecordDeleteError = 18;
inline constexpr int kDuplicateKeyError = 24;
inline constexpr int kAutoIncrementError = 25;
inline constexpr int kFileLoadError = 26;
inline constexpr int kCancelRequest = 27;
inline constexpr int kFileEmpty = 28;
inline constexpr int kFileAccessError = 30;
inline constexpr int kConfirmDelete = 32;
inline constexpr int kTransactionFramingError = 34;
inline constexpr int kRecordRetrievalError = 35;
}  // namespace message

// Shows message `number` with the texts filled in (trailing blanks
// removed) and returns the pressed button's bit value (platform::Button).
// A message that ends the program shows the "Halt" box and ends it; it
// returns only when a test's process exit returned. An unknown number shows
// nothing and returns 0.
int ShowStandardMessage(int number, std::string_view t1 = {}, std::string_view t2 = {},
                        std::string_view t3 = {}, std::string_view t4 = {});

// The text of message `number` as it would be shown, with ERR from this
// thread's last error; empty for an unknown number.
std::string StandardMessageText(int number, std::string_view t1 = {}, std::string_view t2 = {},
                                std::string_view t3 = {}, std::string_view t4 = {});

// ERR: the error's text without trailing blanks, " (", its number, ")";
// cut to the description's field of 150 characters.
inline constexpr std::size_t kErrorDescriptionSize = 150;
inline constexpr int32_t kDriverOwnErrorNumber = 90;
std::string BuildErrorDescription(std::string_view text, std::string_view number);
// ERR for this thread's last error. For 90 the driver's own text and code
// stand in place of the generic ones.
std::string ErrorDescription();

// The error a driver reports in its own words, behind error 90.
struct DriverOwnError {
  std::string code;
  std::string text;
};
using DriverOwnErrorSource = DriverOwnError (*)();
// Installs where ERR finds the driver's own error; nullptr shows the generic
// text of 90 instead.
void SetDriverOwnErrorSource(DriverOwnErrorSource source);

// Ends the program after a fatal error: the "Halt" box with the stop icon,
// halt_text and OK, then the process exit with code 0. Returns only when a
// test's process exit returned.
inline constexpr int kHaltExitCode = 0;
void HaltProgram(std::string_view halt_text);

// How the process ends; by default the output is flushed and the process
// ends at once (other threads may be inside the engine). The shell may
// install its own, tests one that records the code and returns. nullptr
// restores the default.
using ProcessExit = void (*)(int exit_code);
void SetProcessExit(ProcessExit exit);

}  // namespace songloft::app
