// Texts of the window runtime that the environment file may replace: the
// captions of the standard message-box buttons and numbered runtime messages.
#pragma once

#include <optional>
#include <string>

namespace songloft::values {

// Button indexes follow the button numbers 1, 2, 4, … 128.
inline constexpr int kButtonCount = 8;
inline constexpr int kButtonOk = 0;
inline constexpr int kButtonYes = 1;
inline constexpr int kButtonNo = 2;
inline constexpr int kButtonAbort = 3;
inline constexpr int kButtonRetry = 4;
inline constexpr int kButtonIgnore = 5;
inline constexpr int kButtonCancel = 6;
inline constexpr int kButtonHelp = 7;

// The caption of a button by index (empty outside 0 … 7).
std::string ButtonCaption(int index);
// The caption of a button by its bit value (1 OK … 128 Help); empty for others.
std::string ButtonCaptionForValue(int button_value);
void SetButtonCaption(int index, std::string caption);
void ResetButtonCaptions();

std::optional<std::string> RuntimeMessageOverride(int number);
void SetRuntimeMessageOverride(int number, std::string text);
void ClearRuntimeMessageOverrides();

}  // namespace songloft::values
