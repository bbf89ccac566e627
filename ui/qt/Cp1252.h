// The program's texts are in the Windows character set (code page 1252);
// Qt's are Unicode. Only the view converts between them.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace songloft::ui {

QString FromWindowsText(std::string_view text);
// Characters outside code page 1252 become "?".
std::string ToWindowsText(const QString& text);

}  // namespace songloft::ui
