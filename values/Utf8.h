// The catalogue's texts are in the Windows character set (code page 1252);
// what goes out to and comes in from other programs (the tools' dumps, the
// catalogue's exchanges) is UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace songloft::values {

std::string WindowsToUtf8(std::string_view text);
// False when the text is not UTF-8 or holds a character the Windows
// character set lacks.
bool Utf8ToWindows(std::string_view text, std::string* windows);
// The same with each character the Windows set lacks as "?", as the imports
// store them; nothing when the text is not UTF-8.
std::optional<std::string> Utf8ToWindowsReplacing(std::string_view text);
// The same for a text a window shows (a path, a tag): of a text that is not
// UTF-8, every byte beyond ASCII as "?".
std::string Utf8ToWindowsShown(std::string_view text);

}  // namespace songloft::values
