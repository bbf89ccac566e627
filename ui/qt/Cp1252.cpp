// Code page 1252 is Latin-1 except for 0x80 to 0x9F. The five bytes that
// code page leaves undefined map to the C1 controls of the same value, so
// every byte survives the round trip.
#include "ui/qt/Cp1252.h"

#include <array>

namespace songloft::ui {
namespace {

constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

QString FromWindowsText(std::string_view text) {
  QString converted;
  converted.reserve(static_cast<qsizetype>(text.size()));
  for (char byte : text) {
    const auto code = static_cast<unsigned char>(byte);
    converted.append(QChar(code >= 0x80 && code < 0xA0 ? kHighControls[code - 0x80]
                                                       : static_cast<char16_t>(code)));
  }
  return converted;
}

std::string ToWindowsText(const QString& text) {
  std::string converted;
  converted.reserve(static_cast<std::size_t>(text.size()));
  for (QChar character : text) {
    const char16_t code = character.unicode();
    char byte = '?';
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
      byte = static_cast<char>(code);
    } else {
      for (std::size_t index = 0; index < kHighControls.size(); ++index) {
        if (kHighControls[index] == code) byte = static_cast<char>(0x80 + index);
      }
    }
    converted.push_back(byte);
  }
  return converted;
}

}  // namespace songloft::ui
